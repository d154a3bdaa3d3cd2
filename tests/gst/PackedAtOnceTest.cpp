// Packed songs loaded on two threads at once: the unpacking of one waits for the other's, so each
// gives exactly what it gives alone, through two pipelines and through the unpacking directly.

#include <atomic>
#include <thread>

#include "Songs.h"
#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "Lh5Packer.h"
#include "player/CYmPlayer.h"

namespace {

using namespace gsttest;

const char* const PackedSongs[] = {"long-lh5.lzh", "long6-lh5.lzh"};

std::string Decoding(const char* file) {
    return FileSource(SongFolder::Get().Path(file)) +
           " ! ymdec ! audio/x-raw,format=S16LE,rate=22050,channels=1 ! fakesink name=out";
}

TEST(PackedAtOnce, TwoPipelinesEachGiveTheirLoneBytes) {
    const Result alone[2] = {RunToEnd(Decoding(PackedSongs[0])), RunToEnd(Decoding(PackedSongs[1]))};
    ASSERT_EQ(alone[0].Error, "");
    ASSERT_EQ(alone[1].Error, "");
    ASSERT_GT(alone[0].Data.size(), 400000u);
    ASSERT_FALSE(alone[0].Data == alone[1].Data);
    for (int round = 0; round < 2; ++round) {
        Result got[2];
        std::thread one([&] { got[0] = RunToEnd(Decoding(PackedSongs[0])); });
        std::thread two([&] { got[1] = RunToEnd(Decoding(PackedSongs[1])); });
        one.join();
        two.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(got[i].Error, "") << PackedSongs[i];
            EXPECT_TRUE(got[i].Data == alone[i].Data) << PackedSongs[i] << ", round " << round;
        }
    }
}

// What the unpacking of the song member of an archive gives.
Bytes Unpacked(const Bytes& archive) {
    CYmDecruncher decruncher;
    if (!Lha::UnpackSong(decruncher, archive.data(), archive.size()).Error.empty()) return {};
    return Bytes(decruncher.Image.get(), decruncher.Image.get() + decruncher.ImageSize());
}

// Engines and type finders unpack on any thread: many unpackings on two threads at once each give
// what they give alone, and so does the song an engine loads beside them.
TEST(PackedAtOnce, UnpackingOnTwoThreadsGivesTheLoneBytes) {
    constexpr int Frames = 4000;
    const auto& kinds = songkinds::AllKinds();
    const Bytes files[2] = {PackLh5Archive("a.ym", songkinds::BuildSong(kinds[3], Frames)),
                            PackLh5Archive("b.ym", songkinds::BuildSong(kinds[5], Frames))};
    const Bytes alone[2] = {Unpacked(files[0]), Unpacked(files[1])};
    ASSERT_GT(alone[0].size(), 14u * Frames);
    ASSERT_GT(alone[1].size(), 14u * Frames);
    constexpr int Unpackings = 500;
    std::atomic<int> started{0};
    int wrong[2] = {0, 0};
    int enginesWrong = 0;
    auto unpackMany = [&](int i) {
        started.fetch_add(1);
        while (started.load() < 2) std::this_thread::yield();  // both start together
        for (int n = 0; n < Unpackings; ++n) {
            wrong[i] += Unpacked(files[i]) != alone[i];
            if (i == 1 && n % 20 == 0) {
                CYmEngine engine;
                enginesWrong += !engine.LoadSongFromMemory("song.lzh", files[i].data(), files[i].size()) ||
                                engine.Facts().Frames != Frames;
            }
        }
    };
    std::thread one(unpackMany, 0);
    std::thread two(unpackMany, 1);
    one.join();
    two.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_EQ(enginesWrong, 0);
}

}  // namespace
