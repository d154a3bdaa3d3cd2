#include "ymplay/Options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include <CLI/CLI.hpp>

namespace ymplay {
namespace {

// A value or a combination refused, with the message the user sees. Thrown from an option's
// callback, which CLI11 runs as soon as the option is read, so the first fault on the command
// line is the one reported.
struct Refusal {
    std::string Message;
};
// --help or --version: the rest of the command line is not looked at.
struct Stop {
    bool Help;
};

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

// A time: seconds ("90", "90.5"), minutes and seconds ("1:30", "1:30.5") or hours, minutes and
// seconds ("1:02:03.25"). The parts after the first have two digits and stay under 60.
std::optional<double> ParseTime(const std::string& text) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const std::string& part = parts[i];
        std::optional<double> value;
        if (last)
            value = ParseDecimal(part);
        else if (auto whole = ParseWhole(part))
            value = static_cast<double>(*whole);
        if (!value) return std::nullopt;
        if (i > 0) {
            const std::size_t digits = std::min(part.find('.'), part.size());
            if (digits != 2 || *value >= 60) return std::nullopt;
        }
        seconds = seconds * 60 + *value;
    }
    return seconds;
}

// Voices by letter, separated by commas ("A,C", any letter case), as a mask: bit 0 for A.
std::optional<unsigned> ParseVoices(const std::string& text) {
    // Letters at the even places, commas between them.
    if (text.size() % 2 == 0) return std::nullopt;
    unsigned mask = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (i % 2 == 1 ? c != ',' : c < 'A' || c > 'C') return std::nullopt;
        if (i % 2 == 0) mask |= 1u << (c - 'A');
    }
    return mask;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Got(const std::string& text) { return " (got " + Quoted(text) + ")"; }

std::string SecondsError(const std::string& text) {
    return "--seconds must be a number of seconds above 0 and up to 86400" + Got(text);
}

template <typename Target, typename Value>
void Assign(Target& target, Value value) {
    target = static_cast<Target>(value);
}
template <typename Target, typename Value>
void Assign(std::optional<Target>& target, Value value) {
    target = static_cast<Target>(value);
}

// Times stay in seconds until the sample rate is known, whichever order the options come in.
struct Times {
    std::optional<double> Seconds;
    std::string SecondsText;
    std::optional<double> Fade;
    double Start = 0.0;
};

// Declares options on a CLI11 app. Each name is an option of its own, so a message names the
// option as the user typed it ("-j" or "--jobs").
class Declarations {
public:
    using Names = std::initializer_list<const char*>;

    explicit Declarations(CLI::App& app) : App(app) {}

    void Flag(Names names, const std::function<void()>& set) {
        for (const char* name : names)
            App.add_option(name,
                           [name = std::string(name), set](const CLI::results_t& given) {
                               // CLI11 gives a bare flag the value "true"; anything else came after an '='.
                               if (given.size() != 1 || given[0] != "true") throw Refusal{name + " takes no value"};
                               set();
                               return true;
                           })
                ->expected(0)
                ->trigger_on_parse();
    }
    void Flag(Names names, bool& target) {
        Flag(names, [&target] { target = true; });
    }

    void Value(Names names, const std::function<void(const std::string& name, const std::string& value)>& set) {
        for (const char* name : names)
            App.add_option(name,
                           [name = std::string(name), set](const CLI::results_t& given) {
                               set(name, given.empty() ? std::string() : given.back());
                               return true;
                           })
                ->trigger_on_parse();
    }

    template <typename Target>
    void Whole(Names names, std::uint64_t low, std::uint64_t high, Target& target) {
        Value(names, [low, high, &target](const std::string& name, const std::string& text) {
            const auto value = ParseWhole(text);
            if (!value || *value < low || *value > high)
                throw Refusal{name + " must be a whole number from " + std::to_string(low) + " to " +
                              std::to_string(high) + Got(text)};
            Assign(target, *value);
        });
    }

