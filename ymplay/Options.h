#pragma once
// Command-line options of ymplay: what the user asked for, range-checked before any file is read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/AudioFile.h"
#include "player/CYmPlayer.h"
#include "player/SettingLimits.h"

namespace ymplay {

using FileType = AudioFile::Container;

// Samples per channel per second unless --samplerate says otherwise; the only rate of --exact.
constexpr std::uint32_t DefaultSampleRate = SettingLimits::ExactRate;

struct Options {
    std::optional<std::int32_t> Clock;            // Hz; default: the file's stated clock or 2 MHz
    std::optional<std::uint32_t> FrameRateMilli;  // mHz; default: the file's stated rate or 50 Hz
    bool TickTimeBase = true;
    bool Exact = false;  // the exact renderers instead of the band-limited ones
    std::uint32_t SampleRate = DefaultSampleRate;
    int Bits = 16;  // 8, 16, or 24 (band-limited files only)
    int Channels = 2;
    std::optional<int> Layout;      // --layout; default: the layout the song states, else 1
    int Width = 100;                // --width: percent of the layout's stereo width
    std::optional<ChipModel> Chip;  // --chip; default: the chip the song states
    int Volume = 255;
    unsigned Mute = 0;   // --mute: the voices left out, bit 0 for A, 1 for B, 2 for C
    unsigned Solo = 0;   // --solo: the only voices heard; 0 for every voice
    bool Stems = false;  // one output per voice instead of the mix
    bool Loop = false;
    std::optional<std::uint64_t> SampleLimit;  // samples per channel at SampleRate (--seconds)
    std::optional<std::uint32_t> FrameLimit;   // frames fed (--frames)
    std::optional<std::uint32_t> Loops;        // times the song's loop plays (--loops)
    std::optional<std::uint64_t> FadeSamples;  // --fade; default: the engine's for a cut-off loop
    std::uint64_t StartSample = 0;             // --start, samples per channel from the song's start
    bool Info = false;
    bool Json = false;               // --info as one JSON document
    bool M3u = false;                // --info --format m3u: a playlist of the songs described
    std::string Output;              // empty: play on the sound device; "-": standard output
    std::optional<FileType> Format;  // --format, for an output folder or standard output
    bool RawPcm = false;             // --format raw: standard output gets the bare samples, no header
    std::optional<int> FlacLevel;    // --compression: the FLAC encoder's level, 0..8 (default 5)
    bool Force = false;              // overwrite output files that exist already
    bool Quiet = false;              // no progress, no summary, no line per file written
    std::optional<unsigned> Jobs;    // -j: files converted at once; default: the number of cores
    bool Strict = false;             // refuse songs whose register data end early instead of completing them
    bool NoView = false;             // only the progress line while playing on a terminal
    bool Shuffle = false;            // play the files in a random order
    std::optional<std::uint64_t> Seed;  // --seed: the shuffled order this number gives
    bool Repeat = false;             // play the whole list again and again
    std::vector<std::string> Files;
};

// The voices heard, as the engine's voice mask (bit 0 for A, 1 for B, 2 for C).
inline unsigned HeardVoices(const Options& o) { return (o.Solo ? o.Solo : 7u) & ~o.Mute; }

struct ParseResult {
    Options Opts;
    bool Help = false;     // --help: print the usage and stop
    bool Version = false;  // --version: print the version and stop
    std::string Error;     // non-empty: refused, with this message
};

// The user's defaults: settings in CLI11's config format with the long option names
// ("samplerate = 48000", "exact = true"), one per line, '#' starting a comment. Options that
// choose what ymplay does (output, format, force, info, json) are chosen on the command line alone.
struct Defaults {
    std::string Path;               // the file they came from
    std::vector<std::string> Args;  // as they would be given on the command line
    std::vector<int> Lines;         // the file's line of each of Args
    std::string Error;              // non-empty: the file could not be read or holds a setting it may not
};

// $XDG_CONFIG_HOME/ymplay/config, else ~/.config/ymplay/config; empty when neither is known.
std::string DefaultsPath();

// The defaults in the file at path; none when there is no such file.
Defaults ReadDefaults(const std::string& path);

// Parses the arguments after the program name, on top of the defaults: the command line wins.
// Values are checked here, so nothing plays with a setting the engine would silently ignore; a
// fault in the defaults is named with the file and its line.
ParseResult ParseOptions(const std::vector<std::string>& args, const Defaults& defaults = {});

std::string UsageText();
std::string VersionText();

}  // namespace ymplay
