// Renders cut into spans of any size give the same bytes as one render in whole buffers, and a
// render never writes past the span it was given, even when a span ends exactly where a frame
// that an earlier span left pending ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SongKinds.h"
#include "EngineParts.h"
#include "player/CYmPlayer.h"

namespace {

struct SpanCase {
    const char* Name;
    songkinds::SongKind Kind;
    RenderMode Mode;
    std::uint8_t Bits;
};

void Prepare(TestEngine& engine, const std::vector<std::uint8_t>& song, const SpanCase& c, std::int32_t channels = 2) {
    ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    engine.Renderer().SetRenderMode(c.Mode);
    engine.Renderer().SetOutputFormat(c.Bits, channels);
    engine.Renderer().RestartNoise();
    engine.Renderer().ResetChip();
}

class RenderSpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(RenderSpanTest, SmallSpansMatchWholeBuffersAndStayInside) {
    const SpanCase& c = GetParam();
    const std::vector<std::uint8_t> song = songkinds::BuildSong(c.Kind, 40);
    const std::size_t sampleBytes = c.Bits / 8u * 2u;

    TestEngine whole;
    Prepare(whole, song, c);
    std::vector<std::uint8_t> expected;
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    while (std::size_t n = whole.RenderInto(buffer))
        expected.insert(expected.end(), buffer.begin(), buffer.begin() + n);
    ASSERT_GT(expected.size(), 30000u);

    TestEngine pieces;
    Prepare(pieces, song, c);
    std::vector<std::uint8_t> got;
    constexpr std::size_t Guard = 64;
    for (std::size_t call = 0;; ++call) {
        // Spans of 1 to 5 samples, each in an allocation of its own with guard bytes after it.
        const std::size_t samples = 1 + call % 5;
        std::vector<std::uint8_t> span(samples * sampleBytes + Guard, 0xA5);
        const std::size_t n = pieces.RenderInto({span.data(), samples * sampleBytes});
        for (std::size_t i = samples * sampleBytes; i < span.size(); ++i)
            ASSERT_EQ(span[i], 0xA5) << "written past the span in call " << call;
        if (n == 0) break;
        ASSERT_LE(n, samples * sampleBytes);
        got.insert(got.end(), span.begin(), span.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_EQ(got, expected);
}

// The band-limited renderer hands its samples out in blocks, at the end of each call and where
// its window of pending samples wraps; spans of sizes around those seams (a call that completes a
// few samples or many, one that ends just before, at or after a wrap) change no byte.
class BlockSeamTest : public testing::TestWithParam<SpanCase> {};

TEST_P(BlockSeamTest, SpansAroundTheBlockSeamsMatchWholeBuffers) {
    const SpanCase& c = GetParam();
    const std::vector<std::uint8_t> song = songkinds::BuildSong(c.Kind, 40);
    for (const std::int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::size_t sampleBytes = c.Bits / 8u * static_cast<std::size_t>(channels);
        TestEngine whole;
        Prepare(whole, song, c, channels);
        std::vector<std::uint8_t> expected, buffer(CYmEngine::BufferBytes);
        while (std::size_t n = whole.RenderInto(buffer))
            expected.insert(expected.end(), buffer.begin(), buffer.begin() + n);

        TestEngine pieces;
        Prepare(pieces, song, c, channels);
        std::vector<std::uint8_t> got;
        constexpr std::size_t Sizes[] = {1, 15, 16, 17, 45, 46, 1023, 1024, 1025, 2, 3000, 999, 1, 1048};
        for (std::size_t call = 0;; ++call) {
            const std::size_t samples = Sizes[call % std::size(Sizes)];
            std::vector<std::uint8_t> span(samples * sampleBytes);
            const std::size_t n = pieces.RenderInto(span);
            if (n == 0) break;
            got.insert(got.end(), span.begin(), span.begin() + static_cast<std::ptrdiff_t>(n));
        }
        EXPECT_EQ(got, expected);
    }
}

std::vector<SpanCase> SpanCases() {
    std::vector<SpanCase> cases;
    for (const auto& kind : songkinds::AllKinds()) {
        if (kind.Magic == "YM2!") continue;  // the same fill routine as YM3!
        cases.push_back({kind.Name, kind, RenderMode::Exact, 16});
        cases.push_back({kind.Name, kind, RenderMode::BandLimited, 16});
    }
    cases.push_back({"YM6", songkinds::AllKinds().back(), RenderMode::BandLimited, 24});
    cases.push_back({"YM6", songkinds::AllKinds().back(), RenderMode::BandLimited, 8});
    cases.push_back({"YM6", songkinds::AllKinds().back(), RenderMode::Exact, 8});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<SpanCase>& info) {
    const SpanCase& c = info.param;
    return std::string(c.Name) + (c.Mode == RenderMode::Exact ? "Exact" : "BandLimited") + std::to_string(c.Bits);
}

INSTANTIATE_TEST_SUITE_P(Songs, RenderSpanTest, testing::ValuesIn(SpanCases()), CaseName);

std::vector<SpanCase> BandLimitedCases() {
    std::vector<SpanCase> cases;
    for (const SpanCase& c : SpanCases())
        if (c.Mode == RenderMode::BandLimited) cases.push_back(c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Songs, BlockSeamTest, testing::ValuesIn(BandLimitedCases()), CaseName);

}  // namespace