    // A number from low to high, in the given unit, read by parse.
    void Decimal(Names names, const char* unit, int low, int high, const std::function<void(double)>& set,
                 std::optional<double> (*parse)(const std::string&) = ParseDecimal) {
        Value(names, [=](const std::string& name, const std::string& text) {
            const auto value = parse(text);
            if (!value || *value < low || *value > high)
                throw Refusal{name + " must be a number of " + unit + " from " + std::to_string(low) + " to " +
                              std::to_string(high) + Got(text)};
            set(*value);
        });
    }
    void Time(Names names, int low, int high, const std::function<void(double)>& set) {
        Decimal(names, "seconds", low, high, set, ParseTime);
    }

    // Voices by letter: "A", "a,c".
    void Voices(Names names, unsigned& target) {
        Value(names, [&target](const std::string& name, const std::string& text) {
            const auto mask = ParseVoices(text);
            if (!mask) throw Refusal{name + " must name voices A, B or C, separated by commas" + Got(text)};
            target = *mask;
        });
    }

    template <typename Choice, typename Target>
    void OneOf(Names names, std::initializer_list<std::pair<const char*, Choice>> choices, Target& target) {
        std::string listed;
        for (std::size_t i = 0; i < choices.size(); ++i)
            listed += std::string(i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices.begin()[i].first;
        Value(names,
              [choices = std::vector(choices), listed, &target](const std::string& name, const std::string& text) {
                  for (const auto& [word, value] : choices)
                      if (text == word) return Assign(target, value);
                  throw Refusal{name + " must be " + listed + Got(text)};
              });
    }

private:
    CLI::App& App;
};

void Declare(Declarations& d, Options& o, Times& times) {
    d.Flag({"-h", "--help"}, [] { throw Stop{true}; });
    d.Flag({"--version"}, [] { throw Stop{false}; });

    d.Value({"-o", "--output"}, [&o](const std::string& name, const std::string& value) {
        if (value.empty()) throw Refusal{name + " needs a file or folder name"};
        o.Output = value;
    });
    d.Value({"--format"}, [&o](const std::string& name, const std::string& text) {
        o.RawPcm = text == "raw";
        if (o.RawPcm) return o.Format.reset();
        if (text == "wav" || text == "flac") return void(o.Format = text == "wav" ? FileType::Wav : FileType::Flac);
        throw Refusal{name + " must be wav, flac or raw" + Got(text)};
    });
    d.Flag({"--force"}, o.Force);
    d.Whole({"-j", "--jobs"}, 1, 256, o.Jobs);
    d.Flag({"-q", "--quiet"}, o.Quiet);
    d.Flag({"--info"}, o.Info);
    d.Flag({"--json"}, o.Json);
    d.Flag({"--strict"}, o.Strict);
    d.Flag({"--no-view"}, o.NoView);
    d.Flag({"--shuffle"}, o.Shuffle);
    d.Whole({"--seed"}, 0, 999999999999999999u, o.Seed);
    d.Flag({"--repeat"}, o.Repeat);

    d.Whole({"--clock"}, 1000000, 3000000, o.Clock);
    d.Decimal({"--rate"}, "hertz", 10, 1000,
              [&o](double hz) { o.FrameRateMilli = static_cast<std::uint32_t>(std::nearbyint(hz * 1000.0)); });
    d.Flag({"--exact"}, o.Exact);
    d.Whole({"--samplerate"}, 8000, 192000, o.SampleRate);
    d.OneOf({"--timebase"}, {std::pair{"tick", true}, {"sample", false}}, o.TickTimeBase);
    d.OneOf({"--bits"}, {std::pair{"8", 8}, {"16", 16}, {"24", 24}}, o.Bits);
    d.OneOf({"--channels"}, {std::pair{"1", 1}, {"2", 2}}, o.Channels);
    d.Whole({"--layout"}, 0, 6, o.Layout);
    d.Whole({"--volume"}, 0, 255, o.Volume);
    d.Voices({"--mute"}, o.Mute);
    d.Voices({"--solo"}, o.Solo);
    d.Flag({"--stems"}, o.Stems);

    d.Value({"--seconds"}, [&times](const std::string&, const std::string& text) {
        // At least one sample at the highest rate; the rate chosen is checked once it is known.
        const auto seconds = ParseTime(text);
        if (!seconds || *seconds > 86400.0 || std::nearbyint(*seconds * 192000) < 1.0)
            throw Refusal{SecondsError(text)};
        times.Seconds = *seconds;
        times.SecondsText = text;
    });
    d.Whole({"--frames"}, 1, 4294967295u, o.FrameLimit);
    d.Flag({"--loop"}, o.Loop);
    d.Whole({"--loops"}, 1, 1000, o.Loops);
    d.Time({"--fade"}, 0, 600, [&times](double seconds) { times.Fade = seconds; });
    d.Time({"--start"}, 0, 86400, [&times](double seconds) { times.Start = seconds; });
}

// Counts the times in samples at the sample rate chosen.
std::string CountSamples(const Times& times, Options& o) {
    const auto samples = [&](double seconds) { return std::nearbyint(seconds * o.SampleRate); };
    if (times.Seconds) {
        if (samples(*times.Seconds) < 1.0) return SecondsError(times.SecondsText);  // not one sample at this rate
        o.SampleLimit = static_cast<std::uint64_t>(samples(*times.Seconds));
    }
    if (times.Fade) o.FadeSamples = static_cast<std::uint64_t>(samples(*times.Fade));
    o.StartSample = static_cast<std::uint64_t>(samples(times.Start));
    return {};
}

// The rules between options, checked in this order once every value is known.
struct Rule {
    bool (*Broken)(const Options&);
    const char* Message;
};
const Rule Rules[] = {
    {[](const Options& o) { return o.Files.empty(); }, "no input file"},
    {[](const Options& o) { return std::count(o.Files.begin(), o.Files.end(), "-") > 1; },
     "- reads a song from standard input, which can be read once; give - once"},
    {[](const Options& o) { return o.Exact && o.SampleRate != DefaultSampleRate; },
     "--samplerate needs the band-limited output: --exact renders at 44100 Hz only"},
    {[](const Options& o) { return o.Exact && o.Bits == 24; },
     "--bits 24 needs the band-limited output: --exact renders 8 or 16 bits"},
    {[](const Options& o) { return !o.Exact && !o.TickTimeBase; },
     "--timebase sample needs --exact: band-limited output steps the chip tick by tick"},
    {[](const Options& o) { return o.Bits == 24 && o.Output.empty() && !o.Info; },
     "--bits 24 is for WAV and FLAC files (-o); the sound device plays 8 or 16 bits"},
    {[](const Options& o) { return o.Loop && !o.SampleLimit; },
     "--loop needs --seconds: a looping song never ends by itself"},
    {[](const Options& o) { return o.Loop && o.FrameLimit.has_value(); },
     "--frames cannot be combined with --loop: a looping song is limited by --seconds"},
    {[](const Options& o) { return o.Loops && o.Loop; },
     "--loops and --loop cannot be combined: --loops plays a set number of loops"},
    {[](const Options& o) { return o.Loops && o.FrameLimit; }, "--frames cannot be combined with --loops"},
    {[](const Options& o) { return o.Mute && o.Solo; }, "--mute and --solo cannot be combined"},
    {[](const Options& o) { return HeardVoices(o) == 0; }, "--mute leaves no voice to hear"},
    {[](const Options& o) { return o.Stems && (o.Mute || o.Solo); },
     "--stems writes every voice on its own and cannot be combined with --mute or --solo"},
    {[](const Options& o) { return o.Stems && (o.Output.empty() || o.Output == "-"); },
     "--stems needs -o with a file or folder name: it writes one file per voice"},
    {[](const Options& o) { return o.Json && !o.Info; }, "--json applies only to --info"},
    {[](const Options& o) { return o.Info && !o.Output.empty(); },
     "--info renders nothing and cannot be combined with -o"},
    {[](const Options& o) { return (o.Format || o.RawPcm) && o.Output.empty(); },
     "--format applies only to an output folder or - given with -o"},
    {[](const Options& o) { return o.RawPcm && o.Output != "-"; },
     "--format raw is for standard output (-o -): a file of bare samples tells no player its format"},
    {[](const Options& o) { return o.Force && o.Output.empty(); }, "--force applies only to files written with -o"},
    {[](const Options& o) { return o.Seed && !o.Shuffle; }, "--seed applies only to --shuffle"},
    {[](const Options& o) { return o.Output == "-" && o.Files.size() > 1; },
     "-o - writes one song to standard output; give one file"},
};

// -j takes its number attached as make does ("-j4"); anything else attached is no option.
std::optional<std::string> AttachedToJobs(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg.size() > 2 && arg.rfind("-j", 0) == 0 && !std::isdigit(static_cast<unsigned char>(arg[2]))) return arg;
    }
    return std::nullopt;
}

