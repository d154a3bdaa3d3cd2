// What the engine tells a player about the loaded song, the timing it chooses, and how it turns a
// request for part of a song into the span it renders.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "EngineParts.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"

// Requests name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using ymtest::BuildYmFile;
using ymtest::YmFileSpec;

// The file bytes live only until this returns, so everything a test asks of the engine afterwards
// has to work without them. Options left out take their defaults.
bool Load(TestEngine& e, const YmFileSpec& spec, SongLoadOptions options = {}) {
    const std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    return e.LoadSongFromMemory("song.ym", bytes.data(), bytes.size(), options);
}

// Every format gets the same full spec, so a field that a format cannot store has to come back
// empty instead of carrying the value set here. YM3b, for instance, reports loop frame 7 but no
// stated clock, title or drums.
TEST(SongFactsTest, EachFormatStatesWhatItHolds) {
    struct Case {
        const char* magic;
        YmSongKind kind;
        std::optional<std::uint32_t> loopFrame;
        // Also selects which set of checks runs below: in this table the formats with effects are
        // the ones that state clock, rate, texts and drums.
        bool effects;
    };
    for (const Case& c :
         {Case{"YM2!", YmSongKind::Plain, std::nullopt, false}, Case{"YM3!", YmSongKind::Plain, std::nullopt, false},
          Case{"YM3b", YmSongKind::Ym3b, 7u, false}, Case{"YM5!", YmSongKind::Ym5, 7u, true},
          Case{"YM6!", YmSongKind::Ym6, 7u, true}}) {
        SCOPED_TRACE(c.magic);
        YmFileSpec spec;
        spec.Magic = c.magic;
        spec.Frames = ymtest::ToneFrames(20);
        spec.LoopFrame = 7;
        spec.Interleaved = false;
        spec.Clock = 1773400;
        spec.Rate = 60;
        // The last byte is above 0x7F and is not valid UTF-8 on its own, so the comparison below
        // shows that the text comes through byte for byte.
        spec.Title = "Title \xE9";
        spec.Author = "Us";
        spec.Comment = "none";
        spec.Drums = {ymtest::Ramp(100), ymtest::Ramp(7)};
        TestEngine engine;
        ASSERT_TRUE(Load(engine, spec));
        const SongFacts facts = engine.Facts();
        EXPECT_EQ(facts.Kind, c.kind);
        EXPECT_EQ(facts.Magic, c.magic);
        EXPECT_EQ(facts.Frames, 20u);
        EXPECT_EQ(facts.LoopFrame, c.loopFrame);
        EXPECT_EQ(facts.HasEffects(), c.effects);
        // A loaded song plays at 2 MHz until told otherwise; the frame rate is the engine's.
        EXPECT_EQ(facts.Clock, 2000000u);
        EXPECT_EQ(facts.FrameRateMilli, 50000u);
        EXPECT_EQ(facts.RegisterBytesMissing, 0u);
        if (c.effects) {
            EXPECT_EQ(facts.Interleaved, false);
            EXPECT_EQ(facts.StatedClock, 1773400);
            // Facts give rates in thousandths of a hertz while the spec takes whole hertz, so 60
            // becomes 60000. It is reported even though the rate in effect is still 50000.
            EXPECT_EQ(facts.StatedFrameRateMilli, 60000);
            EXPECT_EQ(facts.Title, "Title \xE9");
            EXPECT_EQ(facts.Author, "Us");
            EXPECT_EQ(facts.Comment, "none");
            EXPECT_EQ(facts.DigiDrumSizes, (std::vector<std::int32_t>{100, 7}));
        } else {
            EXPECT_FALSE(facts.Interleaved);
            EXPECT_FALSE(facts.StatedClock);
            EXPECT_FALSE(facts.StatedFrameRateMilli);
            EXPECT_EQ(facts.Title, "");
            EXPECT_TRUE(facts.DigiDrumSizes.empty());
        }
    }
}

