#include "ymplay/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace ymplay {
namespace {

// Plain decimal digits only: no sign, no spaces, no hex, so "-1" or "2e6" never slip through.
std::optional<std::uint64_t> ParseWhole(const std::string& text) {
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Digits with at most one decimal point ("2", "2.5", ".5").
std::optional<double> ParseDecimal(const std::string& text) {
    if (text.empty() || text.size() > 24 || text == "." || std::count(text.begin(), text.end(), '.') > 1 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; }))
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string SecondsError(const std::string& text) {
    return "--seconds must be a number of seconds above 0 and up to 86400 (got " + Quoted(text) + ")";
}

std::string WholeRange(const std::string& option, const std::string& text, std::uint64_t low, std::uint64_t high,
                       std::uint64_t& out) {
    auto value = ParseWhole(text);
    if (!value || *value < low || *value > high)
        return option + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
               " (got " + Quoted(text) + ")";
    out = *value;
    return {};
}

}  // namespace

std::optional<FileType> FileTypeForName(const std::string& path) {
    auto endsWith = [&](const std::string& ending) {
        if (path.size() <= ending.size()) return false;
        return std::equal(ending.rbegin(), ending.rend(), path.rbegin(),
                          [](char a, char b) { return a == std::tolower((unsigned char)b); });
    };
    if (endsWith(".wav")) return FileType::Wav;
    if (endsWith(".flac")) return FileType::Flac;
    return std::nullopt;
}

const char* FileTypeEnding(FileType type) { return type == FileType::Flac ? ".flac" : ".wav"; }

std::string VersionText() { return std::string("ymplay ") + VX_VERSION + "\n"; }

