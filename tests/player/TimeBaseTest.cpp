// Switching the time base: the open frame and the effect timers keep their length in time, and
// the renderer follows the time base.

#include <gtest/gtest.h>

#include <cmath>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

using namespace CYmGlobals;

// The chip clock divided by 8 gives 250,000 ticks per second against 44,100 samples, so 2500 ticks
// and 441 samples are both 10 ms. FrameDue holds whole units in its upper 32 bits and the fraction
// below, here 5000.5.
TEST(TimeBaseTest, SwitchingRescalesTheOpenFrameAndTheTimers) {
    TestEngine engine;
    engine.SetChipClock(2000000);  // 250,000 ticks per second
    FrameDone = 2500;
    FrameDue = (std::uint64_t{5000} << 32) | 0x80000000u;
    engine.Course().FxPeriod[0] = 2500.0;
    engine.Course().FxElapsed[1] = 250000.0;
    engine.Course().FrameElapsed = 5000.0;

    engine.Renderer().SetChipTimeBase(false);
    EXPECT_FALSE(engine.Timing().ChipTimeBase);
    EXPECT_EQ(FrameDone, 441u);
    // 5000.5 ticks are 882.0882 samples, kept as one 32.32 number.
    const double expectedDue = static_cast<double>((std::uint64_t{5000} << 32) | 0x80000000u) / 250000.0 * 44100.0;
    EXPECT_EQ(FrameDue, static_cast<std::uint64_t>(std::nearbyint(expectedDue)));
    EXPECT_EQ(FrameDue >> 32, 882u);
    EXPECT_DOUBLE_EQ(engine.Course().FxPeriod[0], 441.0);
    EXPECT_DOUBLE_EQ(engine.Course().FxElapsed[1], 44100.0);
    EXPECT_DOUBLE_EQ(engine.Course().FrameElapsed, 882.0);
    EXPECT_EQ(SampleRenderer, &RenderSample16Stereo);

    // These lengths are whole numbers in both units, so switching back restores them exactly.
    engine.Renderer().SetChipTimeBase(true);
    EXPECT_EQ(FrameDone, 2500u);
    EXPECT_DOUBLE_EQ(engine.Course().FxPeriod[0], 2500.0);
    EXPECT_DOUBLE_EQ(engine.Course().FrameElapsed, 5000.0);
    EXPECT_EQ(SampleRenderer, &RenderTick16Stereo);
}

// One tick is 0.1764 samples here: 1250 ticks give 220.5 and round down to 220, while 3750 give
// 661.5 and round up to 662.
TEST(TimeBaseTest, FrameDoneIsRoundedToNearestWithTiesToEven) {
    struct Case {
        bool toTicks;
        std::uint32_t before, after;
    };
    const Case cases[] = {
        {false, 2500, 441}, {false, 1250, 220},  // 220.5: the tie goes to the even neighbour
        {false, 3750, 662},                      // 661.5
        {false, 6, 1},      {true, 1, 6},        // 1.0584 samples; 5.6689 ticks
        {true, 441, 2500},
    };
    for (const Case& c : cases) {
        TestEngine engine;
        engine.SetChipClock(2000000);
        // A new engine counts in chip ticks, so the cases towards ticks first switch to samples.
        // FrameDone is set after that, or this switch would rescale it too.
        if (c.toTicks) engine.Renderer().SetChipTimeBase(false);
        FrameDone = c.before;
        engine.Renderer().SetChipTimeBase(c.toTicks);
        EXPECT_EQ(FrameDone, c.after) << c.before;
    }
}

TEST(TimeBaseTest, TheSameTimeBaseChangesNothing) {
    TestEngine engine;
    engine.Renderer().SetOutputFormat(8, 1);
    FrameDone = 2500;
    FrameDue = 12345;
    engine.Course().FrameElapsed = 7.0;
    SampleRenderer = nullptr;  // a switch would set it
    engine.Renderer().SetChipTimeBase(true);
    EXPECT_EQ(FrameDone, 2500u);
    EXPECT_EQ(FrameDue, 12345u);
    EXPECT_EQ(engine.Course().FrameElapsed, 7.0);
    EXPECT_EQ(SampleRenderer, nullptr);
    // A real switch does set the renderer, and picks the one for the 8-bit mono format chosen at
    // the start.
    engine.Renderer().SetChipTimeBase(false);
    EXPECT_EQ(SampleRenderer, &RenderSample8Mono);
}

}  // namespace
