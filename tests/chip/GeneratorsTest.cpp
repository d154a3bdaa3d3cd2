// Register writes, the envelope shapes, and the tone, noise and envelope generators advanced
// by one tick and by one sample's worth of ticks.

#include <gtest/gtest.h>

#include <vector>

#include "chip/CYmGlobals.h"
#include "chip/RenderShared.h"

namespace {

using namespace CYmGlobals;

// A chip in its start state with all counters and outputs zero.
void FreshChip(std::uint32_t ticksPerSample = 371519) {
    ResetRegisters();
    TicksPerSample = ticksPerSample;
    ClearGenerators(nullptr);
}

std::vector<int> EnvelopeSteps(std::uint8_t shape, int steps) {
    WriteEnvShape(shape);
    std::vector<int> levels;
    for (int i = 0; i < steps; ++i) {
        EnvStep();
        levels.push_back(EnvPos);
    }
    return levels;
}

std::vector<int> Range(int from, int to) {  // inclusive, either direction
    std::vector<int> v;
    for (int i = from;; i += from <= to ? 1 : -1) {
        v.push_back(i);
        if (i == to) break;
    }
    return v;
}

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts, int length) {
    std::vector<int> v;
    while (static_cast<int>(v.size()) < length)
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    v.resize(length);
    return v;
}

std::vector<int> Held(const std::vector<int>& first, int level, int length) {
    std::vector<int> v = first;
    v.resize(length, level);
    return v;
}

TEST(GeneratorsTest, WriteMixerDerivesTheSixEnables) {
    FreshChip();
    struct Case {
        std::uint8_t value;
        bool tone[3], noise[3];
    };
    const Case cases[] = {
        {0x00, {true, true, true}, {true, true, true}},
        {0x3F, {false, false, false}, {false, false, false}},
        {0xC5, {false, true, false}, {true, true, true}},  // bits 6 and 7 are stored, nothing more
        {0x2A, {true, false, true}, {false, true, false}},
    };
    for (const Case& c : cases) {
        WriteMixer(c.value);
        SCOPED_TRACE(int(c.value));
        EXPECT_EQ(Regs[7], c.value);
        EXPECT_EQ(ToneOnA, c.tone[0]);
        EXPECT_EQ(ToneOnB, c.tone[1]);
        EXPECT_EQ(ToneOnC, c.tone[2]);
        EXPECT_EQ(NoiseOnA, c.noise[0]);
        EXPECT_EQ(NoiseOnB, c.noise[1]);
        EXPECT_EQ(NoiseOnC, c.noise[2]);
    }
}

TEST(GeneratorsTest, WriteVolumeSetsTheFixedLevelFlagFromBit4) {
    FreshChip();
    WriteVolA(0x1F);
    WriteVolB(0x0F);
    WriteVolC(0x10);
    EXPECT_FALSE(FixedVolA);
    EXPECT_TRUE(FixedVolB);
    EXPECT_FALSE(FixedVolC);
    EXPECT_EQ(Regs[8], 0x1F);
    EXPECT_EQ(Regs[9], 0x0F);
    EXPECT_EQ(Regs[10], 0x10);
    // A direct store changes the level but never the mode.
    Regs[8] = 3;
    EXPECT_FALSE(FixedVolA);
}

TEST(GeneratorsTest, EveryShapeFollowsItsLevelsFromTheRestart) {
    const auto down = Range(31, 0), up = Range(0, 31);
    const int n = 140;
    const std::vector<int> downHoldLow = Held(down, 0, n), upHoldLow = Held(Concat({up}, 32), 0, n);
    struct Case {
        std::vector<std::uint8_t> shapes;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 9}, downHoldLow}, {{4, 5, 6, 7, 15}, upHoldLow}, {{8}, Concat({down}, n)},
        {{10}, Concat({down, up}, n)},  {{11}, Held(down, 31, n)},     {{12}, Concat({up}, n)},
        {{13}, Held(up, 31, n)},        {{14}, Concat({up, down}, n)},
    };
    for (const Case& c : cases) {
        for (std::uint8_t shape : c.shapes) {
            SCOPED_TRACE(int(shape));
            FreshChip();
            EXPECT_EQ(EnvelopeSteps(shape, n), c.levels);
            EXPECT_EQ(Regs[13], shape);
        }
    }
}

