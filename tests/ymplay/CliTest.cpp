// Runs the built ymplay program as a user would and checks what it prints, writes and returns.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <sndfile.h>

#include "YmplayTestSupport.h"
#include "testsupport/VtxPsgBuilder.h"
#include "testsupport/Waiting.h"
#include "ymplay/Text.h"

extern char** environ;

using namespace ymtest;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int Status = -1;
    std::string Out, Err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder a test's ymplay keeps its temporary files in: one of the test's own beside its
// folder, so no other program's files can mislead a test and the test's folder holds only what
// it looks at.
fs::path TempFolder(const fs::path& dir) {
    const fs::path temp = dir.string() + "-tmp";
    fs::create_directories(temp);
    vxtest::RemoveAtExit(temp);
    return temp;
}

// The folder a test's ymplay looks for its config file in ("ymplay/config" under it): the test's
// own, so the defaults of whoever runs the tests never change what a test sees.
fs::path ConfigFolder(const fs::path& dir) {
    const fs::path config = dir.string() + "-config";
    vxtest::RemoveAtExit(config);
    return config;
}

// This process's environment with TMPDIR set to the test's temporary folder and the config
// folder set to the test's own.
std::vector<std::string> EnvironmentWithTemp(const fs::path& dir) {
    std::vector<std::string> env{"TMPDIR=" + TempFolder(dir).string(), "XDG_CONFIG_HOME=" + ConfigFolder(dir).string()};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0 && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.push_back(*e);
    return env;
}

// Starts ymplay; with interruptWhen set it gets the signal (by default SIGINT, as from Ctrl-C)
// as soon as that returns true.
Outcome RunYmplay(const fs::path& dir, const std::vector<std::string>& args,
                  const std::function<bool()>& interruptWhen = nullptr, int signal = SIGINT) {
    std::vector<std::string> all{YMPLAY_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    // The child's temporary files go to a folder of this test's own.
    const std::vector<std::string> env = EnvironmentWithTemp(dir);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (interruptWhen) {
            vxtest::WaitFor(interruptWhen, std::chrono::seconds(30), std::chrono::milliseconds(10));
            kill(pid, signal);
        }
        waitpid(pid, &status, 0);
        outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.Out = Slurp(out);
    outcome.Err = Slurp(err);
    return outcome;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct DecodedAudio {
    SF_INFO Info{};
    std::vector<short> Values;
};

DecodedAudio ReadAudio(const fs::path& path) {
    DecodedAudio file;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &file.Info);
    if (!f) return file;
    file.Values.resize(static_cast<std::size_t>(file.Info.frames * file.Info.channels));
    sf_read_short(f, file.Values.data(), static_cast<sf_count_t>(file.Values.size()));
    sf_close(f);
    return file;
}

YmFileSpec Song(const std::string& magic, std::size_t frames) {
    YmFileSpec spec;
    spec.Magic = magic;
    spec.Frames = ToneFrames(frames);
    return spec;
}

}  // namespace

