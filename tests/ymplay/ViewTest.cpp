// The live view's model: notes from periods and clocks, the effect names, the voice and chip lines,
// the block drawn in place, and the playlist order.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <numeric>

#include "TerminalScreen.h"

#include "ymplay/Playlist.h"
#include "ymplay/Text.h"
#include "ymplay/View.h"

using ymplay::Note;

TEST(YmplayView, NotesFromPeriodsAtTheClocksSongsUse) {
    // Expected values from f = clock / (16 * period), A4 = 440 Hz, worked out independently.
    struct Case {
        std::uint32_t clock;
        std::uint16_t period;
        Note note;
    };
    const Case cases[] = {
        {1773400, 252, {"A4", -1}},  {1773400, 426, {"C4", -10}}, {1773400, 506, {"A3", -8}},
        {1773400, 956, {"A#2", -9}}, {1773400, 3822, {"A#0", -8}}, {1773400, 4095, {"A0", -28}},
        {1773400, 1, {"A12", -28}},  {2000000, 284, {"A4", 1}},    {2000000, 451, {"C#4", 0}},
        {2000000, 338, {"F#4", -1}}, {2000000, 956, {"C3", -1}},   {2000000, 3822, {"C1", 0}},
        {2000000, 126, {"B5", 8}},   {2000000, 0, {"B12", -20}},   // period 0 plays as 1
        {1000000, 4095, {"B-1", -19}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ymplay::NoteOf(c.period, c.clock), c.note) << c.clock << " Hz, period " << c.period;
}

TEST(YmplayView, VoiceLinesShowNoteLevelMixerAndEffect) {
    ChipView view;
    view.Clock = 2000000;
    view.Voices[0] = {284, 12, false, true, false, YmEffectKind::Sid};
    // A Sync-Buzzer restarting the envelope 440 times a second is heard as A4, whatever its tone.
    view.Voices[1] = {0, 0, true, true, true, YmEffectKind::SyncBuzzer, 440.0};
    view.Voices[2] = {956, 7, false, false, true, YmEffectKind::DigiDrum};
    view.NoisePeriod = 31;
    view.EnvelopeShape = 14;
    view.EnvelopePeriod = 4660;
    struct Case {
        unsigned heard;
        bool utf8;
        std::size_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {7, false, 80,
         {"A  A4  +1c    ############...  12  tone        SID", "B  A4  +0c    env                  tone noise  Sync-Buzzer",
          "C  ---        #######........   7       noise  drum", "noise 31   envelope 14 /\\/\\  period 4660"}},
        {5, true, 80,
         {"A  A4  +1c    \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u2588\u00B7\u00B7\u00B7  12  tone        SID",
          "B  A4  +0c    muted                tone noise  Sync-Buzzer",
          "C  ---        \u2588\u2588\u2588\u2588\u2588\u2588\u2588\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7   7       noise  drum",
          "noise 31   envelope 14 /\\/\\  period 4660"}},
        // The bar with the short effect names.
        {7, false, 53,
         {"A  A4  +1c    ############...  12  tone        SID", "B  A4  +0c    env                  tone noise  sync",
          "C  ---        #######........   7       noise  drum", "noise 31   envelope 14 /\\/\\  period 4660"}},
        // The narrowest view: the level by its number, every column whole.
        {6, false, 40,
         {"A  A4  +1c    muted  tone        SID", "B  A4  +0c    env    tone noise  sync",
          "C  ---            7       noise  drum", "noise 31  env 14 /\\/\\  period 4660"}},
        // Narrower still (never drawn so): every line cut to width - 1 characters, never mid-character.
        {7, true, 21, {"A  A4  +1c       12", "B  A4  +0c    env", "C  ---            7", "noise 31  env 14 /\\/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const std::vector<std::string> lines = ymplay::ChipLines(view, c.heard, c.utf8, c.width);
        EXPECT_EQ(lines, c.lines);
        for (const std::string& line : lines) EXPECT_TRUE(ymplay::IsValidUtf8(line)) << line;
    }
    view.EnvelopeShape = 13;  // its picture has characters of two bytes
    EXPECT_EQ(ymplay::ChipLines(view, 7, true, 21)[3], "noise 31  env 13 /\u203E\u203E");
}

// From the least width the view is drawn at, every voice line shows its effect whole and the chip
// line its envelope period.
TEST(YmplayView, EveryWidthFromTheLeastShowsEveryColumnWhole) {
    ChipView view;
    view.Clock = 1773400;
    for (int c = 0; c < 3; ++c) view.Voices[c] = {4095, 15, false, true, true, YmEffectKind::SinusSid};
    view.Voices[1].Effect = YmEffectKind::SyncBuzzer;
    view.Voices[1].EffectRate = 1.0;  // far below hearing: a note name and cents of four characters each
    view.Voices[1].Envelope = true;
    view.Voices[2].Effect = YmEffectKind::Sid;
    view.NoisePeriod = 31;
    view.EnvelopeShape = 13;
    view.EnvelopePeriod = 65535;
    for (std::size_t width = ymplay::ViewMinColumns; width <= 130; ++width) {
        SCOPED_TRACE(width);
        for (bool utf8 : {false, true}) {
            const std::vector<std::string> lines = ymplay::ChipLines(view, 3, utf8, width);
            ASSERT_EQ(lines.size(), 4u);
            const bool full = width >= 59;
            const std::string names[3][2] = {{"sinus", "Sinus-SID"}, {"sync", "Sync-Buzzer"}, {"SID", "SID"}};
            for (int c = 0; c < 3; ++c) {
                const std::string& name = names[c][full];
                EXPECT_EQ(lines[c].substr(lines[c].size() - name.size() - 2), "  " + name) << lines[c];
                EXPECT_LT(ymplay::CountCharacters(lines[c]), width) << lines[c];
            }
            EXPECT_EQ(lines[1].substr(0, 14), "B  C-4 -38c   ") << lines[1];
            EXPECT_NE(lines[2].find("muted"), std::string::npos) << lines[2];
            EXPECT_EQ(lines[3].substr(lines[3].size() - 12), "period 65535") << lines[3];
            EXPECT_LT(ymplay::CountCharacters(lines[3]), width) << lines[3];
        }
    }
}

// A voice nothing gives a level shows no note; the envelope or a drum gives one its sound.
TEST(YmplayView, ASilentVoiceShowsNoNote) {
    ChipView view;
    view.Clock = 2000000;
    view.Voices[0] = {284, 0, false, true, false, std::nullopt};                       // tone through, level 0
    view.Voices[1] = {284, 0, false, true, false, YmEffectKind::Sid};      // a SID swinging to 0
    view.Voices[2] = {284, 0, true, true, false, std::nullopt};                        // the envelope sets it
    const std::vector<std::string> lines = ymplay::ChipLines(view, 7, false, 80);
    EXPECT_EQ(lines[0].substr(0, 14), "A  ---        ");
    EXPECT_EQ(lines[1].substr(0, 14), "B  ---        ");
    EXPECT_EQ(lines[2].substr(0, 14), "C  A4  +1c    ");
    // A Sync-Buzzer on a fixed level restarts nothing that sounds: its tone is what is heard.
    view.Voices[0] = {284, 9, false, true, false, YmEffectKind::SyncBuzzer, 20.0};
    EXPECT_EQ(ymplay::ChipLines(view, 7, false, 80)[0].substr(0, 14), "A  A4  +1c    ");
    EXPECT_EQ(ymplay::NoteAt(440.0), (Note{"A4", 0}));
    EXPECT_EQ(ymplay::NoteAt(27.5), (Note{"A0", 0}));
}

TEST(YmplayView, EffectNamesAndEnvelopeShapes) {
    EXPECT_STREQ(ymplay::EffectNamesOf(YmEffectKind::Sid).Long, "SID");
    EXPECT_STREQ(ymplay::EffectNamesOf(YmEffectKind::DigiDrum).Long, "drum");
    EXPECT_STREQ(ymplay::EffectNamesOf(YmEffectKind::SinusSid).Long, "Sinus-SID");
    EXPECT_STREQ(ymplay::EffectNamesOf(YmEffectKind::SyncBuzzer).Long, "Sync-Buzzer");
    for (YmEffectKind kind : {YmEffectKind::Sid, YmEffectKind::DigiDrum, YmEffectKind::SinusSid, YmEffectKind::SyncBuzzer})
        EXPECT_LE(std::string(ymplay::EffectNamesOf(kind).Short).size(), 5u);
    const char* shapes[16] = {"\\___", "\\___", "\\___", "\\___", "/___", "/___", "/___", "/___",
                              "\\\\\\\\", "\\___", "\\/\\/", "\\^^^", "////", "/^^^", "/\\/\\", "/___"};
    for (std::uint8_t s = 0; s < 16; ++s) EXPECT_EQ(ymplay::EnvelopePicture(s, false), shapes[s]) << int(s);
    EXPECT_EQ(ymplay::EnvelopePicture(13, true), "/\u203E\u203E\u203E");
}

// The block's lines fit the terminal they were made for; one made just before the terminal
// narrowed reaches it too wide. Its lines are cut, not wrapped into more rows, so the cursor
// comes back to the block's first line and the next draw leaves nothing of it behind.
TEST(YmplayView, ABlockMadeJustBeforeTheTerminalNarrowedStillReturnsToItsFirstLine) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ymtest::TerminalEmulator terminal(24, 100);
    terminal.Write("$ ymplay song.ym\r\n");
    off_t read = 0;
    // What the block wrote since, as the terminal gets it (a terminal turns \n into \r\n).
    auto pass = [&] {
        std::fflush(out);
        char bytes[4096];
        std::string text;
        for (ssize_t n; (n = pread(fileno(out), bytes, sizeof bytes, read)) > 0; read += n)
            for (ssize_t i = 0; i < n; ++i) text += bytes[i] == '\n' ? std::string("\r\n") : std::string(1, bytes[i]);
        terminal.Write(text);
    };
    const std::vector<std::string> wide(6, std::string(90, 'w'));
    {
        ymplay::LiveBlock block(out);
        block.Draw(wide);
        pass();
        terminal.Resize(24, 30);
        block.Draw(wide);
        pass();
        block.Draw({"1:00"});
        pass();
    }
    std::fclose(out);
    std::vector<std::string> shown = terminal.HistoryAndRows();
    shown.erase(std::remove(shown.begin(), shown.end(), std::string()), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"$ ymplay song.ym", "1:00"}));
}

