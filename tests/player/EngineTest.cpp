// Construction, defaults with their derived values, the clock and frame-rate settings, and the
// song record.

#include <gtest/gtest.h>

#include <cstring>

#include "EngineInsides.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

using namespace CYmGlobals;

TEST(EngineTest, ActiveEngineIsSetOnlyWhileAnEngineLives) {
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
    {
        CYmEngine engine;
        EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &engine);
    }
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
}

TEST(EngineTest, DefaultsAndTheirDerivedValues) {
    CYmEngine engine;
    EXPECT_TRUE(Inside(engine).ChipTimeBase);
    EXPECT_FALSE(Inside(engine).Loaded);
    EXPECT_FALSE(Inside(engine).Playing.load());
    EXPECT_FALSE(Inside(engine).LoopEnabled.load());
    EXPECT_EQ(Inside(engine).SampleRate, 44100);
    EXPECT_EQ(Inside(engine).ChipClock, 1773400u);
    EXPECT_EQ(Inside(engine).TimerClock, 2216750u);
    EXPECT_EQ(Inside(engine).FrameRate, 50000u);
    EXPECT_EQ(TicksPerSample, 329426u);
    EXPECT_EQ(SampleClock, 329426u);
    EXPECT_EQ(Inside(engine).FrameLenTicks, 4433.5);
    EXPECT_EQ(Inside(engine).ChipTicksPerFrame, 4434);  // the tie goes to the even neighbour
    EXPECT_EQ(Inside(engine).FrameLenSamples, 882.0);
    EXPECT_EQ(Inside(engine).SamplesPerFrame, 882);
    EXPECT_EQ(Inside(engine).BitsPerSample, 16);
    EXPECT_EQ(Inside(engine).Channels, 2);
    EXPECT_EQ(BufferCapacity, 32640u);
    EXPECT_EQ(Inside(engine).Volume, 255);
    EXPECT_EQ(Inside(engine).VolumeMax, 255);
    const std::uint8_t pans[6] = {Inside(engine).PanAL, Inside(engine).PanAR, Inside(engine).PanBL,
                                  Inside(engine).PanBR, Inside(engine).PanCL, Inside(engine).PanCR};
    const std::uint8_t layout1[6] = {255, 13, 170, 170, 13, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pans[i], layout1[i]) << i;
    EXPECT_EQ(SampleRenderer, &RenderTick16Stereo);
    EXPECT_EQ(CurrentLevelTables().Table[ALeft][31], 19076);
    EXPECT_NE(Inside(engine).Buffer1, nullptr);
    EXPECT_NE(Inside(engine).Buffer2, nullptr);
    EXPECT_NE(Inside(engine).Buffer1, Inside(engine).Buffer2);
    EXPECT_EQ(OutPtr, Inside(engine).Buffer1.get());
}

TEST(EngineTest, SetChipClockAcceptsOnlyItsRange) {
    struct Case {
        std::int32_t clock;
        std::uint32_t chipClock, timerClock, ticksPerSample;
        std::uint16_t ticksPerFrame;
    };
    const Case cases[] = {
        {999999, 1773400, 2216750, 329426, 4434},  {1000000, 1000000, 1250000, 185760, 2500},
        {2000000, 2000000, 2500000, 371519, 5000}, {3000000, 3000000, 3750000, 557279, 7500},
        {3000001, 1773400, 2216750, 329426, 4434}, {-2000000, 1773400, 2216750, 329426, 4434},
    };
    for (const Case& c : cases) {
        CYmEngine engine;
        SampleClock = 12345;
        engine.SetChipClock(c.clock);
        SCOPED_TRACE(c.clock);
        EXPECT_EQ(Inside(engine).ChipClock, c.chipClock);
        EXPECT_EQ(Inside(engine).TimerClock, c.timerClock);
        EXPECT_EQ(TicksPerSample, c.ticksPerSample);
        EXPECT_EQ(Inside(engine).ChipTicksPerFrame, c.ticksPerFrame);
        EXPECT_EQ(Inside(engine).FrameLenTicks, c.chipClock / 400.0);
        EXPECT_EQ(SampleClock, c.chipClock == 1773400 ? 12345u : c.ticksPerSample);
        // Left alone by the clock.
        EXPECT_EQ(Inside(engine).SamplesPerFrame, 882);
        EXPECT_EQ(Inside(engine).FrameLenSamples, 882.0);
        EXPECT_TRUE(Inside(engine).ChipTimeBase);
    }
}

