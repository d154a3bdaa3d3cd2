// YM5!/YM6! songs: frame decoding, the timer voices (SID, DigiDrum, Sinus-SID, Sync-Buzzer), the
// event-to-event fill loop with its carried fractions, and looping in both frame layouts.

#include <gtest/gtest.h>

#include <array>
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
using ymtest::Frame;
using ymtest::NumberedFrames;
using ymtest::YmFileSpec;

using Units = std::vector<int>;

constexpr std::uint8_t Sid = 0, Drum = 1, Sinus = 2, Buzzer = 3;

// b1 or b3 of a YM6 frame: tone-period bits, the voice's channel (1..3) and its kind.
constexpr std::uint8_t Voice(int channel, int kind) { return static_cast<std::uint8_t>((channel << 4) | (kind << 6)); }
constexpr std::uint8_t Prescaler(int index) { return static_cast<std::uint8_t>(index << 5); }

Frame Quiet() {
    Frame f{};
    f[7] = 0x3F;
    f[13] = 0xFF;
    return f;
}

// Loads a song at the About window's clock in the chosen time base, ready to play from frame 0.
void LoadEffects(TestEngine& e, YmFileSpec spec, bool chipTicks = true) {
    if (spec.Magic == "YM3!") spec.Magic = "YM6!";
    const std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    ASSERT_TRUE(e.LoadSongFromMemory("FX.YM", bytes.data(), bytes.size())) << e.SongPart().LoadError;
    e.SetChipClock(1773400);
    e.Renderer().SetChipTimeBase(chipTicks);
    e.Renderer().ResetChip();
    // As the fill loop leaves it right after decoding the first frame.
    e.Course().FrameElapsed = 0.0;
}

YmFileSpec Song(std::vector<Frame> frames, const char* magic = "YM6!") {
    YmFileSpec spec;
    spec.Magic = magic;
    spec.EndMarker = false;
    spec.Frames = std::move(frames);
    spec.Attributes = 4;  // drum samples are given as chip volumes
    return spec;
}

// Timer count n with prescaler p; the chip at 1,773,400 Hz makes U / TimerClock exactly 1/10 in
// the chip-tick base, so a period is n * divider / 10 ticks.
TEST(EffectsTest, TimerPeriodsInBothTimeBases) {
    struct Case {
        std::uint8_t Count, Prescaler;
        double Ticks;
    };
    const Case cases[] = {{100, 1, 40}, {1, 7, 20}, {255, 3, 408}, {10, 5, 64}, {3, 2, 3}, {1, 1, 0.4}};
    for (const bool ticks : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((ticks ? "ticks, count " : "samples, count ") + std::to_string(c.Count));
            Frame f = Quiet();
            f[1] = Voice(1, Sid);
            f[6] = Prescaler(c.Prescaler);
            f[8] = 12;
            f[14] = c.Count;
            TestEngine e;
            LoadEffects(e, Song({f}), ticks);
            e.Sequencer().DecodeYm6Frame();
            ASSERT_EQ(e.Course().FxChannel[0], 1);
            if (ticks) {
                EXPECT_NEAR(e.Course().FxPeriod[0], c.Ticks, 1e-12);
            } else {
                // 44,100 samples a second against 221,675 ticks.
                EXPECT_NEAR(e.Course().FxPeriod[0], c.Ticks * 44100.0 / 221675.0, 1e-12);
            }
        }
    }
    // The documented figure: count 100, divider 4, in samples.
    Frame f = Quiet();
    f[1] = Voice(1, Sid);
    f[6] = Prescaler(1);
    f[14] = 100;
    TestEngine e;
    LoadEffects(e, Song({f}), false);
    e.Sequencer().DecodeYm6Frame();
    EXPECT_NEAR(e.Course().FxPeriod[0], 7.9576, 1e-4);

    // To the last bit, as 1 / ((TimerClock / count) / unit rate) * divider rounds it: the same
    // quotient taken in another order differs in the last place, and the voices of real songs
    // then drift apart within seconds.
    struct Exact {
        std::int32_t Clock;
        bool Ticks;
        double Periods[5];  // count 3 with divider 4, 13 with 4, 13 with 10, 1 with 10, 7 with 4
    };
    const std::uint8_t counts[5][2] = {{3, 1}, {13, 1}, {13, 2}, {1, 2}, {7, 1}};
    const Exact exact[] = {
        {1773400,
         true,
         {0x1.3333333333334p+0, 0x1.4ccccccccccccp+2, 0x1.9ffffffffffffp+3, 0x1p+0, 0x1.6666666666666p+1}},
        {1773400,
         false,
         {0x1.e8ea27f819d28p-3, 0x1.08d42afbb8a76p+0, 0x1.4b0935baa6d14p+1, 0x1.976dcbf96ada0p-3,
          0x1.1d3341fb64658p-1}},
        {2000000,
         true,
         {0x1.3333333333333p+0, 0x1.4ccccccccccccp+2, 0x1.9ffffffffffffp+3, 0x1p+0, 0x1.6666666666666p+1}},
        {2000000,
         false,
         {0x1.b18548a9bcfd4p-3, 0x1.d5a5b9628cbd1p-1, 0x1.258793dd97f63p+1, 0x1.694467381d7dcp-3,
          0x1.f9c62a1b5c7ccp-2}},
    };
    for (const Exact& c : exact) {
        for (int i = 0; i < 5; ++i) {
            Frame g = Quiet();
            g[1] = Voice(1, Sid);
            g[6] = Prescaler(counts[i][1]);
            g[14] = counts[i][0];
            TestEngine x;
            LoadEffects(x, Song({g}), c.Ticks);
            x.SetChipClock(c.Clock);
            x.Sequencer().DecodeYm6Frame();
            EXPECT_EQ(x.Course().FxPeriod[0], c.Periods[i])
                << c.Clock << " Hz, " << (c.Ticks ? "ticks" : "samples") << ", case " << i;
        }
    }
}