std::string UsageText() {
    return "Usage: ymplay [options] FILE...\n"
           "Plays YM chip-music files (YM2!, YM3!, YM3b, YM5!, YM6!, raw or packed with\n"
           "LHA -lh5-) on the default sound device, or renders them to WAV or FLAC files.\n"
           "\n"
           "Output:\n"
           "  -o, --output OUT   render to OUT instead of playing: a file ending in .wav\n"
           "                     or .flac; with several files or folders, a folder (a\n"
           "                     folder's songs, found by content, mirror into OUT);\n"
           "                     -o - writes one song to standard output\n"
           "  --format wav|flac  file type for an output folder or - (default wav)\n"
           "  --force            overwrite output files that exist (default: skip them)\n"
           "  -j, --jobs N       convert N files at once, 1..256 (default: the number of\n"
           "                     cores)\n"
           "  -q, --quiet        no progress, no summary, no line per file written\n"
           "  --info             describe each file and render nothing\n"
           "  --json             with --info: one JSON document for all files\n"
           "  --strict           refuse songs whose register data end early (by default\n"
           "                     the missing bytes play as no change, with a warning)\n"
           "\n"
           "Sound:\n"
           "  --clock HZ         chip clock, 1000000..3000000 (default: the file's, or\n"
           "                     2000000)\n"
           "  --rate HZ          frame rate, 10..1000 (default: the file's, or 50)\n"
           "  --exact            the exact output: each sample is the mean of the chip's\n"
           "                     levels over its span, unipolar, at 44100 Hz, as the\n"
           "                     About window plays it (default: band-limited, DC-free)\n"
           "  --samplerate HZ    samples per second, 8000..192000 (default 44100; --exact\n"
           "                     renders at 44100 only)\n"
           "  --timebase tick|sample\n"
           "                     with --exact: step the chip per tick or per output\n"
           "                     sample (default tick)\n"
           "  --bits 8|16|24     bits per sample (default 16, rounded to nearest); 24\n"
           "                     for band-limited WAV and FLAC files\n"
           "  --channels 1|2     mono or stereo (default 2)\n"
           "  --layout 0-6       where the chip's channels A, B and C sound (default 1):\n"
           "                       0  all three centre\n"
           "                       1  A left,   B centre, C right\n"
           "                       2  A left,   B right,  C centre\n"
           "                       3  A centre, B left,   C right\n"
           "                       4  A right,  B left,   C centre\n"
           "                       5  A centre, B right,  C left\n"
           "                       6  A right,  B centre, C left\n"
           "  --volume 0-255     master volume (default 255): 0 is silent, 255 full;\n"
           "                     the gain is 2^(V/255) - 1, so 128 is about -7.6 dB\n"
           "                     and 64 about -14.4 dB\n"
           "\n"
           "Length:\n"
           "  --seconds S        stop after S seconds, up to 86400\n"
           "  --frames N         stop once N frames have been played\n"
           "  --loop             loop the song; needs --seconds\n"
           "  --loops N          play the song's loop N times (1..1000): the part before\n"
           "                     the loop frame once, the part from it N times\n"
           "  --fade S           fade out the last S seconds (0..600) of a song cut short\n"
           "                     by --seconds, --loop or --loops (default: 5 when --loop\n"
           "                     or --loops cuts a looping song off; else a 20 ms\n"
           "                     band-limited fade-out, none with --exact)\n"
           "  --start S          start S seconds into the song\n"
           "\n"
           "Keys while playing on a terminal: space pauses and resumes, the left and\n"
           "right arrows seek 10 s back and forward, n plays the next file, q quits.\n"
           "\n"
           "  -h, --help         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Exit status: 0 every file played, rendered or described; 1 some file was\n"
           "refused or failed; 2 the command line was refused; 130 stopped by Ctrl-C;\n"
           "143 stopped by SIGTERM.\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult result;
    Options& o = result.Opts;
    bool optionsEnded = false;
    double seconds = 0.0;  // 0: no --seconds
    std::string secondsText;
    // Times become sample counts once the sample rate is known.
    std::optional<double> fadeSeconds;
    double startSeconds = 0.0;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            o.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            result.Help = true;
            return result;
        }
        if (arg == "--version") {
            result.Version = true;
            return result;
        }

        std::string name = arg, value;
        bool hasInlineValue = false;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasInlineValue = true;
        }

        if (name == "-q") name = "--quiet";
        if (name == "--loop" || name == "--info" || name == "--force" || name == "--quiet" || name == "--json" ||
            name == "--strict" || name == "--exact") {
            if (hasInlineValue) {
                result.Error = name + " takes no value";
                return result;
            }
            (name == "--loop"     ? o.Loop
             : name == "--info"   ? o.Info
             : name == "--force"  ? o.Force
             : name == "--json"   ? o.Json
             : name == "--quiet"  ? o.Quiet
             : name == "--strict" ? o.Strict
                                  : o.Exact) = true;
            continue;
        }
        // -jN, as make takes it.
        if (arg.size() > 2 && arg.rfind("-j", 0) == 0 && std::isdigit(static_cast<unsigned char>(arg[2]))) {
            name = "-j";
            value = arg.substr(2);
            hasInlineValue = true;
        }

        static const char* const valued[] = {"-o",         "--output", "--format",    "--clock",  "--rate",
                                             "--timebase", "--bits",   "--channels",  "--layout", "--volume",
                                             "--seconds",  "--frames", "-j",          "--jobs",   "--loops",
                                             "--fade",     "--start",  "--samplerate"};
        if (std::find(std::begin(valued), std::end(valued), name) == std::end(valued)) {
            result.Error = "unknown option " + Quoted(arg);
            return result;
        }
        if (!hasInlineValue) {
            if (i + 1 >= args.size()) {
                result.Error = name + " needs a value";
                return result;
            }
            value = args[++i];
        }

        std::string& err = result.Error;
        std::uint64_t whole = 0;
        if (name == "-o" || name == "--output") {
            if (value.empty()) err = name + " needs a file or folder name";
            o.Output = value;
        } else if (name == "--format") {
            if (value == "wav")
                o.Format = FileType::Wav;
            else if (value == "flac")
                o.Format = FileType::Flac;
            else
                err = "--format must be wav or flac (got " + Quoted(value) + ")";
        } else if (name == "--clock") {
            err = WholeRange(name, value, 1000000, 3000000, whole);
            o.Clock = static_cast<std::int32_t>(whole);
        } else if (name == "--rate") {
            auto hz = ParseDecimal(value);
            if (!hz || *hz < 10.0 || *hz > 1000.0)
                err = "--rate must be a number of hertz from 10 to 1000 (got " + Quoted(value) + ")";
            else
                o.FrameRateMilli = static_cast<std::uint32_t>(std::nearbyint(*hz * 1000.0));
        } else if (name == "--timebase") {
            if (value == "tick" || value == "sample")
                o.TickTimeBase = value == "tick";
            else
                err = "--timebase must be tick or sample (got " + Quoted(value) + ")";
        } else if (name == "--bits") {
            if (value == "8" || value == "16" || value == "24")
                o.Bits = std::stoi(value);
            else
                err = "--bits must be 8, 16 or 24 (got " + Quoted(value) + ")";
        } else if (name == "--channels") {
            if (value == "1" || value == "2")
                o.Channels = std::stoi(value);
            else
                err = "--channels must be 1 or 2 (got " + Quoted(value) + ")";
        } else if (name == "--samplerate") {
            err = WholeRange(name, value, 8000, 192000, whole);
            o.SampleRate = static_cast<std::uint32_t>(whole);
        } else if (name == "--layout") {
            err = WholeRange(name, value, 0, 6, whole);
            o.Layout = static_cast<int>(whole);
        } else if (name == "--volume") {
            err = WholeRange(name, value, 0, 255, whole);
            o.Volume = static_cast<int>(whole);
        } else if (name == "--seconds") {
            // Counted in samples below, once the rate is known.
            auto given = ParseDecimal(value);
            secondsText = value;
            if (!given || *given > 86400.0 || std::nearbyint(*given * 192000) < 1.0)
                err = SecondsError(value);
            else
                seconds = *given;
        } else if (name == "-j" || name == "--jobs") {
            err = WholeRange(name, value, 1, 256, whole);
            o.Jobs = static_cast<unsigned>(whole);
        } else if (name == "--frames") {
            err = WholeRange(name, value, 1, 4294967295u, whole);
            o.FrameLimit = static_cast<std::uint32_t>(whole);
        } else if (name == "--loops") {
            err = WholeRange(name, value, 1, 1000, whole);
            o.Loops = static_cast<std::uint32_t>(whole);
        } else if (name == "--fade" || name == "--start") {
            const double high = name == "--fade" ? 600.0 : 86400.0;
            auto seconds = ParseDecimal(value);
            if (!seconds || *seconds > high)
                err = name + " must be a number of seconds from 0 to " + std::to_string(static_cast<int>(high)) +
                      " (got " + Quoted(value) + ")";
            else if (name == "--fade")
                fadeSeconds = *seconds;
            else
                startSeconds = *seconds;
        }
        if (!err.empty()) return result;
    }

    const double samples = std::nearbyint(seconds * o.SampleRate);
    if (seconds > 0.0 && samples >= 1.0) o.SampleLimit = static_cast<std::uint64_t>(samples);
    if (fadeSeconds) o.FadeSamples = static_cast<std::uint64_t>(std::nearbyint(*fadeSeconds * o.SampleRate));
    o.StartSample = static_cast<std::uint64_t>(std::nearbyint(startSeconds * o.SampleRate));

    if (seconds > 0.0 && samples < 1.0)
        result.Error = SecondsError(secondsText);  // not even one sample at this rate
    else if (o.Files.empty())
        result.Error = "no input file";
    else if (o.Exact && o.SampleRate != DefaultSampleRate)
        result.Error = "--samplerate needs the band-limited output: --exact renders at 44100 Hz only";
    else if (o.Exact && o.Bits == 24)
        result.Error = "--bits 24 needs the band-limited output: --exact renders 8 or 16 bits";
    else if (!o.Exact && !o.TickTimeBase)
        result.Error = "--timebase sample needs --exact: band-limited output steps the chip tick by tick";
    else if (o.Bits == 24 && o.Output.empty() && !o.Info)
        result.Error = "--bits 24 is for WAV and FLAC files (-o); the sound device plays 8 or 16 bits";
    else if (o.Loop && !o.SampleLimit)
        result.Error = "--loop needs --seconds: a looping song never ends by itself";
    else if (o.Loop && o.FrameLimit)
        result.Error =
            "--frames cannot be combined with --loop: a looping song is limited by "
            "--seconds";
    else if (o.Loops && o.Loop)
        result.Error = "--loops and --loop cannot be combined: --loops plays a set number of loops";
    else if (o.Loops && o.FrameLimit)
        result.Error = "--frames cannot be combined with --loops";
    else if (o.Json && !o.Info)
        result.Error = "--json applies only to --info";
    else if (o.Info && !o.Output.empty())
        result.Error = "--info renders nothing and cannot be combined with -o";
    else if (o.Format && o.Output.empty())
        result.Error = "--format applies only to an output folder or - given with -o";
    else if (o.Force && o.Output.empty())
        result.Error = "--force applies only to files written with -o";
    else if (o.Output == "-" && o.Files.size() > 1)
        result.Error = "-o - writes one song to standard output; give one file";
    return result;
}

}  // namespace ymplay
