// ymplay as a terminal user meets it: keys through a pseudo-terminal, the terminal's settings
// given back on every way out, signals, and names shown safely on every output path.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "TerminalChild.h"
#include "TerminalScreen.h"
#include "YmplayTestSupport.h"
#include "testsupport/Waiting.h"
#include "ymplay/Text.h"

extern char** environ;

using namespace ymtest;
namespace fs = std::filesystem;

TEST(YmplayTerminal, KeysPauseSeekSkipAndQuitWithoutEcho) {
    const SongFolder songs("keys");
    Child child({songs.Add("first.ym", LongSong(40)), songs.Add("second.ym", LongSong(40, "YM6!", "Second song")),
                 songs.Add("third.ym", LongSong(40, "YM6!", "Third song"))},
                songs.Dir, true);

    ASSERT_TRUE(child.WaitFor("first.ym  0:00 / 0:40"));
    EXPECT_TRUE(Quiet(child.Settings()));
    child.Type("z");  // not a key: ignored, and not echoed
    child.Type("\033[C");
    ASSERT_TRUE(child.WaitFor("first.ym  0:10 / 0:40")) << child.Screen;
    child.Type("\033[C\033[C");
    ASSERT_TRUE(child.WaitFor("first.ym  0:30 / 0:40")) << child.Screen;
    child.Type("\033[D");
    ASSERT_TRUE(child.WaitFor("first.ym  0:20 / 0:40")) << child.Screen;
    child.Type(" ");
    ASSERT_TRUE(child.WaitFor("(paused)")) << child.Screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(child.WaitFor("0:20 / 0:40  (paused)")) << child.Screen;  // the time stands still
    child.Type(" ");
    ASSERT_TRUE(child.WaitFor("first.ym  0:21 / 0:40\033[?7h\r")) << child.Screen;
    child.Type("n");
    ASSERT_TRUE(child.WaitFor("Second song  0:00 / 0:40")) << child.Screen;
    child.Type("\033[C\033[C\033[C\033[C");  // past the end: on to the next song
    ASSERT_TRUE(child.WaitFor("Third song  0:00 / 0:40")) << child.Screen;
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(Restored(child.Settings()));
    EXPECT_EQ(child.Screen.find('z'), std::string::npos) << child.Screen;
}

TEST(YmplayTerminal, TheTerminalIsGivenBackOnEveryWayOut) {
    const SongFolder songs("restore");
    const std::string song = songs.Add("song.ym", LongSong(60));
    struct Case {
        std::string how;
        int status;
    };
    for (const Case& c : {Case{"ctrl-c", 130}, Case{"sigterm", 143}, Case{"device error", 1}, Case{"q", 0},
                          Case{"ctrl-\\", 131}, Case{"sighup", 129}}) {
        SCOPED_TRACE(c.how);
        Child child({song}, songs.Dir, true, c.how == "device error");
        if (c.how != "device error") {
            ASSERT_TRUE(child.WaitFor("song.ym  0:00 / 1:00"));
            EXPECT_TRUE(Quiet(child.Settings()));
        }
        if (c.how == "ctrl-c") child.Type("\x03");
        if (c.how == "sigterm") kill(child.Pid, SIGTERM);
        if (c.how == "sighup") kill(child.Pid, SIGHUP);
        if (c.how == "ctrl-\\") child.Type("\x1c");
        if (c.how == "q") child.Type("q");
        EXPECT_EQ(child.Wait(), c.status) << child.Screen;
        EXPECT_TRUE(Restored(child.Settings())) << child.Screen;
        const char* said = c.how == "ctrl-c"    ? "ymplay: interrupted"
                           : c.how == "sigterm" ? "ymplay: terminated"
                           : c.how == "sighup"  ? "ymplay: hung up"
                           : c.how == "ctrl-\\" ? "ymplay: quit"
                           : c.how == "q"       ? "song.ym  0:0"
                                                : "sound device";
        EXPECT_NE(child.Screen.find(said), std::string::npos) << child.Screen;
    }
}

