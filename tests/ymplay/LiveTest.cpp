// ymplay while a song plays on a terminal: the live view drawn in place and fitted to the
// terminal, the seek keys, the voice keys and the playlist keys, through a pseudo-terminal.
#include <gtest/gtest.h>

#include <thread>

#include "TerminalChild.h"
#include "TerminalScreen.h"
#include "ymplay/Playlist.h"

using namespace ymtest;

namespace {

// `seconds` of A4 on voice A (period 284 at 2 MHz: 1 cent sharp), the other voices silent.
std::vector<std::uint8_t> SteadySong(int seconds) {
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(static_cast<std::size_t>(seconds) * 50, 284);
    return BuildYmFile(spec);
}

// Reads on for a while and gives what arrived.
std::string ReadFor(Child& child, int ms) {
    child.WaitFor("\x01never", ms);
    return child.Unread();
}


}  // namespace

TEST(YmplayLive, TheViewIsRedrawnInPlaceFollowsTheTerminalAndCanBeLeftOut) {
    const SongFolder songs("view");
    Child child({songs.Add("first.ym", SteadySong(60)), songs.Add("second.ym", LongSong(60))}, songs.Dir, true);

    ASSERT_TRUE(child.WaitFor("A  A4  +1c    \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588  15  tone\033[J"))
        << child.Screen;
    ASSERT_TRUE(child.WaitFor("B  ---        \u00B7")) << child.Screen;
    ASSERT_TRUE(child.WaitFor("noise  0   envelope  0")) << child.Screen;
    ASSERT_TRUE(child.WaitFor("1 of 2  first.ym\r\nfirst.ym  0:00 / 1:00\033[?7h\r\033[5A")) << child.Screen;
    ASSERT_TRUE(child.WaitFor("first.ym  0:01 / 1:00")) << child.Screen;
    // Each draw leaves the cursor at the view's first line, five lines up; the next one writes
    // that line again, erases from its end down and writes the rest, the line wrap off meanwhile.
    // Nothing clears the whole screen.
    EXPECT_NE(child.Screen.find("\r\033[5A\r\033[?7lA  A4"), std::string::npos) << child.Screen;
    EXPECT_EQ(child.Screen.find("\033[2J"), std::string::npos);
    EXPECT_EQ(child.Screen.find("\033[H"), std::string::npos);

    // Voices off and on again, shown at once.
    child.Type("1");
    ASSERT_TRUE(child.WaitFor("A  A4  +1c    muted")) << child.Screen;
    child.Type("31");
    ASSERT_TRUE(child.WaitFor("A  A4  +1c    \u2588")) << child.Screen;
    ASSERT_TRUE(child.WaitFor("C  ---        muted")) << child.Screen;

    // Too narrow, then too low: the progress line alone, where the view was.
    child.Resize(30, 24);
    ASSERT_TRUE(child.WaitFor("\r\033[?7lfirst.ym  0:0")) << child.Screen;
    std::string small = ReadFor(child, 300);
    child.Resize(100, 6);
    small += ReadFor(child, 300);
    EXPECT_EQ(small.find("of 2"), std::string::npos) << small;
    EXPECT_EQ(small.find("A  A4"), std::string::npos) << small;
    EXPECT_NE(small.find("\r\033[?7lfirst.ym  0:0"), std::string::npos) << small;
    child.Resize(100, 24);
    ASSERT_TRUE(child.WaitFor("1 of 2  first.ym")) << child.Screen;

    // The next song: its own view; voice C stays off from song to song.
    child.Type("n");
    ASSERT_TRUE(child.WaitFor("C  ---        muted")) << child.Screen;
    ASSERT_TRUE(child.WaitFor("2 of 2  second.ym")) << child.Screen;
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0);
    // What stays on the screen of a song is its last progress line.
    EXPECT_NE(child.Screen.find("first.ym  0:0"), std::string::npos);
}

