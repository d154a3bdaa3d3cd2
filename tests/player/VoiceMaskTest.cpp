// Voices left out of the output: the three one-voice renders of a song add up to the full render
// (the mix is a sum, and every renderer after it is linear below its soft limit), and the chip
// plays on unchanged while a voice is out, so bringing it back resumes the very same output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SongKinds.h"
#include "EngineParts.h"
#include "player/CYmPlayer.h"

namespace {

struct MaskCase {
    const char* Name;
    bool Embedded;  // the real song the About window plays, else a YM6! song using every effect
    RenderMode Mode;
    std::uint8_t Bits;
    bool ChipTicks;  // exact mode: the chip-tick base, else the per-sample one
};

void Prepare(TestEngine& engine, const MaskCase& c) {
    if (c.Embedded) {
        ASSERT_TRUE(engine.LoadSong("FLYDREAM.YM"));
    } else {
        const auto song = songkinds::BuildSong(songkinds::AllKinds().back(), 300);
        ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
    }
    engine.Renderer().SetRenderMode(c.Mode);
    engine.Renderer().SetOutputFormat(c.Bits, 2);
    engine.Renderer().SetChipTimeBase(c.ChipTicks);
    engine.Renderer().RestartNoise();
    engine.Renderer().ResetChip();
}

// Appends the values of rendered bytes as signed integers: 8 bits around 128, wider ones signed
// little-endian.
void Decode(const std::uint8_t* data, std::size_t n, std::uint8_t bits, std::vector<std::int32_t>& values) {
    const std::size_t bytes = bits / 8u;
    for (std::size_t at = 0; at + bytes <= n; at += bytes) {
        if (bytes == 1) {
            values.push_back(std::int32_t{data[at]} - 128);
            continue;
        }
        std::uint32_t u = 0;
        for (std::size_t b = 0; b < bytes; ++b) u |= std::uint32_t{data[at + b]} << (8 * b);
        const int unused = 32 - 8 * static_cast<int>(bytes);
        values.push_back(static_cast<std::int32_t>(u << unused) >> unused);
    }
}

// The values of a render from the song's start, at most `limit` of them.
std::vector<std::int32_t> Render(const MaskCase& c, unsigned mask, std::size_t limit) {
    TestEngine engine;
    Prepare(engine, c);
    engine.SetVoiceMask(mask);
    std::vector<std::int32_t> values;
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    while (values.size() < limit) {
        const std::size_t n = engine.RenderInto(buffer);
        if (n == 0) break;
        Decode(buffer.data(), n, c.Bits, values);
    }
    if (values.size() > limit) values.resize(limit);
    return values;
}

class VoiceMaskTest : public testing::TestWithParam<MaskCase> {};

TEST_P(VoiceMaskTest, OneVoiceRendersAddUpToTheFullRender) {
    const MaskCase& c = GetParam();
    constexpr std::size_t Limit = 2 * 44100 * 20;
    const std::vector<std::int32_t> full = Render(c, CYmEngine::AllVoices, Limit);
    const std::vector<std::int32_t> voices[3] = {Render(c, 1, Limit), Render(c, 2, Limit), Render(c, 4, Limit)};
    ASSERT_GT(full.size(), 44100u * 4);

    if (c.Mode == RenderMode::BandLimited) {
        // The sum holds only where nothing is bent by the soft limit near full scale.
        const std::int32_t knee = static_cast<std::int32_t>(0.9 * 8388607);
        const std::int32_t peak = std::abs(
            *std::max_element(full.begin(), full.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); }));
        ASSERT_LT(peak, knee);
    }
    // Each one-voice render rounds on its own: the exact mode's mean (of levels that are never
    // negative) drops less than one step per voice, so the full render is at most two steps above
    // the sum; the band-limited renderer adds its steps in single precision, which stays within
    // an eighth of a 16-bit step (32 of the 24-bit ones).
    const std::int32_t tolerance = c.Mode == RenderMode::Exact ? 2 : 32;
    std::size_t heard[3] = {};
    std::int32_t worst = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        ASSERT_EQ(voices[0].size(), full.size());
        const std::int32_t sum = voices[0][i] + voices[1][i] + voices[2][i];
        worst = std::max(worst, std::abs(sum - full[i]));
        for (int v = 0; v < 3; ++v) heard[v] += voices[v][i] != 0;
    }
    EXPECT_LE(worst, tolerance);
    // Every voice plays something of its own, so no voice is left out of the full render unseen.
    for (int v = 0; v < 3; ++v) EXPECT_GT(heard[v], full.size() / 10) << "voice " << v;
}

// A voice left out keeps playing: a render that leaves A and C out for its first part and then
// hears them again goes on exactly as the full render does.
// (Exact mode only: the band-limited output carries its past for a while.)
class VoiceBroughtBackTest : public testing::TestWithParam<MaskCase> {};

TEST_P(VoiceBroughtBackTest, ResumesWhereTheChipIs) {
    const MaskCase& c = GetParam();
    TestEngine engine;
    Prepare(engine, c);
    std::vector<std::uint8_t> buffer(1000 * 2 * (c.Bits / 8u));
    std::vector<std::int32_t> got;
    std::size_t before = 0;
    for (int call = 0; call < 200; ++call) {
        engine.SetVoiceMask(call < 100 ? 2u : CYmEngine::AllVoices);
        const std::size_t n = engine.RenderInto(buffer);
        ASSERT_GT(n, 0u);
        if (call < 100) {
            before += n / (c.Bits / 8u);
        } else {
            Decode(buffer.data(), n, c.Bits, got);
        }
    }
    EXPECT_EQ(engine.VoiceMask(), CYmEngine::AllVoices);

    const std::vector<std::int32_t> full = Render(c, CYmEngine::AllVoices, before + got.size());
    ASSERT_EQ(full.size(), before + got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin() + static_cast<std::ptrdiff_t>(before)));
}

TEST(VoiceMask, KeepsOnlyTheThreeVoiceBits) {
    TestEngine engine;
    EXPECT_EQ(engine.VoiceMask(), CYmEngine::AllVoices);
    engine.SetVoiceMask(0xFA);
    EXPECT_EQ(engine.VoiceMask(), 2u);
    engine.SetVoiceMask(0);
    EXPECT_EQ(engine.VoiceMask(), 0u);
}

const MaskCase MaskCases[] = {
    {"EmbeddedBandLimited24", true, RenderMode::BandLimited, 24, true},
    {"EffectsBandLimited24", false, RenderMode::BandLimited, 24, true},
    {"EmbeddedExactTicks16", true, RenderMode::Exact, 16, true},
    {"EffectsExactTicks16", false, RenderMode::Exact, 16, true},
    {"EffectsExactSamples16", false, RenderMode::Exact, 16, false},
    {"EffectsExactTicks8", false, RenderMode::Exact, 8, true},
};

const auto CaseName = [](const auto& info) { return std::string(info.param.Name); };
INSTANTIATE_TEST_SUITE_P(Renders, VoiceMaskTest, testing::ValuesIn(MaskCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Renders, VoiceBroughtBackTest, testing::ValuesIn(MaskCases + 2, MaskCases + 6), CaseName);

}  // namespace
