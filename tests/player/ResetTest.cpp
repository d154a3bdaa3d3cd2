// The engine's chip reset: the song position by format, the chip's silent start state, and what
// a reset during playback leaves alone.

#include <gtest/gtest.h>

#include <cstring>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

using namespace CYmGlobals;

// Everything the reset touches, stirred away from its start values.
void Stir(TestEngine& engine) {
    // Gives 0x11, 0x22 and so on up to 0xEE for R13. None is zero, so a register that the reset
    // misses is seen.
    for (int r = 0; r < 14; ++r) Regs[r] = static_cast<std::uint8_t>(0x11 * (r + 1));
    WriteMixer(0x3F);
    // Bit 4 of a level register hands the channel to the envelope, so 0x1F moves each one away
    // from the fixed volume expected after a reset.
    WriteVolA(0x1F);
    WriteVolB(0x1F);
    WriteVolC(0x1F);
    WriteEnvShape(12);
    // Set after the shape write, because on this chip writing the shape restarts the envelope.
    EnvPos = 17;
    ToneCount[0] = ToneCount[1] = ToneCount[2] = 0x00050001;
    ToneOut[0] = ToneOut[2] = 1;
    NoiseCount = 0x00030000;
    NoiseOut = 1;
    // The upper 32 bits are the whole part and the lower 32 the fraction: here 7 and 9. FrameDue
    // is laid out the same way, with 0x1388 = 5000 whole ticks and a fraction of 0x42.
    EnvCount = 0x0000000700000009;
    FrameDue = 0x0000138800000042;
    FrameDone = 1234;
    FramePending = true;
    SumLeft = 77;
    SumRight = -77;
    TicksInSample = 3;
    SampleClock = 99;
    OutPtr = engine.Renderer().ScratchBuffer();
    engine.Course().FramePos = 500;
    engine.Course().FramesPlayed = 321;
    engine.Sequencer().SetEnded(true);
    for (int v = 0; v < 2; ++v) {
        engine.Course().FxChannel[v] = 2;
        // 12.5, like 3.25 below, is exact in binary, so the tests can compare these doubles for
        // equality.
        engine.Course().FxElapsed[v] = 12.5;
        engine.Course().FxPhase[v] = 1;
        engine.Course().FxSinePos[v] = 6;
    }
    engine.Course().FrameElapsed = 3.25;
}

void ExpectSilentRegisters() {
    for (int r = 0; r < 14; ++r) EXPECT_EQ(Regs[r], 0) << "R" << r;
    // A mixer register of 0 switches tone and noise on for all channels. The silence comes from
    // the fixed levels of 0, not from the mixer.
    EXPECT_TRUE(ToneOnA && ToneOnB && ToneOnC && NoiseOnA && NoiseOnB && NoiseOnC);
    EXPECT_TRUE(FixedVolA && FixedVolB && FixedVolC);
    EXPECT_EQ(EnvPos, 0);
    EXPECT_FALSE(EnvFlag);
    // Compares the address of the step routine: shape 0 must select the one that falls and then
    // holds low.
    EXPECT_EQ(EnvStep, &EnvDownHoldLow);
}

TEST(ResetTest, StoppedResetBringsEverythingToTheStart) {
    TestEngine engine;
    // The kind is set because the reset treats the song position differently by format; kind 0
    // rewinds.
    engine.SongPart().SongKind = 0;
    Stir(engine);
    engine.Renderer().ResetChip();
    ExpectSilentRegisters();
    EXPECT_EQ(engine.Course().FramePos, 0u);
    EXPECT_EQ(engine.Course().FramesPlayed, 0u);
    EXPECT_FALSE(engine.HasEnded());
    // Joined with OR, so one check fails if any of the three counters is not zero.
    EXPECT_EQ(ToneCount[0] | ToneCount[1] | ToneCount[2], 0u);
    EXPECT_EQ(ToneOut[0] | ToneOut[1] | ToneOut[2], 0);
    EXPECT_EQ(NoiseCount, 0u);
    EXPECT_EQ(NoiseOut, 0);
    EXPECT_EQ(EnvCount, 0u);
    EXPECT_EQ(FrameDue, 0u);
    EXPECT_EQ(FrameDone, 0u);
    EXPECT_FALSE(FramePending);
    EXPECT_EQ(SumLeft, 0);
    EXPECT_EQ(SumRight, 0);
    EXPECT_EQ(TicksInSample, 0);
    // The sample clock starts at a full sample's worth of ticks, not at zero like the other
    // counters.
    EXPECT_EQ(SampleClock, TicksPerSample);
    EXPECT_EQ(OutPtr, engine.Renderer().ScratchBuffer());
}