// Ten frames are supplied but twelve are stated, so 2 x 16 register bytes are missing. The song
// still counts 12 frames, while the effect counts stay at 10 because the two completed frames run
// no effect.
TEST(SongFactsTest, EffectUseAndCompletedRegisterBytes) {
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Frames = std::vector<ymtest::Frame>(10, ymtest::EffectsFrame());
    spec.Frames[4][9] = 5;  // a drum the file does not have
    spec.Drums = {ymtest::Ramp(300)};
    spec.StatedFrames = 12;
    // Stored frame by frame, the shortage falls on the whole of frames 10 and 11. Stored register
    // by register, it would fall on the last registers of the song instead.
    spec.Interleaved = false;
    // An end marker would put extra bytes right where the missing frames belong and could change
    // the count of missing bytes.
    spec.EndMarker = false;
    TestEngine engine;
    ASSERT_TRUE(Load(engine, spec, {.CompleteShortRegisterData = true}));
    const SongFacts facts = engine.Facts();
    EXPECT_EQ(facts.Frames, 12u);
    EXPECT_EQ(facts.RegisterBytesMissing, 2u * 16u);
    EXPECT_EQ(facts.Effects.Running[static_cast<int>(YmEffectKind::Sid)], 10u);
    EXPECT_EQ(facts.Effects.Running[static_cast<int>(YmEffectKind::DigiDrum)], 10u);
    EXPECT_TRUE(facts.Effects.MissingDrum);
    EXPECT_EQ(facts.DigiDrumSizes, (std::vector<std::int32_t>{300}));
}

// What the frames tell belongs to the song loaded now: a later load that is refused leaves nothing
// of the song before, and a load of another song gives that song's own.
TEST(SongFactsTest, EffectUseAndHashBelongToTheSongLoadedNow) {
    YmFileSpec effects;
    effects.Magic = "YM6!";
    effects.Frames = std::vector<ymtest::Frame>(10, ymtest::EffectsFrame());
    effects.Drums = {ymtest::Ramp(300)};
    YmFileSpec plain;
    plain.Magic = "YM6!";
    plain.Frames = std::vector<ymtest::Frame>(10, ymtest::Frame{});
    // One level in one frame is enough to set SetsALevel, which separates this song from the
    // refused load, where the flag must be false.
    plain.Frames[3][8] = 9;

    // A second engine that never saw the effects song supplies the reference hash, so nothing left
    // over from that song can be part of it.
    TestEngine loadedPlain;
    ASSERT_TRUE(Load(loadedPlain, plain));
    const SongFacts plainFacts = loadedPlain.Facts();

    TestEngine engine;
    ASSERT_TRUE(Load(engine, effects));
    const SongFacts first = engine.Facts();
    // These two asserts give the later checks their meaning: without a running effect and a
    // differing hash here, leftovers from the first song would go unnoticed.
    ASSERT_EQ(first.Effects.Running[static_cast<int>(YmEffectKind::Sid)], 10u);
    ASSERT_NE(first.RegisterHash, plainFacts.RegisterHash);

    const std::vector<std::uint8_t> junk(64, 0x5A);
    ASSERT_FALSE(engine.LoadSongFromMemory("JUNK.YM", junk.data(), junk.size()));
    const SongFacts refused = engine.Facts();
    EXPECT_EQ(refused.Frames, 0u);
    EXPECT_NE(refused.RegisterHash, first.RegisterHash);
    for (int kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(refused.Effects.Running[kind], 0u);
        EXPECT_EQ(refused.Effects.Stopped[kind], 0u);
    }
    EXPECT_FALSE(refused.Effects.SetsALevel);

    // Loading after a refusal must give the same hash as the fresh engine got, with the SID count
    // back at 0 instead of the 10 of the first song.
    ASSERT_TRUE(Load(engine, plain));
    const SongFacts second = engine.Facts();
    EXPECT_EQ(second.RegisterHash, plainFacts.RegisterHash);
    EXPECT_EQ(second.Effects.Running[static_cast<int>(YmEffectKind::Sid)], 0u);
    EXPECT_TRUE(second.Effects.SetsALevel);
}

