/*
 * Parses argument lists in memory and compares the resulting settings, or the text of the refusal,
 * with what is expected. Arguments go straight to ParseOptions, or together with defaults that
 * ReadDefaults has turned from a config file into arguments of the same form. Both report trouble
 * in an Error string that is empty on success, so tests usually assert on it before they
 * dereference an optional setting. Times come out as sample counts, which makes the expected
 * numbers depend on the sample rate in force. Some tests write config files to a scratch folder,
 * and one changes the process environment and puts it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "YmplayTestSupport.h"
#include "ymplay/OptionTable.h"
#include "ymplay/Options.h"

using ymplay::FileType;
using ymplay::ParseOptions;

namespace {

// Passes no defaults, unlike the tests that hand ParseOptions the result of ReadDefaults. Taking
// the vector by value lets a test write its arguments as a braced list.
ymplay::ParseResult Parse(std::vector<std::string> args) { return ParseOptions(args); }

}  // namespace

TEST(YmplayOptions, DefaultsAreTheEnginesOwn) {
    auto r = Parse({"song.ym"});
    ASSERT_EQ(r.Error, "");
    const auto& o = r.Opts;
    // Clock and FrameRateMilli are optional values, so false means that the option was not given.
    // That differs from a given zero, which LoopsFadeAndStartAreKeptInSamples checks with --fade
    // 0. Volume and Bits are plain numbers that already hold their defaults.
    EXPECT_FALSE(o.Clock);
    EXPECT_FALSE(o.FrameRateMilli);
    EXPECT_TRUE(o.TickTimeBase);
    EXPECT_FALSE(o.Exact);
    EXPECT_EQ(o.SampleRate, 44100u);
    EXPECT_EQ(o.Bits, 16);
    EXPECT_EQ(o.Channels, 2);
    EXPECT_EQ(o.Layout, std::nullopt);  // the song's own, else 1
    EXPECT_EQ(o.Chip, std::nullopt);    // the song's own
    EXPECT_EQ(o.Volume, 255);
    EXPECT_FALSE(o.Loop);
    EXPECT_FALSE(o.SampleLimit);
    EXPECT_FALSE(o.FrameLimit);
    EXPECT_EQ(o.Files, std::vector<std::string>{"song.ym"});
}

TEST(YmplayOptions, AcceptsEveryOptionAtItsLimits) {
    // The list mixes the ways to give a value: as the next argument, after an equals sign, and
    // after a one-letter option. The lone -- ends the options, so -b.ym behind it is a file name
    // although it begins with a dash. File names keep the order in which they were given.
    auto r = Parse({"--exact", "--clock",      "1000000",  "--rate=1000", "--timebase", "sample", "--bits",
                    "8",       "--channels=1", "--layout", "6",           "--volume",   "0",      "--seconds",
                    "0.5",     "--loop",       "-o",       "out.flac",    "a.ym",       "--",     "-b.ym"});
    ASSERT_EQ(r.Error, "");
    const auto& o = r.Opts;
    EXPECT_EQ(*o.Clock, 1000000);
    // The frame rate is kept in thousandths of a hertz, so --rate=1000 becomes 1000 * 1000 =
    // 1000000. The --rate 10 further down becomes 10000 in the same way.
    EXPECT_EQ(*o.FrameRateMilli, 1000000u);
    EXPECT_FALSE(o.TickTimeBase);
    EXPECT_EQ(o.Bits, 8);
    EXPECT_EQ(o.Channels, 1);
    EXPECT_EQ(o.Layout, 6);
    EXPECT_EQ(o.Volume, 0);
    // Each chip name needs a parse of its own, since one set of options holds a single Chip value.
    for (const auto& [word, chip] : {std::pair{"ay", ChipModel::Ay38910}, std::pair{"ym", ChipModel::Ym2149}}) {
        auto named = Parse({"--chip", word, "a.ym"});
        ASSERT_EQ(named.Error, "");
        EXPECT_EQ(named.Opts.Chip, chip);
    }
    // Half a second at 44100 Hz, the one rate --exact renders at: 0.5 * 44100 = 22050 samples.
    EXPECT_EQ(*o.SampleLimit, 22050u);
    EXPECT_TRUE(o.Loop);
    EXPECT_EQ(o.Output, "out.flac");
    EXPECT_EQ(o.Files, (std::vector<std::string>{"a.ym", "-b.ym"}));

    // The other end of the ranges, with --layout and --volume at the ends that the first list left
    // out. 4294967295 is the largest value 32 unsigned bits can hold; one more is refused in the
    // table of bad values below.
    auto high = Parse({"--clock=3000000", "--rate", "10", "--layout=0", "--volume=255", "--frames", "4294967295",
                       "--seconds", "86400", "x.ym"});
    ASSERT_EQ(high.Error, "");
    EXPECT_EQ(*high.Opts.Clock, 3000000);
    EXPECT_EQ(*high.Opts.FrameRateMilli, 10000u);
    EXPECT_EQ(*high.Opts.FrameLimit, 4294967295u);
    // The product is 3810240000, which still fits in 32 unsigned bits. A test of the same length
    // at 192000 Hz would wrap around in this arithmetic and would need a 64-bit factor.
    EXPECT_EQ(*high.Opts.SampleLimit, 86400u * 44100u);

    // The band-limited output's own settings; --seconds counts samples at the chosen rate,
    // whichever comes first.
    for (auto [rate, bits] : {std::pair{"8000", "24"}, std::pair{"192000", "8"}}) {
        // The output file is part of the case: 24 bits are accepted only when writing WAV or FLAC.
        // With --seconds ahead of --samplerate, 2 seconds must still come out as 16000 samples at
        // 8000 Hz and 384000 at 192000 Hz.
        auto bl = Parse({"--seconds", "2", "--samplerate", rate, "--bits", bits, "-o", "a.flac", "x.ym"});
        ASSERT_EQ(bl.Error, "") << rate;
        EXPECT_FALSE(bl.Opts.Exact);
        EXPECT_EQ(bl.Opts.SampleRate, std::stoul(rate));
        EXPECT_EQ(bl.Opts.Bits, std::stoi(bits));
        EXPECT_EQ(*bl.Opts.SampleLimit, 2 * std::stoull(rate));
    }
}

TEST(YmplayOptions, FractionalRateAndSecondsRoundToWholeUnits) {
    // 50.08 hertz is 50080 thousandths. Such a decimal has no exact binary form, so the conversion
    // has to round to the nearest unit; cutting off the fraction could end one too low.
    auto r = Parse({"--rate", "50.08", "--seconds", "1.00001", "x.ym"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(*r.Opts.FrameRateMilli, 50080u);
    EXPECT_EQ(*r.Opts.SampleLimit, 44100u);  // 44,100.44 samples
}

TEST(YmplayOptions, RefusesOutOfRangeAndMalformedValues) {
    struct Case {
        std::vector<std::string> args;
        // Looked for anywhere in the error, so an entry may give only the start of the message or
        // the quoted value. The entries that spell out more of the text pin its wording as well.
        std::string message;
    };
    // Many values lie one step outside what the accepting test takes: clock 999999 and 3000001
    // against 1000000 and 3000000, volume 256 against 255. Others are malformed, such as 2e6 or a
    // leading space. Further entries are refused because of another option that is present or
    // absent, so a new rule between options belongs here too.
    const Case cases[] = {
        {{"--clock", "999999", "x"}, "--clock must be a whole number from 1000000 to 3000000 (got \"999999\")"},
        {{"--clock", "3000001", "x"}, "--clock must be a whole number from 1000000 to 3000000"},
        {{"--clock", "2e6", "x"}, "(got \"2e6\")"},
        {{"--clock", "-2000000", "x"}, "--clock must be"},
        {{"--clock", " 2000000", "x"}, "--clock must be"},
        {{"--rate", "9.999", "x"}, "--rate must be a number of hertz from 10 to 1000"},
        {{"--rate", "1000.1", "x"}, "--rate must be"},
        {{"--rate", "inf", "x"}, "--rate must be"},
        {{"--rate", "nan", "x"}, "--rate must be"},
        {{"--rate", "1.2.3", "x"}, "--rate must be"},
        {{"--timebase", "ticks", "x"}, "--timebase must be tick or sample (got \"ticks\")"},
        {{"--chip", "sn", "x"}, "--chip must be ay or ym (got \"sn\")"},
        {{"--bits", "32", "x"}, "--bits must be 8, 16 or 24 (got \"32\")"},
        {{"--samplerate", "7999", "x"}, "--samplerate must be a whole number from 8000 to 192000 (got \"7999\")"},
        {{"--samplerate", "192001", "x"}, "--samplerate must be"},
        {{"--samplerate", "44.1k", "x"}, "--samplerate must be"},
        {{"--exact=1", "x"}, "--exact takes no value other than true or false (got \"1\")"},
        {{"--exact", "--samplerate", "48000", "x"}, "--samplerate needs the band-limited output"},
        {{"--exact", "--bits", "24", "-o", "a.wav", "x"}, "--bits 24 needs the band-limited output"},
        {{"--timebase", "sample", "x"}, "--timebase sample needs --exact"},
        {{"--bits", "24", "x"}, "--bits 24 is for WAV and FLAC files (-o)"},
        {{"--samplerate", "8000", "--seconds", "0.00005", "x"}, "--seconds must be"},  // under one sample
        {{"--channels", "0", "x"}, "--channels must be 1 or 2"},
        {{"--layout", "7", "x"}, "--layout must be a whole number from 0 to 6 (got \"7\")"},
        {{"--volume", "256", "x"}, "--volume must be a whole number from 0 to 255 (got \"256\")"},
        {{"--volume", "99999999999999999999999", "x"}, "--volume must be"},
        {{"--seconds", "0", "x"}, "--seconds must be a number of seconds above 0 and up to 86400"},
        {{"--seconds", "0.00001", "x"},  // rounds to no sample at all
         "--seconds must be at least one sample long, 1/44100 of a second at 44100 Hz (got \"0.00001\")"},
        {{"--seconds", "86401", "x"}, "--seconds must be"},
        {{"--seconds", "-1", "x"}, "--seconds must be"},
        {{"--frames", "0", "x"}, "--frames must be a whole number from 1 to 4294967295"},
        {{"--frames", "4294967296", "x"}, "--frames must be"},
        {{"--format", "mp3", "-o", "d", "x"}, "--format must be wav, flac, raw or m3u"},
        {{"--format", "raw", "-o", "x.wav", "x"}, "--format raw is for standard output (-o -)"},
        {{"--volume"}, "--volume needs a value"},
        {{"--loop=1", "x"}, "--loop takes no value"},
        {{"--speed", "2", "x"}, "unknown option \"--speed\""},
        {{"-o", "", "x"}, "-o needs a file or folder name"},
        {{}, "no input file"},
        {{"--loop", "-o", "a.wav", "x"}, "--loop needs --seconds when writing with -o"},
        {{"--loop", "--format", "flac", "-o", "d", "x"}, "--loop needs --seconds when writing with -o"},
        {{"--loop", "--seconds", "5", "--frames", "9", "x"}, "--frames cannot be combined with --loop"},
        {{"--info", "-o", "a.wav", "x"}, "--info renders nothing"},
        {{"--format", "flac", "x"}, "--format applies only to an output folder"},
        {{"-j", "0", "-o", "d", "x"}, "-j must be a whole number from 1 to 256 (got \"0\")"},
        {{"--jobs=257", "-o", "d", "x"}, "--jobs must be a whole number from 1 to 256"},
        {{"-jx", "-o", "d", "x"}, "-j must be a whole number from 1 to 256 (got \"x\")"},
        {{"-x", "x"}, "unknown option \"-x\""},
        {{"--force", "x"}, "--force applies only to files written with -o"},
        {{"--quiet=yes", "x"}, "--quiet takes no value"},
        {{"-o", "-", "a", "b"}, "-o - writes one song to standard output"},
        {{"--loops", "0", "x"}, "--loops must be a whole number from 1 to 1000 (got \"0\")"},
        {{"--loops", "1001", "x"}, "--loops must be"},
        {{"--fade", "601", "x"}, "--fade must be a number of seconds from 0 to 600 (got \"601\")"},
        {{"--fade", "-1", "x"}, "--fade must be"},
        {{"--start", "86400.5", "x"}, "--start must be a number of seconds from 0 to 86400"},
        {{"--start", "1e3", "x"}, "--start must be"},
        {{"--loops", "2", "--loop", "--seconds", "9", "x"}, "--loops and --loop cannot be combined"},
        {{"--loops", "2", "--frames", "9", "x"}, "--frames cannot be combined with --loops"},
        {{"--json", "x"}, "--json applies only to --info"},
        {{"--json=1", "--info", "x"}, "--json takes no value"},
        {{"--mute", "D", "x"}, "--mute must name voices A, B or C, separated by commas (got \"D\")"},
        {{"--mute", "AB", "x"}, "--mute must name voices"},
        {{"--mute", "A,", "x"}, "--mute must name voices"},
        {{"--solo", ",B", "x"}, "--solo must name voices"},
        {{"--solo", "", "x"}, "--solo must name voices"},
        {{"--solo", "A,,B", "x"}, "--solo must name voices"},
        {{"--mute", "A", "--solo", "B", "x"}, "--mute and --solo cannot be combined"},
        {{"--mute", "a,b,C", "x"}, "--mute leaves no voice to hear"},
        {{"--stems", "--solo", "B", "-o", "a.wav", "x"}, "--stems writes every voice on its own"},
        {{"--stems", "x"}, "--stems needs -o with a file or folder name"},
        {{"--stems", "-o", "-", "x"}, "--stems needs -o with a file or folder name"},
    };
    // A case whose arguments are accepted fails as well: its Error is empty, and no expected
    // message can be found in an empty string. EXPECT rather than ASSERT lets the loop go on, so
    // one run shows each case that fails.
    for (const Case& c : cases) {
        auto r = ParseOptions(c.args);
        // The "no input file" case has no arguments at all, so args[0] may be read only after the
        // check for an empty list.
        EXPECT_NE(r.Error.find(c.message), std::string::npos)
            << "args starting " << (c.args.empty() ? "" : c.args[0]) << ": got \"" << r.Error << "\"";
    }
}

TEST(YmplayOptions, CollectionOptions) {
    // The number may follow -j directly, as here, or stand as the next argument. If neither -j nor
    // --jobs is given, Jobs stays empty instead of getting a number from the parser.
    auto r = Parse({"-j3", "--force", "-q", "-o", "out", "music"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(r.Opts.Jobs, 3u);
    EXPECT_TRUE(r.Opts.Force);
    EXPECT_TRUE(r.Opts.Quiet);
    EXPECT_EQ(Parse({"--jobs=256", "--quiet", "x"}).Opts.Jobs, 256u);
    EXPECT_EQ(Parse({"-j", "1", "x"}).Opts.Jobs, 1u);
    EXPECT_FALSE(Parse({"x"}).Opts.Jobs);  // the number of cores, decided when converting
    // Without -o, --format flac is refused, but with -o - it is accepted: standard output has no
    // file ending from which the type could follow.
    auto stdoutFlac = Parse({"--format", "flac", "-o", "-", "x"});
    ASSERT_EQ(stdoutFlac.Error, "");
    EXPECT_EQ(stdoutFlac.Opts.Output, "-");
    EXPECT_EQ(stdoutFlac.Opts.Format, FileType::Flac);
}

// On the sound device a loop needs no length: it plays until q.
TEST(YmplayOptions, ALoopWithoutALengthIsForPlaying) {
    // The first list names its type so that the compiler can deduce the element type of the whole
    // set; a bare braced list does not provide one. The second list shows that --start and --fade
    // do not count as a length and do not make one up either.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--loop", "x.ym"}, {"--loop", "--start", "10", "--fade", "3", "x.ym"}}) {
        const auto r = Parse(args);
        EXPECT_EQ(r.Error, "") << args.size();
        EXPECT_TRUE(r.Opts.Loop);
        EXPECT_FALSE(r.Opts.SampleLimit);
    }
}

TEST(YmplayOptions, LoopsFadeAndStartAreKeptInSamples) {
    // At the default 44100 Hz, 2.5 seconds are 110250 samples and 61.25 seconds are 2701125. Loops
    // and FadeSamples are optional, while StartSample is a plain number that is 0 when no start is
    // given.
    auto r = Parse({"--loops", "3", "--fade", "2.5", "--start=61.25", "--seconds", "100", "x.ym"});
    ASSERT_EQ(r.Error, "");
    EXPECT_EQ(*r.Opts.Loops, 3u);
    EXPECT_EQ(*r.Opts.FadeSamples, 110250u);
    EXPECT_EQ(r.Opts.StartSample, 2701125u);
    auto none = Parse({"x.ym"});
    EXPECT_FALSE(none.Opts.Loops);
    EXPECT_FALSE(none.Opts.FadeSamples);  // the default depends on the song and the cut
    EXPECT_EQ(none.Opts.StartSample, 0u);
    auto zero = Parse({"--fade", "0", "--start", "0", "--info", "--json", "x.ym"});
    ASSERT_EQ(zero.Error, "");
    // A given zero has to stay distinct from no value: 0 is a fade of no length, whereas an empty
    // FadeSamples leaves the choice of a default for later.
    EXPECT_EQ(*zero.Opts.FadeSamples, 0u);
    EXPECT_TRUE(zero.Opts.Json);
}

// Times count in samples at the sample rate chosen, whether --samplerate comes before or after
// them; at 44,100 Hz a mistake here would not show.
TEST(YmplayOptions, TimesCountAtTheChosenSampleRateInEitherOrder) {
    // The times are chosen so that the integer formulas below have no remainder at any of the
    // three rates: at 8000 Hz they give 12000, 18000 and 4000 samples.
    const std::vector<std::string> times{"--start", "1.5", "--seconds", "2.25", "--fade", "0.5"};
    for (const char* rate : {"48000", "8000", "192000"}) {
        const std::uint64_t hz = std::stoull(rate);
        for (bool rateFirst : {true, false}) {
            SCOPED_TRACE(std::string(rate) + (rateFirst ? " first" : " last"));
            std::vector<std::string> args = times;
            // The file name is added only after this insert, so the rate pair ends up directly
            // before or directly after the time options, with the file last in both orders.
            args.insert(rateFirst ? args.begin() : args.end(), {"--samplerate", rate});
            args.push_back("x.ym");
            auto r = Parse(args);
            ASSERT_EQ(r.Error, "");
            EXPECT_EQ(r.Opts.SampleRate, hz);
            EXPECT_EQ(r.Opts.StartSample, hz * 3 / 2);
            EXPECT_EQ(*r.Opts.SampleLimit, hz * 9 / 4);
            EXPECT_EQ(*r.Opts.FadeSamples, hz / 2);
        }
    }
    // A length of under one sample is refused at the rate chosen, in either order.
    for (bool rateFirst : {true, false}) {
        // 0.00005 seconds at 8000 Hz is 0.4 of a sample, which rounds to none and is refused. The
        // same text is long enough at 48000 Hz, so the check can be made only once the rate is
        // known.
        std::vector<std::string> args{"--seconds", "0.00005", "x.ym"};
        // One before the end keeps x.ym last when the rate follows the time.
        args.insert(rateFirst ? args.begin() : args.end() - 1, {"--samplerate", "8000"});
        EXPECT_NE(Parse(args).Error.find("--seconds must be"), std::string::npos) << rateFirst;
        // Replaces the rate's value in place: it is at index 1 if the pair was put in front, and
        // at index 3 if it follows --seconds and its value.
        args[rateFirst ? 1 : 3] = "48000";
        EXPECT_EQ(*Parse(args).Opts.SampleLimit, 2u);  // 2.4 samples
    }
}

// --mute and --solo name voices by letter; the engine hears the rest.
TEST(YmplayOptions, VoicesByLetter) {
    struct Case {
        std::vector<std::string> args;
        // A bit mask with 1 for voice A, 2 for B and 4 for C. Muting A leaves 2 + 4 = 6, and solo
        // C,A gives 4 + 1 = 5. Naming B twice must still leave 5, so a repeated letter may not
        // switch its voice back on.
        unsigned heard;
    };
    const Case cases[] = {
        {{"x"}, 7},
        {{"--mute", "A", "x"}, 6},
        {{"--mute", "a,C", "x"}, 2},
        {{"--mute", "B,B", "x"}, 5},
        {{"--solo", "b", "x"}, 2},
        {{"--solo", "C,A", "x"}, 5},
        {{"--solo", "A,B,C", "x"}, 7},
    };
    for (const Case& c : cases) {
        auto r = Parse(c.args);
        ASSERT_EQ(r.Error, "") << c.args[0];
        EXPECT_EQ(ymplay::HeardVoices(r.Opts), c.heard) << c.args[0];
    }
    // --stems keeps all three bits set, and it takes several input files when the output is a
    // folder name.
    auto stems = Parse({"--stems", "-o", "out", "a", "b"});
    ASSERT_EQ(stems.Error, "");
    EXPECT_TRUE(stems.Opts.Stems);
    EXPECT_EQ(ymplay::HeardVoices(stems.Opts), 7u);
}

// Every time option takes seconds, m:ss or h:mm:ss, each with decimals.
TEST(YmplayOptions, TimesTakeMinutesAndHours) {
    struct Case {
        const char* text;
        // Worked out from the fields: 1:02:03.25 is 3600 + 120 + 3 = 3723 seconds plus a quarter,
        // and 0.25 * 44100 = 11025. The leading field may go past 59, so 125:00 is 125 * 60 = 7500
        // seconds.
        std::uint64_t samples;  // at 44,100 Hz
    };
    const Case cases[] = {
        {"90", 90 * 44100},          {"1:30", 90 * 44100},          {"1:30.5", 90 * 44100 + 22050},
        {"0:05", 5 * 44100},         {"01:00:00", 3600 * 44100},    {"1:02:03.25", 3723 * 44100 + 11025},
        {"125:00", 7500 * 44100},    {"0:00:00.5", 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto start = Parse({"--start", c.text, "x.ym"});
        ASSERT_EQ(start.Error, "");
        EXPECT_EQ(start.Opts.StartSample, c.samples);
        auto seconds = Parse({"--seconds", c.text, "x.ym"});
        ASSERT_EQ(seconds.Error, "");
        EXPECT_EQ(*seconds.Opts.SampleLimit, c.samples);
    }
    // The range applies to the converted time, not to the fields: 10:01 is 601 seconds, just above
    // the 600 that --fade allows, and 24:00:01 is 86401, just above the limit of --seconds.
    EXPECT_EQ(*Parse({"--fade", "1:00", "x.ym"}).Opts.FadeSamples, 60u * 44100);
    EXPECT_NE(Parse({"--fade", "10:01", "x.ym"}).Error.find("--fade must be a number of seconds from 0 to 600"),
              std::string::npos);
    EXPECT_NE(Parse({"--seconds", "24:00:01", "x.ym"}).Error.find("--seconds must be"), std::string::npos);
    // Malformed times are refused with the option's message, whichever option takes them.
    for (const char* bad : {"1:60", "1:5", "1:005", "1:2:03", "1:00:60", "1:2:3:4", ":30", "1:", "1::30", "1.5:00",
                            "-1:00", "1:-5", "1:3a", " 1:30", "1:30 "}) {
        // Together with the accepted times these give the form: at most three fields, each one
        // after the first exactly two digits and below 60, and decimals on the last field only. So
        // 1:5, 1:005, 1:60 and 1.5:00 are refused, and so are signs and spaces around the time.
        SCOPED_TRACE(bad);
        EXPECT_NE(Parse({"--start", bad, "x.ym"}).Error.find("--start must be a number of seconds"), std::string::npos);
        EXPECT_NE(Parse({"--seconds", bad, "x.ym"}).Error.find("--seconds must be"), std::string::npos);
    }
}

// The user's config file gives defaults with the long option names; the command line wins.
TEST(YmplayOptions, DefaultsFromTheConfigFileYieldToTheCommandLine) {
    const auto dir = ymtest::ScratchDir("config");
    // The stream is a temporary that is destroyed at the end of its statement, which closes the
    // file before ReadDefaults opens it. A named stream would still be open and might not have
    // written its text yet. Opening also truncates, so each call replaces the previous config.
    const auto write = [&](const std::string& text) {
        std::ofstream(dir / "config") << text;
        return ymplay::ReadDefaults((dir / "config").string());
    };
    const auto defaults = write(
        "# mine\nsamplerate = 48000\nexact = false\nquiet = true\nfade = \"1:30\"\nbits = 24\n\nlayout=0\n");
    ASSERT_EQ(defaults.Error, "");
    // The settings come out in file order as ordinary long options. A switch set to true becomes
    // the bare option, one set to false adds nothing here, quotes around a value are dropped, and
    // spaces around the equals sign are optional.
    EXPECT_EQ(defaults.Args, (std::vector<std::string>{"--samplerate", "48000", "--quiet", "--fade", "1:30", "--bits",
                                                       "24", "--layout", "0"}));
    // The WAV output is needed because the file asks for 24 bits, which would be refused for
    // playing. The rules between options apply to defaults too.
    auto plain = ParseOptions({"-o", "a.wav", "x.ym"}, defaults);
    ASSERT_EQ(plain.Error, "");
    EXPECT_EQ(plain.Opts.SampleRate, 48000u);
    EXPECT_TRUE(plain.Opts.Quiet);
    EXPECT_FALSE(plain.Opts.Exact);
    EXPECT_EQ(*plain.Opts.FadeSamples, 90u * 48000);
    EXPECT_EQ(plain.Opts.Bits, 24);
    EXPECT_EQ(plain.Opts.Layout, 0);
    // Given on the command line, a value replaces the default, and the default's time counts
    // at the rate the command line chose.
    auto given = ParseOptions({"--samplerate", "96000", "--bits", "16", "--layout", "2", "-o", "a.wav", "x.ym"}, defaults);
    ASSERT_EQ(given.Error, "");
    EXPECT_EQ(given.Opts.SampleRate, 96000u);
    EXPECT_EQ(given.Opts.Bits, 16);
    EXPECT_EQ(given.Opts.Layout, 2);
    // The fade is still the file's 1:30, but it is counted at the new rate: 90 * 96000 = 8640000
    // samples instead of 4320000. Defaults can therefore not be turned into samples while the file
    // is being read.
    EXPECT_EQ(*given.Opts.FadeSamples, 90u * 96000);
    // Rules between options see defaults and command line together.
    EXPECT_EQ(ParseOptions({"--exact", "x.ym"}, defaults).Error,
              "--samplerate needs the band-limited output: --exact renders at 44100 Hz only");

    // The expected messages begin with this path, so it has to be the same string that write
    // passes to ReadDefaults.
    const std::string path = (dir / "config").string();
    struct Case {
        const char* text;
        std::string error;
    };
    // Each fault is named with its line.
    const Case broken[] = {
        {"sampelrate = 48000\n", path + ":1: unknown setting \"sampelrate\""},
        {"# mine\n[ymplay]\nexact = true\n", path + ":3: unknown setting \"ymplay.exact\""},
        {"help = true\n", path + ":1: help cannot be a default: what ymplay does is chosen on the command line"},
        {"exact = yes\n", path + ":1: exact must be true or false"},
        {"quiet = true\n\nbits = [8, 16]\n", path + ":3: bits takes one value"},
        {"bits = 8\nsamplerate = 1000\n",
         path + ":2: --samplerate must be a whole number from 8000 to 192000 (got \"1000\")"},
        {"start = 1:75\n", path + ":1: --start must be a number of seconds from 0 to 86400 (got \"1:75\")"},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.text);
        // The command line itself is correct here. The fault in the file alone must stop it, and
        // it is reported through the same Error that a bad argument would use.
        EXPECT_EQ(ParseOptions({"x.ym"}, write(c.text)).Error, c.error);
        // --help and --version answer all the same.
        EXPECT_TRUE(ParseOptions({"--help"}, write(c.text)).Help);
        EXPECT_TRUE(ParseOptions({"--version"}, write(c.text)).Version);
    }

    // No file: no defaults. A folder in its place: said so.
    std::filesystem::remove(dir / "config");
    // Checked between removing the file and creating the folder: the folder takes the same name,
    // so it could not be created while the file was still there.
    const auto none = ymplay::ReadDefaults(path);
    EXPECT_EQ(none.Error, "");
    EXPECT_TRUE(none.Args.empty());
    std::filesystem::create_directory(dir / "config");
    EXPECT_EQ(ymplay::ReadDefaults(path).Error, "cannot read " + path + ": Is a directory");
}

TEST(YmplayOptions, DefaultsLiveInTheUsersConfigFolder) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because setenv and unsetenv may invalidate what getenv returned. After
    // this line the two pointers serve only to tell a variable that was set from one that was not.
    const std::string savedConfig = oldConfig ? oldConfig : "", savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/listener", 1);
    setenv("XDG_CONFIG_HOME", "/srv/settings", 1);
    EXPECT_EQ(ymplay::DefaultsPath(), "/srv/settings/ymplay/config");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the base directory rules say
    EXPECT_EQ(ymplay::DefaultsPath(), "/home/listener/.config/ymplay/config");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ymplay::DefaultsPath(), "/home/listener/.config/ymplay/config");
    unsetenv("HOME");
    // With neither variable there is no folder to start from, and the path must be empty rather
    // than something like /.config/ymplay/config.
    EXPECT_EQ(ymplay::DefaultsPath(), "");
    // Later tests in the same process see this environment, so both variables are put back, and
    // one that was unset is unset again rather than left empty. The checks above use EXPECT for
    // this reason too: a failing ASSERT would leave the test before these lines.
    oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

TEST(YmplayOptions, HelpStopsParsing) {
    // Arguments are taken from left to right. A bad volume ahead of --help is reported, while one
    // behind -h or --version does not keep the flag from being set.
    auto r = Parse({"--volume", "9999", "--help"});
    EXPECT_NE(r.Error, "");  // the bad value comes first
    EXPECT_TRUE(Parse({"-h", "--volume", "9999"}).Help);
    EXPECT_TRUE(Parse({"--version", "--volume", "9999"}).Version);
}

TEST(YmplayOptions, OutputTypeFollowsTheEnding) {
    EXPECT_EQ(ymplay::FileTypeForName("a.wav"), FileType::Wav);
    EXPECT_EQ(ymplay::FileTypeForName("dir/A.WAV"), FileType::Wav);
    EXPECT_EQ(ymplay::FileTypeForName("a.FlAc"), FileType::Flac);
    EXPECT_FALSE(ymplay::FileTypeForName("a.mp3"));
    // A dot with nothing before it begins a hidden file's name and is not an ending, so .wav has
    // no type, just like wav without a dot. Upper and lower case make no difference in a real
    // ending.
    EXPECT_FALSE(ymplay::FileTypeForName(".wav"));
    EXPECT_FALSE(ymplay::FileTypeForName("wav"));
}

// Every switch can be turned off again on the command line, whatever the defaults turned on:
// --no-NAME, or =false; =true turns it on.
TEST(YmplayOptions, SwitchesTurnOffAgain) {
    const auto dir = ymtest::ScratchDir("switches");
    std::ofstream(dir / "config") << "exact = true\nno-view = true\nshuffle = true\nrepeat = true\nstrict = true\n"
                                     "quiet = true\nloop = true\nseconds = 9\n";
    const auto defaults = ymplay::ReadDefaults((dir / "config").string());
    ASSERT_EQ(defaults.Error, "");
    struct Case {
        std::vector<std::string> args;
        // In the same order as the checks in the loop. The table fills them by position, so a new
        // switch has to be added at the same place here and in each row.
        bool exact, noView, shuffle, repeat, strict, quiet, loop;
    };
    // The first row shows the file's values untouched. The next two turn everything off in both
    // spellings; no-view already begins with no-, so its opposite is --view. In the last row the
    // later argument wins: --no-exact followed by --exact=true leaves Exact on, and -q undoes
    // --no-quiet.
    const Case cases[] = {
        {{"x"}, true, true, true, true, true, true, true},
        {{"--no-exact", "--view", "--no-shuffle", "--no-repeat", "--no-strict", "--no-quiet", "--no-loop", "x"},
         false, false, false, false, false, false, false},
        {{"--exact=false", "--no-view=false", "--shuffle=false", "--repeat=false", "--strict=false", "--quiet=false",
          "--loop=false", "x"},
         false, false, false, false, false, false, false},
        {{"--no-exact", "--exact=true", "--no-quiet", "-q", "x"}, true, true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto r = ParseOptions(c.args, defaults);
        ASSERT_EQ(r.Error, "");
        EXPECT_EQ(r.Opts.Exact, c.exact);
        EXPECT_EQ(r.Opts.NoView, c.noView);
        EXPECT_EQ(r.Opts.Shuffle, c.shuffle);
        EXPECT_EQ(r.Opts.Repeat, c.repeat);
        EXPECT_EQ(r.Opts.Strict, c.strict);
        EXPECT_EQ(r.Opts.Quiet, c.quiet);
        EXPECT_EQ(r.Opts.Loop, c.loop);
    }
    // Only true and false follow the '='.
    for (const char* arg : {"--exact=yes", "--exact=no", "--no-view=on", "--stems=2"})
        EXPECT_NE(Parse({arg, "x"}).Error.find("takes no value other than true or false"), std::string::npos) << arg;
}

// What ymplay does (play, render, describe) is chosen on the command line alone: a defaults file
// that names an output, a format, --force, --info or --json is refused at its line, so a plain
// "ymplay song.ym" never renders or describes instead of playing.
TEST(YmplayOptions, DefaultsCannotChooseTheAction) {
    const auto dir = ymtest::ScratchDir("action");
    const std::string path = (dir / "config").string();
    for (const char* key : {"output = \"x.wav\"", "info = true", "json = true", "format = \"flac\"",
                                  "force = true", "version = true"}) {
        SCOPED_TRACE(key);
        std::ofstream(path) << "# mine\nquiet = true\n" << key << "\n";
        const auto defaults = ymplay::ReadDefaults(path);
        // The setting's name ends at the first space, so output = "x.wav" gives output.
        const std::string name = std::string(key).substr(0, std::string(key).find(" "));
        EXPECT_EQ(defaults.Error,
                  path + ":3: " + name + " cannot be a default: what ymplay does is chosen on the command line");
        // ParseOptions must hand on the error from the file unchanged and not go ahead with
        // song.ym as if there had been no file.
        const auto r = ParseOptions({"song.ym"}, defaults);
        EXPECT_EQ(r.Error, defaults.Error);
    }
}

// The help is made from the declarations: every option is in it with its value's form, the
// ranges are the engine's, and no line is wider than a terminal.
TEST(YmplayOptions, HelpListsEveryDeclaredOption) {
    // A second CLI11 app gets the same declarations, but nothing is parsed with it; it only serves
    // as the list of options to look for. An option added in DeclareOptions is thus checked here
    // without a change to this test.
    CLI::App app;
    ymplay::Options options;
    ymplay::Times times;
    ymplay::DeclareOptions(app, options, times);
    const std::string help = ymplay::UsageText();
    std::size_t listed = 0;
    for (const CLI::Option* option : app.get_options()) {
        // Positional arguments have no name with dashes to look up in the help. The options that
        // remain each need a long name, because front() on an empty list of names is undefined.
        if (!option->nonpositional()) continue;
        const std::string name = option->get_lnames().front();
        const std::string shown = "--" + name + (option->get_option_text().empty() ? "" : " " + option->get_option_text());
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
        ++listed;
    }
    // Without this count the loop would also pass if it had found no options. It is a lower bound,
    // so new options do not disturb it.
    EXPECT_GE(listed, 30u);
    namespace limits = SettingLimits;
    // Built from the limits themselves, so a changed limit that the help does not show fails here.
    // The frame rate limits are in thousandths and are divided by 1000 to match the hertz in the
    // text.
    for (const std::string& range :
         {std::to_string(limits::ChipClock.Low) + ".." + std::to_string(limits::ChipClock.High),
          std::to_string(limits::BandLimitedRate.Low) + ".." + std::to_string(limits::BandLimitedRate.High),
          std::to_string(limits::FrameRateMilli.Low / 1000) + ".." + std::to_string(limits::FrameRateMilli.High / 1000)})
        EXPECT_NE(help.find(range), std::string::npos) << range;
    std::istringstream lines(help);
    // size() counts bytes, so a character outside ASCII would use up more of the 78 than the one
    // column it takes on screen.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 78u) << line;
    // The negations are told once, not listed as options of their own.
    EXPECT_EQ(help.find("--no-exact "), std::string::npos);
    EXPECT_NE(help.find("--no- form that turns them off"), std::string::npos);
}