TEST(YmplayPlaylist, ShuffleIsAPermutationFixedByItsSeed) {
    for (std::size_t n : {0u, 1u, 2u, 7u, 100u}) {
        SCOPED_TRACE(n);
        std::vector<std::size_t> order = ymplay::ShuffledOrder(n, 42);
        EXPECT_EQ(order, ymplay::ShuffledOrder(n, 42));
        std::vector<std::size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::size_t> all(n);
        std::iota(all.begin(), all.end(), std::size_t{0});
        EXPECT_EQ(sorted, all);
    }
    // Pinned, so an order given by a seed stays the same from one version and machine to the next.
    EXPECT_EQ(ymplay::ShuffledOrder(7, 42), (std::vector<std::size_t>{1, 4, 3, 5, 0, 2, 6}));
    EXPECT_NE(ymplay::ShuffledOrder(100, 1), ymplay::ShuffledOrder(100, 2));
}

TEST(YmplayPlaylist, NextAndPreviousWithAndWithoutRepeat) {
    struct Case {
        bool repeat;
        std::string moves;  // n: next, p: previous
        std::vector<std::size_t> songs;  // the song after each move; 99: the list is done
    };
    const Case cases[] = {
        {false, "nnn", {20, 30, 99}},
        {false, "pnpp", {10, 20, 10, 10}},  // the first goes back to itself
        {true, "nnnn", {20, 30, 10, 20}},
        {true, "pp", {30, 20}},  // back from the first: the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        std::vector<std::size_t> songs = {10, 20, 30};
        ymplay::Playlist list({0, 1, 2}, c.repeat);
        std::vector<std::size_t> got;
        for (char m : c.moves) {
            m == 'n' ? list.Next() : list.Previous();
            got.push_back(list.Done() ? 99 : songs[list.Song()]);
        }
        EXPECT_EQ(got, c.songs);
        if (!list.Done()) {
            EXPECT_EQ(list.Number(), list.Song() + 1);
        }
        EXPECT_EQ(list.Count(), 3u);
    }
}
