// Loops, fades and start points: where a render begins and ends, and how it fades out.
#include <gtest/gtest.h>

#include <cmath>

#include "YmplayTestSupport.h"

using namespace ymtest;
using ymplay::Options;
using ymplay::RenderEnd;

namespace {

// A song whose every frame differs: a falling tone on A, noise on B and the envelope on C, so a
// seek that lost any generator's state would show in the samples.
std::vector<std::uint8_t> BusySong(const std::string& magic, std::size_t frames, std::uint32_t loop = 0) {
    YmFileSpec spec;
    spec.Magic = magic;
    spec.LoopFrame = loop;
    for (std::size_t i = 0; i < frames; ++i) {
        Frame f = ToneFrame(static_cast<std::uint16_t>(100 + 7 * i));
        f[6] = static_cast<std::uint8_t>(1 + i % 31);  // noise period
        f[7] = 0x2C;                                   // tone A, tone B, noise B; C by envelope
        f[9] = 12;
        f[10] = 0x10;
        f[11] = static_cast<std::uint8_t>(20 + i);
        f[13] = i % 9 == 0 ? 0x0E : 0xFF;  // restart the envelope now and then
        spec.Frames.push_back(f);
    }
    if (magic == "YM6!") {
        for (std::size_t i = 0; i < frames; i += 3) {
            Frame& f = spec.Frames[i];
            f[1] |= 1 << 4;  // a SID voice on A every third frame
            f[6] = static_cast<std::uint8_t>((1 << 5) | (f[6] & 0x1F));
            f[14] = 60;
        }
    }
    return BuildYmFile(spec);
}

Rendered RenderSeeded(const std::vector<std::uint8_t>& song, const Options& o) {
    CYmEngine engine;
    std::string reason;
    EXPECT_TRUE(ymplay::LoadInto(engine, "s.ym", song, reason)) << reason;
    const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, o);
    Rendered out;
    out.Loaded = true;
    const std::size_t valueBytes = o.Bits / 8;
    out.End = ymplay::RenderSong(engine, span, [&](const void* values, std::size_t count) {
        auto* p = static_cast<const std::uint8_t*>(values);
        out.Bytes.insert(out.Bytes.end(), p, p + count * valueBytes);
        out.Values += count;
        return true;
    });
    return out;
}

}  // namespace

TEST(YmplayEndings, AStartPointGivesExactlyTheTailOfTheWholeRender) {
    struct Case {
        std::string magic;
        bool tick;
        int bits, channels;
        std::uint64_t start;  // samples per channel
    };
    const Case cases[] = {
        {"YM6!", true, 16, 2, 882 * 10},      // a frame boundary
        {"YM6!", true, 16, 2, 882 * 37 + 5},  // inside a frame, past the first buffer
        {"YM6!", false, 8, 1, 44100},         // sample time base, 8-bit mono
        {"YM3!", true, 16, 1, 123},          {"YM5!", true, 8, 2, 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic + " from " + std::to_string(c.start));
        const auto song = BusySong(c.magic, 80);
        Options o;
        o.TickTimeBase = c.tick;
        o.Exact = !c.tick;  // the per-sample time base is the exact output's
        o.Bits = c.bits;
        o.Channels = c.channels;
        const Rendered whole = RenderSeeded(song, o);
        o.StartSample = c.start;
        const Rendered tail = RenderSeeded(song, o);
        const std::size_t skip = c.start * c.channels * (c.bits / 8);
        ASSERT_GT(whole.Bytes.size(), skip);
        ASSERT_EQ(tail.Bytes.size(), whole.Bytes.size() - skip);
        EXPECT_TRUE(std::equal(tail.Bytes.begin(), tail.Bytes.end(), whole.Bytes.begin() + skip));
    }
}

TEST(YmplayEndings, LoopsFollowTheLoopFrameAndTheFrameCount) {
    struct Case {
        std::string magic;
        std::size_t frames;
        std::uint32_t loop, loops;
        std::uint64_t expectedFrames;
    };
    const Case cases[] = {
        {"YM6!", 40, 10, 1, 40},                                   // once through
        {"YM6!", 40, 10, 3, 10 + 3 * 30}, {"YM5!", 40, 0, 2, 80},  // looping from the start
        {"YM6!", 40, 55, 2, 80},                                   // a loop frame past the end loops from the start
        {"YM3b", 20, 5, 4, 5 + 4 * 15},   {"YM3!", 20, 0, 3, 60},  // no loop frame stored: the whole song repeats
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic + " loop " + std::to_string(c.loop) + " x" + std::to_string(c.loops));
        Options o;
        o.Loops = c.loops;
        o.FadeSamples = 0;
        const Rendered r = RenderSeeded(BusySong(c.magic, c.frames, c.loop), o);
        EXPECT_EQ(r.End, RenderEnd::LimitReached);
        EXPECT_EQ(r.Values, c.expectedFrames * 882 * 2);
    }
}

