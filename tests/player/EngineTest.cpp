// Construction, defaults with their derived values, the clock and frame-rate settings, and the
// song record.

#include <gtest/gtest.h>

#include <stdexcept>

#include <cstring>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

using namespace CYmGlobals;

// The first check fails if any other engine in the process is still alive, so engines in this test
// program must not have static lifetime. The inner braces end this engine's life before the last
// check, which therefore sees what destruction left behind.
TEST(EngineTest, ActiveEngineIsSetOnlyWhileAnEngineLives) {
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
    {
        TestEngine engine;
        EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &engine);
    }
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
}

TEST(EngineTest, DefaultsAndTheirDerivedValues) {
    TestEngine engine;
    EXPECT_TRUE(engine.Timing().ChipTimeBase);
    EXPECT_FALSE(engine.SongPart().Loaded);
    EXPECT_FALSE(engine.Renderer().Playing.load());
    EXPECT_FALSE(engine.LoopOn());
    EXPECT_EQ(engine.Timing().SampleRate, 44100);
    EXPECT_EQ(engine.Timing().ChipClock, 1773400u);
    // The timer clock is 5/4 of the chip clock: 1,773,400 * 1.25 = 2,216,750.
    EXPECT_EQ(engine.Timing().TimerClock, 2216750u);
    // Frame rates are held in thousandths of a hertz, so 50,000 means 50 frames a second.
    EXPECT_EQ(engine.Timing().FrameRate, 50000u);
    // Chip ticks per output sample in 16.16 fixed point, one tick being 8 clocks: 1,773,400 / 8 /
    // 44,100 = 5.02664, and times 65,536 that rounds to 329,426. SampleClock starts at one whole
    // step.
    EXPECT_EQ(TicksPerSample, 329426u);
    EXPECT_EQ(SampleClock, 329426u);
    // The exact length, 1,773,400 / 8 / 50, is kept beside the rounded tick count, so the half
    // tick is not lost.
    EXPECT_EQ(engine.Timing().FrameLenTicks, 4433.5);
    EXPECT_EQ(engine.Timing().ChipTicksPerFrame, 4434);  // the tie goes to the even neighbour
    EXPECT_EQ(engine.Timing().FrameLenSamples, 882.0);
    EXPECT_EQ(engine.Timing().SamplesPerFrame, 882);
    EXPECT_EQ(engine.OutputBits(), 16);
    EXPECT_EQ(engine.Timing().Channels, 2);
    // The capacity counts values, not bytes: 32,640 values of 16 bits fill 65,280 bytes.
    EXPECT_EQ(BufferCapacity, 32640u);
    EXPECT_EQ(engine.VolumeLevel(), 255);
    // The weights come in pairs, left then right, for A, B and C.
    const std::uint8_t pans[6] = {engine.StereoWeights()[0], engine.StereoWeights()[1], engine.StereoWeights()[2],
                                  engine.StereoWeights()[3], engine.StereoWeights()[4], engine.StereoWeights()[5]};
    const std::uint8_t layout1[6] = {255, 13, 170, 170, 13, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pans[i], layout1[i]) << i;
    EXPECT_EQ(SampleRenderer, &RenderTick16Stereo);
    EXPECT_EQ(CurrentLevelTables().Table[ALeft][31], 19076);
    EXPECT_NE(engine.Renderer().ScratchBuffer(), nullptr);
    EXPECT_EQ(OutPtr, engine.Renderer().ScratchBuffer());
}

TEST(EngineTest, SetChipClockAcceptsOnlyItsRange) {
    struct Case {
        std::int32_t clock;
        std::uint32_t chipClock, timerClock, ticksPerSample;
        std::uint16_t ticksPerFrame;
    };
    // Both limits are accepted and their outer neighbours refused. A row is taken as refused when
    // its chipClock is the default 1,773,400, so that clock cannot be listed here as an accepted
    // one.
    const Case cases[] = {
        {999999, 1773400, 2216750, 329426, 4434},  {1000000, 1000000, 1250000, 185760, 2500},
        {2000000, 2000000, 2500000, 371519, 5000}, {3000000, 3000000, 3750000, 557279, 7500},
        {3000001, 1773400, 2216750, 329426, 4434}, {-2000000, 1773400, 2216750, 329426, 4434},
    };
    for (const Case& c : cases) {
        TestEngine engine;
        // A marker no clock in the table would produce: a refused clock must leave it, while an
        // accepted one replaces it with the new step.
        SampleClock = 12345;
        SCOPED_TRACE(c.clock);
        // A clock outside the range is refused and changes nothing.
        if (c.chipClock == 1773400)
            EXPECT_THROW(engine.SetChipClock(c.clock), std::invalid_argument);
        else
            engine.SetChipClock(c.clock);
        EXPECT_EQ(engine.Timing().ChipClock, c.chipClock);
        EXPECT_EQ(engine.Timing().TimerClock, c.timerClock);
        // This step is a global that outlives the engine. The row after 3,000,000 expects 329,426
        // again, which holds only because constructing an engine sets it anew.
        EXPECT_EQ(TicksPerSample, c.ticksPerSample);
        EXPECT_EQ(engine.Timing().ChipTicksPerFrame, c.ticksPerFrame);
        // Dividing by 400 is 8 clocks per tick times 50 frames a second: 1,000,000 / 400 = 2,500.
        EXPECT_EQ(engine.Timing().FrameLenTicks, c.chipClock / 400.0);
        EXPECT_EQ(SampleClock, c.chipClock == 1773400 ? 12345u : c.ticksPerSample);
        // Left alone by the clock.
        EXPECT_EQ(engine.Timing().SamplesPerFrame, 882);
        EXPECT_EQ(engine.Timing().FrameLenSamples, 882.0);
        EXPECT_TRUE(engine.Timing().ChipTimeBase);
    }
}

