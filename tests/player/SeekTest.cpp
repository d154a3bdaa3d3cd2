// Seeks land where an uninterrupted render from the rewind is: byte for byte in the exact mode,
// far below hearing in the band-limited mode, for every song kind, forward and back, from a
// fresh rewind, mid-render, mid-frame and mid-effect, into a loop, past the end and back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "SongKinds.h"
#include "player/CYmPlayer.h"

namespace {

struct SeekCase {
    const char* Name;
    songkinds::SongKind Kind;
    RenderMode Mode;
    bool ChipTicks;
    std::uint8_t Bits;
    std::uint32_t Rate;
};

constexpr int SongFrames = 150;  // 3 s at 50 Hz; the song loops back to frame 5

void Prepare(CYmEngine& engine, const std::vector<std::uint8_t>& song, const SeekCase& c, bool loop = true) {
    ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    engine.SetRenderMode(c.Mode);
    engine.SetBandLimitedRate(c.Rate);
    engine.SetOutputFormat(c.Bits, 2);
    engine.SetChipTimeBase(c.ChipTicks);
    engine.SetLoop(loop);
    engine.RestartNoise();
    engine.ResetChip();
}

std::size_t SampleBytes(const SeekCase& c) { return c.Bits / 8u * 2u; }

// The next `samples` samples, or fewer when the song ends first.
std::vector<std::uint8_t> Take(CYmEngine& engine, std::size_t samples, const SeekCase& c) {
    std::vector<std::uint8_t> out(samples * SampleBytes(c));
    std::size_t filled = 0;
    while (filled < out.size()) {
        const std::size_t n = engine.RenderInto({out.data() + filled, out.size() - filled});
        if (n == 0) break;
        filled += n;
    }
    out.resize(filled);
    return out;
}

std::vector<double> Values(const std::vector<std::uint8_t>& bytes, int bits) {
    const std::size_t width = static_cast<std::size_t>(bits / 8);
    std::vector<double> values(bytes.size() / width);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t v = 0;
        for (std::size_t b = 0; b < width; ++b) v |= std::int32_t{bytes[i * width + b]} << (8 * b);
        const int unused = 32 - bits;
        values[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << unused) >> unused;
    }
    return values;
}

// How far below the reference the difference lies, in dB of power.
double DifferenceBelowSignal(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, int bits) {
    const std::vector<double> a = Values(got, bits), b = Values(want, bits);
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        signal += b[i] * b[i];
        error += (a[i] - b[i]) * (a[i] - b[i]);
    }
    if (error == 0) return 1000;
    return 10 * std::log10(signal / error);
}

class SeekTest : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekTest, LandsWhereAnUninterruptedRenderIs) {
    const SeekCase& c = GetParam();
    const std::vector<std::uint8_t> song = songkinds::BuildSong(c.Kind, SongFrames);

    CYmEngine reference;
    Prepare(reference, song, c);
    const std::uint32_t rate = reference.OutputRate();
    const std::size_t total = 7 * rate;  // two and a half rounds of the song
    const std::vector<std::uint8_t> whole = Take(reference, total, c);
    ASSERT_EQ(whole.size(), total * SampleBytes(c));

    CYmEngine engine;
    Prepare(engine, song, c);
    constexpr std::size_t Window = 3000;
    auto expectAt = [&](std::uint64_t target, const char* what) {
        SCOPED_TRACE(std::string(what) + " at sample " + std::to_string(target));
        ASSERT_TRUE(engine.Seek(target));
        ASSERT_EQ(engine.Position(), target);
        const std::vector<std::uint8_t> got = Take(engine, Window, c);
        const auto from = whole.begin() + static_cast<std::ptrdiff_t>(target * SampleBytes(c));
        const std::vector<std::uint8_t> want(from, from + static_cast<std::ptrdiff_t>(got.size()));
        ASSERT_EQ(got.size(), Window * SampleBytes(c));
        if (c.Mode == RenderMode::Exact) {
            ASSERT_TRUE(got == want);
        } else {
            EXPECT_GE(DifferenceBelowSignal(got, want, c.Bits), 90.0);
        }
    };
    const std::uint64_t frame = rate / 50;
    expectAt(0, "from the rewind");
    Take(engine, 1234, c);  // mid-render, mid-frame
    expectAt(frame * 37 + 301, "forward, mid-frame");
    expectAt(frame * 120 + 1, "far forward");
    expectAt(frame * 12 + 17, "back, mid-effect");
    expectAt(frame * 12 + 17 + Window + 5, "just ahead");
    expectAt(frame * 40, "on a frame boundary");
    expectAt(rate * 5 + 11, "into the loop");
    expectAt(rate / 3, "back near the start");
    expectAt(rate * 6, "forward past many kept states");
    expectAt(rate * 2 + 999, "back between kept states");

