// What the engine says the chip plays: each frame's registers and effect voices, found again by
// the output position a listener is at, while the render runs ahead.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "EngineParts.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"

namespace {

using ymtest::BuildYmFile;
using ymtest::Frame;
using ymtest::YmFileSpec;

void Load(TestEngine& engine, const YmFileSpec& spec, RenderMode mode = RenderMode::Exact) {
    const std::vector<std::uint8_t> bytes = BuildYmFile(spec);
    ASSERT_TRUE(engine.LoadSongFromMemory("song.ym", bytes.data(), bytes.size()));
    engine.Renderer().SetRenderMode(mode);
    engine.Renderer().ResetChip();
}

void RenderAll(TestEngine& engine) {
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    while (engine.RenderInto(buffer) != 0) {
    }
}

TEST(ChipViewTest, EachFrameIsFoundByTheSampleItStartsAt) {
    // Frame i: tone A at period 100 + i, level i % 16; B on the envelope with noise only; C silent.
    YmFileSpec spec;
    spec.Magic = "YM3!";
    for (int i = 0; i < 40; ++i) {
        Frame f{};
        f[0] = static_cast<std::uint8_t>(100 + i);
        f[1] = 0x01;                      // + 256
        f[6] = 17;                        // noise period
        f[7] = 0x3E & ~0x10;              // tone A, noise B
        f[8] = static_cast<std::uint8_t>(i % 16);
        f[9] = 0x10;                      // B follows the envelope
        f[11] = 0x34;
        f[12] = 0x12;
        f[13] = i == 0 ? 14 : 0xFF;       // the shape is written once and stays
        spec.Frames.push_back(f);
    }
    for (RenderMode mode : {RenderMode::Exact, RenderMode::BandLimited}) {
        SCOPED_TRACE(mode == RenderMode::Exact ? "exact" : "band-limited");
        TestEngine engine;
        Load(engine, spec, mode);
        EXPECT_EQ(engine.View(0).Clock, 0u) << "nothing has played yet";
        RenderAll(engine);
        const std::uint64_t frame = 882;  // samples of a 50 Hz frame at 44,100 Hz
        for (int i : {0, 1, 17, 39}) {
            SCOPED_TRACE(i);
            const ChipView v = engine.View(frame * static_cast<std::uint64_t>(i) + frame / 2);
            EXPECT_EQ(v.Sample, frame * static_cast<std::uint64_t>(i));
            EXPECT_EQ(v.Clock, 2000000u);
            EXPECT_EQ(v.Voices[0].Period, 356 + i);
            EXPECT_EQ(v.Voices[0].Level, i % 16);
            EXPECT_FALSE(v.Voices[0].Envelope);
            EXPECT_TRUE(v.Voices[0].Tone);
            EXPECT_FALSE(v.Voices[0].Noise);
            EXPECT_TRUE(v.Voices[1].Envelope);
            EXPECT_FALSE(v.Voices[1].Tone);
            EXPECT_TRUE(v.Voices[1].Noise);
            EXPECT_FALSE(v.Voices[2].Tone || v.Voices[2].Noise);
            EXPECT_EQ(v.NoisePeriod, 17);
            EXPECT_EQ(v.EnvelopeShape, 14);
            EXPECT_EQ(v.EnvelopePeriod, 0x1234);
            for (const VoiceView& voice : v.Voices) EXPECT_FALSE(voice.Effect.has_value());
        }
        // Frames a seek passes without sound are found by where they start as well.
        ASSERT_TRUE(engine.Seek(frame * 30 + 5));
        for (int i : {21, 29, 30}) {
            SCOPED_TRACE(i);
            const ChipView v = engine.View(frame * static_cast<std::uint64_t>(i) + frame / 2);
            EXPECT_EQ(v.Sample, frame * static_cast<std::uint64_t>(i));
            EXPECT_EQ(v.Voices[0].Period, 356 + i);
        }
        RenderAll(engine);
        // Past the last frame the last one stays; a fresh start forgets the old run.
        EXPECT_EQ(engine.View(1u << 30).Voices[0].Period, 356 + 39);
        engine.Renderer().ResetChip();
        std::vector<std::uint8_t> buffer(4 * 882);
        engine.RenderInto(buffer);
        EXPECT_EQ(engine.View(1u << 30).Voices[0].Period, 356);
    }
}

TEST(ChipViewTest, EffectVoicesShowOnTheChannelTheyPlayOn) {
    struct Case {
        const char* magic;
        std::uint8_t voice1, voice2;  // the kind bits of the two voices (YM6!)
        std::optional<YmEffectKind> a, b;
        std::uint8_t levelA;
    };
    const Case cases[] = {
        {"YM6!", 0, 1, YmEffectKind::Sid, YmEffectKind::DigiDrum, 12},
        {"YM6!", 2, 1, YmEffectKind::SinusSid, YmEffectKind::DigiDrum, 12},
        {"YM6!", 3, 1, YmEffectKind::SyncBuzzer, YmEffectKind::DigiDrum, 0},
        // A YM5! song has the SID on voice 1 and a DigiDrum on voice 2 whatever the kind bits say.
        {"YM5!", 3, 0, YmEffectKind::Sid, YmEffectKind::DigiDrum, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magic << " " << int(c.voice1));
        YmFileSpec spec;
        spec.Magic = c.magic;
        Frame f = ymtest::EffectsFrame();
        f[1] = static_cast<std::uint8_t>((1 << 4) | (c.voice1 << 6));
        f[3] = static_cast<std::uint8_t>((2 << 4) | (c.voice2 << 6));
        spec.Frames.assign(10, f);
        spec.Drums = {ymtest::Ramp(5000)};
        TestEngine engine;
        Load(engine, spec);
        RenderAll(engine);
        const ChipView v = engine.View(5 * 882);
        EXPECT_EQ(v.Voices[0].Effect, c.a);
        EXPECT_EQ(v.Voices[1].Effect, c.b);
        EXPECT_FALSE(v.Voices[2].Effect.has_value());
        EXPECT_EQ(v.Voices[0].Period, 200);
        EXPECT_EQ(v.Voices[2].Period, 150);
        EXPECT_EQ(v.Voices[2].Level, 13);
        if (c.a != YmEffectKind::SyncBuzzer) {
            EXPECT_EQ(v.Voices[0].Level, c.levelA);
        }
        // Each voice's timer rate: the timer clock (1.25 times the chip's 2 MHz) over the
        // prescaler (4) and the count (90 for voice 1, 200 for voice 2).
        EXPECT_NEAR(v.Voices[0].EffectRate, 2500000.0 / 4 / 90, 1e-6);
        EXPECT_NEAR(v.Voices[1].EffectRate, 2500000.0 / 4 / 200, 1e-6);
        EXPECT_EQ(v.Voices[2].EffectRate, 0.0);
    }
}

// A reader asking while the render runs sees whole frames only (run under ThreadSanitizer too).
TEST(ChipViewTest, AReaderBesideTheRenderSeesWholeFrames) {
    YmFileSpec spec;
    spec.Magic = "YM3!";
    for (int i = 0; i < 3000; ++i) {
        Frame f = ymtest::ToneFrame(static_cast<std::uint16_t>(100 + i % 1000), static_cast<std::uint8_t>(i % 16));
        f[11] = static_cast<std::uint8_t>(i % 1000);  // the envelope period tells the same frame
        f[12] = static_cast<std::uint8_t>((i % 1000) >> 8);
        spec.Frames.push_back(f);
    }
    TestEngine engine;
    Load(engine, spec);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const ChipView v = engine.View(~std::uint64_t{0});
            if (v.Clock == 0) continue;
            ASSERT_EQ(v.Voices[0].Period - 100, v.EnvelopePeriod);
        }
    });
    RenderAll(engine);
    done = true;
    reader.join();
}

}  // namespace
