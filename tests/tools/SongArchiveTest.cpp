/*
 * Runs the composer, the packer and lhasa as separate programs to check the path from a score to a
 * packed song. The FlydreamSong tests compose the committed score afresh, compare the result with
 * the committed archive in both directions, and check the register values frame by frame. The
 * Composer tests use tiny scores written here, for the error messages and for exact frame output.
 * Each test works in its own TempDir, so no state passes between them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Lh5Packer.h"
#include "ToolRunner.h"

using namespace tooltest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Both paths start from the source directory, so the tests do not depend on the directory they are
// run from.
const std::filesystem::path kScore = std::filesystem::path(VX_SOURCE_DIR) / "tools/composer/flydream.score";
const std::filesystem::path kArchive = std::filesystem::path(VX_SOURCE_DIR) / "resources/flydream.lzh";
// This is also the distance between two registers in the song, so Reg reads wrong values if the
// score's length changes and this does not.
constexpr int kFrames = 10989;

// Returns an empty vector when the composer fails, which callers must check, because ASSERT macros
// cannot be used in a function that returns a value. On success song.ym stays in dir, where the
// archive test picks it up for packing.
Bytes ComposeSong(const TempDir& dir) {
    const RunResult r = RunTool({VX_COMPOSER_EXE, kScore.string(), (dir / "song.ym").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? ReadFile(dir / "song.ym") : Bytes{};
}

// Skips the four magic bytes, then r whole register streams: R7 of frame 2 is at 4 + 7 * 10989 + 2
// = 76929. There is no bounds check, so the size of the song must be asserted first.
int Reg(const Bytes& song, int r, int f) { return song[4 + r * kFrames + f]; }

}  // namespace

TEST(FlydreamSong, TheToolsRemakeTheCommittedArchive) {
    TempDir dir;
    ASSERT_FALSE(ComposeSong(dir).empty());
    const RunResult r =
        RunTool({VX_LH5PACK_EXE, (dir / "song.ym").string(), (dir / "song.lzh").string(), "FLYDREAM.YM"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Comparing inside EXPECT_TRUE keeps the bytes of both archives out of the failure text and
    // leaves the hint on what to do.
    EXPECT_TRUE(ReadFile(dir / "song.lzh") == ReadFile(kArchive))
        << "resources/flydream.lzh is stale: remake it from the score (tools/composer/README.md)";
}

TEST(FlydreamSong, LhasaUnpacksTheArchiveToTheComposersSong) {
    TempDir dir;
    const Bytes song = ComposeSong(dir);
    ASSERT_FALSE(song.empty());
    const Bytes archive = ReadFile(kArchive);
    // Covers the length byte at 21 and the 11 name bytes from 22 to 32 that are read next.
    ASSERT_GT(archive.size(), 35u);
    EXPECT_EQ(std::string(archive.begin() + 22, archive.begin() + 22 + archive[21]), "FLYDREAM.YM");

    const RunResult list = RunTool({"lhasa", "v", kArchive.string()});
    EXPECT_THAT(list.out, ::testing::HasSubstr("1 file"));
    const RunResult unpacked = RunTool({"lhasa", "pq", kArchive.string()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    // The captured text is turned into unsigned bytes first, so both sides have the same type.
    EXPECT_TRUE(Bytes(unpacked.out.begin(), unpacked.out.end()) == song);
    // Well under a quarter of the song: a register dump is mostly repeats.
    EXPECT_LT(archive.size() * 10, song.size()) << archive.size();
}

// The song is a YM3! file of 10,989 frames whose register values stay in the ranges the
// player keeps, and the envelope has a shape before any channel first follows it.
TEST(FlydreamSong, IsAYm3SongTheChipCanPlay) {
    TempDir dir;
    const Bytes song = ComposeSong(dir);
    // This must stay an ASSERT: the Reg calls below rely on all 14 * 10989 values being there.
    ASSERT_EQ(song.size(), 4u + 14u * kFrames);
    EXPECT_EQ(std::string(song.begin(), song.begin() + 4), "YM3!");
    bool envelopeShaped = false;
    int envelopeFrames = 0, noiseFrames = 0;
    for (int f = 0; f < kFrames; ++f) {
        // The high part of a tone period has only four bits on the chip.
        for (int r : {1, 3, 5}) ASSERT_LE(Reg(song, r, f), 15) << "R" << r << " frame " << f;
        ASSERT_LE(Reg(song, 6, f), 31) << f;
        ASSERT_LE(Reg(song, 7, f), 63) << f;
        const int shape = Reg(song, 13, f);
        // 255 means the frame leaves the envelope alone. The other four values are the shapes that
        // keep repeating instead of stopping after one cycle.
        ASSERT_TRUE(shape == 255 || shape == 8 || shape == 10 || shape == 12 || shape == 14) << shape << " at " << f;
        // Updated before the volume check, so a shape set in the very frame that first uses the
        // envelope counts as started in time.
        envelopeShaped |= shape != 255;
        bool followsEnvelope = false;
        for (int r : {8, 9, 10}) {
            const int v = Reg(song, r, f);
            // Up to 15 is a fixed volume; 16 is the bit that makes the channel follow the
            // envelope.
            ASSERT_TRUE(v <= 15 || v == 16) << "R" << r << " = " << v << " at " << f;
            followsEnvelope |= v == 16;
        }
        if (followsEnvelope) {
            ASSERT_TRUE(envelopeShaped) << "frame " << f << " follows an envelope that was never started";
            ++envelopeFrames;
        }
        // Bits 3 to 5 switch noise off for the three channels, so a clear bit means noise. 0x38
        // adds 0 and 0x30 adds 1; a frame counts once however many channels use noise.
        noiseFrames += (Reg(song, 7, f) & 0x38) != 0x38;
    }
    // It uses the envelope and the noise (bass and drums), not only fixed tones.
    EXPECT_GT(envelopeFrames, kFrames / 2);
    EXPECT_GT(noiseFrames, kFrames / 10);
}

namespace {

// The text is appended to kHeader, and the message need only be part of what the composer prints.
struct BadScore {
    const char* name;
    const char* text;
    const char* message;
};

const char kHeader[] =
    "frames 96\n"
    "instrument beep\n"
    "  volume 15 12 | 10\n";

}  // namespace

// A broken score stops the composer with the line and the fault, and leaves no song behind.
TEST(Composer, ReportsScoreErrorsWithTheirLine) {
    // At the default speed a row lasts 6 frames: the 8 rows of "song too short" give 48, and 16
    // rows would fill the 96. The arp case starts with an indented line and so continues the
    // instrument of the header. The numbers in "pattern too long" multiply to 1000 * 256 * 256 *
    // 255 = 16,711,680,000, more than 32 bits can hold.
    const BadScore cases[] = {
        {"unknown instrument", "pattern p\nA: @bop C4:16\nplay p\n", "line 5: unknown instrument \"bop\""},
        {"not a note", "pattern p\nA: @beep H4:16\nplay p\n", "line 5: \"H4\" is not a note"},
        {"unknown chord", "pattern p\nA: @beep C4(xyz):16\nplay p\n", "line 5: unknown chord \"xyz\""},
        {"channels differ", "pattern p\nA: @beep C4:16\nB: @beep C4:8\nplay p\n",
         "line 6: in pattern \"p\" channel B lasts 8 rows"},
        {"song too short", "pattern p\nA: @beep C4:8\nplay p\n", "the patterns played last 48 frames, the song 96"},
        {"volume out of range", "  arp 0 | 16 99\n", "line 4: arp 99 is outside -48..48"},
        {"unknown pattern", "play nothing\n", "line 4: unknown pattern \"nothing\""},
        {"open group", "pattern p\nA: @beep [ C4:4 \nplay p\n", "line 5: a group is not closed"},
        {"pattern too long", "pattern p speed 255\nA: @beep [ C4:1000*256 ]*256\nplay p\n",
         "line 4: pattern \"p\" is longer than 1000000 frames"},
        {"note before instrument", "pattern p\nA: C4:16\nplay p\n", "line 5: note \"C4\" before any @instrument"},
    };
    TempDir dir;
    for (const BadScore& c : cases) {
        // The lambda gives the joined text a name, because begin and end must come from the same
        // string object.
        WriteFile(dir / "bad.score", [&] {
            const std::string text = std::string(kHeader) + c.text;
            return Bytes(text.begin(), text.end());
        }());
        const RunResult r = RunTool({VX_COMPOSER_EXE, (dir / "bad.score").string(), (dir / "bad.ym").string()});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.message)) << c.name;
        // The directory is shared by all cases, so a song left by one would make the later ones
        // fail here too.
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.ym")) << c.name;
    }
    const RunResult missing = RunTool({VX_COMPOSER_EXE, (dir / "none.score").string(), (dir / "x.ym").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, ::testing::HasSubstr("cannot open"));
}

// The smallest whole score: a held note, a rest and a tie come out as the frames they stand for.
TEST(Composer, WritesTheFramesOfAScore) {
    // At speed 2 the 2 + 1 + 1 + 2 = 6 rows last 12 frames, and 8 times 12 gives exactly the 96
    // frames the header asks for.
    const std::string text = std::string(kHeader) +
                             "pattern p speed 2\n"
                             "A: @beep A4:2 ~:1 r:1 C5(o):2\n"
                             "C+: r:6\n"
                             "play p times 8\n";
    TempDir dir;
    WriteFile(dir / "s.score", Bytes(text.begin(), text.end()));
    const RunResult r = RunTool({VX_COMPOSER_EXE, (dir / "s.score").string(), (dir / "s.ym").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes song = ReadFile(dir / "s.ym");
    ASSERT_EQ(song.size(), 4u + 14u * 96u);
    // The same layout as in Reg, but with 96 frames for each register.
    auto reg = [&](int reg, int f) { return int(song[4 + reg * 96 + f]); };
    // A4 at 1,773,400 Hz: 1,773,400 / (16 * 440) = 251.9, period 252.
    const int expectVolA[] = {15, 12, 10, 10, 10, 10, 0, 0, 15, 12, 10, 10};
    // The instrument plays 15, 12 and then holds 10. The tie carries the note on through frames 4
    // and 5 without restarting at 15, the rest silences 6 and 7, and the new note starts over at
    // frame 8.
    for (int f = 0; f < 12; ++f) EXPECT_EQ(reg(8, f), expectVolA[f]) << f;
    for (int f = 0; f < 6; ++f) EXPECT_EQ(reg(0, f) | reg(1, f) << 8, 252) << f;
    // C5 and the octave above alternate frame by frame: 1,773,400 / (16 * 523.25) = 211.8.
    EXPECT_EQ(reg(0, 8) | reg(1, 8) << 8, 212);
    // An octave up doubles the frequency and so halves the period, 212 / 2 = 106.
    EXPECT_EQ(reg(0, 9) | reg(1, 9) << 8, 106);
    EXPECT_EQ(reg(7, 0), 0x3E);  // tone A on, everything else off
    EXPECT_EQ(reg(7, 6), 0x3F);  // the rest
    // No note here uses the envelope, so its shape register stays at the value for no change.
    EXPECT_EQ(reg(13, 0), 255);
    EXPECT_EQ(reg(0, 12), 252);  // the pattern starts again
}