// Clock and frame rate are chosen separately: in the last case the clock is the stated 3000000
// while the rate is the asked 12500, that is 12.5 Hz.
TEST(SongFactsTest, TimingIsTheAskedElseTheStatedWhenUsableElseTheDefault) {
    struct Case {
        std::uint32_t statedClock;
        std::uint16_t statedRate;
        // Empty means nothing is asked. An asked rate is in thousandths of a hertz, unlike the
        // stated one in whole hertz.
        std::optional<std::int32_t> clock;
        std::optional<std::uint32_t> rate;
        std::uint32_t clockInEffect, rateInEffect;
    };
    for (const Case& c : {
             Case{1773400, 60, {}, {}, 1773400, 60000},
             Case{1773400, 60, 2500000, 25000, 2500000, 25000},
             Case{4000000, 5, {}, {}, 2000000, 50000},       // outside 1..3 MHz and 10..1000 Hz
             Case{999999, 1001, {}, {}, 2000000, 50000},     // just outside
             Case{1000000, 1000, {}, {}, 1000000, 1000000},  // the edges are usable
             Case{3000000, 10, {}, 12500, 3000000, 12500},
         }) {
        SCOPED_TRACE(c.statedClock);
        YmFileSpec spec;
        spec.Magic = "YM5!";
        spec.Frames = ymtest::ToneFrames(5);
        spec.Clock = c.statedClock;
        spec.Rate = c.statedRate;
        TestEngine engine;
        ASSERT_TRUE(Load(engine, spec));
        engine.Renderer().UseSongTiming(c.clock, c.rate);
        const SongFacts facts = engine.Facts();
        EXPECT_EQ(facts.Clock, c.clockInEffect);
        EXPECT_EQ(facts.FrameRateMilli, c.rateInEffect);
        // The stated clock is reported as the file has it even when it is not used: 4000000 stays
        // visible here while 2000000 is in effect.
        EXPECT_EQ(facts.StatedClock, static_cast<std::int32_t>(c.statedClock));
    }
    // Formats that state nothing play at 2 MHz and 50 Hz.
    YmFileSpec plain;
    plain.Frames = ymtest::ToneFrames(5);
    TestEngine engine;
    ASSERT_TRUE(Load(engine, plain));
    // Moves the rate away from the default first, so the 50000 below can only come from
    // UseSongTiming putting it back.
    engine.Renderer().SetFrameRate(60000);
    engine.Renderer().UseSongTiming();
    EXPECT_EQ(engine.Facts().Clock, 2000000u);
    EXPECT_EQ(engine.Facts().FrameRateMilli, 50000u);
}