TEST(EngineTest, SetLoopTouchesNothingElse) {
    CYmEngine engine;
    engine.SetVolume(77);
    const LevelTableSet before = CurrentLevelTables();
    const auto renderer = SampleRenderer;
    const std::uint32_t ticks = TicksPerSample;
    engine.SetLoop(true);
    EXPECT_TRUE(Inside(engine).LoopEnabled.load());
    engine.SetLoop(false);
    EXPECT_FALSE(Inside(engine).LoopEnabled.load());
    const LevelTableSet after = CurrentLevelTables();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
    EXPECT_EQ(SampleRenderer, renderer);
    EXPECT_EQ(TicksPerSample, ticks);
    EXPECT_EQ(Inside(engine).Volume, 77);
}

TEST(EngineTest, SetFrameRateDerivesLikeTheDefaults) {
    CYmEngine engine;
    engine.SetChipClock(2000000);
    engine.SetFrameRate(60000);
    EXPECT_EQ(Inside(engine).FrameRate, 60000u);
    EXPECT_DOUBLE_EQ(Inside(engine).FrameLenTicks, 2000000 / 480.0);
    EXPECT_EQ(Inside(engine).ChipTicksPerFrame, 4167);
    EXPECT_EQ(Inside(engine).FrameLenSamples, 735.0);
    EXPECT_EQ(Inside(engine).SamplesPerFrame, 735);
    // 44,100 / 80 = 551.25 samples; 2,000,000 / 640 = 3,125 ticks.
    engine.SetFrameRate(80000);
    EXPECT_EQ(Inside(engine).SamplesPerFrame, 551);
    EXPECT_EQ(Inside(engine).ChipTicksPerFrame, 3125);
    for (std::uint32_t bad : {0u, 9999u, 1000001u}) {
        engine.SetFrameRate(bad);
        EXPECT_EQ(Inside(engine).FrameRate, 80000u) << bad;
    }
}

TEST(EngineTest, SetOutputFormatSetsCapacityRendererAndTables) {
    CYmEngine engine;
    engine.SetOutputFormat(8, 1);
    EXPECT_EQ(Inside(engine).BitsPerSample, 8);
    EXPECT_EQ(Inside(engine).Channels, 1);
    EXPECT_EQ(BufferCapacity, 65280u);
    EXPECT_EQ(SampleRenderer, &RenderTick8Mono);
    // 8-bit mono: scale 32,385 / 876 = 36, and A-left carries both weights, 268 / 255 of it.
    EXPECT_EQ(CurrentLevelTables().Table[ALeft][31], 38);
    engine.SetChipTimeBase(false);
    engine.SetOutputFormat(16, 2);
    EXPECT_EQ(BufferCapacity, 32640u);
    EXPECT_EQ(SampleRenderer, &RenderSample16Stereo);
    engine.SetOutputFormat(16, 1);
    EXPECT_EQ(SampleRenderer, &RenderSample16Mono);
    engine.SetOutputFormat(8, 2);
    EXPECT_EQ(SampleRenderer, &RenderSample8Stereo);
    for (auto [bits, channels] : {std::pair<int, int>{12, 2}, {16, 0}, {16, 3}, {0, 1}}) {
        engine.SetOutputFormat(static_cast<std::uint8_t>(bits), channels);
        EXPECT_EQ(Inside(engine).BitsPerSample, 8);
        EXPECT_EQ(Inside(engine).Channels, 2);
        EXPECT_EQ(SampleRenderer, &RenderSample8Stereo);
    }
}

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
