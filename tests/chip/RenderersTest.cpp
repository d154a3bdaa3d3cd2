// The renderers' countdown, buffer cursor, sample spans and mix, for all eight of them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chip/CYmGlobals.h"

namespace {

using namespace CYmGlobals;

// With ticks set, a frame's length and FrameDone count chip ticks; otherwise they count output
// samples. Stereo renderers store left then right, so one sample takes two values.
struct RendererInfo {
    Routine render;
    bool ticks, wide, stereo;
};

const RendererInfo AllRenderers[] = {
    {RenderTick16Stereo, true, true, true},    {RenderTick8Stereo, true, false, true},
    {RenderTick16Mono, true, true, false},     {RenderTick8Mono, true, false, false},
    {RenderSample16Stereo, false, true, true}, {RenderSample8Stereo, false, false, true},
    {RenderSample16Mono, false, true, false},  {RenderSample8Mono, false, false, false},
};

// Room for 32640 values at 16 bits or 65280 at 8 bits. Capacities passed to Start count values,
// not bytes, so a wide renderer may be given at most half this number.
std::uint8_t Buffer[65280];

// Distinct entries so that a sum tells which entries went into it.
LevelTableSet TestTables() {
    LevelTableSet t;
    // Entry 5 of table 0 is 1050 and entry 31 of table 5 is 6315. Three entries add up to 18945 at
    // most, so a mix still fits a signed 16-bit value.
    for (int table = 0; table < 6; ++table)
        for (int i = 0; i < 32; ++i) t.Table[table][i] = (table + 1) * 1000 + i * 10 + table;
    return t;
}

void Start(std::uint32_t ticksPerSample, std::uint32_t capacity) {
    ResetRegisters();
    TicksPerSample = ticksPerSample;
    ClearGenerators(Buffer);
    BufferCapacity = capacity;
    SamplesInBuffer = 0;
    // The fill differs from silence in both formats, 0 and 128, so a value that was never written
    // can't pass for a silent one.
    std::memset(Buffer, 0xEE, sizeof Buffer);
}

// The upper 32 bits of FrameDue hold whole units and the lower 32 a fraction, which is kept here.
void SetFrame(std::uint32_t units) { FrameDue = (std::uint64_t{units} << 32) | (FrameDue & 0xFFFFFFFFu); }

// The index counts values. 8-bit output is returned as stored, unsigned with 128 as its zero,
// while 16-bit output is signed.
std::int32_t ValueAt(const RendererInfo& r, std::size_t i) {
    if (!r.wide) return Buffer[i];
    std::int16_t v;
    std::memcpy(&v, Buffer + 2 * i, 2);
    return v;
}

TEST(RenderersTest, SelectionByTimeBaseBitsAndChannels) {
    for (const RendererInfo& r : AllRenderers) {
        EXPECT_EQ(RendererFor(r.ticks, r.wide ? 16 : 8, r.stereo ? 2 : 1), r.render);
    }
    EXPECT_EQ(RendererFor(true, 12, 2), &RenderTick16Stereo);  // anything but 8 is 16 bits
    EXPECT_EQ(RendererFor(false, 8, 6), &RenderSample8Mono);   // anything but 2 is mono
}

TEST(RenderersTest, OneCallRendersTheWholeFrameAndClearsTheCountdown) {
    for (const RendererInfo& r : AllRenderers) {
        Start(5u << 16, 32640);
        FrameDue = 0x89ABCDEFu;  // a fraction that must survive
        SetFrame(5000);
        r.render();
        // At 5 ticks per sample, 5000 ticks make 1000 samples, while a sample renderer takes the
        // 5000 units as samples.
        const std::uint32_t samples = r.ticks ? 1000 : 5000;
        EXPECT_EQ(SamplesInBuffer, samples * (r.stereo ? 2 : 1));
        EXPECT_EQ(FrameDue, 0x89ABCDEFu);
        EXPECT_EQ(FrameDone, 0u);
        EXPECT_FALSE(FramePending);
    }
}

TEST(RenderersTest, AFullBufferLeavesTheFramePendingAndTheNextCallFinishesIt) {
    for (const RendererInfo& r : AllRenderers) {
        const std::uint32_t perSample = r.stereo ? 2 : 1;
        const std::uint32_t unitsPerSample = r.ticks ? 5 : 1;
        // Full after 3000 of 5000 units.
        Start(5u << 16, 3000 / unitsPerSample * perSample);
        SetFrame(5000);
        r.render();
        EXPECT_TRUE(FramePending);
        EXPECT_EQ(FrameDone, 3000u);
        EXPECT_EQ(FrameDue >> 32, 5000u);
        // The caller empties the buffer and clears the flag, but FrameDone stays at 3000, so the
        // second call renders only the 2000 units left. For stereo in ticks that is 2000 / 5 * 2 =
        // 800 values.
        FramePending = false;
        SamplesInBuffer = 0;
        r.render();
        EXPECT_FALSE(FramePending);
        EXPECT_EQ(FrameDone, 0u);
        EXPECT_EQ(FrameDue >> 32, 0u);
        EXPECT_EQ(SamplesInBuffer, 2000 / unitsPerSample * perSample);

        // Full at the very unit that completes the frame: nothing pending, the next frame whole.
        Start(5u << 16, 5000 / unitsPerSample * perSample);
        SetFrame(5000);
        r.render();
        EXPECT_FALSE(FramePending);
        EXPECT_EQ(FrameDone, 0u);
        EXPECT_EQ(FrameDue >> 32, 0u);
        EXPECT_EQ(SamplesInBuffer, BufferCapacity);
    }
}

TEST(RenderersTest, SampleSpansCarryTheFractionOfATick) {
    // 371,519 is 5.6689 ticks: spans of 5, 6, 6, 5, 6, 6.
    Start(371519, 2);
    // A span ends at the whole part of this clock, so the first is 5 ticks. Running totals of
    // 5.67, 11.34, 17.01, 22.68, 28.34 and 34.01 end samples at ticks 5, 11, 17, 22, 28 and 34.
    SampleClock = 371519;
    SetFrame(1000);
    std::vector<std::uint32_t> spans;
    std::uint32_t before = 0;
    // The capacity of 2 holds one stereo sample, so each call returns after a single span.
    // FrameDone runs on between calls, and its growth is the span's length.
    for (int i = 0; i < 6; ++i) {
        SamplesInBuffer = 0;
        FramePending = false;
        RenderTick16Stereo();
        ASSERT_TRUE(FramePending);
        spans.push_back(FrameDone - before);
        before = FrameDone;
    }
    EXPECT_EQ(spans, (std::vector<std::uint32_t>{5, 6, 6, 5, 6, 6}));
}

TEST(RenderersTest, ClosedGatesGiveSilence) {
    PublishLevelTables(TestTables());
    for (const RendererInfo& r : AllRenderers) {
        Start(371519, 400);
        WriteVolA(15);
        WriteVolB(15);
        WriteVolC(15);
        WriteMixer(0);  // tones on with their outputs at 0: every gate closed
        // A period of 4095 ticks outlasts the render, 1000 ticks or about 850 for 150 samples, so
        // no tone output flips and opens a gate.
        Regs[0] = Regs[2] = Regs[4] = 0xFF;
        Regs[1] = Regs[3] = Regs[5] = 0x0F;
        SetFrame(r.ticks ? 1000 : 150);
        r.render();
        ASSERT_GT(SamplesInBuffer, 100);
        for (std::size_t i = 0; i < SamplesInBuffer; ++i) ASSERT_EQ(ValueAt(r, i), r.wide ? 0 : 128) << i;
    }
}

TEST(RenderersTest, OpenChannelsAddTheirFixedLevelEntries) {
    const LevelTableSet t = TestTables();
    PublishLevelTables(t);
    for (const RendererInfo& r : AllRenderers) {
        Start(371519, 400);
        WriteMixer(63);  // tone and noise off: every channel sounds its level all the time
        WriteVolA(2);
        WriteVolB(9);
        WriteVolC(15);
        // An envelope running underneath changes nothing for channels in fixed mode.
        Regs[11] = 1;
        WriteEnvShape(14);
        SetFrame(r.ticks ? 1000 : 150);
        r.render();
        // A fixed volume v reads entry 2 * v + 1, so volumes 2, 9 and 15 read entries 5, 19 and
        // 31.
        const std::int32_t left = t.Table[ALeft][5] + t.Table[BLeft][19] + t.Table[CLeft][31];
        const std::int32_t right = t.Table[ARight][5] + t.Table[BRight][19] + t.Table[CRight][31];
        const std::uint32_t perSample = r.stereo ? 2 : 1;
        ASSERT_EQ(SamplesInBuffer % perSample, 0u);
        for (std::size_t i = 0; i < SamplesInBuffer; i += perSample) {
            // The 8-bit format keeps only the low byte after adding 128: a sum of 300 would be
            // stored as 428 AND 255 = 172.
            ASSERT_EQ(ValueAt(r, i), r.wide ? left : (left + 128) & 0xFF) << i;
            if (r.stereo) {
                ASSERT_EQ(ValueAt(r, i + 1), r.wide ? right : (right + 128) & 0xFF) << i;
            }
        }
    }
}

TEST(RenderersTest, ADirectStoreIntoAnEnvelopeChannelIsNotHeard) {
    PublishLevelTables(TestTables());
    Start(5u << 16, 64);
    WriteMixer(63);
    WriteVolA(0x10);
    Regs[11] = 0xFF;
    Regs[12] = 0xFF;  // the envelope stays at its first level
    WriteEnvShape(13);
    SetFrame(10);
    RenderTick16Stereo();
    // Ten ticks at 5 per sample give two stereo 16-bit samples, which is 8 bytes.
    const std::vector<std::uint8_t> before(Buffer, Buffer + 8);
    // Bypassing WriteVolA leaves FixedVolA false, so the channel keeps reading the envelope's
    // level. Were the store heard, entry 31 would replace entry 0 and the bytes would differ.
    Regs[8] = 15;
    SamplesInBuffer = 0;
    SetFrame(10);
    RenderTick16Stereo();
    EXPECT_EQ(std::vector<std::uint8_t>(Buffer, Buffer + 8), before);
    EXPECT_FALSE(FixedVolA);
}

TEST(RenderersTest, StereoCountsTwoValuesPerSampleAndMonoOne) {
    PublishLevelTables(TestTables());
    for (const RendererInfo& r : AllRenderers) {
        const std::uint32_t capacity = r.wide ? 32640 : 65280;
        Start(r.ticks ? 371519 : 5u << 16, capacity);
        // The largest possible frame makes the buffer fill first, so the call has to end with the
        // frame pending.
        SetFrame(0xFFFFFFFFu);
        r.render();
        ASSERT_TRUE(FramePending);
        EXPECT_EQ(SamplesInBuffer, capacity);
        // 16,320 stereo samples or 32,640 mono samples at 16 bits; twice as many at 8 bits.
        const std::uint32_t samples = capacity / (r.stereo ? 2 : 1);
        // FrameDone equals the sample count only where units are samples; tick renderers count
        // several ticks for each.
        if (!r.ticks) {
            EXPECT_EQ(FrameDone, samples);
        }
    }
}

}  // namespace