// A 100-frame song at 50 Hz looping from frame 40: 882 samples a frame at 44,100 Hz.
TEST(RenderPlanTest, RequestsBecomeSpans) {
    struct Case {
        const char* what;
        RenderMode mode;
        std::uint32_t rate;
        RenderRequest request;
        // Empty when the song's own end stops the output, even if a limit was asked that lies
        // beyond it.
        std::optional<std::uint64_t> end;
        // Both are in samples. The length counts from the start of the song, not from the
        // requested start.
        std::uint64_t fade, length;
    };
    constexpr auto Exact = RenderMode::Exact;
    constexpr auto Band = RenderMode::BandLimited;
    // The first pass plays 100 frames and each further loop the 60 from frame 40 on, so two loops
    // are 160 frames and three are 220. A fade never exceeds the span played: starting at 10000
    // with 20000 samples ends at 30000, and the asked fade of 50000 shrinks to 20000. At 48,000 Hz
    // a frame is 960 samples.
    const Case cases[] = {
        {"whole song", Exact, 44100, {}, std::nullopt, 0, 88200},
        {"whole song, band-limited", Band, 44100, {}, std::nullopt, 0, 88200},
        {"cut short, exact: a hard cut", Exact, 44100, {.Samples = 44100}, 44100, 0, 44100},
        {"cut short, band-limited: the 20 ms ramp", Band, 44100, {.Samples = 44100}, 44100, 882, 44100},
        {"cut short with a fade", Band, 44100, {.Samples = 44100, .Fade = 4410}, 44100, 4410, 44100},
        {"a fade shorter than the ramp", Band, 44100, {.Samples = 44100, .Fade = 10}, 44100, 882, 44100},
        {"a limit past the song's own end", Exact, 44100, {.Samples = 100000}, std::nullopt, 0, 88200},
        {"a limit past the end, fade asked", Exact, 44100, {.Samples = 100000, .Fade = 50}, std::nullopt, 0, 88200},
        {"looped and cut: the 5 s fade", Exact, 44100, {.Samples = 300000, .Loop = true}, 300000, 220500, 300000},
        {"looped and cut, fade asked", Exact, 44100, {.Samples = 300000, .Loop = true, .Fade = 0}, 300000, 0, 300000},
        {"two loops: the fade no longer than the output", Exact, 44100, {.Loops = 2}, 160 * 882, 160 * 882, 160 * 882},
        {"one loop is the song once", Exact, 44100, {.Loops = 1, .Fade = 0}, 88200, 0, 88200},
        {"loops cut sooner by a limit", Exact, 44100, {.Samples = 1000, .Loops = 5, .Fade = 100}, 1000, 100, 1000},
        {"from a start", Exact, 44100, {.Start = 10000, .Samples = 20000, .Fade = 50000}, 30000, 20000, 30000},
        {"a frame limit", Exact, 44100, {.Frames = 50}, std::nullopt, 0, 44100},
        {"another rate", Band, 48000, {.Loops = 3, .Fade = 96000}, 220 * 960, 96000, 220 * 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YmFileSpec spec;
        spec.Magic = "YM6!";
        spec.Frames = ymtest::ToneFrames(100);
        spec.LoopFrame = 40;
        TestEngine engine;
        ASSERT_TRUE(Load(engine, spec));
        // Mode, rate and timing are set before the request is applied, because the plan is worked
        // out from them: the mode decides on the 20 ms ramp, and the rates turn frames into
        // samples.
        engine.Renderer().SetRenderMode(c.mode);
        engine.Renderer().SetBandLimitedRate(c.rate);
        engine.Renderer().UseSongTiming();
        const RenderPlan plan = engine.Renderer().ApplyRender(c.request);
        EXPECT_EQ(plan.Rate, c.rate);
        EXPECT_EQ(plan.Start, c.request.Start);
        EXPECT_EQ(plan.End, c.end);
        EXPECT_EQ(plan.Fade, c.fade);
        EXPECT_EQ(plan.Length, c.length);
        EXPECT_TRUE(plan.Playable());
        // The plan returned must also be the one the engine keeps, since the rendering below gets
        // no plan passed to it.
        EXPECT_EQ(engine.Plan().End, plan.End);
        EXPECT_EQ(engine.Plan().SamplesAtMost, plan.SamplesAtMost);

        // The engine renders exactly that span, and never more than the plan allows.
        std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
        // Counts stereo samples of 4 bytes each, two 16-bit channels, until the engine returns 0
        // bytes.
        std::uint64_t samples = 0;
        while (const std::size_t bytes = engine.RenderInto(buffer)) samples += bytes / 4;
        // SamplesAtMost leaves out the part before the start, but RenderInto delivers that part
        // too, so the start is added back.
        EXPECT_LE(samples, plan.SamplesAtMost + plan.Start);
        if (c.end) {
            EXPECT_EQ(samples, *c.end);  // rendered from the song's start
        } else {
            // Without a cut the song stops at its own end, which is only held to within one frame
            // of 882 samples.
            EXPECT_NEAR(static_cast<double>(samples), static_cast<double>(c.length), 882.0);
        }
    }
}

// The song is 100 x 882 = 88200 samples long, so a start at 88200 leaves nothing and a start at
// 88199 leaves one sample.
TEST(RenderPlanTest, AStartAtOrPastTheEndPlaysNothing) {
    YmFileSpec spec;
    spec.Frames = ymtest::ToneFrames(100);
    TestEngine engine;
    ASSERT_TRUE(Load(engine, spec));
    EXPECT_FALSE(engine.Renderer().ApplyRender({.Start = 88200}).Playable());
    // The bound allows 883 samples a frame, one more than needed, plus a margin of BufferBytes. It
    // therefore stays above zero even here, and only Playable tells that nothing is left to play.
    EXPECT_EQ(engine.Plan().SamplesAtMost, 100u * 883 + CYmEngine::BufferBytes - 88200);
    EXPECT_TRUE(engine.Renderer().ApplyRender({.Start = 88199}).Playable());
    // One loop ends at 88200, before the start. The fade has to come out as 0, because 88200 -
    // 100000 in unsigned arithmetic would wrap to a huge span.
    const RenderPlan pastLoops = engine.Renderer().ApplyRender({.Start = 100000, .Loops = 1});
    EXPECT_FALSE(pastLoops.Playable());
    EXPECT_EQ(pastLoops.Fade, 0u);
}

}  // namespace
