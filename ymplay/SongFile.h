#pragma once
// The first half of every song's way through ymplay: read from disk, unpacked and loaded into
// the engine, set up with the user's options and its output planned; or refused with a reason.
// What follows is one of describe (Report.h), play (Playback.h) or convert (Convert.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/CYmPlayer.h"
#include "ymplay/Collection.h"
#include "ymplay/Options.h"

namespace ymplay {

// Real YM files are a few hundred kilobytes; anything far larger is not one.
constexpr std::uintmax_t MaxInputBytes = 64u << 20;

// The input name that stands for standard input.
inline constexpr const char* StandardInputName = "-";

// Reads a whole regular file, or standard input for "-" (read once, kept for later reads). Directories, devices and pipes are refused: a device such as
// /dev/zero would never end.
bool ReadInputFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& reason);

// Loads an archive or raw YM file held in memory; on refusal reason is the engine's short reason.
// Register data that end early are completed as "no change" unless strict is set; a song so
// cut that no voice is ever given a level is refused, as nothing of it could sound.
bool LoadInto(CYmEngine& engine, const std::string& path, const std::vector<std::uint8_t>& data, std::string& reason,
              bool strict = false);

// What the user is told about a song that loaded, whatever is done with it: register data that
// end early. Each is one sentence without a "warning:" prefix.
std::vector<std::string> LoadWarnings(const SongFacts& facts);

// The part of a song that is output, as the engine plans it.
using OutputSpan = RenderPlan;

// The engine's render settings the options ask for.
RenderSettings RenderSettingsOf(const Options& opts, const SongFacts& facts);

// Applies every option to a loaded engine; returns the part of the song that is then output.
OutputSpan ApplyOptions(CYmEngine& engine, const Options& opts);

// Why nothing of the song is output when the span is not playable: --start at or past its end.
std::string StartPastTheEnd(const OutputSpan& span);

// What a song is prepared for: a description needs only the timing the options choose; playing
// and converting need every option applied and the output span planned.
enum class Purpose { Describe, Output };

// A song read, unpacked and loaded with the options applied, or the reason it is refused.
struct PreparedSong {
    std::string Path;
    std::string ListTitle;              // the title a playlist gives the song, else empty
    std::string Refusal;                // non-empty: refused
    std::unique_ptr<CYmEngine> Engine;  // loaded and set up for the purpose; null when refused
    SongFacts Facts;                    // once loaded; for a description, with the timing in effect
    std::vector<std::string> Warnings;  // once loaded; see LoadWarnings
    OutputSpan Span;                    // for output: the part played or written

    bool Refused() const { return !Refusal.empty(); }
};

// Prepares one song given on the command line. Each song prepared for output starts from the
// same noise state, so it sounds the same alone, in a batch and in every render of it.
PreparedSong PrepareSong(const std::string& path, const Options& opts, Purpose purpose);
// The same for a song a command line's inputs gave, which the walk may have found unreadable.
PreparedSong PrepareSong(const SongInput& input, const Options& opts, Purpose purpose);

}  // namespace ymplay