// Ctrl-Z gives the shell its terminal back before ymplay stops; continued in the foreground, keys
// work again at once, and the song's clock leaves out the time it was stopped.
TEST(YmplayTerminal, CtrlZGivesTheTerminalBackAndAContinueTakesItAgain) {
    const SongFolder songs("suspend");
    Child child({songs.Add("song.ym", LongSong(60))}, songs.Dir, true);
    ASSERT_TRUE(child.WaitFor("song.ym  0:00 / 1:00"));
    EXPECT_TRUE(Quiet(child.Settings()));

    child.Type("\x1A");  // Ctrl-Z
    EXPECT_TRUE(vxtest::WaitFor([&] {
        int status = 0;
        return waitpid(child.Pid, &status, WUNTRACED | WNOHANG) == child.Pid && WIFSTOPPED(status);
    }));
    EXPECT_TRUE(Restored(child.Settings()));
    std::this_thread::sleep_for(std::chrono::seconds(3));

    kill(child.Pid, SIGCONT);
    EXPECT_TRUE(vxtest::WaitFor([&] { return Quiet(child.Settings()); }));
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0) << child.Screen;
    EXPECT_TRUE(Restored(child.Settings()));
    // Under a second and a half was played; counting the 3 s stopped, it would show 0:03 or more.
    const std::size_t last = child.Screen.rfind("song.ym  0:0");
    ASSERT_NE(last, std::string::npos) << child.Screen;
    EXPECT_LE(child.Screen[last + 12], '1') << child.Screen.substr(last);
}

// After Ctrl-Z, what the shell prints, and fg, the view is drawn afresh below the shell's lines:
// the screen a terminal shows keeps them whole, and the view stopped mid-song stays above them.
TEST(YmplayTerminal, AfterCtrlZAndFgTheViewIsDrawnBelowWhatTheShellPrinted) {
    const SongFolder songs("suspend-view");
    Child child({songs.Add("song.ym", LongSong(60))}, songs.Dir, true);
    ASSERT_TRUE(child.WaitFor("vol 100%  song.ym\r\nsong.ym  0:00 / 1:00")) << child.Screen;

    child.Type("\x1A");  // Ctrl-Z
    ASSERT_TRUE(vxtest::WaitFor([&] {
        int status = 0;
        return waitpid(child.Pid, &status, WUNTRACED | WNOHANG) == child.Pid && WIFSTOPPED(status);
    }));
    child.WaitFor("\x01never", 200);  // what ymplay wrote on its way to the stop
    // What a shell prints meanwhile, as the terminal gets it.
    const std::vector<std::string> shell = {"[1]+  Stopped                 ymplay song.ym", "$ echo still here",
                                            "still here", "$ fg", "ymplay song.ym"};
    for (const std::string& line : shell) child.Screen += line + "\r\n";
    kill(child.Pid, SIGCONT);
    ASSERT_TRUE(child.WaitFor("ymplay song.ym\r\n"));
    ASSERT_TRUE(child.WaitFor("song.ym  0:0")) << child.Unread();  // drawn again
    child.WaitFor("\x01never", 300);
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0) << child.Screen;

    const std::vector<std::string> rows = ScreenRows(child.Screen, 24, 100);
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    const auto first = std::find(rows.begin(), rows.end(), shell.front());
    ASSERT_NE(first, rows.end()) << all;
    const auto at = static_cast<std::size_t>(first - rows.begin());
    ASSERT_LT(at + shell.size(), rows.size()) << all;
    for (std::size_t i = 0; i < shell.size(); ++i) EXPECT_EQ(rows[at + i], shell[i]) << all;
    // Above them the view as it stood; below them the song's last progress line.
    EXPECT_EQ(rows[at - 1].rfind("song.ym  0:00 / 1:00", 0), 0u) << all;
    EXPECT_EQ(rows[at - 2], "vol 100%  song.ym") << all;
    EXPECT_EQ(rows[at + shell.size()].rfind("song.ym  0:0", 0), 0u) << all;
}