    // Targets all over, back and forth: wherever one lands, a sample, a frame or an effect event
    // may end exactly there.
    std::uint64_t seed = 12345;
    const int seeks = c.Mode == RenderMode::Exact ? 300 : 12;
    for (int i = 0; i < seeks; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t target = (seed >> 33) % (total - Window);
        expectAt(target, "anywhere");
    }
}

const SeekCase PlainExact{"YM3", songkinds::AllKinds()[1], RenderMode::Exact, true, 16, 44100};

TEST(SeekEndTest, PastTheEndEndsTheSongAndASeekBackPlaysAgain) {
    const std::vector<std::uint8_t> song = songkinds::BuildSong(PlainExact.Kind, 100);
    CYmEngine engine;
    Prepare(engine, song, PlainExact, false);
    const std::vector<std::uint8_t> whole = Take(engine, 10 * 44100, PlainExact);
    const std::uint64_t length = whole.size() / 4;
    ASSERT_EQ(length, 100u * 882);

    // The song's own end.
    ASSERT_TRUE(engine.Seek(length + 5000));
    EXPECT_TRUE(engine.HasEnded());
    EXPECT_EQ(engine.Position(), length);
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(engine.RenderInto(buffer), 0u);
    ASSERT_TRUE(engine.Seek(1000));
    EXPECT_FALSE(engine.HasEnded());
    EXPECT_TRUE(Take(engine, length - 1000, PlainExact) == std::vector<std::uint8_t>(whole.begin() + 4000, whole.end()));

    // A planned end: a seek stops there as a render does.
    RenderRequest request;
    request.Samples = 30000;
    engine.ApplyRender(request);
    ASSERT_TRUE(engine.Seek(40000));
    EXPECT_TRUE(engine.HasEnded());
    EXPECT_EQ(engine.Position(), 30000u);
    ASSERT_TRUE(engine.Seek(29000));
    EXPECT_EQ(Take(engine, 5000, PlainExact).size(), 1000u * 4);
}

TEST(SeekEndTest, AfterATimingChangeLandsWhereThatTimingRendersFromTheStart) {
    const std::vector<std::uint8_t> song = songkinds::BuildSong(songkinds::AllKinds().back(), 100);
    CYmEngine engine;
    Prepare(engine, song, PlainExact);
    engine.SetChipClock(1000000);
    engine.ResetChip();
    const std::vector<std::uint8_t> whole = Take(engine, 60000, PlainExact);

    Prepare(engine, song, PlainExact);
    Take(engine, 20000, PlainExact);
    engine.SetChipClock(1000000);
    ASSERT_TRUE(engine.Seek(50000));
    EXPECT_TRUE(Take(engine, 10000, PlainExact) == std::vector<std::uint8_t>(whole.begin() + 200000, whole.end()));
}

std::vector<SeekCase> SeekCases() {
    std::vector<SeekCase> cases;
    for (const auto& kind : songkinds::AllKinds()) {
        cases.push_back({kind.Name, kind, RenderMode::Exact, true, 16, 44100});
        cases.push_back({kind.Name, kind, RenderMode::BandLimited, true, 24, 48000});
    }
    const songkinds::SongKind& ym6 = songkinds::AllKinds().back();
    cases.push_back({"YM6PerSample", ym6, RenderMode::Exact, false, 16, 44100});
    cases.push_back({"YM3PerSample", songkinds::AllKinds()[1], RenderMode::Exact, false, 8, 44100});
    cases.push_back({"YM6At8k", ym6, RenderMode::BandLimited, true, 16, 8000});
    cases.push_back({"YM5At192k", songkinds::AllKinds()[3], RenderMode::BandLimited, true, 16, 192000});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Songs, SeekTest, testing::ValuesIn(SeekCases()), [](const auto& info) {
    const SeekCase& c = info.param;
    return std::string(c.Name) + (c.Mode == RenderMode::Exact ? "Exact" : "BandLimited") + std::to_string(c.Bits);
});

}  // namespace