TEST(YmplayEndings, AFadeEndsInSilenceSmoothlyAndOnlyWhereTheSongIsCutShort) {
    const auto song = BusySong("YM6!", 100);  // 2 s
    Options plain;
    plain.Loop = true;
    plain.SampleLimit = 44100 * 3;
    plain.FadeSamples = 0;
    const auto unfaded = As16(RenderSeeded(song, plain).Bytes);

    for (int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        Options o = plain;
        o.Bits = bits;
        o.FadeSamples = std::nullopt;  // the default for a looping song cut off
        const Rendered faded = RenderSeeded(song, o);
        o.FadeSamples = 0;
        const Rendered cut = RenderSeeded(song, o);
        ASSERT_EQ(faded.Values, cut.Values);
        const std::size_t n = faded.Values;
        const auto fadeValues = static_cast<std::size_t>(CYmEngine::DefaultFadeSeconds * 44100) * 2;
        ASSERT_GT(n, 0u);
        // 8-bit silence is 128.
        auto levels = [&](const Rendered& r) {
            std::vector<double> out;
            if (bits == 8)
                for (std::uint8_t v : r.Bytes) out.push_back(v - 128.0);
            else
                for (std::int16_t v : As16(r.Bytes)) out.push_back(v);
            return out;
        };
        const auto now = levels(faded), full = levels(cut);
        // The default fade covers the whole 3 s (it is longer), so every value is scaled down
        // by a gain that falls from 1 to 0 and never rises. Each gain is known to within half a
        // step of rounding, so the gains seen may not rise above the lowest ceiling so far.
        ASSERT_GT(fadeValues, n);
        double ceiling = 1.0;
        for (std::size_t i = 0; i < n; i += 2) {
            EXPECT_LE(std::abs(now[i]), std::abs(full[i]) + 0.5) << i;
            if (std::abs(full[i]) < 8) continue;
            const double gain = now[i] / full[i], slack = 0.5 / std::abs(full[i]);
            ASSERT_LE(gain - slack, ceiling + 1e-12) << i;
            ceiling = std::min(ceiling, gain + slack);
        }
        EXPECT_LT(ceiling, 0.01);
        // The last values are silence or within a step of it: no click at the end.
        for (std::size_t i = n - 20; i < n; ++i) EXPECT_LE(std::abs(now[i]), 1.0) << i;
    }

    // A short fade leaves everything before it untouched.
    Options o = plain;
    o.FadeSamples = 44100 / 2;
    const auto shortFade = As16(RenderSeeded(song, o).Bytes);
    ASSERT_EQ(shortFade.size(), unfaded.size());
    const std::size_t fadeStart = unfaded.size() - 44100;
    EXPECT_TRUE(std::equal(unfaded.begin(), unfaded.begin() + fadeStart, shortFade.begin()));
    EXPECT_FALSE(std::equal(unfaded.begin() + fadeStart, unfaded.end(), shortFade.begin() + fadeStart));

    // A song that ends by itself before --seconds is not cut short: no fade, whatever --fade says.
    Options ends;
    ends.SampleLimit = 44100 * 5;
    ends.FadeSamples = 44100;
    Options whole;
    EXPECT_EQ(RenderSeeded(song, ends).Bytes, RenderSeeded(song, whole).Bytes);
    // Cut short without looping: the exact output is cut where asked, so the render is the exact
    // prefix; band-limited output differs only in its short closing ramp, which ends in silence.
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "band-limited");
        Options cut, all;
        cut.Exact = all.Exact = exact;
        cut.SampleLimit = 44100;
        const auto prefix = As16(RenderSeeded(song, cut).Bytes);
        const auto full = As16(RenderSeeded(song, all).Bytes);
        ASSERT_EQ(prefix.size(), 44100u * 2);
        const std::size_t ramp = exact ? 0 : static_cast<std::size_t>(CYmEngine::EndRampSeconds * 44100) * 2;
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.end() - ramp, full.begin()));
        if (!exact) {
            EXPECT_FALSE(std::equal(prefix.end() - ramp, prefix.end(), full.begin() + (prefix.size() - ramp)));
            for (std::size_t i = prefix.size() - 6; i < prefix.size(); ++i) EXPECT_LE(std::abs(prefix[i]), 1) << i;
        }
        cut.FadeSamples = 4410;
        EXPECT_NE(As16(RenderSeeded(song, cut).Bytes), prefix);
    }
}

TEST(YmplayEndings, StartAndSecondsTogetherGiveThatStretchOfTheSong) {
    const auto song = BusySong("YM5!", 100);
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "band-limited");
        Options whole;
        whole.Exact = exact;
        const auto full = RenderSeeded(song, whole).Bytes;
        Options o = whole;
        o.StartSample = 44100 / 2;
        o.SampleLimit = 44100 / 4;
        const auto part = RenderSeeded(song, o).Bytes;
        ASSERT_EQ(part.size(), 44100u);  // a quarter second, 16-bit stereo
        // Band-limited output closes with its short ramp.
        const std::size_t ramp = exact ? 0 : static_cast<std::size_t>(CYmEngine::EndRampSeconds * 44100) * 4;
        EXPECT_TRUE(std::equal(part.begin(), part.end() - ramp, full.begin() + 44100 * 2));
    }

    // A start at or past the end leaves nothing to play, and says so.
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", song, reason));
    Options o;
    o.StartSample = 2 * 44100;
    o.SampleLimit.reset();
    const ymplay::OutputSpan past = ymplay::ApplyOptions(engine, o);
    EXPECT_FALSE(past.Playable());
    EXPECT_EQ(ymplay::StartPastTheEnd(past), "--start 0:02.00 is at or past the end of the song (0:02.00)");
    o.StartSample = 2 * 44100 - 1;
    EXPECT_TRUE(ymplay::ApplyOptions(engine, o).Playable());
}