// What CLI11 could not place: the first option it does not know ("--" is only the end of options).
std::optional<std::string> FirstUnknown(const std::vector<std::string>& left) {
    for (const std::string& arg : left)
        if (arg != "--" && arg.size() > 1 && arg[0] == '-') return arg;
    return std::nullopt;
}

// Every option and the input files, on an app of their own.
void DeclareAll(CLI::App& app, Options& o, Times& times) {
    app.set_help_flag();  // ours, so it stops at its place on the command line
    app.allow_extras();   // unknown options are named below, in our words
    app.add_option("files", o.Files);
    Declarations declarations(app);
    Declare(declarations, o, times);
}

// Reads the options on the command line into result; the message of the first fault, if any.
std::string ParseArguments(const std::vector<std::string>& args, ParseResult& result, Times* timesOut = nullptr) {
    Times times;
    CLI::App app{"ymplay"};
    DeclareAll(app, result.Opts, times);

    try {
        if (auto attached = AttachedToJobs(args)) throw Refusal{"unknown option " + Quoted(*attached)};
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the last first
        app.parse(reversed);
        if (auto unknown = FirstUnknown(app.remaining())) throw Refusal{"unknown option " + Quoted(*unknown)};
    } catch (const Stop& stop) {
        (stop.Help ? result.Help : result.Version) = true;
        return {};
    } catch (const Refusal& refusal) {
        return refusal.Message;
    } catch (const CLI::ArgumentMismatch&) {
        // Every value option takes exactly one value, so this is one at the end without its value.
        return args.back() + " needs a value";
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    if (timesOut) *timesOut = times;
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
           "Plays YM chip-music files (YM2!, YM3!, YM3b, YM5!, YM6!, raw or packed in LHA\n"
           "archives) on the default sound device, or renders them to WAV or FLAC files.\n"
           "\n"
           "Output:\n"
           "  -o, --output OUT   render to OUT instead of playing: a file ending in .wav\n"
           "                     or .flac; with several files or folders, a folder (a\n"
           "                     folder's songs, found by content, mirror into OUT);\n"
           "                     -o - streams one song to standard output as it renders\n"
           "  --format wav|flac|raw\n"
           "                     file type for an output folder or - (default wav); raw:\n"
           "                     bare samples on standard output, no header\n"
           "  --force            overwrite output files that exist (default: refuse a\n"
           "                     file named with -o, skip those of a folder)\n"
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
           "  --mute V           leave out the voices V, letters A, B, C with commas\n"
           "                     between them (--mute A,C); the chip plays on unchanged\n"
           "  --solo V           hear only the voices V (--solo B)\n"
           "  --stems            with -o: one file per voice instead of the mix, named\n"
           "                     after the output with -A, -B and -C (song-A.wav ...);\n"
           "                     the three add up to the mix\n"
           "\n"
           "Length (a time S is seconds, m:ss or h:mm:ss, with decimals if you like):\n"
           "  --seconds S        stop after S, up to 86400 seconds\n"
           "  --frames N         stop once N frames have been played\n"
           "  --loop             loop the song; needs --seconds\n"
           "  --loops N          play the song's loop N times (1..1000): the part before\n"
           "                     the loop frame once, the part from it N times\n"
           "  --fade S           fade out the last S (0..600 seconds) of a song cut short\n"
           "                     by --seconds, --loop or --loops (default: 5 when --loop\n"
           "                     or --loops cuts a looping song off; else a 20 ms\n"
           "                     band-limited fade-out, none with --exact)\n"
           "  --start S          start S into the song\n"
           "\n"
           "Playing:\n"
           "  --no-view          show the progress line alone, without the live view of\n"
           "                     the voices (the view needs a terminal of 40x8 at least)\n"
           "  --shuffle          play the files in a random order\n"
           "  --seed N           with --shuffle: the order number N gives, the same on\n"
           "                     every run (0..999999999999999999)\n"
           "  --repeat           play the whole list again after its last file\n"
           "\n"
           "Keys while playing on a terminal: space pauses and resumes; left and right\n"
           "seek 10 s, Shift+left and Shift+right (or , and .) 1 s, up and down 60 s\n"
           "forward and back; Home goes to the start; 1, 2 and 3 turn voices A, B and C\n"
           "off and on; n plays the next file, p (or b) the previous one; q quits.\n"
           "\n"
           "  -h, --help         show this text\n"
           "  --version          show the version\n"
           "\n"
           "Defaults: $XDG_CONFIG_HOME/ymplay/config (else ~/.config/ymplay/config) holds\n"
           "options by their long names, one per line (samplerate = 48000, exact = true);\n"
           "the command line wins.\n"
           "\n"
           "Exit status: 0 every file played, rendered or described; 1 some file was\n"
           "refused or failed; 2 the command line was refused; 130 stopped by Ctrl-C;\n"
           "143 stopped by SIGTERM.\n";
}

std::string DefaultsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/ymplay/config";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/ymplay/config";
    return {};
}