TEST(EffectsTest, ZeroPrescalerOrCountLeavesTheVoiceOff) {
    for (const auto& [prescaler, count] : {std::pair{0, 100}, std::pair{1, 0}}) {
        SCOPED_TRACE("prescaler " + std::to_string(prescaler) + ", count " + std::to_string(count));
        Frame f = Quiet();
        f[1] = Voice(2, Sid);
        f[6] = Prescaler(prescaler);
        f[9] = 9;
        f[14] = static_cast<std::uint8_t>(count);
        TestEngine e;
        LoadEffects(e, Song({f}));
        e.Course().FxPeriod[0] = 123.0;
        e.Sequencer().DecodeYm6Frame();
        EXPECT_EQ(e.Course().FxChannel[0], 0);
        EXPECT_EQ(e.Course().FxPeriod[0], 123.0);
        Regs[9] = 7;
        e.Sequencer().EffectStep();
        EXPECT_EQ(Regs[9], 7);  // no event
    }
}

TEST(EffectsTest, SidAlternatesBetweenItsLevelAndZero) {
    Frame f = Quiet();
    f[1] = Voice(1, Sid);
    f[6] = Prescaler(1);
    f[8] = 0x1C;  // level 12; bit 4 plays no part for a SID
    f[14] = 100;
    TestEngine e;
    LoadEffects(e, Song({f}));
    e.Sequencer().DecodeYm6Frame();
    EXPECT_TRUE(FixedVolA);
    std::vector<int> levels;
    for (int i = 0; i < 5; ++i) {
        e.Sequencer().EffectStep();
        levels.push_back(Regs[8]);
        EXPECT_EQ(e.Course().NextStep, std::uint64_t{40} << 32);  // the period, shorter than the frame
    }
    EXPECT_EQ(levels, (std::vector<int>{12, 0, 12, 0, 12}));
    EXPECT_TRUE(FixedVolA);  // the events store the level without touching the mode
    EXPECT_EQ(e.Course().FrameElapsed, 200.0);
}

// Voice 2 plays drum 0 (three samples) on channel B.
Frame DrumOnB() {
    Frame f = Quiet();
    f[3] = Voice(2, Drum);
    f[7] = 0x00;
    f[8] = Prescaler(1);
    f[9] = 0;
    f[15] = 100;
    return f;
}