// Kinds 0 and 1 only rewind, 2 and 3 also clear the effect voices, and 4 keeps its position of
// 500. Where effects are cleared, FrameElapsed becomes one whole frame in the unit of the time
// base: 1773400 / 8 / 50 = 4433.5 chip ticks, or 44100 / 50 = 882 samples.
TEST(ResetTest, SongPositionAndEffectStateByFormat) {
    struct Case {
        std::uint8_t kind;
        bool chipTicks;
        std::uint32_t framePos;
        bool effectsCleared;
        double frameElapsed;
    };
    const Case cases[] = {
        {0, true, 0, false, 3.25},  {1, true, 0, false, 3.25},  {2, true, 0, true, 4433.5},
        {3, true, 0, true, 4433.5}, {3, false, 0, true, 882.0}, {4, true, 500, false, 3.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << (c.chipTicks ? " ticks" : " samples"));
        TestEngine engine;
        // The time base has to be chosen before the reset, which picks the unit of FrameElapsed by
        // it.
        engine.Renderer().SetChipTimeBase(c.chipTicks);
        engine.SongPart().SongKind = c.kind;
        Stir(engine);
        engine.Renderer().ResetChip();
        EXPECT_EQ(engine.Course().FramePos, c.framePos);
        EXPECT_EQ(engine.Course().FrameElapsed, c.frameElapsed);
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(engine.Course().FxChannel[v], c.effectsCleared ? 0 : 2);
            EXPECT_EQ(engine.Course().FxElapsed[v], c.effectsCleared ? 0.0 : 12.5);
            EXPECT_EQ(engine.Course().FxPhase[v], c.effectsCleared ? 0 : 1);
            EXPECT_EQ(engine.Course().FxSinePos[v], c.effectsCleared ? 0 : 6);
        }
        ExpectSilentRegisters();
    }
}

TEST(ResetTest, WhilePlayingOnlyTheSongAndRegistersAreReset) {
    TestEngine engine;
    Stir(engine);
    // Raises the flag by hand to take the reset's playing path without opening any sound output.
    engine.Renderer().Playing.store(true);
    engine.Renderer().ResetChip();
    engine.Renderer().Playing.store(false);  // nothing was opened; the destructor must not try to stop
    EXPECT_EQ(engine.Course().FramePos, 0u);
    ExpectSilentRegisters();
    // From here on the values are those Stir wrote: the counters, the pending frame and the
    // partial sample sums must survive, so that a running render can carry on from them.
    EXPECT_EQ(FrameDue, 0x0000138800000042u);
    EXPECT_EQ(FrameDone, 1234u);
    EXPECT_TRUE(FramePending);
    EXPECT_EQ(ToneCount[1], 0x00050001u);
    EXPECT_EQ(NoiseCount, 0x00030000u);
    EXPECT_EQ(ToneOut[0], 1);
    EXPECT_EQ(SampleClock, 99u);
    EXPECT_EQ(SumLeft, 77);
    EXPECT_EQ(OutPtr, engine.Renderer().ScratchBuffer());
    EXPECT_EQ(engine.Course().FramesPlayed, 321u);
    EXPECT_TRUE(engine.HasEnded());
    // The envelope counter kept its fraction; the restart cleared only its whole part.
    EXPECT_EQ(EnvCount, 9u);
}

TEST(ResetTest, SilenceUntilTheFirstFrameIsWritten) {
    struct Format {
        std::uint8_t bits;
        std::int32_t channels;
        bool chipTicks;
    };
    for (bool chipTicks : {true, false}) {
        for (Format f :
             {Format{16, 2, chipTicks}, Format{8, 2, chipTicks}, Format{16, 1, chipTicks}, Format{8, 1, chipTicks}}) {
            SCOPED_TRACE(testing::Message() << int(f.bits) << "/" << f.channels << (chipTicks ? " ticks" : " samples"));
            TestEngine engine;
            // At 2 MHz a frame is a whole number of ticks: 2000000 / 8 / 50 = 5000.
            engine.SetChipClock(2000000);
            engine.Renderer().SetOutputFormat(f.bits, f.channels);
            engine.Renderer().SetChipTimeBase(f.chipTicks);
            Stir(engine);
            engine.Renderer().ResetChip();
            // 0x5A is neither 0 nor 128, so a checked byte that the renderer never wrote cannot
            // pass for silence.
            std::memset(engine.Renderer().ScratchBuffer(), 0x5A, CYmEngine::BufferBytes);
            SamplesInBuffer = 0;
            FrameDue = std::uint64_t{chipTicks ? engine.Timing().ChipTicksPerFrame : engine.Timing().SamplesPerFrame}
                       << 32;
            for (int frame = 0; frame < 8; ++frame) {
                // Gives the renderer another frame's time in the upper half; the OR leaves the
                // fraction in the lower half as it is.
                FrameDue |= std::uint64_t{chipTicks ? engine.Timing().ChipTicksPerFrame : engine.Timing().SamplesPerFrame}
                            << 32;
                // Called directly, without the sequencer, so no song frame reaches the registers
                // between the calls.
                SampleRenderer();
            }
            // Keeps the loop below from passing on an empty buffer. Eight frames of 882 samples
            // would be 7056.
            ASSERT_GT(SamplesInBuffer, 1000);
            const std::uint8_t* out = engine.Renderer().ScratchBuffer();
            for (std::size_t i = 0; i < SamplesInBuffer; ++i) {
                if (f.bits == 16) {
                    ASSERT_EQ(out[2 * i], 0) << i;
                    ASSERT_EQ(out[2 * i + 1], 0) << i;
                } else {
                    // 8-bit output is unsigned, so silence is its midpoint of 128, where signed
                    // 16-bit output has 0.
                    ASSERT_EQ(out[i], 128) << i;
                }
            }
        }
    }
}

}  // namespace