Defaults ReadDefaults(const std::string& path) {
    Defaults defaults;
    defaults.Path = path;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        defaults.Error = "cannot read " + path + ": " + std::strerror(EISDIR);
        return defaults;
    }
    std::ifstream in(path);
    if (!in) {
        if (errno != ENOENT) defaults.Error = "cannot read " + path + ": " + std::strerror(errno);
        return defaults;
    }
    std::vector<CLI::ConfigItem> items;
    try {
        items = CLI::ConfigTOML().from_config(in);
    } catch (const CLI::Error& error) {
        defaults.Error = path + ": " + error.what();
        return defaults;
    }

    // The options as the command line knows them, to tell flags from options with a value.
    CLI::App app;
    Options options;
    Times times;
    DeclareAll(app, options, times);
    for (const CLI::ConfigItem& item : items) {
        if (!item.parents.empty() && (item.name == "++" || item.name == "--")) continue;  // a section opens or closes
        const std::string name = item.fullname();
        const CLI::Option* option = item.parents.empty() ? app.get_option_no_throw("--" + name) : nullptr;
        const auto refuse = [&](const std::string& why) { defaults.Error = path + ": " + why; };
        if (!option || name == "help" || name == "version") {
            refuse("unknown setting " + Quoted(name));
            return defaults;
        }
        const bool flag = option->get_expected_min() == 0;
        if (item.inputs.size() != 1 || (flag && item.inputs[0] != "true" && item.inputs[0] != "false")) {
            refuse(name + (flag ? " must be true or false" : " takes one value"));
            return defaults;
        }
        if (flag && item.inputs[0] == "false") continue;
        defaults.Args.push_back("--" + name);
        if (!flag) defaults.Args.push_back(item.inputs[0]);
    }
    return defaults;
}

ParseResult ParseOptions(const std::vector<std::string>& args, const Defaults& defaults) {
    ParseResult result;
    // --help and --version answer whatever the defaults hold.
    if (ParseArguments(args, result); result.Help || result.Version) return result;
    result = {};
    // A fault in the defaults is named as the file's, before the command line can hide it.
    std::string error = defaults.Error;
    if (error.empty() && !defaults.Args.empty()) {
        if (std::string fault = ParseArguments(defaults.Args, result); !fault.empty())
            error = defaults.Path + ": " + fault;
        result = {};
    }
    if (!error.empty()) {
        result.Error = error;
        return result;
    }
    std::vector<std::string> all = defaults.Args;
    all.insert(all.end(), args.begin(), args.end());
    Times times;
    result.Error = ParseArguments(all, result, &times);
    if (!result.Error.empty() || result.Help || result.Version) return result;

    Options& o = result.Opts;
    result.Error = CountSamples(times, o);
    for (const Rule& rule : Rules)
        if (result.Error.empty() && rule.Broken(o)) result.Error = rule.Message;
    return result;
}

}  // namespace ymplay
