/*
 * Declares ymplay's command-line options to CLI11 and holds the rules on which of them may stand
 * together. Each Declare function makes a Group, which ties option names to fields of Options or
 * Times and gives each option a check, a help text and a help group. Parsing then writes those
 * fields through references, so both objects must outlive any parse by the app. OptionRules looks
 * at the finished Options instead, since a single callback knows nothing of the options still to
 * come. ReadDefaults calls DeclareOptions too, merely to look up names and properties, so what is
 * marked here also decides what a defaults file may set.
 */
#include "ymplay/OptionTable.h"

#include <algorithm>
#include <cmath>

#include "player/SettingLimits.h"
#include "ymplay/OptionValues.h"

namespace ymplay {
namespace {

namespace limits = SettingLimits;

// Gives the help text its ranges from the same limits the validators use: Range(1, 256) is
// "1..256". The arguments are unsigned, so a limit below zero would show as a huge number.
std::string Range(std::uint64_t low, std::uint64_t high) { return std::to_string(low) + ".." + std::to_string(high); }

// The longest time a length or a start may name: a day.
constexpr double LongestSeconds = 86400;
// Ten minutes, in seconds. The help prints this through int, so a value with decimals would be
// shown cut short while the validator still used it in full.
constexpr double LongestFade = 600;

// Declares options of one group, each read as soon as it is met.
class Group {
public:
    // Keeps a reference and a bare pointer, so the app and the name must outlive the Group. The
    // options belong to the app, which is why a Group can end with the function that made it.
    Group(CLI::App& app, const char* name) : App(app), Name(name) {}

    // A switch, which takes =true or =false as well; names may include its negation ("!--no-exact").
    CLI::Option* Switch(const std::string& names, bool& target, const std::string& help) {
        // A name written with ! stores false, the others true; without the switch the target keeps
        // the value it had. CLI11 flags expect no value at minimum, and AddSetting in Defaults.cpp
        // tells a switch from a valued option by that.
        return Done(App.add_flag(names, target, help)->check(values::Switch()));
    }
    // An action: -h or --version.
    template <typename Stop>
    CLI::Option* Action(const std::string& names, const std::string& help) {
        // The exception leaves the parse from inside the callback. As Done makes the callback run
        // on sight, nothing after -h is read, and a fault further along the line goes unreported.
        return Done(App.add_flag_callback(
                           names, [] { throw Stop(); }, help)
                        ->check(values::Switch()))
            ->configurable(false);
    }
    template <typename Target>
    CLI::Option* Value(const std::string& names, Target& target, const char* text, const CLI::Validator& form,
                       const std::string& help) {
        // The validator goes in with transform rather than check, so it may rewrite the text
        // before CLI11 converts it to Target. The option text replaces the type name CLI11 would
        // show in the help.
        return Done(App.add_option(names, target, help)->transform(form)->option_text(text));
    }
    // A value kept in an optional, or handed to a function.
    template <typename Value, typename Set>
    CLI::Option* Call(const std::string& names, Set set, const char* text, const CLI::Validator& form,
                      const std::string& help) {
        // CLI11 validates before it calls set, so set can count on text that has passed form.
        return Done(App.add_option_function<Value>(names, set, help)->transform(form)->option_text(text));
    }
    // Leaves the optional empty when the option is absent, so later code can tell "not given" from
    // a given default: ConvertOne falls back to DefaultFlacLevel this way. Value is what the text
    // is read as and must be named by the caller; Target follows from the field.
    template <typename Value, typename Target>
    CLI::Option* Maybe(const std::string& names, std::optional<Target>& target, const char* text,
                       const CLI::Validator& form, const std::string& help) {
        // Capturing the reference parameter binds to the field itself, so the callback stays valid
        // after this call returns, for as long as the field lives.
        return Call<Value>(names, [&target](const Value& value) { target = static_cast<Target>(value); }, text, form,
                           help);
    }
    // One word of a list, the list shown as the value's form.
    template <typename Target>
    CLI::Option* Choice(const std::string& names, Target& target, const std::vector<std::string>& words,
                        const std::string& help) {
        // The word is checked against the list as text and then converted to Target, so with an
        // int target "16" arrives as the number 16.
        return Done(App.add_option(names, target, help)->transform(values::OneOf(words))->option_text(ChoicesBar(words)));
    }

private:
    CLI::App& App;
    const char* Name;