TEST(EffectsTest, DigiDrumPlaysItsSamplesThenFreesTheVoice) {
    YmFileSpec spec = Song({DrumOnB()});
    spec.Drums = {{5, 10, 15}};
    TestEngine e;
    LoadEffects(e, spec);
    e.Sequencer().DecodeYm6Frame();
    EXPECT_EQ(Regs[7], 0x12);  // tone and noise of B off for the drum
    EXPECT_TRUE(FixedVolB);
    std::vector<int> levels;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e.Course().FxChannel[1], 2);
        e.Sequencer().EffectStep();
        levels.push_back(Regs[9]);
    }
    EXPECT_EQ(levels, (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(e.Course().FxChannel[1], 0);
    e.Sequencer().EffectStep();
    EXPECT_EQ(Regs[9], 15);  // the last sample stays until a frame writes the register
}

TEST(EffectsTest, MissingOrEmptyDrumSwitchesTheVoiceOff) {
    for (const int number : {0, 1, 31}) {
        SCOPED_TRACE("drum " + std::to_string(number));
        Frame f = DrumOnB();
        f[9] = static_cast<std::uint8_t>(number);
        YmFileSpec spec = Song({f});
        spec.Drums = {{}};  // one drum, empty
        TestEngine e;
        LoadEffects(e, spec);
        e.Sequencer().DecodeYm6Frame();
        Regs[9] = 9;
        e.Sequencer().EffectStep();
        EXPECT_EQ(e.Course().FxChannel[1], 0);
        EXPECT_EQ(Regs[9], 9);
    }
}

// A frame whose mixer lets tone or noise through on the drum's channel stops the drum before the
// volume bytes are handled; one that keeps the channel closed lets it play on.
TEST(EffectsTest, MixerDecidesWhetherAPlayingDrumGoesOn) {
    struct Case {
        std::uint8_t Mixer;
        bool PlaysOn;
    };
    for (const Case c : {Case{0x00, false}, Case{0x02, false}, Case{0x10, false}, Case{0x12, true}, Case{0x3F, true}}) {
        SCOPED_TRACE("mixer " + std::to_string(c.Mixer));
        Frame next = Quiet();
        next[7] = c.Mixer;
        next[9] = 7;
        YmFileSpec spec = Song({DrumOnB(), next});
        spec.Drums = {{5, 10, 15, 1, 1, 1}};
        TestEngine e;
        LoadEffects(e, spec);
        e.Sequencer().DecodeYm6Frame();
        e.Sequencer().EffectStep();
        ASSERT_EQ(Regs[9], 5);
        e.Sequencer().DecodeYm6Frame();
        EXPECT_EQ(e.Course().FxChannel[1], c.PlaysOn ? 2 : 0);
        EXPECT_EQ(Regs[9], c.PlaysOn ? 5 : 7);
        EXPECT_EQ(Regs[7], c.Mixer);
        if (c.PlaysOn) {
            e.Sequencer().EffectStep();  // the frame restarted the timer phase: the next sample comes at once
            EXPECT_EQ(Regs[9], 10);
        }
    }
}

TEST(EffectsTest, SyncBuzzerRestartsTheEnvelopeAtEveryEvent) {
    Frame f = Quiet();
    f[3] = Voice(2, Buzzer);
    f[8] = Prescaler(1);
    f[9] = 0x1A;
    f[15] = 100;
    TestEngine e;
    LoadEffects(e, Song({f}));
    e.Sequencer().DecodeYm6Frame();
    EXPECT_EQ(Regs[9], 0x10);
    EXPECT_FALSE(FixedVolB);  // envelope mode, through the write operation
    for (int i = 0; i < 3; ++i) {
        EnvPos = 7;
        Regs[13] = 0;
        e.Sequencer().EffectStep();
        EXPECT_EQ(Regs[13], 10);
        EXPECT_EQ(EnvPos, 32);
        EXPECT_TRUE(EnvFlag);
    }
}

TEST(EffectsTest, SinusSidStepsThroughItsRow) {
    Frame f = Quiet();
    f[1] = Voice(3, Sinus);
    f[6] = Prescaler(1);
    f[10] = 15;
    f[14] = 100;
    TestEngine e;
    LoadEffects(e, Song({f}));
    e.Sequencer().DecodeYm6Frame();
    EXPECT_TRUE(FixedVolC);
    std::vector<int> levels;
    for (int i = 0; i < 9; ++i) {
        e.Sequencer().EffectStep();
        levels.push_back(Regs[10]);
    }
    EXPECT_EQ(levels, (std::vector<int>{13, 14, 15, 14, 13, 9, 0, 9, 13}));
}

TEST(EffectsTest, ShorterNewPeriodFiresAtOnce) {
    Frame f = Quiet();
    f[1] = Voice(1, Sid);
    f[6] = Prescaler(1);
    f[8] = 3;
    f[14] = 50;  // 20 ticks
    TestEngine e;
    LoadEffects(e, Song({f, f}));
    e.Sequencer().DecodeYm6Frame();
    e.Course().FxElapsed[0] = 10.0;
    e.Course().FramePos = 1;
    e.Sequencer().DecodeYm6Frame();  // the voice keeps running: its elapsed time is kept
    EXPECT_EQ(e.Course().FxElapsed[0], 10.0);
    e.Course().FxElapsed[0] = 25.0;
    e.Course().FramePos = 1;
    e.Sequencer().DecodeYm6Frame();
    EXPECT_EQ(e.Course().FxElapsed[0], 0.0);
}

// A voice that is switched to Sync-Buzzer or Sinus-SID on a channel the other voice also names
// keeps the value it had: here a drum number above 15. The envelope must still restart with a
// 4-bit shape, and the sine row must be one of the 16.
TEST(EffectsTest, ValueLeftByADrumStaysInRange) {
    Frame first = Quiet();
    first[3] = Voice(3, Drum);
    first[8] = Prescaler(1);
    first[10] = 0x1A;  // drum 26, which the song does not have
    first[13] = 13;    // a held rising envelope
    first[15] = 100;
    for (const std::uint8_t kind : {Buzzer, Sinus}) {
        SCOPED_TRACE(kind == Buzzer ? "Sync-Buzzer" : "Sinus-SID");
        Frame second = Quiet();
        second[1] = Voice(3, Sid);
        second[3] = Voice(3, kind);
        second[6] = Prescaler(1);
        second[8] = Prescaler(1);
        second[10] = 5;
        second[14] = 100;
        second[15] = 100;
        TestEngine e;
        LoadEffects(e, Song({first, second}));
        e.Sequencer().DecodeYm6Frame();
        e.Sequencer().EffectStep();
        e.Sequencer().DecodeYm6Frame();
        ASSERT_EQ(e.Course().FxKind[1], kind);
        ASSERT_EQ(e.Course().FxValue[1], 26);
        e.Sequencer().EffectStep();
        if (kind == Buzzer) {
            EXPECT_EQ(Regs[13], 10);
            for (int t = 0; t < 500; ++t) {
                TickChip();
                ASSERT_GE(EnvPos, 0) << "tick " << t;
                ASSERT_LE(EnvPos, 31) << "tick " << t;
            }
        } else {
            EXPECT_EQ(Regs[10], e.Sequencer().SinusTable[10][0]);
        }
    }
}

TEST(EffectsTest, Ym5SidAndDrumVoices) {
    Frame start = Quiet();
    start[1] = 0x10 | 0x40;  // SID on A, timer restarted
    start[3] = 0x20;         // a drum starts on B
    start[6] = Prescaler(1);
    start[7] = 0x00;
    start[8] = Prescaler(1) | 12;  // SID level 12; the drum's prescaler
    start[9] = 0;                  // drum 0
    start[14] = 100;
    start[15] = 50;
    Frame keep = Quiet();
    keep[1] = 0x10;
    keep[6] = Prescaler(1);
    keep[7] = 0x12;
    keep[8] = 7;
    keep[9] = 3;
    keep[14] = 100;
    Frame stop = Quiet();
    stop[7] = 0x00;
    stop[9] = 4;

    YmFileSpec spec = Song({start, keep, stop}, "YM5!");
    spec.Drums = {{1, 2, 3, 4, 5, 6, 7, 8}};
    TestEngine e;
    LoadEffects(e, spec);
    e.Course().FxElapsed[0] = 5.0;
    e.Sequencer().DecodeYm5Frame();
    EXPECT_EQ(e.Course().FxChannel[0], 1);
    EXPECT_EQ(e.Course().FxKind[0], Sid);
    EXPECT_EQ(e.Course().FxElapsed[0], 0.0);  // restarted by bit 6
    EXPECT_EQ(e.Course().FxValue[0], 12);
    EXPECT_EQ(e.Course().FxChannel[1], 2);
    EXPECT_EQ(e.Course().FxKind[1], Drum);
    EXPECT_NEAR(e.Course().FxPeriod[1], 20.0, 1e-12);
    EXPECT_EQ(Regs[7], 0x12);
    e.Sequencer().EffectStep();
    EXPECT_EQ(Regs[8], 12);
    EXPECT_EQ(Regs[9], 1);

    e.Course().FxElapsed[0] = 5.0;
    e.Sequencer().DecodeYm5Frame();
    EXPECT_EQ(e.Course().FxElapsed[0], 5.0);  // no restart bit: the SID keeps its phase
    EXPECT_EQ(e.Course().FxChannel[1], 2);    // the drum plays on, and its channel's byte is not written
    EXPECT_EQ(e.Course().FxElapsed[1], 0.0);
    EXPECT_EQ(Regs[9], 1);
    EXPECT_EQ(Regs[8], 12);  // A belongs to the SID
    e.Sequencer().EffectStep();
    EXPECT_EQ(Regs[9], 2);

    e.Sequencer().DecodeYm5Frame();
    EXPECT_EQ(e.Course().FxChannel[0], 0);
    EXPECT_EQ(e.Course().FxPhase[0], 0);
    EXPECT_EQ(e.Course().FxChannel[1], 0);  // the mixer opened B
    EXPECT_EQ(Regs[9], 4);
    EXPECT_EQ(Regs[8], 0);
}

// The scan reads frames as the fill does: both layouts, and YM5! voices fixed to SID and DigiDrum
// whatever their kind bits say.
TEST(EffectsTest, EffectScanCountsWhatFramesStart) {
    std::vector<Frame> frames(4, Quiet());
    frames[0][1] = Voice(1, Sid);
    frames[0][6] = Prescaler(1);
    frames[0][14] = 10;
    frames[0][3] = Voice(2, Drum);
    frames[0][8] = Prescaler(1);
    frames[0][15] = 20;
    frames[1][1] = Voice(1, Sinus);  // timer count 0: stopped
    frames[1][6] = Prescaler(1);
    frames[2][3] = Voice(2, Drum);
    frames[2][8] = Prescaler(2);
    frames[2][9] = 5;  // a drum the song does not have
    frames[2][15] = 5;
    struct Case {
        const char* Magic;
        bool Interleaved;
        std::vector<std::uint32_t> Running, Stopped;
    };
    const Case cases[] = {
        {"YM6!", true, {1, 2, 0, 0}, {0, 0, 1, 0}},
        {"YM6!", false, {1, 2, 0, 0}, {0, 0, 1, 0}},
        {"YM5!", true, {1, 2, 0, 0}, {1, 0, 0, 0}},
        {"YM5!", false, {1, 2, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Magic) + (c.Interleaved ? " interleaved" : " not interleaved"));
        YmFileSpec spec = Song(frames, c.Magic);
        spec.Interleaved = c.Interleaved;
        spec.Drums = {std::vector<std::uint8_t>(10, 3)};
        TestEngine e;
        LoadEffects(e, spec);
        const EffectUse use = e.SongPart().ScanEffects();
        EXPECT_EQ(std::vector<std::uint32_t>(use.Running, use.Running + 4), c.Running);
        EXPECT_EQ(std::vector<std::uint32_t>(use.Stopped, use.Stopped + 4), c.Stopped);
        EXPECT_TRUE(use.MissingDrum);
    }
    YmFileSpec plain;
    plain.Frames = NumberedFrames(3);
    const std::vector<std::uint8_t> bytes = BuildYmFile(plain);
    TestEngine e;
    ASSERT_TRUE(e.LoadSongFromMemory("PLAIN.YM", bytes.data(), bytes.size()));
    const EffectUse none = e.SongPart().ScanEffects();
    EXPECT_EQ(std::vector<std::uint32_t>(none.Running, none.Running + 4), std::vector<std::uint32_t>(4, 0));
    EXPECT_FALSE(none.MissingDrum);
}

// The fill loop with the counting renderer; frames carry their number in R0.
std::vector<Frame> Numbered(int n) {
    std::vector<Frame> frames;
    for (const auto& f : NumberedFrames(n)) frames.push_back(f);
    return frames;
}

void PrepareFill(TestEngine& e, const YmFileSpec& spec, double frameLen) {
    LoadEffects(e, spec, false);
    e.OwnTiming().FrameLenSamples = frameLen;
    e.Renderer().ResetChip();
}

TEST(EffectsTest, NonInterleavedPositionCountsBytes) {
    YmFileSpec spec = Song(Numbered(5));
    spec.Interleaved = false;
    TestEngine e;
    LoadEffects(e, spec);
    for (int i = 0; i < 4; ++i) e.Sequencer().DecodeYm6Frame();
    EXPECT_EQ(e.Course().FramePos, 64u);
    EXPECT_EQ(e.Course().FramesPlayed, 4u);
    EXPECT_EQ(Regs[0], 3);
}

TEST(EffectsTest, SongEndsAfterTheFirstStepOfItsLastFrame) {
    for (const char* magic : {"YM5!", "YM6!"}) {
        SCOPED_TRACE(magic);
        std::vector<Frame> frames = Numbered(3);
        // A SID in the last frame: 25 counts at divider 4 are 1.989 samples.
        frames[2][1] = 0x10;
        frames[2][6] = Prescaler(1);
        frames[2][8] = 9;
        frames[2][14] = 25;
        {
            TestEngine e;
            PrepareFill(e, Song(Numbered(3), magic), 4.0);
            CountingRenderer::Scope renderer(e, 100);
            EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
            EXPECT_TRUE(e.HasEnded());
            EXPECT_EQ(CountingRenderer::Fill(e), Units{});
        }
        TestEngine e;
        PrepareFill(e, Song(frames, magic), 4.0);
        CountingRenderer::Scope renderer(e, 100);
        EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 0, 0, 0, 1, 1, 1, 1, 2}));
        EXPECT_TRUE(e.HasEnded());
        // The rest of the step is carried as a fraction.
        EXPECT_EQ(FrameDue >> 32, 0u);
        EXPECT_EQ(FrameDue & 0xFFFFFFFFu, e.Course().NextStep & 0xFFFFFFFFu);
    }
}

