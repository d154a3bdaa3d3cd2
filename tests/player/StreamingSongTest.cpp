// Streaming the embedded song on the virtual device: loading while playing, and volume changes
// while the callback renders.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "EngineParts.h"
#include "player/CYmPlayer.h"
#include "testsupport/VirtualWaveOut.h"
#include "testsupport/Waiting.h"

namespace {

using vxtest::WaitFor;

namespace V = WaveOut::Virtual;

constexpr std::size_t BufferBytes = 65280;

// The loudest 16-bit value in the n-th played buffer.
int PeakOfBuffer(const std::vector<std::uint8_t>& recorded, std::size_t n) {
    int peak = 0;
    for (std::size_t at = n * BufferBytes; at + 1 < (n + 1) * BufferBytes && at + 1 < recorded.size(); at += 2) {
        std::int16_t v;
        std::memcpy(&v, &recorded[at], 2);
        peak = std::max(peak, std::abs(int{v}));
    }
    return peak;
}

class StreamingSong : public ::testing::Test {
protected:
    void SetUp() override {
        WaveOut::SelectBackend(WaveOut::Backend::Virtual);
        V::Restore();
        engine.SetLoop(true);
        engine.SetStereoLayout(1);
        ASSERT_TRUE(engine.LoadSong("FLYDREAM.YM"));
        engine.SetChipClock(1773400);
    }
    void TearDown() override {
        engine.Stop();
        EXPECT_EQ(V::OpenDevices(), 0);
        EXPECT_EQ(V::QueuedHeaders(), 0);
        V::Restore();
    }

    TestEngine engine;
};

TEST_F(StreamingSong, LoadSongWhilePlayingStopsFirst) {
    V::SetPace(V::Pace::RealTime);
    engine.Play();
    ASSERT_TRUE(engine.Renderer().Playing.load());
    ASSERT_TRUE(WaitFor([] { return V::RecordedSize() > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(engine.LoadSong("FLYDREAM.YM"));
    EXPECT_FALSE(engine.Renderer().Playing.load());
    EXPECT_EQ(V::OpenDevices(), 0);
    EXPECT_EQ(V::Counts().Close, 1);

    // A refused song while playing also stops, and leaves nothing to play.
    engine.Play();
    ASSERT_TRUE(engine.Renderer().Playing.load());
    EXPECT_FALSE(engine.LoadSong("NO-SUCH-SONG.YM"));
    EXPECT_FALSE(engine.Renderer().Playing.load());
    EXPECT_EQ(V::OpenDevices(), 0);
    engine.Play();
    EXPECT_FALSE(engine.Renderer().Playing.load());
    EXPECT_EQ(V::Counts().Open, 2);
}

TEST_F(StreamingSong, VolumeIsHeardFromTheNextRefilledBufferOn) {
    V::SetPace(V::Pace::Held);
    engine.SetVolume(255);
    engine.Play();  // buffers 1 and 2 at full volume
    V::Release(1);  // buffer 1 plays; its refill (buffer 3) is made at full volume
    ASSERT_TRUE(WaitFor([] { return V::Counts().Write == 3; }, std::chrono::seconds(10)));
    engine.SetVolume(0);
    V::Release(3);  // buffers 2, 3 and 4; buffer 4 was refilled after the change
    ASSERT_TRUE(V::WaitPlayed(4, 10000));
    V::SetPace(V::Pace::AsFastAsItCan);  // a refill that overlaps the Stop must be able to play out
    engine.Stop();
    const std::vector<std::uint8_t> recorded = V::Recorded();
    ASSERT_GE(recorded.size(), 4 * BufferBytes);
    EXPECT_GT(std::max({PeakOfBuffer(recorded, 0), PeakOfBuffer(recorded, 1), PeakOfBuffer(recorded, 2)}), 1000);
    EXPECT_LE(PeakOfBuffer(recorded, 3), 1);
    EXPECT_FALSE(engine.Renderer().Playing.load());
}

TEST_F(StreamingSong, VolumeChangesWhileStreamingAreSafe) {
    V::SetRecording(false);
    engine.Play();
    std::atomic<bool> done{false};
    std::thread mover([&] {
        for (int i = 0; !done.load(); ++i) {
            engine.SetVolume(static_cast<std::uint8_t>(i * 37));
            std::this_thread::yield();
        }
    });
    const bool played = V::WaitPlayed(40, 30000);
    done = true;
    mover.join();
    EXPECT_TRUE(played);
    EXPECT_TRUE(engine.Renderer().Playing.load());
    engine.Stop();
    EXPECT_FALSE(engine.Renderer().Playing.load());
}

TEST(StreamingSongLifetime, EngineDestroyedWhilePlayingStopsFirst) {
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    V::Restore();
    auto engine = std::make_unique<TestEngine>();
    engine->SetLoop(true);
    ASSERT_TRUE(engine->LoadSong("FLYDREAM.YM"));
    engine->Play();
    ASSERT_TRUE(V::WaitPlayed(4, 10000));
    engine.reset();
    EXPECT_EQ(V::OpenDevices(), 0);
    EXPECT_EQ(V::QueuedHeaders(), 0);
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
    V::Restore();
}

// A device step that fails while the engine is destroyed must not escape the destructor (that
// would end the program); the device is released quietly instead.
TEST(StreamingSongLifetime, EngineDestroyedWhileItsDeviceFailsEndsQuietly) {
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    for (const V::Call call : {V::Call::Reset, V::Call::UnprepareHeader, V::Call::Close}) {
        SCOPED_TRACE(static_cast<int>(call));
        V::Restore();
        auto engine = std::make_unique<TestEngine>();
        engine->SetLoop(true);
        ASSERT_TRUE(engine->LoadSong("FLYDREAM.YM"));
        engine->Play();
        ASSERT_TRUE(V::WaitPlayed(2, 10000));
        V::FailCall(call, WaveOut::MMSYSERR_ERROR);
        engine.reset();
        EXPECT_EQ(V::OpenDevices(), 0);
        EXPECT_EQ(V::QueuedHeaders(), 0);
        EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);
    }
    V::Restore();
}

}  // namespace