// Every name of the table goes through every output path; each shows in its display form, and
// nothing that could drive a terminal gets through.
TEST(YmplayTerminal, NamesShowSafelyOnEveryOutputPath) {
    struct Name {
        std::string bytes, shown;
    };
    const Name names[] = {
        {"plain", "plain"},
        {"No\u00EBl", "No\u00EBl"},
        {"c0\x1B[2J\x07", "c0\\x1B[2J\\x07"},
        {"nl\nname", "nl\\x0Aname"},
        {"c1\u0081\u0082\u0094", "c1\\u0081\\u0082\\u0094"},
        {"bad\xFF\xE9", "bad\\xFF\\xE9"},
    };
    // Printable output: valid UTF-8, no control character but the line break, no C1.
    auto safe = [](const std::string& text) {
        if (!ymplay::IsValidUtf8(text)) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
            if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
        }
        return true;
    };
    fs::path dir = ScratchDir("names");
    fs::create_directories(dir / "in");
    int index = 0;
    for (const Name& n : names) {
        SCOPED_TRACE(n.shown);
        const std::string out = (dir / ("out-" + std::to_string(++index) + ".wav")).string();
        const fs::path song = dir / "in" / (n.bytes + ".ym");
        const fs::path broken = dir / "in" / (n.bytes + ".bad.ym");
        WriteFile(song, LongSong(1));
        WriteFile(broken, {'n', 'o', 't', ' ', 'Y', 'M'});
        const fs::path empty = dir / "empty" / n.bytes;
        fs::create_directories(empty);
        const std::string shownSong = n.shown + ".ym";

        struct Path {
            std::string what;
            std::vector<std::string> args;
            bool toStdout;
            std::string expected;
        };
        const Path paths[] = {
            {"info", {"--info", song.string()}, true, shownSong + "\n  Format:"},
            {"progress", {"--seconds", "0.2", song.string()}, true, shownSong + "  0:00 / 0:00"},
            {"render", {"-o", out, song.string()}, true, shownSong + " -> "},
            {"skipped", {"-o", out, song.string()}, false, shownSong + ": output "},
            {"folder output", {"-o", (dir / "folder/").string(), song.string()}, true, "folder/" + n.shown + ".wav"},
            {"refusal", {"--info", broken.string()}, false, n.shown + ".bad.ym: "},
            {"folder without songs", {"--info", empty.string()}, false, "empty/" + n.shown + ": no songs in this folder\n"},
            {"start past the end", {"--start", "5", song.string()}, false, shownSong + ": --start"},
        };
        for (const Path& p : paths) {
            SCOPED_TRACE(p.what);
            Child child(p.args, dir, false);
            EXPECT_NE(child.Wait(), -1);
            const std::string text = p.toStdout ? child.Out() : child.Err();
            EXPECT_NE(text.find(p.expected), std::string::npos) << text;
            EXPECT_TRUE(safe(child.Out())) << child.Out();
            EXPECT_TRUE(safe(child.Err())) << child.Err();
        }
    }

    // The batch progress on a terminal ("k of n" and the song) and the lines of a conversion.
    {
        Child batch({"-j", "1", "-o", (dir / "batch").string(), (dir / "in").string()}, dir, true);
        EXPECT_EQ(batch.Wait(), 0) << batch.Screen;
        std::string screen = batch.Screen;
        for (const std::string drop : {"\r", "\x1b[K"})
            for (std::size_t at; (at = screen.find(drop)) != std::string::npos;) screen.erase(at, drop.size());
        EXPECT_TRUE(safe(screen)) << screen;
        const std::size_t count = std::size(names);
        for (const Name& n : names) {
            EXPECT_NE(
                screen.find(" of " + std::to_string(count) + "  " + (dir / "in").string() + "/" + n.shown + ".ym"),
                std::string::npos)
                << n.shown << "\n"
                << screen;
            EXPECT_NE(screen.find("batch/" + n.shown + ".wav\n"), std::string::npos) << n.shown << "\n" << screen;
        }
        EXPECT_NE(screen.find("ymplay: " + std::to_string(count) + " written, 0 skipped"), std::string::npos) << screen;
    }

    // --info --json: one document for every input that Python's json module reads, with each
    // name given back exactly (in "path", or as bytes in "path_bytes" when it is not UTF-8),
    // and the refusals with their reasons.
    std::vector<std::string> args{"--info", "--json"}, hexNames;
    for (const Name& n : names) {
        for (const std::string ending : {".ym", ".bad.ym"}) {
            const std::string name = n.bytes + ending;
            args.push_back((dir / "in" / name).string());
            std::string hex;
            for (unsigned char b : args.back()) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02x", b);
                hex += digits;
            }
            hexNames.push_back(hex);
        }
    }
    Child json(args, dir, false);
    EXPECT_EQ(json.Wait(), 1);
    EXPECT_TRUE(safe(json.Out())) << json.Out();
    { std::ofstream(dir / "doc.json", std::ios::binary) << json.Out(); }
    const char* check = R"(
import json, sys
doc = json.load(open(sys.argv[1], encoding='utf-8'))
files = doc['files']
got = [bytes.fromhex(f['path_bytes']) if 'path_bytes' in f else f['path'].encode() for f in files]
assert got == [bytes.fromhex(h) for h in sys.argv[2:]], got
for song, broken in zip(files[0::2], files[1::2]):
    assert song['format'] == 'YM3!' and song['frames'] == 50 and song['duration_seconds'] == 1.0, song
    assert song['clock'] == {'stated': None, 'effective': 2000000}, song
    assert 'refused' in broken and broken['refused'], broken
)";
    std::vector<std::string> python{"python3", "-c", check, (dir / "doc.json").string()};
    python.insert(python.end(), hexNames.begin(), hexNames.end());
    std::vector<char*> argv;
    for (std::string& a : python) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(ExitStatus(status), 0) << json.Out();
}