TEST(EffectsTest, StepShorterThanAUnitRendersNothingAndCarries) {
    TestEngine e;
    PrepareFill(e, Song(Numbered(1)), 4.0);
    CountingRenderer::Scope renderer(e, 100);
    FrameDue = 0;
    e.Course().NextStep = 0x80000000u;  // half a unit
    e.Sequencer().RenderStep();
    EXPECT_TRUE(CountingRenderer::Units.empty());
    EXPECT_EQ(FrameDue, 0x80000000u);
    e.Course().NextStep = 0xC0000000u;  // three quarters: one unit now, a quarter left
    e.Sequencer().RenderStep();
    EXPECT_EQ(CountingRenderer::Units.size(), 1u);
    EXPECT_EQ(FrameDue, 0x40000000u);
}

// Steps of 2.5 samples in frames of 5: if the halves were dropped each frame would last 4.
TEST(EffectsTest, FractionsOfStepsAddUpAcrossFrames) {
    std::vector<Frame> frames = Numbered(3);
    for (Frame& f : frames) {
        f[1] = 0x10;
        f[6] = Prescaler(2);  // divider 10
        f[8] = 5;
        f[14] = 1;
    }
    TestEngine e;
    PrepareFill(e, Song(frames), 5.0);
    e.OwnTiming().TimerClock = 4 * 44100;  // one count is a quarter of a sample
    CountingRenderer::Scope renderer(e, 100);
    EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2}));
    EXPECT_DOUBLE_EQ(e.Course().FxPeriod[0], 2.5);
}

