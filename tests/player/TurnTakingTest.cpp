// Engines that take turns on the one chip: two engines, each with its own song, mode, format and
// settings, used alternately on one thread or at once on two threads, each give exactly the bytes
// they give alone, seeks and loads included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "SongKinds.h"
#include "player/CYmPlayer.h"
#include "testsupport/VirtualWaveOut.h"

namespace {

// One engine's part: its song and settings, and what it does with them.
struct Part {
    const char* Name;
    std::size_t Kind;  // index into songkinds::AllKinds()
    RenderMode Mode;
    bool ChipTicks;
    std::uint8_t Bits;
    std::int32_t Channels;
    std::uint32_t Rate;  // band-limited only
    std::uint8_t Layout;
    std::uint8_t Volume;
    unsigned Voices;
    std::uint64_t SeekBackAt;  // after this many samples, the song seeks back ...
    std::uint64_t SeekBackTo;  // ... to here, once
};

const Part Parts[] = {
    {"Ym6ExactTicks", 5, RenderMode::Exact, true, 16, 2, 44100, 1, 255, 7, 30000, 1000},
    {"Ym5BandLimited48k24Mono", 3, RenderMode::BandLimited, true, 24, 1, 48000, 3, 200, 7, 20000, 90000},
    {"Ym3ExactSamples8Mono", 1, RenderMode::Exact, false, 8, 1, 44100, 0, 128, 5, 50000, 7000},
    {"Ym5FlatBandLimited22k", 4, RenderMode::BandLimited, true, 16, 2, 22050, 6, 90, 3, 10000, 60000},
    // As the one before in all that decides which generators are heard but the voices: B left out.
    {"Ym5FlatBandLimited22kNoB", 4, RenderMode::BandLimited, true, 16, 2, 22050, 6, 90, 5, 10000, 60000},
};

// Runs a part's steps one render call at a time, so that two parts can be interleaved.
class Runner {
public:
    explicit Runner(const Part& part) : part_(part), song_(songkinds::BuildSong(songkinds::AllKinds()[part.Kind], 120)) {}

    void Prepare() {
        ASSERT_TRUE(engine_.LoadSongFromMemory("SONG.YM", song_.data(), song_.size()));
        RenderSettings settings;
        settings.Mode = part_.Mode;
        settings.SampleRate = part_.Mode == RenderMode::BandLimited ? part_.Rate : RenderLimits::ExactSampleRate;
        settings.Bits = part_.Bits;
        settings.Channels = static_cast<std::uint8_t>(part_.Channels);
        settings.ChipTimeBase = part_.ChipTicks;
        settings.Layout = part_.Layout;
        settings.Volume = part_.Volume;
        settings.Voices = part_.Voices;
        settings.Request.Samples = 160000;
        settings.Request.Loop = true;
        settings.Request.Fade = 0;
        engine_.Configure(settings);
    }