// Going to a small window and back on a terminal that cuts its lines rather than re-wrapping
// them: the shell's lines stay whole, above one view; after q, above the song's last line.
TEST(YmplayLive, AViewResizedSmallAndBackLeavesOneViewBelowTheShellLines) {
    const SongFolder songs("resized");
    Child child({songs.Add("song.ym", SteadySong(60))}, songs.Dir, true, false, 100, 30);
    const std::vector<std::string> shell = {"$ ls", "song.ym", "$ ymplay song.ym"};
    std::string before;
    for (const std::string& line : shell) before += line + "\r\n";
    TerminalEmulator terminal(30, 100);
    terminal.Write(before);
    std::size_t written = 0;
    // What ymplay wrote since the last call, as the terminal gets it.
    auto pass = [&](int ms) {
        child.WaitFor("\x01never", ms);
        terminal.Write(child.Screen.substr(written));
        written = child.Screen.size();
    };
    auto nonBlank = [&] {
        std::vector<std::string> rows = terminal.HistoryAndRows();
        rows.erase(std::remove(rows.begin(), rows.end(), std::string()), rows.end());
        return rows;
    };
    auto all = [&] {
        std::string text;
        for (const std::string& row : terminal.HistoryAndRows()) text += row + "\n";
        return text;
    };
    ASSERT_TRUE(child.WaitFor("vol 100%  song.ym")) << child.Screen;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pass(300);
        child.Resize(30, 6);
        terminal.Resize(6, 30);
        pass(500);
        child.Resize(100, 30);
        terminal.Resize(30, 100);
        pass(500);
        const std::vector<std::string> rows = nonBlank();
        const std::vector<std::string> starts = {"A  A4",  "B  ---", "C  ---",
                                                 "noise ", "vol 100%  song.ym", "song.ym  0:0"};
        ASSERT_EQ(rows.size(), shell.size() + starts.size()) << all();
        for (std::size_t i = 0; i < shell.size(); ++i) EXPECT_EQ(rows[i], shell[i]) << all();
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(rows[shell.size() + i].rfind(starts[i], 0), 0u) << all();
    }
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0);
    pass(0);
    const std::vector<std::string> rows = nonBlank();
    ASSERT_EQ(rows.size(), shell.size() + 1) << all();
    for (std::size_t i = 0; i < shell.size(); ++i) EXPECT_EQ(rows[i], shell[i]) << all();
    EXPECT_EQ(rows.back().rfind("song.ym  0:0", 0), 0u) << all();
}