TEST(EffectsTest, PendingStepIsFinishedBeforeTheNextFrame) {
    TestEngine e;
    PrepareFill(e, Song(Numbered(3)), 4.0);
    CountingRenderer::Scope renderer(e, 6);
    EXPECT_EQ(CountingRenderer::Fill(e), (Units{0, 0, 0, 0, 1, 1}));
    EXPECT_TRUE(FramePending);
    EXPECT_EQ(CountingRenderer::Fill(e), (Units{1, 1, 2, 2, 2, 2}));
    EXPECT_TRUE(e.HasEnded());
}

struct LoopCase {
    const char* What;
    bool Interleaved;
    std::uint32_t StoredLoop;
    Units Expected, Next;  // two buffers of eight frames
};

TEST(EffectsTest, LoopingInBothLayouts) {
    const Units fromOne = {0, 1, 2, 1, 2, 1, 2, 1}, fromOneNext = {2, 1, 2, 1, 2, 1, 2, 1};
    const Units fromZero = {0, 1, 2, 0, 1, 2, 0, 1}, fromZeroNext = {2, 0, 1, 2, 0, 1, 2, 0};
    const LoopCase cases[] = {
        {"interleaved, loop at 1", true, 1, fromOne, fromOneNext},
        {"whole frames, loop at 1", false, 1, fromOne, fromOneNext},
        {"interleaved, loop past the end", true, 7, fromZero, fromZeroNext},
        {"whole frames, loop past the end", false, 7, fromZero, fromZeroNext},
        {"whole frames, loop far past the end", false, 0x7FFFFFFF, fromZero, fromZeroNext},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.What);
        YmFileSpec spec = Song(Numbered(3));
        spec.Interleaved = c.Interleaved;
        spec.LoopFrame = c.StoredLoop;
        TestEngine e;
        PrepareFill(e, spec, 1.0);
        e.SetLoop(true);
        CountingRenderer::Scope renderer(e, static_cast<std::uint32_t>(c.Expected.size()));
        EXPECT_EQ(CountingRenderer::Fill(e), c.Expected);
        EXPECT_EQ(CountingRenderer::Fill(e), c.Next);
        EXPECT_FALSE(e.HasEnded());
        EXPECT_EQ(e.Course().FramesPlayed, 3u);
    }
}