TEST(GeneratorsTest, EnvelopeExamples) {
    FreshChip();
    // Shape 10: 31 down to 0, 0 up to 31, then 31, 30, 29, 28, 27, 26.
    std::vector<int> expected = Range(31, 0);
    const auto up = Range(0, 31);
    expected.insert(expected.end(), up.begin(), up.end());
    for (int v : {31, 30, 29, 28, 27, 26}) expected.push_back(v);
    EXPECT_EQ(EnvelopeSteps(10, 70), expected);

    // Shape 13: 0 to 31, then eight more 31s.
    expected = Range(0, 31);
    expected.resize(40, 31);
    EXPECT_EQ(EnvelopeSteps(13, 40), expected);

    // Shape 4: step 33 gives 0 and every later step 0.
    const auto four = EnvelopeSteps(4, 60);
    EXPECT_EQ(four[31], 31);
    for (int i = 32; i < 60; ++i) EXPECT_EQ(four[i], 0) << i;

    // Writing the same shape again restarts it.
    EnvelopeSteps(13, 10);
    EXPECT_EQ(EnvelopeSteps(13, 3), (std::vector<int>{0, 1, 2}));
}

TEST(GeneratorsTest, ShapeAbove15RestartsButKeepsTheRoutine) {
    FreshChip();
    WriteEnvShape(12);  // saw up
    EnvStep();
    EnvStep();
    EnvCount = (std::uint64_t{77} << 32) | 0x1234;
    WriteEnvShape(16);
    EXPECT_EQ(EnvPos, 32);
    EXPECT_TRUE(EnvFlag);
    EXPECT_EQ(EnvStep, &EnvSawUp);
    EXPECT_EQ(Regs[13], 16);
    EXPECT_EQ(EnvCount, 0x1234u);  // whole part cleared, fraction kept
    EnvStep();
    EXPECT_EQ(EnvPos, 1);  // (32 + 1) AND 31
}

TEST(GeneratorsTest, TickTonePeriodsZeroAndOneFlipEveryTick) {
    for (std::uint8_t period : {0, 1}) {
        FreshChip();
        Regs[0] = period;
        for (int t = 1; t <= 6; ++t) {
            TickChip();
            EXPECT_EQ(ToneOut[0], t % 2) << int(period) << " tick " << t;
        }
    }
    // A longer period flips after that many ticks; the 16-bit period is read whole.
    FreshChip();
    Regs[2] = 0x02;
    Regs[3] = 0x01;  // 258
    int flips = 0;
    for (int t = 1; t <= 258 * 3; ++t) {
        const std::uint8_t before = ToneOut[1];
        TickChip();
        if (ToneOut[1] != before) {
            ++flips;
            EXPECT_EQ(t % 258, 0) << t;
        }
    }
    EXPECT_EQ(flips, 3);
}

TEST(GeneratorsTest, TickNoisePeriodsZeroAndOneDrawEveryTwoTicks) {
    for (std::uint8_t r6 : {0, 1, 3}) {
        SCOPED_TRACE(int(r6));
        const int every = r6 < 2 ? 2 : 2 * r6;
        // The draws a fresh generator with this seed gives.
        SeedNoise(99);
        std::vector<std::uint16_t> bits;
        for (int i = 0; i < 40; ++i) bits.push_back(NoiseBit());
        FreshChip();
        Regs[6] = r6;
        SeedNoise(99);
        std::size_t draws = 0;
        for (int t = 1; t <= 40 * every; ++t) {
            TickChip();
            if (t % every == 0) {
                EXPECT_EQ(NoiseCount >> 16, 0u) << t;
                EXPECT_EQ(NoiseOut, bits[draws]) << t;
                ++draws;
            } else {
                EXPECT_EQ(NoiseCount >> 16, static_cast<std::uint32_t>(t % every)) << t;
            }
        }
        EXPECT_EQ(draws, bits.size());
    }
}

TEST(GeneratorsTest, TickEnvelopeStepsOnTheNextTickAfterARestart) {
    FreshChip();
    Regs[11] = 0xE8;
    Regs[12] = 0x03;  // 1000
    WriteEnvShape(13);
    TickChip();
    EXPECT_EQ(EnvPos, 0);
    for (int t = 2; t <= 1000; ++t) TickChip();
    EXPECT_EQ(EnvPos, 0);
    TickChip();  // tick 1001
    EXPECT_EQ(EnvPos, 1);
    // Period 0 acts as 1: a step on every tick.
    Regs[11] = Regs[12] = 0;
    WriteEnvShape(12);
    for (int t = 0; t < 5; ++t) TickChip();
    EXPECT_EQ(EnvPos, 4);
}

TEST(GeneratorsTest, AdvanceToneFlipsOnAnOddNumberOfHalfPeriods) {
    struct Case {
        std::uint32_t wholeAfterAdd;
        std::uint8_t out;
    };
    // Exactly two half-periods, and one tick either side of it.
    for (const Case c :
         {Case{250, 0}, Case{350, 1}, Case{99, 0}, Case{100, 1}, Case{199, 1}, Case{200, 0}, Case{201, 0}}) {
        FreshChip(5u << 16);
        Regs[0] = 100;
        ToneCount[0] = ((c.wholeAfterAdd - 5) << 16) | 0xABCD;
        AdvanceChip();
        EXPECT_EQ(ToneOut[0], c.out) << c.wholeAfterAdd;
        EXPECT_EQ(ToneCount[0], ((c.wholeAfterAdd % 100) << 16) | 0xABCD) << c.wholeAfterAdd;
    }
    // Periods 0 and 1 both count as 1: 5.67 ticks is five flips, then six.
    for (std::uint8_t period : {0, 1}) {
        FreshChip(371519);
        Regs[0] = period;
        AdvanceChip();
        EXPECT_EQ(ToneOut[0], 1);  // 5 ticks
        EXPECT_EQ(ToneCount[0] >> 16, 0u);
        AdvanceChip();
        EXPECT_EQ(ToneOut[0], 1);  // the carried fraction makes this span 6 ticks: no flip
        EXPECT_EQ(ToneCount[0], (2u * 371519) & 0xFFFF);
    }
}