// The volume keys show in the view at once, and the volume stays for the next file.
TEST(YmplayLive, VolumeKeysShowInTheViewAndStayForTheNextFile) {
    const SongFolder songs("volume");
    Child child({"--volume", "128", songs.Add("first.ym", SteadySong(60)), songs.Add("second.ym", SteadySong(60))},
                songs.Dir, true);
    ASSERT_TRUE(child.WaitFor("vol 42%  1 of 2  first.ym")) << child.Screen;  // 2^(128/255) - 1
    child.Type("0");
    ASSERT_TRUE(child.WaitFor("vol 45%  1 of 2  first.ym")) << child.Screen;
    child.Type("+9--");
    ASSERT_TRUE(child.WaitFor("vol 35%  1 of 2  first.ym")) << child.Screen;
    child.Type("n");
    ASSERT_TRUE(child.WaitFor("vol 35%  2 of 2  second.ym")) << child.Screen;
    for (int i = 0; i < 8; ++i) child.Type("9");
    ASSERT_TRUE(child.WaitFor("vol 0%  2 of 2  second.ym")) << child.Screen;  // no lower than nothing
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(YmplayLive, NoViewWithTheOptionOrWithoutATerminal) {
    const SongFolder songs("noview");
    const std::string song = songs.Add("song.ym", SteadySong(60));
    {
        Child child({"--no-view", song}, songs.Dir, true);
        ASSERT_TRUE(child.WaitFor("song.ym  0:01 / 1:00")) << child.Screen;
        child.Type("q");
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(child.Screen.find("A4"), std::string::npos) << child.Screen;
        EXPECT_EQ(child.Screen.find("\033[5A"), std::string::npos) << child.Screen;
    }
    {
        Child child({"--seconds", "0.5", song}, songs.Dir, false);
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(child.Out(), "song.ym  0:00 / 0:00\nsong.ym  0:00 / 0:00\n");
    }
    // -q leaves out the view and the line, on a terminal and off it.
    for (bool terminal : {true, false}) {
        Child child({"-q", "--seconds", "0.5", song}, songs.Dir, terminal);
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(terminal ? child.Screen : child.Out(), "") << terminal;
    }
}

// Seeks move the shown time by their amounts; while paused the clock stands, so the times are exact.
TEST(YmplayLive, SeekKeysMoveByTheirAmounts) {
    const SongFolder songs("seeks");
    Child child({songs.Add("song.ym", LongSong(180))}, songs.Dir, true);
    ASSERT_TRUE(child.WaitFor("song.ym  0:00 / 3:00")) << child.Screen;
    child.Type(" ");
    ASSERT_TRUE(child.WaitFor("0:00 / 3:00  (paused)")) << child.Screen;
    struct Step {
        const char* keys;
        const char* shows;
    };
    const Step steps[] = {
        {"\033[A", "1:00"},     {".", "1:01"},   {"\033[1;2C", "1:02"},        {",", "1:01"},
        {"\033[1;2D", "1:00"},  {"\033[D", "0:50"}, {"\033[C\033[C", "1:10"}, {"\033[B", "0:10"},
        {"\033[B", "0:00"},  // not before the start
        {"\033[A\033[A\033[C", "2:10"},  // typed at once: one move
        {"\033OH", "0:00"}, {"\033[A\033[A", "2:00"}, {"\033[1~", "0:00"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.keys + 1);
        child.Type(s.keys);
        ASSERT_TRUE(child.WaitFor(std::string("song.ym  ") + s.shows + " / 3:00  (paused)")) << child.Unread();
    }
    // Playing again from there, and a seek while it plays.
    child.Type(" \033[A");
    ASSERT_TRUE(child.WaitFor("song.ym  1:0")) << child.Unread();
    child.Type("q");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(YmplayLive, PlaylistKeysShuffleAndRepeat) {
    const SongFolder songs("playlist");
    const std::vector<std::string> names = {"a.ym", "b.ym", "c.ym"};
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(songs.Add(name, SteadySong(60)));
    {
        // The order a seed gives is the shuffle's, and the same on every run.
        const std::vector<std::size_t> order = ymplay::ShuffledOrder(3, 42);
        std::vector<std::string> args = {"--shuffle", "--seed", "42"};
        args.insert(args.end(), paths.begin(), paths.end());
        Child child(args, songs.Dir, true);
        ASSERT_TRUE(child.WaitFor("1 of 3  " + names[order[0]])) << child.Screen;
        child.Type("n");
        ASSERT_TRUE(child.WaitFor("2 of 3  " + names[order[1]])) << child.Screen;
        child.Type("p");
        ASSERT_TRUE(child.WaitFor("1 of 3  " + names[order[0]])) << child.Screen;
        child.Type("nn");  // typed at once: two songs on
        ASSERT_TRUE(child.WaitFor("3 of 3  " + names[order[2]])) << child.Screen;
        child.Type("b");
        ASSERT_TRUE(child.WaitFor("2 of 3  " + names[order[1]])) << child.Screen;
        child.Type("n\033[A\033[A");  // seeking past the end of the last song ends the list
        EXPECT_EQ(child.Wait(), 0) << child.Screen;
    }
    {
        Child child({"--repeat", paths[0], paths[1]}, songs.Dir, true);
        ASSERT_TRUE(child.WaitFor("1 of 2  a.ym")) << child.Screen;
        child.Type("n");
        ASSERT_TRUE(child.WaitFor("2 of 2  b.ym")) << child.Screen;
        child.Type("n");
        ASSERT_TRUE(child.WaitFor("1 of 2  a.ym")) << child.Screen;
        child.Type("p");  // back from the first: the last
        ASSERT_TRUE(child.WaitFor("2 of 2  b.ym")) << child.Screen;
        child.Type("q");
        EXPECT_EQ(child.Wait(), 0);
    }
}

// A list repeated forever whose every file is refused ends after one round.
TEST(YmplayLive, RepeatingOnlyRefusedFilesEnds) {
    const SongFolder songs("repeat-refused");
    Child child({"--repeat", "--shuffle", songs.Add("one.ym", {'n', 'o'}), songs.Add("two.ym", {'n', 'o'})}, songs.Dir,
                false);
    EXPECT_EQ(child.Wait(), 1);
    const std::string err = child.Err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}
