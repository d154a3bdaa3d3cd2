// The level tables: the worked values, the seven layouts in every output format, the volume
// curve, and the stereo-layout and volume settings.

#include <gtest/gtest.h>

#include <stdexcept>

#include <cstring>
#include <vector>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

using namespace CYmGlobals;

// Works on its own copy of the current set, so the result stays as it was when a later setting
// publishes new tables.
std::vector<std::int32_t> TableOf(LevelTableIndex which) {
    const LevelTableSet t = CurrentLevelTables();
    return std::vector<std::int32_t>(t.Table[which], t.Table[which] + 32);
}

// Compares raw bytes, which is meaningful only while the set holds plain values, without pointers
// or padding.
bool SameTables(const LevelTableSet& a, const LevelTableSet& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(LevelTablesTest, DefaultsAtFullVolume) {
    TestEngine engine;
    const LevelTableSet t = CurrentLevelTables();
    // The divisor 438 is one side's weights, 255 + 170 + 13. The scale is cut to 19,076, then each
    // channel takes weight / 255 of it, rounded: B gets 19,076 * 170 / 255 = 12,717 and the far
    // side 19,076 * 13 / 255 = 973.
    EXPECT_EQ(t.Table[ALeft][31], 19076);  // LevelScale 8,355,585 / 438
    EXPECT_EQ(t.Table[CRight][31], 19076);
    EXPECT_EQ(t.Table[BLeft][31], 12717);
    EXPECT_EQ(t.Table[BRight][31], 12717);
    EXPECT_EQ(t.Table[ARight][31], 973);
    EXPECT_EQ(t.Table[CLeft][31], 973);
    // Cutting the scale down keeps all three channels at their loudest just inside the 16-bit
    // limit of 32,767.
    EXPECT_EQ(t.Table[ALeft][31] + t.Table[BLeft][31] + t.Table[CLeft][31], 32766);
    EXPECT_EQ(t.Table[ARight][31] + t.Table[BRight][31] + t.Table[CRight][31], 32766);
    const std::vector<std::int32_t> start(t.Table[ALeft], t.Table[ALeft] + 8);
    EXPECT_EQ(start, (std::vector<std::int32_t>{0, 0, 55, 83, 109, 137, 163, 193}));
}

TEST(LevelTablesTest, VolumeCurve) {
    TestEngine engine;
    const LevelTableSet full = CurrentLevelTables();
    // The curve is not linear: 128 is about half of 255, yet the top entry falls from 19,076 to
    // 7,938, about 42 percent. The lower entries shrink by the same factor, as 55 to 23.
    engine.SetVolume(128);
    EXPECT_EQ(TableOf(ALeft),
              (std::vector<std::int32_t>{0,    0,    23,   35,   45,   57,   68,   80,   105,  137,  184,
                                         218,  273,  345,  406,  468,  587,  734,  883,  1037, 1269, 1560,
                                         1853, 2154, 2604, 3170, 3739, 4322, 5168, 6176, 7128, 7938}));
    engine.SetVolume(0);
    const LevelTableSet silent = CurrentLevelTables();
    for (const auto& table : silent.Table)
        for (std::int32_t entry : table) EXPECT_EQ(entry, 0);
    // Each build starts afresh: back at 255 the unscaled tables return, and twice gives the same.
    engine.SetVolume(255);
    // The tables were all zero just before, so no scaling of them could bring these values back;
    // they must be rebuilt from the weights.
    EXPECT_TRUE(SameTables(CurrentLevelTables(), full));
    engine.SetVolume(200);
    const LevelTableSet once = CurrentLevelTables();
    engine.SetVolume(200);
    EXPECT_TRUE(SameTables(CurrentLevelTables(), once));
    EXPECT_EQ(engine.VolumeLevel(), 200);
}

TEST(LevelTablesTest, EveryLayoutAndFormatStaysWithinFullScale) {
    struct Format {
        std::uint8_t bits;
        std::int32_t channels;
    };
    // Each row lists left and right weights for A, B and C. In layout 0 a side adds up to 765, in
    // the others to 438, whichever channel sits where.
    const std::int32_t weights[7][6] = {
        {255, 255, 255, 255, 255, 255}, {255, 13, 170, 170, 13, 255}, {255, 13, 13, 255, 170, 170},
        {170, 170, 255, 13, 13, 255},   {13, 255, 255, 13, 170, 170}, {170, 170, 13, 255, 255, 13},
        {13, 255, 170, 170, 255, 13},
    };
    // One engine goes through all 28 combinations, so a layout or format that left something
    // behind would show in the next one.
    TestEngine engine;
    for (Format f : {Format{16, 2}, Format{8, 2}, Format{16, 1}, Format{8, 1}}) {
        engine.Renderer().SetOutputFormat(f.bits, f.channels);
        for (std::uint8_t layout = 0; layout < 7; ++layout) {
            SCOPED_TRACE(testing::Message()
                         << int(f.bits) << " bits, " << f.channels << " channels, layout " << int(layout));
            engine.SetStereoLayout(layout);
            const std::uint8_t pans[6] = {engine.StereoWeights()[0], engine.StereoWeights()[1], engine.StereoWeights()[2],
                                          engine.StereoWeights()[3], engine.StereoWeights()[4], engine.StereoWeights()[5]};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(pans[i], weights[layout][i]);
            const LevelTableSet t = CurrentLevelTables();
            for (const auto& table : t.Table) {
                EXPECT_EQ(table[0], 0);
                EXPECT_EQ(table[1], 0);
            }
            const std::int32_t left = t.Table[ALeft][31] + t.Table[BLeft][31] + t.Table[CLeft][31];
            const std::int32_t right = t.Table[ARight][31] + t.Table[BRight][31] + t.Table[CRight][31];
            // Mono adds both sides' weights per channel, so layouts 1 to 6 divide by 876. In 8
            // bits the scale is 32,385 / 876 = 36, and the channels get 38, 48 and 38 in some
            // order, together 124. Layout 0 divides by 1,530, giving scale 21 and three times 42,
            // which is 126.
            std::int32_t expected;
            if (f.channels == 2)
                expected = f.bits == 8 ? 126 : 32766;
            else if (layout == 0)
                expected = f.bits == 8 ? 126 : 32766;
            else
                expected = f.bits == 8 ? 124 : 32765;
            EXPECT_EQ(left, expected);
            // For mono only the left tables are checked; nothing here states what the right ones
            // hold.
            if (f.channels == 2) {
                EXPECT_LE(right, expected);
                EXPECT_GE(right, expected - 1);
            }
        }
    }
}

TEST(LevelTablesTest, WorkedLayoutsAndFormats) {
    TestEngine engine;
    engine.SetStereoLayout(0);
    for (const auto& table : CurrentLevelTables().Table) EXPECT_EQ(table[31], 10922);  // 8,355,585 / 765

    engine.SetStereoLayout(1);
    engine.Renderer().SetOutputFormat(8, 2);
    LevelTableSet t = CurrentLevelTables();
    // The 8-bit scale is 32,385 / 438, cut to 73. B gets 73 * 170 / 255 = 48.67, rounded to 49,
    // and C gets 73 * 13 / 255 = 3.72, rounded to 4.
    EXPECT_EQ(t.Table[ALeft][31], 73);
    EXPECT_EQ(t.Table[BLeft][31], 49);
    EXPECT_EQ(t.Table[CLeft][31], 4);

    engine.Renderer().SetOutputFormat(16, 1);
    t = CurrentLevelTables();
    EXPECT_EQ(t.Table[ALeft][31], 10024);  // both sides' weights, scale 9,538
    // B matches its stereo value because its weight doubles to 340 while the scale halves: 9,538 *
    // 340 / 255 = 12,717.
    EXPECT_EQ(t.Table[BLeft][31], 12717);
    EXPECT_EQ(t.Table[CLeft][31], 10024);
}

TEST(LevelTablesTest, StereoLayoutIgnoresBit7AndRefusesLayoutsBeyond6) {
    TestEngine engine;
    // Layout 1 is the default, so the test leaves it first; otherwise a call that did nothing
    // would pass. 129 is 128 + 1 and selects layout 1.
    engine.SetStereoLayout(0);
    engine.SetStereoLayout(129);
    EXPECT_EQ(engine.StereoWeights()[0], 255);
    EXPECT_EQ(engine.StereoWeights()[1], 13);
    EXPECT_EQ(engine.StereoWeights()[2], 170);
    EXPECT_EQ(engine.StereoWeights()[5], 255);
    const LevelTableSet layout1 = CurrentLevelTables();

    // A layout beyond 6 is refused where it is set, and changes nothing.
    for (int bad : {7, 0x87, 127, 255}) {
        // The range is checked after bit 7 is dropped: 0x87 becomes 7 and 255 becomes 127, both
        // still beyond 6.
        EXPECT_THROW(engine.SetStereoLayout(static_cast<std::uint8_t>(bad)), std::invalid_argument) << bad;
        EXPECT_EQ(engine.StereoWeights()[0], 255) << bad;
        EXPECT_EQ(engine.StereoWeights()[1], 13) << bad;
        EXPECT_TRUE(SameTables(CurrentLevelTables(), layout1)) << bad;
    }
}

}  // namespace
