// The fade at the end of a render cut short: each value is the unfaded one times the raised
// cosine at its sample, rounded half away from zero, in every format; and the inline rounding it
// uses agrees with the C library's everywhere a fade can reach.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "SongKinds.h"
#include "player/CYmPlayer.h"
#include "player/Rounding.h"

namespace {

TEST(RoundHalfAwayTest, AgreesWithTheLibraryAtHalvesAndTheirNeighbours) {
    std::vector<double> values{0.0, -0.0, 0.49999999999999994, -0.49999999999999994, 0.5, -0.5, 1.5, -1.5, 2.5,
                               -2.5, 8388607.5, -8388608.5, 32767.4999, -32768.5, 4503599627370495.5,
                               -4503599627370495.5, 9007199254740993.0, 1e18, -1e18};
    for (double half = 0.5; half < 1e7; half = half * 3 + 0.5) {
        for (const double v : {half, std::nextafter(half, 0.0), std::nextafter(half, 1e300)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-9e6, 9e6);
    for (int i = 0; i < 100000; ++i) values.push_back(spread(random));
    for (const double v : values) EXPECT_EQ(RoundHalfAway(v), std::lround(v)) << std::hexfloat << v;
}

std::vector<std::uint8_t> RenderAll(const std::vector<std::uint8_t>& song, RenderSettings settings) {
    CYmEngine engine;
    EXPECT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    engine.Configure(settings);
    std::vector<std::uint8_t> all, buffer(CYmEngine::BufferBytes);
    while (const std::size_t n = engine.RenderInto(buffer)) all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    return all;
}

// A value of the given width at index i: 8-bit ones unsigned around 128, wider ones signed.
std::int32_t ValueAt(const std::vector<std::uint8_t>& bytes, std::size_t i, int width) {
    if (width == 1) return bytes[i] - 128;
    std::uint32_t u = 0;
    for (int b = 0; b < width; ++b) u |= std::uint32_t{bytes[i * width + b]} << (8 * b);
    const int unused = 32 - 8 * width;
    return static_cast<std::int32_t>(u << unused) >> unused;
}

TEST(FadeTest, EveryValueIsTheUnfadedOneTimesTheRaisedCosine) {
    struct Case {
        RenderMode Mode;
        std::uint8_t Bits;
        std::uint8_t Channels;
        std::uint64_t Samples, Fade;
    };
    const auto song = songkinds::BuildSong(songkinds::AllKinds().front(), 100);
    for (const Case c : {Case{RenderMode::BandLimited, 16, 2, 60000, 30001}, Case{RenderMode::BandLimited, 24, 1, 50000, 49999},
                         Case{RenderMode::BandLimited, 8, 2, 40000, 1000}, Case{RenderMode::Exact, 16, 1, 44100, 44100},
                         Case{RenderMode::Exact, 8, 1, 70000, 7}}) {
        SCOPED_TRACE(testing::Message() << int{c.Bits} << " bits, " << int{c.Channels} << " channels, fade " << c.Fade);
        RenderSettings settings;
        settings.Mode = c.Mode;
        settings.Bits = c.Bits;
        settings.Channels = c.Channels;
        settings.Request.Samples = c.Samples;
        settings.Request.Fade = c.Fade;
        const std::vector<std::uint8_t> faded = RenderAll(song, settings);
        // The same span with a fade too short to reach any value checked.
        settings.Request.Fade = 0;
        if (c.Mode == RenderMode::BandLimited) settings.Request.Samples = c.Samples + 44100;  // past its 20 ms ramp
        const std::vector<std::uint8_t> plain = RenderAll(song, settings);
        const int width = c.Bits / 8;
        ASSERT_EQ(faded.size(), c.Samples * c.Channels * width);
        ASSERT_GE(plain.size(), faded.size());
        std::size_t moved = 0;
        for (std::size_t i = 0; i < faded.size() / width; ++i) {
            const std::uint64_t sample = i / c.Channels;
            const std::int32_t v = ValueAt(plain, i, width);
            std::int32_t expected = v;
            if (sample >= c.Samples - c.Fade) {
                const double x = static_cast<double>(c.Samples - sample) / static_cast<double>(c.Fade);
                expected = static_cast<std::int32_t>(std::lround(v * (0.5 - 0.5 * std::cos(std::numbers::pi * x))));
            }
            moved += expected != v;
            ASSERT_EQ(ValueAt(faded, i, width), expected) << "value " << i;
        }
        EXPECT_GT(moved, c.Fade / 4);  // the fade did change values
    }
}

}  // namespace