TEST(YmplayCli, RendersToWavThatReadsBackAsTheEngineRendersIt) {
    fs::path dir = ScratchDir("wav");
    YmFileSpec spec = Song("YM6!", 30);
    spec.Title = "Wav";
    auto raw = BuildYmFile(spec);
    WriteFile(dir / "song.lzh", Pack(raw));

    Outcome r = RunYmplay(dir, {"--exact", "--timebase", "sample", "--layout", "2", "-o", (dir / "out.wav").string(),
                                (dir / "song.lzh").string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_NE(r.Out.find("out.wav"), std::string::npos);

    DecodedAudio wav = ReadAudio(dir / "out.wav");
    EXPECT_EQ(wav.Info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(wav.Info.channels, 2);
    EXPECT_EQ(wav.Info.samplerate, 44100);
    EXPECT_EQ(wav.Info.frames, 30 * 882);

    ymplay::Options o;
    o.Exact = true;
    o.TickTimeBase = false;
    o.Layout = 2;
    auto expected = As16(RenderBytes(raw, o).Bytes);
    EXPECT_EQ(std::vector<short>(expected.begin(), expected.end()), wav.Values);
    // Nothing but the result is left in the folder.
    int files = 0;
    for (auto& entry : fs::directory_iterator(dir)) files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0);
}

// Without --exact the output is band-limited: bipolar and centred on 0, at the chosen rate and
// depth, with the song's length in samples at that rate (30 frames of 1/50 s).
TEST(YmplayCli, BandLimitedByDefaultAtAnyRateAndDepth) {
    fs::path dir = ScratchDir("bandlimited");
    WriteFile(dir / "song.ym", BuildYmFile(Song("YM6!", 30)));
    struct Case {
        std::vector<std::string> args;
        const char* name;
        int format, rate;
    };
    const Case cases[] = {
        {{}, "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
        {{"--samplerate", "96000", "--bits", "24"}, "b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000},
        {{"--samplerate", "8000", "--bits", "24"}, "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000},
        {{"--samplerate", "22050", "--bits", "8", "--channels", "1"}, "d.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", (dir / c.name).string(), (dir / "song.ym").string()});
        Outcome r = RunYmplay(dir, args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        DecodedAudio file = ReadAudio(dir / c.name);
        EXPECT_EQ(file.Info.format, c.format);
        EXPECT_EQ(file.Info.samplerate, c.rate);
        EXPECT_EQ(file.Info.frames, c.rate * 30 / 50);
        double sum = 0;
        for (short v : file.Values) sum += v;
        auto [lo, hi] = std::minmax_element(file.Values.begin(), file.Values.end());
        EXPECT_LT(*lo, -2000);
        EXPECT_GT(*hi, 2000);
        EXPECT_LT(std::abs(sum / static_cast<double>(file.Values.size())), 600.0);  // DC fades within the render
    }
}

TEST(YmplayCli, SeveralFilesGoToAFolderAndBadOnesAreReportedOneLineEach) {
    fs::path dir = ScratchDir("folder");
    WriteFile(dir / "a.ym", BuildYmFile(Song("YM3!", 10)));
    WriteFile(dir / "b.lha", Pack(BuildYmFile(Song("YM5!", 12))));
    WriteFile(dir / "bad-magic.ym", BuildYmFile(Song("YMX!", 10)));
    auto cut = Pack(BuildYmFile(Song("YM6!", 40)));
    cut.resize(cut.size() / 2);
    WriteFile(dir / "cut.lzh", cut);
    WriteFile(dir / "empty.ym", {});
    fs::create_directories(dir / "folder.ym");  // a folder without songs, whatever its name

    fs::path out = dir / "out";
    Outcome r = RunYmplay(dir, {"--bits", "8", "--channels", "1", "--format", "flac", "--exact", "--timebase", "sample",
                                "-o", out.string(), (dir / "a.ym").string(), (dir / "bad-magic.ym").string(),
                                (dir / "missing.ym").string(), (dir / "cut.lzh").string(), (dir / "empty.ym").string(),
                                (dir / "folder.ym").string(), (dir / "b.lha").string()});
    EXPECT_EQ(r.Status, 1);
    auto errors = Lines(r.Err);
    // Folders are looked into first; then each song in turn; the summary last.
    ASSERT_EQ(errors.size(), 6u) << r.Err;
    const char* named[] = {"folder.ym: no songs in this folder",
                           "bad-magic.ym: ",
                           "missing.ym: no such file",
                           "cut.lzh: ",
                           "empty.ym: empty file",
                           "2 written, 0 skipped, 4 refused in "};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(errors[i].rfind("ymplay: ", 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(named[i]), std::string::npos) << errors[i];
        EXPECT_GT(errors[i].size(), errors[i].find(": ", 8) + 3) << "a reason is given: " << errors[i];
    }

    for (auto [name, frames] : {std::pair{"a.flac", 10}, std::pair{"b.flac", 12}}) {
        DecodedAudio flac = ReadAudio(out / name);
        EXPECT_EQ(flac.Info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_S8) << name;
        EXPECT_EQ(flac.Info.channels, 1);
        EXPECT_EQ(flac.Info.frames, frames * 882);
    }
    // 8-bit values survive the trip through the file exactly.
    ymplay::Options o;
    o.Bits = 8;
    o.Channels = 1;
    o.Exact = true;
    o.TickTimeBase = false;
    auto expected = RenderBytes(BuildYmFile(Song("YM3!", 10)), o).Bytes;
    DecodedAudio flac = ReadAudio(out / "a.flac");
    ASSERT_EQ(flac.Values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(flac.Values[i], (expected[i] - 128) * 256) << i;
    EXPECT_EQ(fs::exists(out / "bad-magic.flac"), false);
}

TEST(YmplayCli, RefusesBadCommandLinesBeforeTouchingAnything) {
    fs::path dir = ScratchDir("refuse");
    WriteFile(dir / "a.ym", BuildYmFile(Song("YM3!", 10)));
    const std::string song = (dir / "a.ym").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--volume", "300", song}, "ymplay: --volume must be a whole number from 0 to 255 (got \"300\")\n"},
        {{"--clock", "100", song}, "ymplay: --clock must be"},
        {{"--width", "101", song}, "ymplay: --width must be a whole number from 0 to 100 (got \"101\")\n"},
        {{"--loop", "-o", (dir / "x.wav").string(), song},
         "ymplay: --loop needs --seconds when writing with -o: a looping song never ends by itself (played on the "
         "sound device, it loops until q)\n"},
        {{"-o", (dir / "x.mp3").string(), song}, "the name must end in .wav or .flac"},
        {{"--format", "flac", "-o", (dir / "x.wav").string(), song}, "--format does not match"},
        {{}, "ymplay: no input file\n"},
    };
    for (const Case& c : cases) {
        Outcome r = RunYmplay(dir, c.args);
        EXPECT_EQ(r.Status, 2) << c.message;
        EXPECT_EQ(r.Err.rfind("ymplay: ", 0), 0u) << r.Err;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("Try 'ymplay --help'."), std::string::npos);
        EXPECT_EQ(r.Out, "");
    }
    EXPECT_FALSE(fs::exists(dir / "x.wav"));

    Outcome help = RunYmplay(dir, {"--help"});
    EXPECT_EQ(help.Status, 0);
    // The formats, the layouts, the volume scale, the output, the keys, the default fade and the
    // exit codes.
    for (const char* text : {"Usage: ymplay [options] FILE...", "VTX songs and PSG\nregister-write logs",
                             "0  all three centre", "6  A right,  B centre, C left", "2^(V/255) - 1", "-o, --output OUT", "--loops N", "--fade S", "default: 5", "--start S",
                             "space pauses", "130 stopped by Ctrl-C", "143 stopped by SIGTERM", "2 the command line"})
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
    for (const std::string& line : Lines(help.Out)) EXPECT_LE(line.size(), 79u) << line;

    Outcome version = RunYmplay(dir, {"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("ymplay ", 0), 0u) << version.Out;
    EXPECT_EQ(version.Out.back(), '\n');
}

TEST(YmplayCli, InfoDescribesEachFileAndRendersNothing) {
    fs::path dir = ScratchDir("info");
    YmFileSpec spec;
    spec.Magic = "YM5!";
    spec.Frames.assign(100, EffectsFrame());
    spec.Interleaved = false;
    spec.Drums = {Ramp(40), Ramp(7)};
    spec.Clock = 1000000;
    spec.Rate = 200;
    spec.LoopFrame = 60;
    spec.Title = "Caf\xE9";
    spec.Author = "\x1B]0;pwned\x07Someone";
    spec.Comment = "  kept  ";
    WriteFile(dir / "fx.ym", BuildYmFile(spec));
    YmFileSpec plain = Song("YM3b", 16);
    plain.LoopFrame = 16;
    WriteFile(dir / "plain.ym", BuildYmFile(plain));

    Outcome r = RunYmplay(dir, {"--info", (dir / "fx.ym").string(), (dir / "plain.ym").string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const char* expected[] = {
        "  Format:     YM5!, frames not interleaved\n",
        "  Frames:     100 (0:00.50 at 200 Hz)\n",
        "  Loop frame: 60\n",
        "  Clock:      1000000 Hz stated\n",
        "  Frame rate: 200 Hz stated\n",
        "  Chip:       YM2149\n",
        "  Effects:    SID, DigiDrum\n",
        "  DigiDrums:  2 (sample counts 40 7)\n",
        "  Title:      Caf\u00E9\n",
        "  Author:     \uFFFD]0;pwned\uFFFDSomeone\n",
        "  Comment:    kept\n",
        "  Format:     YM3b\n",
        "  Frames:     16 (0:00.32 at 50 Hz)\n",
        "  Loop frame: 16\n",
        "  Clock:      not stated (plays at 2000000 Hz)\n",
    };
    for (const char* line : expected) EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\nin:\n" << r.Out;
    EXPECT_EQ(r.Out.find('\x1B'), std::string::npos);
    // With --clock or --rate the values in effect show beside the stated ones.
    Outcome slower = RunYmplay(dir, {"--info", "--rate", "25", (dir / "plain.ym").string()});
    EXPECT_NE(slower.Out.find("  Frames:     16 (0:00.64 at 25 Hz)\n"), std::string::npos) << slower.Out;
    EXPECT_NE(slower.Out.find("  Frame rate: not stated (plays at 25 Hz, from --rate)\n"), std::string::npos)
        << slower.Out;
    Outcome given = RunYmplay(dir, {"--info", "--clock", "1500000", "--rate=50.5", (dir / "fx.ym").string()});
    EXPECT_NE(given.Out.find("  Clock:      1000000 Hz stated (plays at 1500000 Hz, from --clock)\n"),
              std::string::npos)
        << given.Out;
    EXPECT_NE(given.Out.find("  Frame rate: 200 Hz stated (plays at 50.500 Hz, from --rate)\n"), std::string::npos)
        << given.Out;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);  // two songs, two captures
}

// A song out of an archive says how many members the archive has, in the text and the JSON; a
// plain file has no such line or key. The archives are made by an independent LHA tool.
TEST(YmplayCli, InfoCountsTheMembersOfTheArchiveASongCameFrom) {
    fs::path dir = ScratchDir("info-archive");
    WriteFile(dir / "song.ym", BuildYmFile(Song("YM3!", 10)));
    WriteFile(dir / "other.ym", BuildYmFile(Song("YM3!", 4)));
    WriteFile(dir / "readme.txt", {'h', 'i', '\n'});
    const std::string in = "cd '" + dir.string() + "' && ";
    ASSERT_EQ(std::system((in + "jlha a2q three.lzh readme.txt song.ym other.ym >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((in + "jlha a0q one.lzh song.ym >/dev/null").c_str()), 0);
    const std::string three = (dir / "three.lzh").string(), one = (dir / "one.lzh").string(),
                      plain = (dir / "song.ym").string();

    Outcome text = RunYmplay(dir, {"--info", three, one, plain});
    ASSERT_EQ(text.Status, 0) << text.Err;
    const auto reports = Lines(text.Out);
    ASSERT_EQ(reports.size(), 3u * 13 + 2) << text.Out;  // twelve lines each and an archive line for two
    EXPECT_EQ(reports[2], "  Archive:    LHA, 3 members (the first song plays)");
    EXPECT_EQ(reports[3], "  Frames:     10 (0:00.20 at 50 Hz)");
    EXPECT_EQ(reports[16], "  Archive:    LHA, 1 member");
    EXPECT_EQ(reports[29], "  Format:     YM3!");
    EXPECT_EQ(reports[30], "  Frames:     10 (0:00.20 at 50 Hz)");
    // The same song, unpacked or raw, has the same register hash.
    EXPECT_EQ(reports[13].substr(0, 14), "  Registers:  ");
    EXPECT_EQ(reports[27], reports[40]);

    Outcome json = RunYmplay(dir, {"--info", "--json", three, one, plain});
    ASSERT_EQ(json.Status, 0) << json.Err;
    const auto files = nlohmann::json::parse(json.Out)["files"];
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0]["archive_members"], 3);
    EXPECT_EQ(files[1]["archive_members"], 1);
    EXPECT_FALSE(files[2].contains("archive_members"));
    EXPECT_EQ(files[0]["frames"], 10);
}

TEST(YmplayCli, ANoisySongRendersTheSameAloneOrInABatch) {
    fs::path dir = ScratchDir("noise");
    YmFileSpec spec = Song("YM3!", 20);
    for (Frame& f : spec.Frames) {
        f[6] = 5;     // noise period
        f[7] = 0x37;  // noise on channel A only
    }
    auto song = BuildYmFile(spec);
    WriteFile(dir / "one.ym", song);
    WriteFile(dir / "two.ym", song);
    ASSERT_EQ(
        RunYmplay(dir, {"-o", (dir / "batch").string(), (dir / "one.ym").string(), (dir / "two.ym").string()}).Status,
        0);
    ASSERT_EQ(RunYmplay(dir, {"-o", (dir / "alone.wav").string(), (dir / "two.ym").string()}).Status, 0);
    DecodedAudio first = ReadAudio(dir / "batch" / "one.wav");
    DecodedAudio second = ReadAudio(dir / "batch" / "two.wav");
    DecodedAudio alone = ReadAudio(dir / "alone.wav");
    ASSERT_GT(first.Values.size(), 0u);
    EXPECT_EQ(first.Values, second.Values);
    EXPECT_EQ(second.Values, alone.Values);
    EXPECT_NE(std::adjacent_find(first.Values.begin(), first.Values.end(), std::not_equal_to<>()), first.Values.end());
}

TEST(YmplayCli, NeverOverwritesTheInputOrAnEarlierOutput) {
    fs::path dir = ScratchDir("clash");
    fs::create_directories(dir / "x");
    fs::create_directories(dir / "y");
    auto song = BuildYmFile(Song("YM3!", 5));
    WriteFile(dir / "x" / "tune.ym", song);
    WriteFile(dir / "y" / "tune.ym", song);
    WriteFile(dir / "same.wav", song);  // a YM file with an unlucky name

    Outcome r = RunYmplay(
        dir, {"-o", (dir / "out").string(), (dir / "x" / "tune.ym").string(), (dir / "y" / "tune.ym").string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("y/tune.ym: output"), std::string::npos) << r.Err;
    EXPECT_TRUE(fs::exists(dir / "out" / "tune.wav"));

    r = RunYmplay(dir, {"-o", (dir / "same.wav").string(), (dir / "same.wav").string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("refusing to overwrite the input"), std::string::npos) << r.Err;
    std::ifstream in(dir / "same.wav", std::ios::binary);
    std::vector<std::uint8_t> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, song);
}

TEST(YmplayCli, CtrlCAndSigtermEndARenderCleanly) {
    struct Case {
        int signal, status;
        const char* message;
    };
    // Ctrl-\ and a closed terminal (SIGHUP) stop a render as cleanly as Ctrl-C does.
    for (const Case& c : {Case{SIGINT, 130, "ymplay: interrupted\n"}, Case{SIGTERM, 143, "ymplay: terminated\n"},
                          Case{SIGHUP, 129, "ymplay: hung up\n"}, Case{SIGQUIT, 131, "ymplay: quit\n"}}) {
        SCOPED_TRACE(c.status);
        fs::path dir = ScratchDir("interrupt");
        WriteFile(dir / "a.ym", BuildYmFile(Song("YM6!", 50)));
        fs::create_directories(dir / "out");
        auto started = std::chrono::steady_clock::now();
        Outcome r = RunYmplay(
            dir,
            {"--loop", "--seconds", "86400", "--bits", "8", "--channels", "1", "-o",
             (dir / "out" / "long.wav").string(), (dir / "a.ym").string()},
            [&] { return !fs::is_empty(dir / "out"); }, c.signal);  // the render has begun
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(r.Status, c.status) << r.Err;
        EXPECT_EQ(r.Err, c.message);
        EXPECT_LT(took, 10.0);
        // Neither the output nor its temporary file is left behind.
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
}

namespace {

// Every file below a folder, by its path relative to the folder, with its content.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = Slurp(entry.path());
    return files;
}

// A small collection: two songs of one name in different folders, a packed song with an odd
// ending, and a file that is no song.
fs::path MakeCollection(const fs::path& dir) {
    fs::path music = dir / "music";
    fs::create_directories(music / "x");
    fs::create_directories(music / "y");
    fs::create_directories(music / "z" / "deep");
    WriteFile(music / "x" / "tune.ym", BuildYmFile(Song("YM3!", 12)));
    WriteFile(music / "y" / "tune.ym", BuildYmFile(Song("YM5!", 9)));
    WriteFile(music / "z" / "deep" / "packed.bin", Pack(BuildYmFile(Song("YM6!", 15))));
    std::string text = "no song here\n";
    WriteFile(music / "readme.txt", std::vector<std::uint8_t>(text.begin(), text.end()));
    return music;
}

// Runs ymplay on a new pseudo-terminal of the given width and returns all it printed there.
std::string RunOnTerminal(const std::vector<std::string>& args, int& status, unsigned short columns = 200) {
    std::vector<std::string> all{YMPLAY_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    // No config file of the user's applies to the test's ymplay.
    const std::string noConfig = testing::TempDir() + "/ymplay-no-config";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", noConfig.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR);)
        if (got > 0) text.append(chunk, static_cast<std::size_t>(got));
    close(master);
    int raw = 0;
    waitpid(pid, &raw, 0);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return text;
}

}  // namespace

TEST(YmplayCli, AFolderIsMirroredIntoTheOutputFolderAndWorkersChangeNoByte) {
    fs::path dir = ScratchDir("mirror");
    fs::path music = MakeCollection(dir);

    Outcome serial = RunYmplay(dir, {"-j", "1", "-o", (dir / "one").string(), music.string()});
    ASSERT_EQ(serial.Status, 0) << serial.Err;
    Outcome parallel = RunYmplay(dir, {"-j", "3", "-o", (dir / "three").string(), music.string()});
    ASSERT_EQ(parallel.Status, 0) << parallel.Err;

    auto one = Tree(dir / "one");
    std::vector<std::string> names;
    for (auto& [name, bytes] : one) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"x/tune.wav", "y/tune.wav", "z/deep/packed.wav"}));
    EXPECT_EQ(Tree(dir / "three"), one);
    EXPECT_EQ(ReadAudio(dir / "one" / "z" / "deep" / "packed.wav").Info.frames, 15 * 882);
    // Reported in the order of the walk whatever order the workers finish in; the summary last.
    for (const Outcome* r : {&serial, &parallel}) {
        auto lines = Lines(r->Out);
        ASSERT_EQ(lines.size(), 3u) << r->Out;
        EXPECT_NE(lines[0].find("x/tune.ym -> "), std::string::npos);
        EXPECT_NE(lines[2].find("deep/packed.bin -> "), std::string::npos);
        EXPECT_EQ(r->Err.rfind("ymplay: 3 written, 0 skipped, 0 refused in ", 0), 0u) << r->Err;
        EXPECT_EQ(Lines(r->Err).size(), 1u) << r->Err;
    }

    Outcome quiet = RunYmplay(dir, {"--quiet", "-o", (dir / "quiet").string(), music.string()});
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Out, "");
    EXPECT_EQ(quiet.Err, "");
    EXPECT_EQ(Tree(dir / "quiet"), one);
}

// --compression sets the FLAC encoder's level as the flac tool numbers them: the samples are the
// same at every level, the default is level 5, and the levels differ where the encoder does (its
// block size: 1152 samples at levels 0 to 2, 4096 from 3 on; the smallest file at 8). It is
// refused wherever no FLAC file is written.
TEST(YmplayCli, CompressionSetsTheFlacLevelAndIsRefusedForOtherOutput) {
    fs::path dir = ScratchDir("compression");
    YmFileSpec spec = Song("YM5!", 200);
    for (std::size_t i = 0; i < spec.Frames.size(); ++i) spec.Frames[i][0] = static_cast<std::uint8_t>(i * 37);
    WriteFile(dir / "song.ym", BuildYmFile(spec));
    const std::string song = (dir / "song.ym").string();
    auto encode = [&](const std::vector<std::string>& level, const std::string& name) {
        std::vector<std::string> args = level;
        args.insert(args.end(), {"-o", (dir / name).string(), song});
        Outcome r = RunYmplay(dir, args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        return Slurp(dir / name);
    };
    // STREAMINFO follows "fLaC" and its block header; it starts with the least block size.
    auto blockSize = [](const std::string& flac) {
        return flac.size() < 10 ? -1 : (static_cast<unsigned char>(flac[8]) << 8) | static_cast<unsigned char>(flac[9]);
    };
    const std::string byDefault = encode({}, "default.flac");
    EXPECT_EQ(encode({"--compression", "5"}, "five.flac"), byDefault);
    const DecodedAudio reference = ReadAudio(dir / "default.flac");
    ASSERT_EQ(reference.Values.size(), 200u * 882 * 2);
    const struct {
        int Level, Block;
    } levels[] = {{0, 1152}, {2, 1152}, {3, 4096}, {8, 4096}};
    std::map<int, std::size_t> sizes;
    for (const auto& l : levels) {
        const std::string name = "level" + std::to_string(l.Level) + ".flac";
        const std::string bytes = encode({"--compression", std::to_string(l.Level)}, name);
        EXPECT_EQ(blockSize(bytes), l.Block) << l.Level;
        EXPECT_EQ(ReadAudio(dir / name).Values, reference.Values) << l.Level;
        sizes[l.Level] = bytes.size();
    }
    EXPECT_LT(sizes[8], sizes[0]);
    EXPECT_LE(sizes[8], byDefault.size());

    // Into a folder of FLAC files and to standard output as FLAC it applies as well.
    Outcome folder = RunYmplay(dir, {"--compression", "0", "--format", "flac", "-o", (dir / "out").string(), song, song + "/../song.ym"});
    EXPECT_EQ(blockSize(Slurp(dir / "out" / "song.flac")), 1152);

    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } refused[] = {
        {{"--compression", "9", "-o", (dir / "x.flac").string(), song}, "--compression must be a whole number from 0 to 8"},
        {{"--compression", "3", "-o", (dir / "x.wav").string(), song}, "--compression applies only to FLAC output, and "},
        {{"--compression", "3", "-o", (dir / "wavs/").string(), song, song}, "--compression applies only to FLAC output, and the output is WAV"},
        {{"--compression", "3", song}, "--compression applies only to FLAC files written with -o"},
        {{"--compression", "3", "--format", "raw", "-o", "-", song}, "--compression applies only to FLAC files written with -o"},
    };
    for (const auto& c : refused) {
        Outcome r = RunYmplay(dir, c.Args);
        EXPECT_EQ(r.Status, 2) << c.Message;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
    EXPECT_FALSE(fs::exists(dir / "x.flac"));

    // A default of it is refused as --format is: what is written is chosen on the command line.
    fs::create_directories(ConfigFolder(dir) / "ymplay");
    std::ofstream(ConfigFolder(dir) / "ymplay" / "config") << "compression = 8\n";
    Outcome fromFile = RunYmplay(dir, {"-o", (dir / "y.flac").string(), song});
    EXPECT_EQ(fromFile.Status, 2);
    EXPECT_NE(fromFile.Err.find("compression cannot be a default"), std::string::npos) << fromFile.Err;
}

// --info --format m3u lists the songs found as a playlist, which ymplay takes back as input: the
// same songs in the same order, each with its title.
TEST(YmplayCli, InfoWritesAPlaylistThatReadsBackAsTheSameSongs) {
    fs::path dir = ScratchDir("m3u");
    fs::create_directories(dir / "music" / "b");
    YmFileSpec titled = Song("YM5!", 100);
    titled.Title = "A Tune";
    titled.Author = "Someone";
    WriteFile(dir / "music" / "a.ym", BuildYmFile(titled));
    WriteFile(dir / "music" / "b" / "untitled.ym", BuildYmFile(Song("YM3!", 25)));
    WriteFile(dir / "music" / "b" / "broken.ym", {'Y', 'M', '5', '!'});

    Outcome list = RunYmplay(dir, {"--info", "--format", "m3u", (dir / "music").string()});
    EXPECT_EQ(list.Status, 1);  // the broken song is refused, and left out
    EXPECT_NE(list.Err.find("broken.ym: "), std::string::npos) << list.Err;
    const std::string expected = "#EXTM3U\n#EXTINF:2,Someone - A Tune\n" + (dir / "music" / "a.ym").string() +
                                 "\n#EXTINF:1,untitled\n" + (dir / "music" / "b" / "untitled.ym").string() + "\n";
    EXPECT_EQ(list.Out, expected);

    // Written beside the music with names relative to it, the list is read from its own folder
    // wherever ymplay runs.
    WriteFile(dir / "music" / "list.m3u", std::vector<std::uint8_t>(expected.begin(), expected.end()));
    const std::string relative = "#EXTM3U\r\n# made by hand\r\n#EXTINF:2,My Title\r\nb/untitled.ym\r\n\r\na.ym\r\n";
    WriteFile(dir / "music" / "relative.m3u8", std::vector<std::uint8_t>(relative.begin(), relative.end()));
    Outcome again = RunYmplay(dir, {"--info", "--json", (dir / "music" / "list.m3u").string(),
                                    (dir / "music" / "relative.m3u8").string()});
    EXPECT_EQ(again.Status, 0) << again.Err;
    const auto files = nlohmann::json::parse(again.Out)["files"];
    ASSERT_EQ(files.size(), 4u) << again.Out;
    EXPECT_EQ(files[0]["title"], "A Tune");
    EXPECT_EQ(files[1]["frames"], 25);
    EXPECT_EQ(files[2]["path"], (dir / "music" / "b" / "untitled.ym").string());
    EXPECT_EQ(files[3]["path"], (dir / "music" / "a.ym").string());
    EXPECT_EQ(files[3]["register_hash"], files[0]["register_hash"]);
    EXPECT_NE(files[1]["register_hash"], files[0]["register_hash"]);

    // A playlist converts as a folder does: to a folder of outputs, never to one file.
    Outcome converted = RunYmplay(dir, {"-o", (dir / "out").string(), (dir / "music" / "relative.m3u8").string()});
    EXPECT_EQ(converted.Status, 0) << converted.Err;
    EXPECT_TRUE(fs::exists(dir / "out" / "a.wav"));
    EXPECT_TRUE(fs::exists(dir / "out" / "untitled.wav"));
    Outcome one = RunYmplay(dir, {"-o", (dir / "one.wav").string(), (dir / "music" / "relative.m3u8").string()});
    EXPECT_EQ(one.Status, 2);
    EXPECT_NE(one.Err.find("names one file"), std::string::npos) << one.Err;

    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--format", "m3u", (dir / "music").string()}, "--format m3u applies only to --info"},
             {{"--info", "--json", "--format", "m3u", (dir / "music").string()}, "--format m3u and --json cannot be combined"}}) {
        Outcome r = RunYmplay(dir, args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
    }
}

// What ymplay writes is the engine's render with the settings the options name, byte for byte:
// the chip a song is for or the one --chip names, the layout a VTX song states or the one
// --layout names.
TEST(YmplayCli, RendersTheChipAndLayoutAsTheEngineDoesWithTheSameSettings) {
    fs::path dir = ScratchDir("chip-layout");
    std::vector<Frame> frames;
    for (int i = 0; i < 30; ++i) {
        Frame f = ToneFrame(static_cast<std::uint16_t>(200 + 9 * i), static_cast<std::uint8_t>(6 + i % 10));
        f[2] = 140;
        f[4] = 77;
        f[7] = 0x38;
        f[9] = 12;
        f[10] = static_cast<std::uint8_t>(15 - i % 8);
        frames.push_back(f);
    }
    const std::vector<std::uint8_t> registers = RegisterMajor(frames);
    VtxFileSpec vtx;
    vtx.Id = "ay";
    vtx.Stereo = 2;  // A left, B right, C centre
    vtx.UnpackedSize = static_cast<std::uint32_t>(registers.size());
    vtx.Texts = {"t", "a", "", "", ""};
    WriteFile(dir / "song.vtx", BuildVtxFile(vtx, PackedStreamOf(Pack(registers))));
    YmFileSpec ym;
    ym.Frames = frames;
    WriteFile(dir / "song.ym", BuildYmFile(ym));

    auto engineRender = [&](const std::string& file, std::uint8_t layout, std::optional<ChipModel> chip) {
        std::ifstream in(dir / file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CYmEngine engine;
        EXPECT_TRUE(engine.LoadSongFromMemory(file, bytes.data(), bytes.size(), {}));
        RenderSettings settings;
        settings.Mode = RenderMode::BandLimited;
        settings.Layout = layout;
        settings.Chip = chip;
        engine.Configure(settings);
        std::vector<std::uint8_t> out, buffer(CYmEngine::BufferBytes);
        for (std::size_t got; (got = engine.RenderInto(buffer)) > 0;) out.insert(out.end(), buffer.begin(), buffer.begin() + got);
        return As16(out);
    };
    const struct {
        std::string File;
        std::vector<std::string> Args;
        std::uint8_t Layout;
        std::optional<ChipModel> Chip;
    } cases[] = {
        {"song.vtx", {}, 2, std::nullopt},  // the VTX song's own chip and layout
        {"song.vtx", {"--layout", "5"}, 5, std::nullopt},
        {"song.vtx", {"--chip", "ym"}, 2, ChipModel::Ym2149},
        {"song.ym", {"--chip", "ay"}, 1, ChipModel::Ay38910},
        {"song.ym", {}, 1, std::nullopt},
    };
    std::vector<std::vector<std::int16_t>> renders;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File + (c.Args.empty() ? "" : " " + c.Args[0] + " " + c.Args[1]));
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--force", "-o", (dir / "out.wav").string(), (dir / c.File).string()});
        Outcome r = RunYmplay(dir, args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const DecodedAudio wav = ReadAudio(dir / "out.wav");
        const auto expected = engineRender(c.File, c.Layout, c.Chip);
        ASSERT_EQ(wav.Values.size(), 30u * 882 * 2);
        EXPECT_EQ(std::vector<std::int16_t>(wav.Values.begin(), wav.Values.end()), expected);
        renders.push_back(expected);
    }
    // The settings do reach the output: each case sounds unlike the others but the ones that
    // name the same chip and layout.
    EXPECT_NE(renders[0], renders[1]);
    EXPECT_NE(renders[0], renders[2]);
    EXPECT_NE(renders[3], renders[4]);
    EXPECT_EQ(renders[0].size(), renders[3].size());
}

// What a walk cannot read is told with its reason and counted, in a conversion and in --info,
// never left out without a word (a link loop cannot be read even by root).
TEST(YmplayCli, WhatAFolderWalkCannotReadIsToldAndCounted) {
    fs::path dir = ScratchDir("unreadable");
    fs::path music = dir / "music";
    fs::create_directories(music);
    WriteFile(music / "a.ym", BuildYmFile(Song("YM3!", 5)));
    fs::create_symlink("b-loop.ym", music / "b-loop.ym");
    const std::string told = "ymplay: " + (music / "b-loop.ym").string() + ": cannot read it: Too many levels of symbolic links";

    Outcome r = RunYmplay(dir, {"-o", (dir / "out").string(), music.string()});
    EXPECT_EQ(r.Status, 1) << r.Err;
    auto lines = Lines(r.Err);
    ASSERT_EQ(lines.size(), 2u) << r.Err;
    EXPECT_EQ(lines[0], told);
    EXPECT_EQ(lines[1].rfind("ymplay: 1 written, 0 skipped, 1 refused in ", 0), 0u) << lines[1];

    r = RunYmplay(dir, {"--info", music.string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, told + "\n");
    EXPECT_NE(r.Out.find("a.ym"), std::string::npos) << r.Out;

    r = RunYmplay(dir, {"--info", "--json", music.string()});
    EXPECT_EQ(r.Status, 1);
    const auto files = nlohmann::json::parse(r.Out)["files"];
    ASSERT_EQ(files.size(), 2u) << r.Out;
    EXPECT_EQ(files[1]["refused"], "cannot read it: Too many levels of symbolic links") << files[1];
}

TEST(YmplayCli, ExistingOutputsAreSkippedUnlessForcedAndNoRunOverwritesItsOwnOutput) {
    fs::path dir = ScratchDir("skip");
    fs::path music = MakeCollection(dir);
    fs::path out = dir / "out";
    ASSERT_EQ(RunYmplay(dir, {"-o", out.string(), music.string()}).Status, 0);
    WriteFile(out / "x" / "tune.wav", {'m', 'i', 'n', 'e'});

    // Across runs: what exists is left alone, and that is no failure.
    Outcome again = RunYmplay(dir, {"-o", out.string(), music.string()});
    EXPECT_EQ(again.Status, 0) << again.Err;
    auto lines = Lines(again.Err);
    ASSERT_EQ(lines.size(), 4u) << again.Err;
    EXPECT_NE(lines[0].find("x/tune.ym: output "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("exists; skipped (--force overwrites)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[3].rfind("ymplay: 0 written, 3 skipped, 0 refused in ", 0), 0u) << lines[3];
    EXPECT_EQ(Slurp(out / "x" / "tune.wav"), "mine");

    Outcome forced = RunYmplay(dir, {"--force", "-o", out.string(), music.string()});
    EXPECT_EQ(forced.Status, 0) << forced.Err;
    EXPECT_EQ(forced.Err.rfind("ymplay: 3 written, 0 skipped, 0 refused in ", 0), 0u) << forced.Err;
    EXPECT_EQ(ReadAudio(out / "x" / "tune.wav").Info.frames, 12 * 882);

    // Within a run: two inputs that want one output; the first keeps it, even with --force, and
    // the run says it lost one.
    for (bool force : {false, true}) {
        fs::path flat = dir / (force ? "flat-forced" : "flat");
        std::vector<std::string> args{"-o", flat.string(), (music / "x").string(), (music / "y").string()};
        if (force) args.insert(args.begin(), "--force");
        Outcome clash = RunYmplay(dir, args);
        EXPECT_EQ(clash.Status, 1) << clash.Err;
        EXPECT_NE(clash.Err.find("y/tune.ym: output "), std::string::npos) << clash.Err;
        EXPECT_NE(clash.Err.find("is written for an earlier input; skipped"), std::string::npos) << clash.Err;
        EXPECT_NE(clash.Err.find("1 written, 1 skipped, 0 refused"), std::string::npos) << clash.Err;
        EXPECT_EQ(ReadAudio(flat / "tune.wav").Info.frames, 12 * 882);
    }
}

TEST(YmplayCli, ASingleOutputFileGetsItsFoldersButNeverStandsForSeveralSongs) {
    fs::path dir = ScratchDir("single");
    fs::path music = MakeCollection(dir);
    const std::string song = (music / "x" / "tune.ym").string();
    Outcome made = RunYmplay(dir, {"-o", (dir / "new" / "sub" / "x.flac").string(), song});
    EXPECT_EQ(made.Status, 0) << made.Err;
    EXPECT_EQ(made.Err, "");
    EXPECT_EQ(ReadAudio(dir / "new" / "sub" / "x.flac").Info.frames, 12 * 882);

    // The file named exists now: refused, so an older render is never taken for a new one,
    // unless --force replaces it.
    const auto before = fs::last_write_time(dir / "new" / "sub" / "x.flac");
    Outcome again = RunYmplay(dir, {"--seconds", "0.1", "-o", (dir / "new" / "sub" / "x.flac").string(), song});
    EXPECT_EQ(again.Status, 1);
    EXPECT_NE(again.Err.find("x.flac exists; not overwritten (--force overwrites)"), std::string::npos) << again.Err;
    EXPECT_EQ(again.Out, "");
    EXPECT_EQ(fs::last_write_time(dir / "new" / "sub" / "x.flac"), before);
    Outcome forced =
        RunYmplay(dir, {"--force", "--seconds", "0.1", "-o", (dir / "new" / "sub" / "x.flac").string(), song});
    EXPECT_EQ(forced.Status, 0) << forced.Err;
    EXPECT_EQ(ReadAudio(dir / "new" / "sub" / "x.flac").Info.frames, 4410);

    const std::vector<std::string> several[] = {
        {"-o", (dir / "x.wav").string(), song, (music / "y" / "tune.ym").string()},
        {"-o", (dir / "x.wav").string(), music.string()},
    };
    for (const auto& args : several) {
        Outcome r = RunYmplay(dir, args);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("names one file, but several songs are given"), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(dir / "x.wav"));
    }
}

TEST(YmplayCli, CtrlCStopsEveryWorkerAndLeavesNoPartialFile) {
    fs::path dir = ScratchDir("interrupt-workers");
    fs::path music = MakeCollection(dir);
    fs::path out = dir / "out";
    auto anyFile = [&] {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) return true;
        return false;
    };
    Outcome r = RunYmplay(dir,
                          {"-j", "2", "--loop", "--seconds", "86400", "--bits", "8", "--channels", "1", "-o",
                           out.string(), music.string()},
                          anyFile);  // the workers have begun to write
    EXPECT_EQ(r.Status, 130) << r.Err;
    EXPECT_NE(r.Err.find("0 written, 0 skipped, 0 refused in "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("ymplay: interrupted\n"), std::string::npos) << r.Err;
    EXPECT_FALSE(anyFile());
    // A worker still running would still hold its temporary file.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(anyFile());
}

TEST(YmplayCli, ProgressAndSummaryAppearOnATerminalOnly) {
    fs::path dir = ScratchDir("progress");
    fs::path music = MakeCollection(dir);
    int status = -1;
    std::string shown = RunOnTerminal({"-j", "1", "-o", (dir / "out").string(), music.string()}, status);
    EXPECT_EQ(status, 0) << shown;
    for (const char* part : {"1 of 3  ", "2 of 3  ", "3 of 3  ", "deep/packed.bin", "\r\x1b[K",
                             "ymplay: 3 written, 0 skipped, 0 refused in "})
        EXPECT_NE(shown.find(part), std::string::npos) << part << " in:\n" << shown;

    // A narrow terminal shortens the folders and keeps the file's name.
    std::string narrow = RunOnTerminal({"-j", "1", "-o", (dir / "narrow").string(), music.string()}, status, 24);
    EXPECT_EQ(status, 0) << narrow;
    int progressLines = 0;
    for (std::size_t at = narrow.find(" of 3  "); at != std::string::npos; at = narrow.find(" of 3  ", at + 1)) {
        const std::string line = narrow.substr(at - 1, narrow.find("\x1b[K", at) - (at - 1));
        EXPECT_LE(ymplay::CountCharacters(line), 23u) << line;
        EXPECT_TRUE(line.ends_with("/tune.ym") || line.ends_with("/packed.bin")) << line;
        ++progressLines;
    }
    EXPECT_EQ(progressLines, 3) << narrow;

    std::string quiet = RunOnTerminal({"-q", "-o", (dir / "quiet").string(), music.string()}, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(quiet, "");
    // Off a terminal there is no progress, only the summary (checked in the tests above).
    Outcome plain = RunYmplay(dir, {"-o", (dir / "plain").string(), music.string()});
    EXPECT_EQ(plain.Err.find(" of 3"), std::string::npos) << plain.Err;
}

// Songs whose register data end early play to their stated length with one warning line each and
// exit 0; --strict refuses them as any truncated file.
TEST(YmplayCli, ShortSongsPlayWithOneWarningAndStrictRefusesThem) {
    fs::path dir = ScratchDir("short");
    const struct {
        const char* Name;
        const char* Magic;
        bool Interleaved;
        std::size_t Missing;
        bool Packed;
    } cases[] = {
        {"ym5-interleaved.ym", "YM5!", true, 16, false},  {"ym5-frames.ym", "YM5!", false, 100, false},
        {"ym6-interleaved.ym", "YM6!", true, 100, false}, {"ym6-frames.ym", "YM6!", false, 16, false},
        {"ym6-packed.lzh", "YM6!", true, 150, true},
    };
    std::vector<std::string> files;
    std::vector<std::vector<std::uint8_t>> songs;
    for (const auto& c : cases) {
        YmFileSpec spec;
        spec.Magic = c.Magic;
        spec.Interleaved = c.Interleaved;
        spec.Frames = std::vector<Frame>(20, EffectsFrame());
        spec.Drums = {Ramp(100)};
        spec.EndMarker = false;
        std::vector<std::uint8_t> bytes = BuildYmFile(spec);
        bytes.resize(bytes.size() - c.Missing);
        songs.push_back(bytes);
        WriteFile(dir / c.Name, c.Packed ? Pack(bytes) : bytes);
        files.push_back((dir / c.Name).string());
    }

    std::vector<std::string> args = {"--exact", "--timebase", "sample", "-o", (dir / "out").string()};
    args.insert(args.end(), files.begin(), files.end());
    Outcome r = RunYmplay(dir, args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> warnings = Lines(r.Err);
    ASSERT_EQ(warnings.size(), std::size(cases) + 1) << r.Err;
    EXPECT_EQ(warnings.back().rfind("ymplay: 5 written, 0 skipped, 0 refused in ", 0), 0u) << warnings.back();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(warnings[i], "ymplay: " + files[i] + ": warning: the register data end " +
                                   std::to_string(cases[i].Missing) +
                                   " bytes early; the missing bytes play as no change (--strict refuses such songs)");
        DecodedAudio wav = ReadAudio(dir / "out" / (fs::path(cases[i].Name).stem().string() + ".wav"));
        // To the stated end, not to where the data end (a last frame that runs an effect ends early).
        EXPECT_GE(wav.Info.frames, 19 * 882);
        ymplay::Options o;
        o.Exact = true;
        o.TickTimeBase = false;
        auto expected = As16(RenderBytes(songs[i], o).Bytes);
        EXPECT_EQ(std::vector<short>(expected.begin(), expected.end()), wav.Values);
    }

    // --info --json gives the same warning in each song's object, and nothing on standard error.
    std::vector<std::string> info = {"--info", "--json"};
    info.insert(info.end(), files.begin(), files.end());
    r = RunYmplay(dir, info);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const auto described = nlohmann::json::parse(r.Out)["files"];
    ASSERT_EQ(described.size(), std::size(cases)) << r.Out;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(described[i]["warnings"],
                  nlohmann::json::array({"the register data end " + std::to_string(cases[i].Missing) +
                                         " bytes early; the missing bytes play as no change (--strict refuses such "
                                         "songs)"}))
            << described[i];

    fs::remove_all(dir / "out");
    args.insert(args.begin(), "--strict");
    r = RunYmplay(dir, args);
    EXPECT_EQ(r.Status, 1);
    std::vector<std::string> refusals = Lines(r.Err);
    ASSERT_EQ(refusals.size(), std::size(cases) + 1) << r.Err;
    EXPECT_EQ(refusals.back().rfind("ymplay: 0 written, 0 skipped, 5 refused in ", 0), 0u) << refusals.back();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(
            refusals[i].rfind("ymplay: " + files[i] + ": truncated: 20 frames need 320 bytes of register data", 0), 0u)
            << refusals[i];
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// An archive whose header size, checksum and low half of the packed size were overwritten plays
// exactly as the intact archive, without a word; kinds ymplay does not play are named.
TEST(YmplayCli, RebuildsOverwrittenArchiveHeadersAndNamesKindsItDoesNotPlay) {
    fs::path dir = ScratchDir("damaged");
    std::vector<std::uint8_t> archive = Pack(BuildYmFile(Song("YM6!", 25)), "SONG.YM");
    WriteFile(dir / "intact.lzh", archive);
    for (std::size_t i : {0, 1, 7, 8}) archive[i] = 'x';
    WriteFile(dir / "damaged.lzh", archive);
    Outcome r =
        RunYmplay(dir, {"-o", (dir / "out").string(), (dir / "intact.lzh").string(), (dir / "damaged.lzh").string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;  // the summary only
    DecodedAudio intact = ReadAudio(dir / "out" / "intact.wav"), damaged = ReadAudio(dir / "out" / "damaged.wav");
    EXPECT_EQ(intact.Info.frames, 25 * 882);
    EXPECT_EQ(damaged.Values, intact.Values);

    for (const char* magic : {"YMT1", "YMT2", "MIX1"}) {
        std::vector<std::uint8_t> bytes(magic, magic + 4);
        bytes.resize(200, 0);
        WriteFile(dir / (std::string(magic) + ".bin"), bytes);
    }
    r = RunYmplay(dir,
                  {"--info", (dir / "YMT1.bin").string(), (dir / "YMT2.bin").string(), (dir / "MIX1.bin").string()});
    EXPECT_EQ(r.Status, 1);
    const std::string only = ", which is not played: only YM2!, YM3!, YM3b, YM5!, YM6!, VTX and PSG songs play";
    EXPECT_EQ(Lines(r.Err), (std::vector<std::string>{
                                "ymplay: " + (dir / "YMT1.bin").string() + ": a YM-Tracker song (YMT1)" + only,
                                "ymplay: " + (dir / "YMT2.bin").string() + ": a YM-Tracker song (YMT2)" + only,
                                "ymplay: " + (dir / "MIX1.bin").string() + ": a sampled mix (MIX1)" + only,
                            }));
}

TEST(YmplayCli, StandardOutputCarriesTheRenderThroughAPipe) {
    fs::path dir = ScratchDir("stdout");
    YmFileSpec spec = Song("YM6!", 40);
    spec.Title = "Piped";
    auto raw = BuildYmFile(spec);
    WriteFile(dir / "song.ym", raw);
    auto expected = As16(RenderBytes(raw).Bytes);
    struct Case {
        std::string options;
        std::string magic;
    };
    for (const Case& c : {Case{"", "RIFF"}, Case{"--format flac ", "fLaC"}}) {
        // Through a shell pipeline, so standard output is a pipe as in real use.
        const fs::path received = dir / "received";
        const std::string command = "TMPDIR='" + TempFolder(dir).string() + "' " + std::string(YMPLAY_EXE) + " " +
                                    c.options + "-o - '" + (dir / "song.ym").string() + "' 2>'" +
                                    (dir / "err.txt").string() + "' | cat > '" + received.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(Slurp(dir / "err.txt"), "");
        std::string bytes = Slurp(received);
        EXPECT_EQ(bytes.substr(0, 4), c.magic);
        auto file = ReadAudio(received);
        EXPECT_EQ(file.Info.frames, 40 * 882);
        EXPECT_EQ(std::vector<short>(expected.begin(), expected.end()), file.Values) << c.options;
        SNDFILE* f = sf_open(received.c_str(), SFM_READ, &file.Info);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(sf_get_string(f, SF_STR_TITLE), "Piped");
        sf_close(f);
    }
    // WAV streams as it renders, with the sizes of a stream of unknown length; raw is the bare samples.
    const std::string run = "TMPDIR='" + TempFolder(dir).string() + "' " + std::string(YMPLAY_EXE) + " ";
    ASSERT_EQ(std::system((run + "-o - '" + (dir / "song.ym").string() + "' > '" + (dir / "again").string() + "'").c_str()), 0);
    const std::string wav = Slurp(dir / "again");
    EXPECT_EQ(wav.substr(4, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(wav.substr(wav.size() - expected.size() * 2 - 8, 8), "data\xFF\xFF\xFF\xFF");
    ASSERT_EQ(std::system((run + "--format raw -o - '" + (dir / "song.ym").string() + "' | cat > '" +
                           (dir / "raw").string() + "'")
                              .c_str()),
              0);
    const std::string rawBytes = Slurp(dir / "raw");
    ASSERT_EQ(rawBytes.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(rawBytes.data(), expected.data(), rawBytes.size()), 0);
    // A reader that stops early ends ymplay quietly, long before an hour of song is rendered,
    // with the status of a program ended by the broken pipe, as other tools end.
    const std::string closing = "bash -c \"" + run + "--loop --seconds 3600 -o - '" + (dir / "song.ym").string() +
                                "' 2>'" + (dir / "closed-err.txt").string() +
                                "' | head -c 100 >/dev/null; exit \\${PIPESTATUS[0]}\"";
    EXPECT_EQ(WEXITSTATUS(std::system(closing.c_str())), 128 + SIGPIPE) << closing;
    EXPECT_EQ(Slurp(dir / "closed-err.txt"), "");

    // Nothing is left in the temporary folder, and a terminal is not written to.
    EXPECT_TRUE(fs::is_empty(TempFolder(dir)));
    int status = -1;
    std::string shown = RunOnTerminal({"-o", "-", (dir / "song.ym").string()}, status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(shown.find("standard output, which is a terminal"), std::string::npos) << shown;
    Outcome several = RunYmplay(dir, {"-o", "-", dir.string()});
    EXPECT_EQ(several.Status, 0) << several.Err;  // the folder holds one song
    Outcome none = RunYmplay(dir, {"-o", "-", (dir / "nothing").string()});
    EXPECT_EQ(none.Status, 1);
}

TEST(YmplayCli, TheSongsTextsAreStoredAsTags) {
    fs::path dir = ScratchDir("tags");
    YmFileSpec spec = Song("YM5!", 20);
    spec.Title = "Caf\xE9 \x96 Title";  // Windows-1252, as the files store it
    spec.Author = "Some One";
    spec.Comment = "two\r\nlines";
    WriteFile(dir / "song.ym", BuildYmFile(spec));
    WriteFile(dir / "untitled.ym", BuildYmFile(Song("YM3!", 5)));
    for (const char* format : {"wav", "flac"}) {
        fs::path out = dir / format;
        ASSERT_EQ(RunYmplay(dir, {"--format", format, "-o", out.string(), (dir / "song.ym").string(),
                                  (dir / "untitled.ym").string()})
                      .Status,
                  0);
        SF_INFO info{};
        SNDFILE* f = sf_open((out / (std::string("song.") + format)).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        auto text = [&](int kind) {
            const char* s = sf_get_string(f, kind);
            return std::string(s ? s : "(none)");
        };
        EXPECT_EQ(text(SF_STR_TITLE), "Caf\u00E9 \u2013 Title") << format;
        EXPECT_EQ(text(SF_STR_ARTIST), "Some One") << format;
        EXPECT_EQ(text(SF_STR_COMMENT), "two  lines") << format;
        EXPECT_EQ(text(SF_STR_SOFTWARE).rfind("ymplay", 0), 0u) << format;
        sf_close(f);
        // A song without texts gets no empty ones; its title is its file's name without the ending.
        f = sf_open((out / (std::string("untitled.") + format)).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(text(SF_STR_TITLE), "untitled") << format;
        EXPECT_EQ(sf_get_string(f, SF_STR_ARTIST), nullptr) << format;
        EXPECT_EQ(sf_get_string(f, SF_STR_COMMENT), nullptr) << format;
        sf_close(f);
    }
}

// --start, --seconds and --fade count at the sample rate chosen, before or after --samplerate:
// the render is that stretch of the whole render, sample for sample, up to where the fade begins,
// and fades from there.
TEST(YmplayCli, StartSecondsAndFadeCountAtTheChosenSampleRateInEitherOrder) {
    fs::path dir = ScratchDir("times-at-rate");
    YmFileSpec spec;
    spec.Magic = "YM6!";
    for (int i = 0; i < 100; ++i) spec.Frames.push_back(ToneFrame(static_cast<std::uint16_t>(60 + 3 * i)));
    WriteFile(dir / "song.ym", BuildYmFile(spec));
    const std::string song = (dir / "song.ym").string();
    constexpr int rate = 48000, start = rate / 2, length = rate / 4 * 3, fade = rate / 5;

    ASSERT_EQ(RunYmplay(dir, {"--samplerate", "48000", "-o", (dir / "whole.wav").string(), song}).Status, 0);
    const DecodedAudio whole = ReadAudio(dir / "whole.wav");
    ASSERT_EQ(whole.Info.frames, 2 * rate);

    const std::vector<std::string> times{"--start", "0.5", "--seconds", "0.75", "--fade", "0.2"};
    for (bool rateFirst : {true, false}) {
        SCOPED_TRACE(rateFirst ? "rate first" : "rate last");
        std::vector<std::string> args = times;
        args.insert(rateFirst ? args.begin() : args.end(), {"--samplerate", "48000"});
        const fs::path out = dir / (rateFirst ? "first.wav" : "last.wav");
        args.insert(args.end(), {"-o", out.string(), song});
        Outcome r = RunYmplay(dir, args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const DecodedAudio part = ReadAudio(out);
        EXPECT_EQ(part.Info.samplerate, rate);
        ASSERT_EQ(part.Info.frames, length);
        const auto from = whole.Values.begin() + 2 * start;
        const std::size_t unfaded = 2 * (length - fade);
        EXPECT_TRUE(std::equal(part.Values.begin(), part.Values.begin() + unfaded, from));
        // The fade has begun within its first 300 samples (a 20 ms ramp or a fade counted at
        // 44,100 Hz would begin later), and it ends in silence.
        EXPECT_FALSE(std::equal(part.Values.begin() + unfaded, part.Values.begin() + unfaded + 600, from + unfaded));
        EXPECT_LT(std::abs(part.Values.back()), 50);
    }
}

// The user's config file sets defaults that the command line overrides; a setting ymplay does
// not have is refused, naming the file, before anything is read.
TEST(YmplayCli, DefaultsComeFromTheUsersConfigFile) {
    fs::path dir = ScratchDir("config-file");
    WriteFile(dir / "song.ym", BuildYmFile(Song("YM5!", 20)));
    const std::string song = (dir / "song.ym").string();
    const fs::path config = ConfigFolder(dir) / "ymplay" / "config";
    fs::create_directories(config.parent_path());
    std::ofstream(config) << "# defaults\nsamplerate = 22050\nchannels = 1\nquiet = true\n";

    Outcome r = RunYmplay(dir, {"-o", (dir / "a.wav").string(), song});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "");  // quiet
    DecodedAudio a = ReadAudio(dir / "a.wav");
    EXPECT_EQ(a.Info.samplerate, 22050);
    EXPECT_EQ(a.Info.channels, 1);

    r = RunYmplay(dir, {"--channels", "2", "-o", (dir / "b.wav").string(), song});
    ASSERT_EQ(r.Status, 0) << r.Err;
    DecodedAudio b = ReadAudio(dir / "b.wav");
    EXPECT_EQ(b.Info.samplerate, 22050);
    EXPECT_EQ(b.Info.channels, 2);

    std::ofstream(config) << "channel = 1\n";
    r = RunYmplay(dir, {"-o", (dir / "c.wav").string(), song});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Err, "ymplay: " + config.string() + ":1: unknown setting \"channel\"\nTry 'ymplay --help'.\n");
    EXPECT_FALSE(fs::exists(dir / "c.wav"));
}

// --stems writes one file per voice that add up to the mix; --solo and --mute give the same
// voices alone; a folder output gets the three files of each song.
TEST(YmplayCli, StemsAddUpToTheMixAndSoloAndMutePickVoices) {
    fs::path dir = ScratchDir("stems");
    YmFileSpec spec;
    spec.Magic = "YM6!";
    for (int i = 0; i < 40; ++i) {
        Frame f{};
        f[0] = static_cast<std::uint8_t>(40 + i);  // A: a falling tone
        f[2] = 190;                                 // B: a steady tone
        f[4] = 90;                                  // C: tone and noise
        f[6] = 12;
        f[7] = 0x18;
        f[8] = 10;
        f[9] = 9;
        f[10] = 8;
        f[13] = 0xFF;
        spec.Frames.push_back(f);
    }
    WriteFile(dir / "song.ym", BuildYmFile(spec));
    WriteFile(dir / "other.ym", BuildYmFile(spec));
    const std::string song = (dir / "song.ym").string();

    ASSERT_EQ(RunYmplay(dir, {"-o", (dir / "mix.wav").string(), song}).Status, 0);
    Outcome stems = RunYmplay(dir, {"--stems", "-o", (dir / "voice.wav").string(), song});
    ASSERT_EQ(stems.Status, 0) << stems.Err;
    for (const char* name : {"voice-A.wav", "voice-B.wav", "voice-C.wav"})
        EXPECT_NE(stems.Out.find(name), std::string::npos) << stems.Out;
    EXPECT_FALSE(fs::exists(dir / "voice.wav"));
    const DecodedAudio mix = ReadAudio(dir / "mix.wav");
    const DecodedAudio a = ReadAudio(dir / "voice-A.wav"), b = ReadAudio(dir / "voice-B.wav"),
                       c = ReadAudio(dir / "voice-C.wav");
    ASSERT_EQ(mix.Values.size(), 40u * 882 * 2);
    ASSERT_EQ(a.Values.size(), mix.Values.size());
    ASSERT_EQ(b.Values.size(), mix.Values.size());
    ASSERT_EQ(c.Values.size(), mix.Values.size());
    int worst = 0;
    for (std::size_t i = 0; i < mix.Values.size(); ++i)
        worst = std::max(worst, std::abs(a.Values[i] + b.Values[i] + c.Values[i] - mix.Values[i]));
    EXPECT_LE(worst, 2);  // each of the four rounds to the nearest step
    for (const DecodedAudio* voice : {&a, &b, &c})  // each voice is heard in its stem
        EXPECT_GT(*std::max_element(voice->Values.begin(), voice->Values.end()), 500);

    ASSERT_EQ(RunYmplay(dir, {"--solo", "b", "-o", (dir / "solo.wav").string(), song}).Status, 0);
    EXPECT_EQ(ReadAudio(dir / "solo.wav").Values, b.Values);
    ASSERT_EQ(RunYmplay(dir, {"--mute", "A,C", "-o", (dir / "mute.wav").string(), song}).Status, 0);
    EXPECT_EQ(ReadAudio(dir / "mute.wav").Values, b.Values);

    // A set that exists is refused whole, and --force writes it again.
    Outcome again = RunYmplay(dir, {"--stems", "-o", (dir / "voice.wav").string(), song});
    EXPECT_EQ(again.Status, 1);
    EXPECT_NE(again.Err.find("voice-A.wav exists"), std::string::npos) << again.Err;
    EXPECT_EQ(RunYmplay(dir, {"--stems", "--force", "-o", (dir / "voice.wav").string(), song}).Status, 0);

    Outcome folder = RunYmplay(dir, {"--stems", "--format", "flac", "-o", (dir / "out").string(), song,
                                     (dir / "other.ym").string()});
    ASSERT_EQ(folder.Status, 0) << folder.Err;
    for (const char* name : {"song-A.flac", "song-B.flac", "song-C.flac", "other-A.flac", "other-B.flac", "other-C.flac"})
        EXPECT_EQ(ReadAudio(dir / "out" / name).Values.size(), mix.Values.size()) << name;
    EXPECT_EQ(ReadAudio(dir / "out" / "song-B.flac").Values, b.Values);
}

// "-" reads one song from standard input, for playing, rendering and describing alike.
TEST(YmplayCli, AMinusReadsTheSongFromStandardInput) {
    fs::path dir = ScratchDir("stdin");
    YmFileSpec spec = Song("YM5!", 25);
    spec.Title = "Fed";
    const auto raw = BuildYmFile(spec);
    WriteFile(dir / "song.lzh", Pack(raw));
    const auto expected = As16(RenderBytes(raw).Bytes);
    const std::string run = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' " + std::string(YMPLAY_EXE) + " ";
    const std::string out = (dir / "out.wav").string(), err = (dir / "err.txt").string();
    ASSERT_EQ(std::system((run + "-o '" + out + "' - < '" + (dir / "song.lzh").string() + "' 2>'" + err + "'").c_str()), 0)
        << Slurp(err);
    EXPECT_EQ(ReadAudio(out).Values, std::vector<short>(expected.begin(), expected.end()));
    ASSERT_EQ(std::system((run + "--stems -o '" + (dir / "v.wav").string() + "' - < '" + (dir / "song.lzh").string() +
                           "' 2>'" + err + "'")
                              .c_str()),
              0)
        << Slurp(err);  // read once, used for every voice
    EXPECT_EQ(ReadAudio(dir / "v-A.wav").Values, ReadAudio(out).Values);  // the song plays on voice A only
    const std::string info = (dir / "info.txt").string();
    ASSERT_EQ(std::system((run + "--info - < '" + (dir / "song.lzh").string() + "' > '" + info + "'").c_str()), 0);
    EXPECT_NE(Slurp(info).find("Fed"), std::string::npos) << Slurp(info);
    EXPECT_NE(std::system((run + "--info - < /dev/null 2>'" + err + "'").c_str()), 0);
    EXPECT_NE(Slurp(err).find("-: empty file"), std::string::npos) << Slurp(err);
    Outcome twice = RunYmplay(dir, {"--info", "-", "-"});
    EXPECT_EQ(twice.Status, 2);
    EXPECT_NE(twice.Err.find("give - once"), std::string::npos) << twice.Err;
}

// An output folder that a file stands in the way of says so, whichever part of its path it is;
// that is a failure of the run (status 1), not a fault of the command line.
TEST(YmplayCli, AFileWhereTheOutputFolderShouldBeIsNamed) {
    fs::path dir = ScratchDir("file-in-the-way");
    WriteFile(dir / "song.ym", BuildYmFile(Song("YM3!", 5)));
    WriteFile(dir / "taken", {1});
    const std::string song = (dir / "song.ym").string(), taken = (dir / "taken").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"-o", taken + "/", song}, 1, "cannot make the output folder " + taken + "/: " + taken + " is a file, not a folder"},
        {{"-o", taken + "/sub/", song, song}, 1, ": " + taken + " is a file, not a folder"},
        {{"-o", taken + "/x.wav", song}, 1, "cannot make the folder " + taken + ": " + taken + " is a file, not a folder"},
    };
    for (const Case& c : cases) {
        Outcome r = RunYmplay(dir, c.args);
        EXPECT_EQ(r.Status, c.status) << c.args[1];
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find("--help"), std::string::npos) << r.Err;
    }
    EXPECT_EQ(fs::file_size(dir / "taken"), 1u);
}

// A disk that fills up mid-render is the system failing, not the song being refused: the summary
// counts it apart and names it only when it happens. A file-size limit stands in for a full disk
// (writes past it fail the same way, with the system's reason), set only for the child.
TEST(YmplayCli, AWriteTheSystemCannotStoreCountsAsFailedNotRefused) {
    fs::path dir = ScratchDir("full");
    WriteFile(dir / "long.ym", BuildYmFile(Song("YM3!", 300)));  // 6 s: about 1 MB of WAV
    WriteFile(dir / "short.ym", BuildYmFile(Song("YM3!", 5)));  // 17 KB
    WriteFile(dir / "bad.ym", BuildYmFile(Song("YMX!", 5)));
    fs::path out = dir / "out";

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 256 * 1024;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Outcome r = RunYmplay(dir, {"-j", "1", "--exact", "-o", out.string(), (dir / "long.ym").string(),
                                (dir / "short.ym").string(), (dir / "bad.ym").string()});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(r.Status, 1);
    auto lines = Lines(r.Err);
    ASSERT_EQ(lines.size(), 3u) << r.Err;
    EXPECT_EQ(lines[0].rfind("ymplay: " + (dir / "long.ym").string() + ": cannot write ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(std::strerror(EFBIG)), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("bad.ym: "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2].rfind("ymplay: 1 written, 0 skipped, 1 refused, 1 failed in ", 0), 0u) << lines[2];
    // Nothing half written is left under the failed song's name or beside it.
    EXPECT_EQ(Tree(out).size(), 1u);
    EXPECT_TRUE(fs::exists(out / "short.wav"));

    // With SIGXFSZ as a shell leaves it, a write past the limit is the same failure, not the end
    // of ymplay by that signal with its temporary file left behind.
    fs::remove_all(out);
    const auto shellHandler = std::signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    r = RunYmplay(dir, {"--exact", "-o", (out / "long.wav").string(), (dir / "long.ym").string()});
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, shellHandler);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "ymplay: " + (dir / "long.ym").string() + ": cannot write " + (out / "long.wav").string() + ": " +
                         std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(Tree(out).empty());

    // Standard output on a full device: one line with the reason, exit 1.
    std::vector<std::string> all{YMPLAY_EXE, "-o", "-", (dir / "short.ym").string()};
    std::string command;
    for (const std::string& a : all) command += "'" + a + "' ";
    const int status = std::system((command + "> /dev/full 2> '" + (dir / "full.txt").string() + "'").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Slurp(dir / "full.txt"), "ymplay: " + (dir / "short.ym").string() + ": cannot write: " +
                                           std::strerror(ENOSPC) + "\n");
}