// The whole path with the real chip and renderers, in both time bases: a YM6 song with a SID on
// A and a drum on B renders every frame to the end.
TEST(EffectsTest, RendersAnEffectSongToItsEnd) {
    std::vector<Frame> frames(10, Quiet());
    for (Frame& f : frames) {
        f[1] = Voice(1, Sid);
        f[3] = Voice(2, Drum);
        f[6] = Prescaler(1);
        f[8] = Prescaler(1) | 15;
        f[9] = 0;
        f[14] = 60;
        f[15] = 90;
    }
    for (const bool ticks : {true, false}) {
        SCOPED_TRACE(ticks ? "chip ticks" : "samples");
        YmFileSpec spec = Song(frames);
        spec.Drums = {std::vector<std::uint8_t>(400, 12)};
        TestEngine e;
        LoadEffects(e, spec, ticks);
        e.Renderer().ResetChip();
        std::size_t values = 0;
        int fills = 0;
        while (!e.HasEnded() && fills < 10) {
            e.Sequencer().Fill(e.Position());
            values += SamplesInBuffer;
            ++fills;
        }
        EXPECT_TRUE(e.HasEnded());
        EXPECT_EQ(e.Course().FramesPlayed, 10u);
        // Nine whole frames of 882 samples and the tenth up to its first event, at most 24 ticks
        // (4.8 samples) away.
        EXPECT_GE(values, 2u * (9 * 882 - 1));
        EXPECT_LE(values, 2u * (9 * 882 + 6));
    }
}

}  // namespace