TEST(EngineTest, SetLoopTouchesNothingElse) {
    TestEngine engine;
    // A volume other than the default, so that tables rebuilt at full volume would differ from the
    // copy taken next.
    engine.SetVolume(77);
    const LevelTableSet before = CurrentLevelTables();
    const auto renderer = SampleRenderer;
    const std::uint32_t ticks = TicksPerSample;
    engine.SetLoop(true);
    EXPECT_TRUE(engine.LoopOn());
    engine.SetLoop(false);
    EXPECT_FALSE(engine.LoopOn());
    const LevelTableSet after = CurrentLevelTables();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    EXPECT_EQ(SampleRenderer, renderer);
    EXPECT_EQ(TicksPerSample, ticks);
    EXPECT_EQ(engine.VolumeLevel(), 77);
}

TEST(EngineTest, SetFrameRateDerivesLikeTheDefaults) {
    TestEngine engine;
    // The clock is set first to show that a new frame rate works from the current clock and not
    // from the default one.
    engine.SetChipClock(2000000);
    engine.Renderer().SetFrameRate(60000);
    EXPECT_EQ(engine.Timing().FrameRate, 60000u);
    // 2,000,000 / 8 / 60 is 4,166.67 ticks, which has no exact binary form, hence the tolerant
    // comparison; the count below rounds it up to 4,167.
    EXPECT_DOUBLE_EQ(engine.Timing().FrameLenTicks, 2000000 / 480.0);
    EXPECT_EQ(engine.Timing().ChipTicksPerFrame, 4167);
    EXPECT_EQ(engine.Timing().FrameLenSamples, 735.0);
    EXPECT_EQ(engine.Timing().SamplesPerFrame, 735);
    // 44,100 / 80 = 551.25 samples; 2,000,000 / 640 = 3,125 ticks.
    engine.Renderer().SetFrameRate(80000);
    EXPECT_EQ(engine.Timing().SamplesPerFrame, 551);
    EXPECT_EQ(engine.Timing().ChipTicksPerFrame, 3125);
}

TEST(EngineTest, SetOutputFormatSetsCapacityRendererAndTables) {
    TestEngine engine;
    engine.Renderer().SetOutputFormat(8, 1);
    EXPECT_EQ(engine.OutputBits(), 8);
    EXPECT_EQ(engine.Timing().Channels, 1);
    // The same 65,280 bytes as in 16-bit stereo, now holding one value per byte.
    EXPECT_EQ(BufferCapacity, 65280u);
    EXPECT_EQ(SampleRenderer, &RenderTick8Mono);
    // 8-bit mono: scale 32,385 / 876 = 36, and A-left carries both weights, 268 / 255 of it.
    EXPECT_EQ(CurrentLevelTables().Table[ALeft][31], 38);
    // The time base changes before the format does, so the checks below show that SetOutputFormat
    // picks its renderer by the current time base as well as by bits and channels.
    engine.Renderer().SetChipTimeBase(false);
    engine.Renderer().SetOutputFormat(16, 2);
    EXPECT_EQ(BufferCapacity, 32640u);
    EXPECT_EQ(SampleRenderer, &RenderSample16Stereo);
    engine.Renderer().SetOutputFormat(16, 1);
    EXPECT_EQ(SampleRenderer, &RenderSample16Mono);
    engine.Renderer().SetOutputFormat(8, 2);
    EXPECT_EQ(SampleRenderer, &RenderSample8Stereo);
}

// The untouched record tests the initial values and the filled one tests Clear, both against the
// same list. Each field checked below is first given another value in the filled record, so a
// field that Clear skips is caught. A new field needs a line in both places.
TEST(EngineTest, SongRecordClearsToItsEmptyValues) {
    CYmSong fresh;
    CYmSong used;
    used.Author = "a";
    used.Title = "t";
    used.FileName = "f";
    used.Comment = "c";
    used.PlayFrames = 9;
    used.LoopStart = 3;
    used.Kind = 3;
    used.MasterClock = 2000000;
    used.FrameRateMilli = 50000;
    used.Clear();
    for (const CYmSong* s : {&fresh, &used}) {
        EXPECT_TRUE(s->Author.empty());
        EXPECT_TRUE(s->Title.empty());
        EXPECT_TRUE(s->FileName.empty());
        EXPECT_TRUE(s->Comment.empty());
        EXPECT_EQ(s->PlayFrames, 0u);
        EXPECT_EQ(s->LoopStart, -1);
        EXPECT_EQ(s->Kind, 0);
        EXPECT_EQ(s->MasterClock, -2);
        EXPECT_EQ(s->FrameRateMilli, -2);
    }
}

}  // namespace