    // Every option made through a Group passes here. With trigger_on_parse CLI11 checks and stores
    // an option where it stands instead of after the whole line, so callbacks run in the order of
    // the arguments and must not rely on options that may come later. The option is returned so
    // that calls such as configurable(false) can follow.
    CLI::Option* Done(CLI::Option* option) { return option->group(Name)->trigger_on_parse(); }
};

// AddSetting refuses options marked configurable(false) as defaults. In this group --jobs, --quiet
// and --strict stay open to the defaults file.
void DeclareOutput(CLI::App& app, Options& o) {
    Group g(app, "Output");
    // An empty Output means that no -o was given, which the rules test for; NotEmpty keeps an
    // empty name on the command line from being taken for that.
    g.Value("-o,--output", o.Output, "OUT", values::NotEmpty("a file or folder name"),
            "render to OUT instead of playing: a file ending in .wav or .flac; with several files or folders, a "
            "folder (a folder's songs, found by content, mirror into OUT); -o - streams one song to standard output "
            "as it renders")
        ->configurable(false);
    g.Call<std::string>(
         "--format",
         [&o](const std::string& word) {
             // All three fields are set anew on each call, so a repeated --format leaves nothing
             // of the earlier one. Format holds a value for wav and flac alone: after "raw" it is
             // empty and RawPcm is true, after "m3u" it is empty and M3u is true. The rules depend
             // on this split, as m3u must not count as an output format.
             o.RawPcm = word == "raw";
             o.M3u = word == "m3u";
             o.Format.reset();
             if (!o.RawPcm && !o.M3u) o.Format = word == "flac" ? FileType::Flac : FileType::Wav;
         },
         "wav|flac|raw|m3u", values::OneOf({"wav", "flac", "raw", "m3u"}),
         "file type for an output folder or - (default wav); raw: bare samples on standard output, no header; "
         "m3u: with --info, a playlist of the songs found instead of their descriptions")
        ->configurable(false);
    // The "0-8" shown in the help is plain text, unlike the bound in the validator, so a change of
    // MaxFlacLevel has to be made in both. The same goes for the "0-6" of --layout and the "0-255"
    // of --volume.
    g.Maybe<int>("--compression", o.FlacLevel, "0-8", values::Whole(0, AudioFile::Format::MaxFlacLevel),
                 "FLAC compression level, 0 fastest to 8 smallest, as the flac tool's (default " +
                     std::to_string(AudioFile::Format::DefaultFlacLevel) + "); for FLAC output only")
        ->configurable(false);
    g.Switch("--force", o.Force,
             "overwrite output files that exist (default: refuse a file named with -o, skip those of a folder)")
        ->configurable(false);
    g.Maybe<unsigned>("-j,--jobs", o.Jobs, "N", values::Whole(1, 256),
                      "convert N files at once, " + Range(1, 256) + " (default: the number of cores)");
    // Switches that may stand in the defaults file have a negated name as well, so that an
    // argument can turn them back off; those closed to the file have none.
    g.Switch("-q,--quiet,!--no-quiet", o.Quiet, "no progress, no summary, no line per file written");
    g.Switch("--info", o.Info, "describe each file and render nothing")->configurable(false);
    g.Switch("--json", o.Json, "with --info: one JSON document for all files")->configurable(false);
    g.Switch("--strict,!--no-strict", o.Strict,
             "refuse songs whose register data end early (by default the missing bytes play as no change, with a "
             "warning)");
}

// Nothing in this group, nor in Length or Playing, is marked configurable(false), so all of it can
// be given as defaults.
void DeclareSound(CLI::App& app, Options& o) {
    Group g(app, "Sound");
    const auto clocks = limits::ChipClock;
    g.Maybe<std::int64_t>("--clock", o.Clock, "HZ", values::Whole(clocks.Low, clocks.High),
                          "chip clock, " + Range(clocks.Low, clocks.High) + " (default: the file's, or " +
                              std::to_string(limits::FallbackClock) + ")");
    const auto rates = limits::FrameRateMilli;
    // The rate is kept in thousandths of a hertz: 50.08 is stored as 50080. Rounding matters
    // because the product can land just below the whole number, and the cast alone would then cut
    // it to 50079.
    g.Call<double>(
        "--rate", [&o](double hz) { o.FrameRateMilli = static_cast<std::uint32_t>(std::nearbyint(hz * 1000.0)); }, "HZ",
        values::Decimal("hertz", rates.Low / 1000.0, rates.High / 1000.0),
        "frame rate, " + Range(rates.Low / 1000, rates.High / 1000) + " (default: the file's, or " +
            std::to_string(limits::FallbackFrameRateMilli / 1000) + ")");
    g.Switch("--exact,!--no-exact", o.Exact,
             "the exact output: each sample is the mean of the chip's levels over its span, unipolar, at " +
                 std::to_string(limits::ExactRate) + " Hz, as the About window plays it (default: band-limited, "
                 "DC-free)");
    const auto sampleRates = limits::BandLimitedRate;
    g.Value("--samplerate", o.SampleRate, "HZ", values::Whole(sampleRates.Low, sampleRates.High),
            "samples per second, " + Range(sampleRates.Low, sampleRates.High) + " (default " +
                std::to_string(DefaultSampleRate) + "; --exact renders at " + std::to_string(limits::ExactRate) +
                " only)");
    // Comparing with "tick" alone is enough, as OneOf lets nothing but the two words through.
    g.Call<std::string>(
        "--timebase", [&o](const std::string& word) { o.TickTimeBase = word == "tick"; }, "tick|sample",
        values::OneOf({"tick", "sample"}), "with --exact: step the chip per tick or per output sample (default tick)");
    // A list rather than a range, since the sizes between are no whole bytes: StreamSong divides
    // Bits by 8 to get 1, 2 or 3 bytes a value.
    g.Choice("--bits", o.Bits, {"8", "16", "24"},
             "bits per sample (default 16, rounded to nearest); 24 for band-limited WAV and FLAC files");
    g.Choice("--channels", o.Channels, {"1", "2"}, "mono or stereo (default 2)");
    const auto layouts = limits::StereoLayout;
    g.Maybe<int>("--layout", o.Layout, "0-6", values::Whole(layouts.Low, layouts.High),
            "where the chip's channels A, B and C sound (default: the one a VTX song states, else 1):\n"
            "  0  all three centre\n"
            "  1  A left,   B centre, C right\n"
            "  2  A left,   B right,  C centre\n"
            "  3  A centre, B left,   C right\n"
            "  4  A right,  B left,   C centre\n"
            "  5  A centre, B right,  C left\n"
            "  6  A right,  B centre, C left");
    const auto widths = limits::StereoWidth;
    g.Value("--width", o.Width, "PERCENT", values::Whole(widths.Low, widths.High),
            "stereo width, " + Range(widths.Low, widths.High) +
                ": 100 the layout as it is (default), 0 every voice in the centre, between a narrower image for "
                "headphones");
    g.Call<std::string>(
        "--chip", [&o](const std::string& word) { o.Chip = word == "ay" ? ChipModel::Ay38910 : ChipModel::Ym2149; },
        "ay|ym", values::OneOf({"ay", "ym"}),
        "whose output levels the chip plays with: ay the AY-3-8910's 16, ym the YM2149's 32 (default: the chip the "
        "song is for: a VTX song states it, YM songs are for the YM2149, PSG songs for the AY-3-8910)");
    const auto volumes = limits::Volume;
    // By the formula in the help, 128 gives 2^(128/255) - 1, about 0.416, which is -7.6 dB; 0
    // gives a gain of 0 and 255 a gain of 1.
    g.Value("--volume", o.Volume, "0-255", values::Whole(volumes.Low, volumes.High),
            "master volume (default 255): 0 is silent, 255 full; the gain is 2^(V/255) - 1, so 128 is about -7.6 dB "
            "and 64 about -14.4 dB");
    // Makes the callback for one mask field. It dereferences ParseVoices' result untested, so an
    // option using it must also carry values::Voices(), which runs first. The inner capture refers
    // to the caller's field, not to the parameter, and so outlasts this call. A mask of 0 stands
    // for "not given" in the rules.
    const auto voices = [](unsigned& mask) { return [&mask](const std::string& letters) { mask = *ParseVoices(letters); }; };
    g.Call<std::string>("--mute", voices(o.Mute), "V", values::Voices(),
                        "leave out the voices V, letters A, B, C with commas between them (--mute A,C); the chip "
                        "plays on unchanged");
    g.Call<std::string>("--solo", voices(o.Solo), "V", values::Voices(), "hear only the voices V (--solo B)");
    // ConvertSong carries this out by converting the song once per voice with Solo overwritten
    // each time, which leaves no room for a --solo of the user's.
    g.Switch("--stems,!--no-stems", o.Stems,
             "with -o: one file per voice instead of the mix, named after the output with -A, -B and -C "
             "(song-A.wav ...); the three add up to the mix but at its peaks above 90% of full scale, which the mix "
             "alone bends below it");
}

// Times are stored in seconds, not samples: --samplerate may come after --seconds, so the rate is
// not settled while these callbacks run. The rule on --loop reads Options' SampleLimit, which
// nothing here sets, so it has to be filled in from Times before the rules are tested.
void DeclareLength(CLI::App& app, Options& o, Times& times) {
    Group g(app, "Length");
    g.Call<std::string>(
        "--seconds",
        [&times](const std::string& text) {
            // The text is kept beside the parsed time, as the number alone no longer tells whether
            // it was written as 90 or 1:30.
            times.Seconds = ParseTime(text);
            times.SecondsText = text;
        },
        "S", values::Length(LongestSeconds), "stop after S, up to " + std::to_string(int(LongestSeconds)) + " seconds");
    // The upper bound is the largest 32-bit unsigned value, so a greater number is refused instead
    // of wrapping round.
    g.Maybe<std::uint32_t>("--frames", o.FrameLimit, "N", values::Whole(1, 4294967295u),
                           "stop once N frames have been played");
    g.Switch("--loop,!--no-loop", o.Loop, "loop the song: until q on the sound device; -o needs --seconds");
    // As the help counts it, a song of 100 frames with loop frame 20 plays 20 + 3 x 80 = 260
    // frames for --loops 3.
    g.Maybe<std::uint32_t>("--loops", o.Loops, "N", values::Whole(1, 1000),
                           "play the song's loop N times (" + Range(1, 1000) +
                               "): the part before the loop frame once, the part from it N times");
    g.Call<double>(
        "--fade", [&times](double seconds) { times.Fade = seconds; }, "S", values::Time(0, LongestFade),
        "fade out the last S (0.." + std::to_string(int(LongestFade)) +
            " seconds) of a song cut short by --seconds, --loop or --loops (default: 5 when --loop or --loops cuts a "
            "looping song off; else a 20 ms band-limited fade-out, none with --exact)");
    g.Call<double>(
        "--start", [&times](double seconds) { times.Start = seconds; }, "S", values::Time(0, LongestSeconds),
        "start S into the song");
}

void DeclarePlaying(CLI::App& app, Options& o) {
    Group g(app, "Playing");
    // The field is itself negative, so here --no-view stores true and the name marked with ! is
    // the positive one.
    g.Switch("--no-view,!--view", o.NoView,
             "show the progress line alone, without the live view of the voices (the view needs a terminal of 40x8 "
             "at least)");
    g.Switch("--shuffle,!--no-shuffle", o.Shuffle, "play the files in a random order");
    // Eighteen nines fit in 64 bits, signed or unsigned.
    g.Maybe<std::uint64_t>("--seed", o.Seed, "N", values::Whole(0, 999999999999999999u),
                           "with --shuffle: the order number N gives, the same on every run (" +
                               Range(0, 999999999999999999u) + ")");
    g.Switch("--repeat,!--no-repeat", o.Repeat, "play the whole list again after its last file");
}

}  // namespace

// The first string of an entry has to match the name a Declare function gives its Group, letter
// for letter; the second is the longer heading. A new group needs an entry here as well. The list
// is built on the first call and lives until the program ends, so the reference can be kept.
const std::vector<OptionGroup>& OptionGroups() {
    static const std::vector<OptionGroup> groups{
        {"Output", "Output:"},
        {"Sound", "Sound:"},
        {"Length", "Length (a time S is seconds, m:ss or h:mm:ss, with decimals if you like):"},
        {"Playing", "Playing:"},
    };
    return groups;
}

void DeclareOptions(CLI::App& app, Options& o, Times& times) {
    // This must come before -h is declared below: a new CLI::App already owns -h and --help, and
    // declaring a name twice throws.
    app.set_help_flag();  // ours below, so it stops the parse where it stands
    // The one option made without a Group, so it has no trigger_on_parse: the names are stored
    // once the line has been read.
    app.add_option("files", o.Files)->configurable(false);
    DeclareOutput(app, o);
    DeclareSound(app, o);
    DeclareLength(app, o, times);
    DeclarePlaying(app, o);
    // CLI11 leaves options with an empty group name out of the help it makes, and OptionGroups has
    // no entry for them either.
    Group g(app, "");
    g.Action<CLI::CallForHelp>("-h,--help", "show this text");
    g.Action<CLI::CallForVersion>("--version", "show the version");
}

// Each test returns true for a combination to be refused, and the text beside it is the message.
// They need complete Options, so they belong after the parse. Several can hold at once: --format
// raw without -o meets both the rule on --format and the one on raw. The rule on --samplerate
// compares values, not whether the option was given, so --exact with its own rate spelled out
// passes.
const std::vector<Rule>& OptionRules() {
    static const std::vector<Rule> rules{
        {[](const Options& o) { return o.Files.empty(); }, "no input file"},
        {[](const Options& o) { return std::count(o.Files.begin(), o.Files.end(), "-") > 1; },
         "- reads a song from standard input, which can be read once; give - once"},
        {[](const Options& o) { return o.Exact && o.SampleRate != limits::ExactRate; },
         "--samplerate needs the band-limited output: --exact renders at " + std::to_string(limits::ExactRate) +
             " Hz only"},
        {[](const Options& o) { return o.Exact && o.Bits == 24; },
         "--bits 24 needs the band-limited output: --exact renders 8 or 16 bits"},
        {[](const Options& o) { return !o.Exact && !o.TickTimeBase; },
         "--timebase sample needs --exact: band-limited output steps the chip tick by tick"},
        {[](const Options& o) { return o.Bits == 24 && o.Output.empty() && !o.Info; },
         "--bits 24 is for WAV and FLAC files (-o); the sound device plays 8 or 16 bits"},
        {[](const Options& o) { return o.Loop && !o.SampleLimit && !o.Output.empty(); },
         "--loop needs --seconds when writing with -o: a looping song never ends by itself (played on the "
         "sound device, it loops until q)"},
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
        {[](const Options& o) { return o.M3u && !o.Info; },
         "--format m3u applies only to --info: it lists the songs found as a playlist"},
        {[](const Options& o) { return o.M3u && o.Json; }, "--format m3u and --json cannot be combined"},
        {[](const Options& o) { return o.Info && !o.Output.empty(); },
         "--info renders nothing and cannot be combined with -o"},
        {[](const Options& o) { return (o.Format || o.RawPcm) && o.Output.empty(); },
         "--format applies only to an output folder or - given with -o"},
        {[](const Options& o) { return o.RawPcm && o.Output != "-"; },
         "--format raw is for standard output (-o -): a file of bare samples tells no player its format"},
        {[](const Options& o) { return o.Force && o.Output.empty(); }, "--force applies only to files written with -o"},
        {[](const Options& o) { return o.FlacLevel && (o.Output.empty() || o.RawPcm); },
         "--compression applies only to FLAC files written with -o"},
        {[](const Options& o) { return o.Seed && !o.Shuffle; }, "--seed applies only to --shuffle"},
        {[](const Options& o) { return o.Output == "-" && o.Files.size() > 1; },
         "-o - writes one song to standard output; give one file"},
    };
    return rules;
}

}  // namespace ymplay
