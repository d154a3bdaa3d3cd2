// The band-limited output of songs of every kind, byte for byte, in every format, rate and voice
// mask: the renderer leaves generators that cannot be heard to catch up in closed form, and what
// it writes must not change by a bit for that. The checksums were taken from the renderer that
// stepped every generator it could hear at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "SongKinds.h"
#include "player/CYmPlayer.h"

namespace {

// Frame i of a song whose voices are often silent while their generators run: a tone at period 0
// or 1 on a voice at level 0, noise taken only by silent voices, an envelope that comes to hold
// while a voice follows it, and now and then all three sounding.
ymtest::Frame QuietFrame(int i) {
    ymtest::Frame f{};
    f[0] = static_cast<std::uint8_t>(i % 3);     // A: periods 0, 1, 2
    f[2] = static_cast<std::uint8_t>(30 + i);    // B: a plain tone
    f[4] = static_cast<std::uint8_t>(1 + i % 5); // C: high, mostly at level 0
    f[6] = static_cast<std::uint8_t>(i % 4);
    f[7] = i % 4 == 0 ? 0x00 : i % 4 == 1 ? 0x30 : 0x28;  // every gate, or noise on A (and on B)
    f[8] = i % 6 < 3 ? 0 : 12;                  // A silent half of the time
    f[9] = i % 5 == 0 ? 0x10 : 9;               // B now and then on the envelope
    f[10] = i % 7 == 0 ? 14 : i % 2 ? 0x10 : 0;  // C silent, on the envelope, or loud
    f[11] = static_cast<std::uint8_t>(i % 3 == 0 ? 1 : 40 + i);
    f[13] = i % 9 == 0 ? static_cast<std::uint8_t>(i % 16) : 0xFF;  // every shape, holding ones too
    return f;
}

struct Song {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
};

std::vector<Song> Songs() {
    std::vector<Song> songs;
    for (const auto& kind : songkinds::AllKinds()) songs.push_back({kind.Name, songkinds::BuildSong(kind, 40)});
    ymtest::YmFileSpec quiet;
    quiet.Magic = "YM3!";
    for (int i = 0; i < 40; ++i) quiet.Frames.push_back(QuietFrame(i));
    songs.push_back({"Quiet", ymtest::BuildYmFile(quiet)});
    return songs;
}

// FNV-1a, 64 bits, carried from one render to the next.
std::uint64_t Hash(std::uint64_t h, const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 0x100000001B3u;
    return h;
}

// Every band-limited render of the song at the rate: 8, 16 and 24 bits, mono and stereo, all
// voices, A left out and only A, hashed one after the other.
std::uint64_t HashRenders(const Song& song, std::uint32_t rate, std::size_t& bytes) {
    std::uint64_t h = 0xCBF29CE484222325u;
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    for (const std::uint8_t bits : {8, 16, 24}) {
        for (const std::int32_t channels : {1, 2}) {
            for (const unsigned mask : {7u, 6u, 1u}) {
                CYmEngine engine;
                EXPECT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.Bytes.data(), song.Bytes.size()));
                RenderSettings settings;
                settings.Mode = RenderMode::BandLimited;
                settings.SampleRate = rate;
                settings.Bits = bits;
                settings.Channels = static_cast<std::uint8_t>(channels);
                settings.Voices = mask;
                settings.Clock = 2000000;  // as a load sets it
                settings.FrameRateMilli = 50000;
                engine.Configure(settings);
                while (const std::size_t n = engine.RenderInto(buffer)) {
                    h = Hash(h, buffer.data(), n);
                    bytes += n;
                }
            }
        }
    }
    return h;
}

TEST(BandLimitedOutputTest, EveryFormatRateAndMaskKeepsItsBytes) {
    struct Expected {
        const char* Song;
        std::uint32_t Rate;
        std::uint64_t Hash;
    };
    static const Expected expected[] = {
#include "BandLimitedOutputHashes.inc"
    };
    const std::vector<Song> songs = Songs();
    std::size_t checked = 0;
    for (const Song& song : songs) {
        for (const std::uint32_t rate : {8000u, 44100u, 192000u}) {
            std::size_t bytes = 0;
            const std::uint64_t h = HashRenders(song, rate, bytes);
            // 40 frames of 20 ms in 18 renders.
            EXPECT_GT(bytes, 18u * rate * 8 / 10);
            char line[96];
            std::snprintf(line, sizeof line, "{\"%s\", %u, 0x%016llXu},", song.Name, rate,
                          static_cast<unsigned long long>(h));
            bool found = false;
            for (const Expected& e : expected) {
                if (song.Name != std::string(e.Song) || e.Rate != rate) continue;
                found = true;
                EXPECT_EQ(h, e.Hash) << line;
                ++checked;
            }
            EXPECT_TRUE(found) << line;
        }
    }
    EXPECT_EQ(checked, songs.size() * 3);
}

}  // namespace