// Skipping draws in bulk leaves the generator exactly where single draws would: from every offset
// into a word of bits, for counts inside a word, up to its end, and across several words.
TEST(GeneratorsTest, SkippedNoiseDrawsMatchSingleDraws) {
    for (std::uint32_t offset : {0u, 1u, 40u, 63u, 64u}) {
        for (std::uint32_t draws : {1u, 2u, 23u, 24u, 63u, 64u, 65u, 128u, 200u, 1000u}) {
            SCOPED_TRACE(std::to_string(offset) + " then " + std::to_string(draws));
            SeedNoise(5);
            std::vector<std::uint16_t> bits;
            for (std::uint32_t i = 0; i < offset + draws + 70; ++i) bits.push_back(NoiseBit());
            SeedNoise(5);
            for (std::uint32_t i = 0; i < offset; ++i) NoiseBit();
            EXPECT_EQ(SkipNoiseBits(draws), bits[offset + draws - 1]);
            for (std::uint32_t i = offset + draws; i < bits.size(); ++i) ASSERT_EQ(NoiseBit(), bits[i]) << i;
        }
    }
}

// Many envelope steps at once land where as many single steps do, for every shape, from the
// restart, from every point of a round, and from positions off the round that only a restored
// state could hold.
TEST(GeneratorsTest, SkippedEnvelopeStepsMatchSingleSteps) {
    const std::uint32_t counts[] = {0, 1, 2, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 100001};
    // Positions off the round, each with the flag set and clear.
    const std::int16_t odd[] = {-5, -1, 32, 33, 40};
    for (std::uint8_t shape = 0; shape < 16; ++shape) {
        for (int start = 0; start < 70 + 2 * 5; ++start) {
            for (std::uint32_t count : counts) {
                SCOPED_TRACE(std::to_string(shape) + " from " + std::to_string(start) + ", " + std::to_string(count));
                WriteEnvShape(shape);
                if (start < 70) {
                    for (int i = 0; i < start; ++i) EnvStep();
                } else {
                    EnvPos = odd[(start - 70) / 2];
                    EnvFlag = start % 2 == 0;
                }
                const std::int16_t pos = EnvPos;
                const bool flag = EnvFlag;
                for (std::uint32_t i = 0; i < count; ++i) EnvStep();
                const std::int16_t stepwisePos = EnvPos;
                const bool stepwiseFlag = EnvFlag;
                EnvPos = pos;
                EnvFlag = flag;
                StepEnvelope(count);
                ASSERT_EQ(EnvPos, stepwisePos);
                ASSERT_EQ(EnvFlag, stepwiseFlag);
            }
        }
    }
}

TEST(GeneratorsTest, AdvanceNoiseDrawsOnceHoweverManyPeriodsPassed) {
    SeedNoise(7);
    const std::uint16_t first = NoiseBit();
    const std::uint16_t second = NoiseBit();
    FreshChip(9u << 16);
    Regs[6] = 0;  // period 2: four and a half periods pass in one sample
    SeedNoise(7);
    AdvanceChip();
    EXPECT_EQ(NoiseOut, first);
    EXPECT_EQ(NoiseCount >> 16, 1u);
    AdvanceChip();
    EXPECT_EQ(NoiseOut, second);
    EXPECT_EQ(NoiseCount >> 16, 0u);
}

TEST(GeneratorsTest, AdvanceEnvelopeStepsAtOnceThenAtTheNextAdvance) {
    FreshChip(5u << 16);
    Regs[11] = 3;
    WriteEnvShape(12);
    AdvanceChip();  // the restart steps at once, then 5 ticks are counted
    EXPECT_EQ(EnvPos, 0);
    EXPECT_EQ(EnvCount >> 32, 5u);
    AdvanceChip();  // one step of 3 taken at the start, 2 left, 5 more counted
    EXPECT_EQ(EnvPos, 1);
    EXPECT_EQ(EnvCount >> 32, 7u);
    AdvanceChip();  // two steps, 1 left
    EXPECT_EQ(EnvPos, 3);
    EXPECT_EQ(EnvCount >> 32, 6u);
}

}  // namespace
