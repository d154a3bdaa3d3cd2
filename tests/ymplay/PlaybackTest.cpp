// Playback through the virtual wave-out device: what ymplay renders to a file is what the engine
// streams, the progress line, the song's end and Ctrl-C all leave the device released.
#include <gtest/gtest.h>

#include <thread>

#include "YmplayTestSupport.h"
#include "testsupport/VirtualWaveOut.h"
#include "ymplay/Playback.h"

using namespace ymtest;
namespace Virtual = WaveOut::Virtual;

namespace {

class YmplayPlayback : public testing::Test {
protected:
    void SetUp() override {
        WaveOut::SelectBackend(WaveOut::Backend::Virtual);
        Virtual::Restore();
    }
    void TearDown() override {
        Virtual::Restore();
        WaveOut::SelectBackend(WaveOut::Backend::Alsa);
    }
};

std::vector<std::uint8_t> EffectSong(std::size_t frames) {
    YmSpec spec;
    spec.Magic = "YM6!";
    spec.Frames.assign(frames, EffectsFrame());
    spec.Drums.push_back(Ramp(500));
    spec.Title = "Stream";
    spec.Author = "Test";
    return BuildYm(spec);
}

std::string Captured(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char chunk[512];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
    return text;
}

}  // namespace

TEST_F(YmplayPlayback, RenderEqualsWhatTheDeviceIsStreamed) {
    struct Case {
        bool tick;
        int bits, channels;
    };
    for (Case c : {Case{true, 16, 2}, Case{false, 8, 1}}) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits");
        Virtual::Restore();
        ymplay::Options o;
        o.TickTimeBase = c.tick;
        o.Bits = c.bits;
        o.Channels = c.channels;
        o.Layout = 3;
        o.Volume = 200;
        auto song = EffectSong(60);  // longer than two buffers
        Rendered rendered = RenderBytes(song, o);
        ASSERT_TRUE(rendered.Loaded) << rendered.Reason;

        CYmEngine engine;
        std::string reason;
        ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", song, reason));
        ymplay::ApplyOptions(engine, o);
        // Held until both buffers are queued, as a real device's first buffer lasts long enough
        // for Play to queue the second behind it.
        Virtual::SetPace(Virtual::Pace::Held);
        engine.Play();
        Virtual::Release(1000);
        for (int i = 0; i < 2000 && !engine.FinishIfEnded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.Stop();
        EXPECT_EQ(Virtual::OpenDevices(), 0);
        auto recorded = Virtual::Recorded();
        ASSERT_EQ(recorded.size(), rendered.Bytes.size());
        auto mismatch = std::mismatch(recorded.begin(), recorded.end(), rendered.Bytes.begin());
        EXPECT_TRUE(mismatch.first == recorded.end())
            << "first difference at byte " << (mismatch.first - recorded.begin()) << " of " << recorded.size();
    }
}

TEST_F(YmplayPlayback, PlaysToTheEndWithPlainProgressOnAPipe) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", EffectSong(15), reason));  // 0.3 s
    ymplay::Options o;
    ymplay::ApplyOptions(engine, o);
    std::FILE* progress = std::tmpfile();
    ymplay::ProgressStyle style;
    std::string error;
    std::atomic<bool> stop{false};
    auto end = ymplay::PlayOnDevice(engine, o, "s.ym", style, progress, &stop, error);
    EXPECT_EQ(end, ymplay::PlayEnd::Finished) << error;
    EXPECT_FALSE(engine.Playing);
    EXPECT_EQ(Virtual::OpenDevices(), 0);
    std::string text = Captured(progress);
    std::fclose(progress);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("Stream - Test  0:00 / 0:00\n"), 0u) << text;
}

TEST_F(YmplayPlayback, StopRequestAndSecondsLimitEndALoopingSongPromptly) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    for (bool byLimit : {false, true}) {
        SCOPED_TRACE(byLimit ? "limit" : "stop");
        CYmEngine engine;
        std::string reason;
        ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", EffectSong(50), reason));
        ymplay::Options o;
        o.Loop = true;
        o.SampleLimit = byLimit ? 44100 / 4 : 44100 * 600;
        ymplay::ApplyOptions(engine, o);
        std::FILE* progress = std::tmpfile();
        ymplay::ProgressStyle style;
        style.Terminal = true;
        style.Width = 20;
        std::atomic<bool> stop{false};
        std::thread interrupter;
        if (!byLimit)
            interrupter = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                stop = true;
            });
        std::string error;
        auto started = std::chrono::steady_clock::now();
        auto end = ymplay::PlayOnDevice(engine, o, "s.ym", style, progress, &stop, error);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (interrupter.joinable()) interrupter.join();
        EXPECT_EQ(end, byLimit ? ymplay::PlayEnd::Finished : ymplay::PlayEnd::Interrupted) << error;
        EXPECT_LT(took, 3.0);
        EXPECT_FALSE(engine.Playing);
        EXPECT_EQ(Virtual::OpenDevices(), 0);
        std::string text = Captured(progress);
        std::fclose(progress);
        EXPECT_EQ(text.rfind("\rStream - Test  0:0", 0), 0u) << text;  // cut to the width
        EXPECT_NE(text.find("\033[K"), std::string::npos);
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST_F(YmplayPlayback, ADeviceThatFailsToOpenIsReportedNotThrown) {
    Virtual::FailCall(Virtual::Call::Open, WaveOut::MMSYSERR_ALLOCATED);
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", EffectSong(10), reason));
    ymplay::Options o;
    ymplay::ApplyOptions(engine, o);
    std::FILE* progress = std::tmpfile();
    std::string error;
    auto end = ymplay::PlayOnDevice(engine, o, "s.ym", {}, progress, nullptr, error);
    std::fclose(progress);
    EXPECT_EQ(end, ymplay::PlayEnd::DeviceFailed);
    EXPECT_EQ(error.rfind("[WaveOutOpen] ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(Virtual::OpenDevices(), 0);
}
