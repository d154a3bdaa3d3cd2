// A file the engine refuses ends the pipeline with an error on the bus that gives the engine's
// reason, never a crash or a hang; two pipelines decoding at once each give exactly the bytes they
// give alone.

#include <thread>

#include "Songs.h"
#include "gst/YmDec.h"
#include "player/CYmPlayer.h"

namespace {

using namespace gsttest;

struct RefusalCase {
    const char* Name;
    Bytes Data;
    const char* Reason;  // a part of the engine's reason the message must carry
};

Bytes Magic(const char* magic, std::size_t size) {
    Bytes data(size, 0x22);
    for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic[i]);
    return data;
}

Bytes CutShort() {
    Bytes song = TaggedSong();
    song.resize(30);
    return song;
}

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, EndsWithTheEnginesReasonOnTheBus) {
    const RefusalCase& c = GetParam();
    const fs::path file = SongFolder::Get().Path(std::string("refused-") + c.Name);
    WriteFile(file, c.Data);
    CYmEngine engine;
    ASSERT_FALSE(engine.LoadSongFromMemory("x", c.Data.data(), c.Data.size(), {.CompleteShortRegisterData = true}));
    const std::string reason = engine.LoadFailure();
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    for (const char* element : {"ymdec", "decodebin"}) {
        const Result got = RunToEnd(FileSource(file) + " ! " + element + " ! fakesink name=out");
        EXPECT_FALSE(got.Eos) << element;
        EXPECT_TRUE(got.Data.empty()) << element;
        if (std::string(element) == "ymdec" || std::string(c.Name) != "random") {
            EXPECT_EQ(got.Error, ymgst::RefusalMessage(reason)) << element;
        } else {
            EXPECT_NE(got.Error, "") << element;  // decodebin finds no decoder for random bytes
        }
    }
}

Bytes Random() {
    Bytes data(5000);
    std::uint32_t x = 99;
    for (auto& b : data) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    data[0] = 'Q';
    return data;
}

INSTANTIATE_TEST_SUITE_P(Files, Refused,
                         testing::Values(RefusalCase{"ym4", Magic("YM4!", 3000), "YM4!"},
                                         RefusalCase{"ymt", Magic("YMT1", 3000), "YMT1"},
                                         RefusalCase{"mix", Magic("MIX1", 3000), "MIX1"},
                                         RefusalCase{"cut", CutShort(), ""}, RefusalCase{"random", Random(), ""}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.Name); });

struct MessageCase {
    const char* Reason;
    const char* Message;
};

// The reason ends the message's one sentence: a reason that ends in a full stop (or another end
// mark) gets no second one.
class RefusalText : public testing::TestWithParam<MessageCase> {};

TEST_P(RefusalText, EndsOnce) { EXPECT_EQ(ymgst::RefusalMessage(GetParam().Reason), GetParam().Message); }

INSTANTIATE_TEST_SUITE_P(
    Reasons, RefusalText,
    testing::Values(MessageCase{"unknown format (magic \"AB..\")", "This song cannot be played: unknown format (magic \"AB..\")."},
                    MessageCase{"the data end early.", "This song cannot be played: the data end early."},
                    MessageCase{"what is this?", "This song cannot be played: what is this?"},
                    MessageCase{"stop!", "This song cannot be played: stop!"}));

// Two pipelines running together, each with its own song, settings and format, give exactly what
// each gives alone, the engines taking turns on the one chip.
TEST(TwoPipelines, EachGivesItsLoneBytes) {
    const std::string first = FileSource(SongFolder::Get().Path("tagged.ym")) +
                              " ! ymdec ! audio/x-raw,format=S16LE,rate=48000,channels=2 ! fakesink name=out";
    const std::string second = FileSource(SongFolder::Get().Path("lh6-level1.lzh")) +
                               " ! ymdec exact=true stereo-layout=4 ! audio/x-raw,channels=1 ! fakesink name=out";
    const Result aloneFirst = RunToEnd(first);
    const Result aloneSecond = RunToEnd(second);
    ASSERT_GT(aloneFirst.Data.size(), 100000u);
    ASSERT_GT(aloneSecond.Data.size(), 100000u);
    for (int round = 0; round < 3; ++round) {
        Result a, b;
        std::thread one([&] { a = RunToEnd(first); });
        std::thread two([&] { b = RunToEnd(second); });
        one.join();
        two.join();
        EXPECT_TRUE(a.Data == aloneFirst.Data) << "round " << round;
        EXPECT_TRUE(b.Data == aloneSecond.Data) << "round " << round;
    }
}

}  // namespace