    // One render call of a span that changes size from call to call; false once the output ended.
    bool Step() {
        const std::size_t sampleBytes = part_.Bits / 8u * static_cast<std::size_t>(part_.Channels);
        buffer_.resize((1 + calls_ % 7) * 701 * sampleBytes);
        ++calls_;
        const std::size_t n = engine_.RenderInto(buffer_);
        Output.insert(Output.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
        if (!seeked_ && engine_.Position() >= part_.SeekBackAt) {
            seeked_ = true;
            EXPECT_TRUE(engine_.Seek(part_.SeekBackTo));
        }
        return n != 0;
    }

    std::vector<std::uint8_t> Output;

private:
    const Part& part_;
    std::vector<std::uint8_t> song_;
    CYmEngine engine_;
    std::vector<std::uint8_t> buffer_;
    std::size_t calls_ = 0;
    bool seeked_ = false;
};

std::vector<std::uint8_t> Alone(const Part& part) {
    Runner runner(part);
    runner.Prepare();
    while (runner.Step()) {}
    return runner.Output;
}

struct Pair {
    std::size_t First, Second;
};

class TurnTakingTest : public testing::TestWithParam<Pair> {
protected:
    const Part& First() const { return Parts[GetParam().First]; }
    const Part& Second() const { return Parts[GetParam().Second]; }
};

TEST_P(TurnTakingTest, AlternateCallsOnOneThreadGiveTheLoneBytes) {
    const std::vector<std::uint8_t> first = Alone(First());
    const std::vector<std::uint8_t> second = Alone(Second());
    ASSERT_GT(first.size(), 100000u);
    ASSERT_GT(second.size(), 100000u);

    Runner a(First());
    Runner b(Second());
    // Each preparation takes its turns while the other engine's state is on the chip.
    a.Prepare();
    b.Prepare();
    for (bool moreA = true, moreB = true; moreA || moreB;) {
        if (moreA) moreA = a.Step();
        if (moreB) moreB = b.Step();
    }
    EXPECT_TRUE(a.Output == first);
    EXPECT_TRUE(b.Output == second);
}

TEST_P(TurnTakingTest, TwoThreadsLoadingAndRenderingAtOnceGiveTheLoneBytes) {
    const std::vector<std::uint8_t> first = Alone(First());
    const std::vector<std::uint8_t> second = Alone(Second());
    for (int round = 0; round < 3; ++round) {
        std::vector<std::uint8_t> gotFirst, gotSecond;
        std::thread one([&] { gotFirst = Alone(First()); });
        std::thread two([&] { gotSecond = Alone(Second()); });
        one.join();
        two.join();
        EXPECT_TRUE(gotFirst == first) << "round " << round;
        EXPECT_TRUE(gotSecond == second) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, TurnTakingTest, testing::Values(Pair{0, 1}, Pair{2, 3}, Pair{1, 3}, Pair{0, 2}, Pair{3, 4}),
                         [](const testing::TestParamInfo<Pair>& info) {
                             return std::string(Parts[info.param.First].Name) + "_" + Parts[info.param.Second].Name;
                         });

// An engine that only exists beside the one that plays keeps its hands off the other's chip: the
// chip state of the engine that renders is the one it left, even after the other was created,
// configured and destroyed in between.
TEST(TurnTakingTest, AnotherEngineCreatedAndDestroyedMidSongChangesNothing) {
    const std::vector<std::uint8_t> expected = Alone(Parts[0]);
    Runner runner(Parts[0]);
    runner.Prepare();
    for (int call = 0; runner.Step(); ++call) {
        if (call % 5 != 2) continue;
        CYmEngine other;
        other.SetChipClock(1000000);
        other.SetStereoLayout(3);
        other.SetVolume(3);
    }
    EXPECT_TRUE(runner.Output == expected);
}

// The device callback reaches its engine through ActiveEngine: an engine made while another one
// plays on the device does not take that over, and cannot play there itself meanwhile. It renders
// beside it all the same, while the device's thread renders the other song, and each gives the
// bytes it gives alone.
TEST(TurnTakingTest, AnEngineBesideTheDevicePlayerRendersAloneAndLeavesTheDeviceToIt) {
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    WaveOut::Virtual::Restore();
    const std::vector<std::uint8_t> song = songkinds::BuildSong(songkinds::AllKinds()[5], 120);
    const auto prepare = [&](CYmEngine& engine) {
        ASSERT_TRUE(engine.LoadSongFromMemory("SONG.YM", song.data(), song.size()));
        RenderSettings settings;
        settings.Request.Loop = true;
        engine.Configure(settings);
    };
    std::vector<std::uint8_t> played;
    {
        CYmEngine lone;
        prepare(lone);
        std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
        for (int i = 0; i < 6; ++i) {
            const std::size_t n = lone.RenderInto(buffer);
            played.insert(played.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    const std::vector<std::uint8_t> beside = Alone(Parts[1]);

    CYmEngine device;
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &device);
    prepare(device);
    device.Play();
    ASSERT_TRUE(device.IsPlaying());
    std::vector<std::uint8_t> got;
    {
        Runner other(Parts[1]);
        EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &device);
        other.Prepare();
        while (other.Step()) {}
        got = other.Output;
    }
    EXPECT_TRUE(got == beside);
    {
        CYmEngine idle;
        prepare(idle);
        idle.Play();
        EXPECT_FALSE(idle.IsPlaying());
        EXPECT_EQ(WaveOut::Virtual::Counts().Open, 1);
    }
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &device);
    ASSERT_TRUE(WaveOut::Virtual::WaitPlayed(6, 20000));
    device.Stop();
    const std::vector<std::uint8_t> recorded = WaveOut::Virtual::Recorded();
    ASSERT_GE(recorded.size(), played.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), recorded.begin()));
    WaveOut::Virtual::Restore();
}

TEST(TurnTakingTest, TheLatestEngineIsActiveWhenNonePlays) {
    CYmEngine first;
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &first);
    {
        CYmEngine second;
        EXPECT_EQ(CYmPlayer::ActiveEngine.load(), &second);
    }
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
}

}  // namespace
