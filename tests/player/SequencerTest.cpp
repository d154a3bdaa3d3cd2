// The plain frame sequencer: register feed, frame pacing across buffers, the end test and looping.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountingRenderer.h"
#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"

using namespace CYmGlobals;

namespace {

using ymtest::BuildYmFile;
using ymtest::NumberedFrames;
using ymtest::YmFileSpec;

// A loaded plain song in the per-sample base whose frames last `unitsPerFrame` samples.
void LoadPlain(TestEngine& e, const YmFileSpec& spec, std::uint16_t unitsPerFrame) {
    const std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    ASSERT_TRUE(e.LoadSongFromMemory("PLAIN.YM", bytes.data(), bytes.size())) << e.SongPart().LoadError;
    e.Renderer().SetChipTimeBase(false);
    e.OwnTiming().SamplesPerFrame = unitsPerFrame;
    e.Renderer().ResetChip();
}

using Units = std::vector<int>;

TEST(SequencerTest, PlainSongEndsAfterItsLastFrameAcrossBuffers) {
    TestEngine e;
    YmFileSpec spec;
    spec.Frames = NumberedFrames(3);
    LoadPlain(e, spec, 4);
    CountingRenderer::Scope renderer(e, 10);

    // Frame 2 does not fit: the next buffer finishes it before anything else.
    EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));
    EXPECT_TRUE(FramePending);
    EXPECT_FALSE(e.HasEnded());
    EXPECT_EQ(e.Course().FramesPlayed, 3u);

    EXPECT_EQ(CountingRenderer::Fill(e), (Units{2, 2}));
    EXPECT_TRUE(e.HasEnded());
    EXPECT_FALSE(FramePending);

    EXPECT_EQ(CountingRenderer::Fill(e), Units{});
    EXPECT_TRUE(e.HasEnded());
}

TEST(SequencerTest, PlainSongThatEndsOnTheBufferBoundary) {
    TestEngine e;
    YmFileSpec spec;
    spec.Frames = NumberedFrames(2);
    LoadPlain(e, spec, 5);
    CountingRenderer::Scope renderer(e, 10);
    EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(e.HasEnded());
    EXPECT_EQ(CountingRenderer::Fill(e), Units{});
}

struct LoopCase {
    const char* What;
    const char* Magic;
    int Frames;
    std::uint32_t StoredLoop;
    Units Expected;  // frames in order, one unit each
};

TEST(SequencerTest, LoopingFollowsTheLoopFrame) {
    const LoopCase cases[] = {
        {"YM3! loops to 0", "YM3!", 3, 0, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {"YM3b loop at 1", "YM3b", 3, 1, {0, 1, 2, 1, 2, 1, 2, 1, 2, 1}},
        {"YM3b loop at 16", "YM3b", 20, 16, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 16, 17, 18, 19, 16}},
        {"YM3b loop past the end starts over", "YM3b", 3, 16, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
        {"YM3b loop at the end starts over", "YM3b", 3, 3, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.What);
        TestEngine e;
        YmFileSpec spec;
        spec.Magic = c.Magic;
        spec.Frames = NumberedFrames(c.Frames);
        spec.LoopFrame = c.StoredLoop;
        LoadPlain(e, spec, 1);
        e.SetLoop(true);
        CountingRenderer::Scope renderer(e, static_cast<std::uint32_t>(c.Expected.size()));
        EXPECT_EQ(CountingRenderer::Fill(e), c.Expected);
        EXPECT_FALSE(e.HasEnded());
        EXPECT_EQ(e.Course().FramesPlayed, static_cast<std::uint32_t>(c.Frames));  // pinned at the total
        EXPECT_LT(e.Course().FramePos, e.SongPart().FrameCount);
    }
}

TEST(SequencerTest, LoopSwitchedOffEndsTheSongAtTheNextFill) {
    TestEngine e;
    YmFileSpec spec;
    spec.Frames = NumberedFrames(2);
    LoadPlain(e, spec, 1);
    e.SetLoop(true);
    CountingRenderer::Scope renderer(e, 5);
    EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 1, 0, 1, 0}));
    e.SetLoop(false);
    EXPECT_EQ(CountingRenderer::Fill(e), Units{});
    EXPECT_TRUE(e.HasEnded());
}

TEST(SequencerTest, FeedFrameMasksRegistersAndKeepsTheEnvelopeOn255) {
    TestEngine e;
    YmFileSpec spec;
    spec.Frames = NumberedFrames(2);
    spec.Frames[0].fill(0xFF);
    spec.Frames[0][13] = 0x1A;
    spec.Frames[1].fill(0xFF);
    LoadPlain(e, spec, 1);

    e.Sequencer().FeedFrame();
    const std::uint8_t expected[14] = {0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F,
                                       0x3F, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0A};
    for (int r = 0; r < 14; ++r) EXPECT_EQ(Regs[r], expected[r]) << "R" << r;
    EXPECT_FALSE(FixedVolA);  // bit 4 selects the envelope
    EXPECT_EQ(EnvPos, 32);    // shape 10 restarts from the top
    EXPECT_EQ(e.Course().FramePos, 1u);
    EXPECT_EQ(e.Course().FramesPlayed, 1u);

    EnvPos = 7;
    e.Sequencer().FeedFrame();
    EXPECT_EQ(EnvPos, 7);  // 255 leaves the envelope running
    EXPECT_EQ(Regs[13], 0x0A);
}

// The whole path with the real chip and renderers: two frames of a tone on channel A.
TEST(SequencerTest, RendersWholeFramesInBothTimeBases) {
    for (const bool ticks : {true, false}) {
        SCOPED_TRACE(ticks ? "chip ticks" : "samples");
        TestEngine e;
        YmFileSpec spec;
        spec.Frames = NumberedFrames(2);
        for (auto& f : spec.Frames) {
            f[0] = 100;   // tone period of A
            f[7] = 0x3E;  // tone A only
            f[8] = 15;
        }
        const std::vector<std::uint8_t> bytes = BuildYmFile(spec);
        ASSERT_TRUE(e.LoadSongFromMemory("TONE.YM", bytes.data(), bytes.size()));
        e.Renderer().SetChipTimeBase(ticks);
        e.Renderer().ResetChip();
        e.Sequencer().Fill(e.Position());
        EXPECT_TRUE(e.HasEnded());
        // 2 frames at 50 Hz are 1,764 stereo samples: exactly in the per-sample base, within a
        // sample in the chip-tick base (2 x 5,000 ticks at 5.6689 ticks per sample).
        if (ticks) {
            EXPECT_NEAR(SamplesInBuffer, 2 * 1764, 2);
        } else {
            EXPECT_EQ(SamplesInBuffer, 2 * 1764);
        }
        const auto* out = static_cast<const std::int16_t*>(OutPtr);
        int loud = 0;
        for (int i = 0; i < SamplesInBuffer; ++i) loud += out[i] > 1000;
        EXPECT_GT(loud, SamplesInBuffer / 8);
    }
}

}  // namespace
