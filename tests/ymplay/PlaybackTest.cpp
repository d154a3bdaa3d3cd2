// Playback through the virtual wave-out device: what ymplay renders to a file is what the engine
// streams, the progress line, the song's end and Ctrl-C all leave the device released.
#include <gtest/gtest.h>

#include <thread>

#include "YmplayTestSupport.h"
#include "testsupport/VirtualWaveOut.h"
#include "testsupport/Waiting.h"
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
    YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Frames.assign(frames, EffectsFrame());
    spec.Drums.push_back(Ramp(500));
    spec.Title = "Stream";
    spec.Author = "Test";
    return BuildYmFile(spec);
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
        bool exact, tick;
        int bits, channels;
        std::uint32_t rate;
    };
    for (Case c : {Case{true, true, 16, 2, 44100}, Case{true, false, 8, 1, 44100}, Case{false, true, 16, 2, 44100},
                   Case{false, true, 8, 1, 96000}}) {
        SCOPED_TRACE((c.exact ? "exact, " : "band-limited, ") + std::to_string(c.bits) + " bits");
        Virtual::Restore();
        ymplay::Options o;
        o.Exact = c.exact;
        o.SampleRate = c.rate;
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
        vxtest::WaitFor([&] { return engine.FinishIfEnded(); }, std::chrono::seconds(10), std::chrono::milliseconds(5));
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
    EXPECT_FALSE(engine.IsPlaying());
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
        EXPECT_FALSE(engine.IsPlaying());
        EXPECT_EQ(Virtual::OpenDevices(), 0);
        std::string text = Captured(progress);
        std::fclose(progress);
        // Cut to the width, the title first: the time stays whole.
        EXPECT_EQ(text.rfind(byLimit ? "\rStream  0:00 / 0:00\033[K" : "\rStrea  0:00 / 10:00\033[K", 0), 0u) << text;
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

TEST_F(YmplayPlayback, ALostDeviceEndsTheSongPromptlyWithItsReasonAndIsReleased) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", EffectSong(500), reason));  // ten seconds
    ymplay::Options o;
    ymplay::ApplyOptions(engine, o);
    EXPECT_FALSE(engine.DeviceLost());  // no device yet
    std::FILE* progress = std::tmpfile();
    std::thread loser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Virtual::LoseDevice("Input/output error");
    });
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    const auto end = ymplay::PlayOnDevice(engine, o, "s.ym", {}, progress, nullptr, error);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    loser.join();
    std::fclose(progress);
    EXPECT_EQ(end, ymplay::PlayEnd::DeviceLost);
    EXPECT_EQ(error, "Input/output error");
    EXPECT_LT(took, 3.0);  // far short of the song
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(engine.DeviceLost());  // released with the device
    EXPECT_EQ(Virtual::OpenDevices(), 0);
}

TEST_F(YmplayPlayback, ANarrowTerminalCutsTheTitleFirstAndKeepsTheTime) {
    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", EffectSong(10), reason));
    struct Case {
        std::size_t width;
        bool looping, paused;
        std::string line;
    };
    const Case cases[] = {
        {0, true, false, "Stream - Test  1:05 / 12:00  (looping)"},
        {80, true, true, "Stream - Test  1:05 / 12:00  (looping)  (paused)"},
        {40, true, false, "Stream - Test  1:05 / 12:00  (looping)"},
        {39, true, false, "Stream - Test  1:05 / 12:00  (looping)"},
        {38, true, false, "Stream - Tes  1:05 / 12:00  (looping)"},
        {25, true, false, "1:05 / 12:00  (looping)"},  // the title gives way before the state
        {20, false, false, "Strea  1:05 / 12:00"},
        {19, false, false, "Stre  1:05 / 12:00"},
        {18, false, false, "1:05 / 12:00"},  // no room left for a title worth showing
        {13, false, false, "1:05 / 12:00"},
        {12, false, false, "1:05"},  // the total goes before the time played
        {3, false, false, "1:"},
    };
    for (const Case& c : cases) {
        const std::string line =
            ymplay::ProgressLine(engine.Facts(), "s.ym", 65.2, 720.0, c.looping, true, c.width, c.paused);
        EXPECT_EQ(line, c.line) << c.width;
        if (c.width > 1) {
            EXPECT_LE(line.size(), c.width - 1) << c.width;
        }
    }
    // A song without a title shows its file name, in the display form.
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(5);
    CYmEngine untitled;
    ASSERT_TRUE(ymplay::LoadInto(untitled, "x", BuildYmFile(spec), reason));
    EXPECT_EQ(ymplay::ProgressLine(untitled.Facts(), "dir/No\u00EBl\x1B.ym", 0, 1, false, true),
              "No\u00EBl\\x1B.ym  0:00 / 0:01");
}

TEST_F(YmplayPlayback, PlaybackStartsLoopsAndFadesAsTheRenderDoes) {
    // The song changes every frame and loops from frame 20; two and a half passes, from 0.3 s in,
    // with a one-second fade.
    YmFileSpec spec;
    spec.Magic = "YM6!";
    for (int i = 0; i < 60; ++i) spec.Frames.push_back(ToneFrame(static_cast<std::uint16_t>(150 + 9 * i)));
    spec.LoopFrame = 20;
    const auto song = BuildYmFile(spec);
    ymplay::Options o;
    o.Loops = 3;
    o.StartSample = 44100 * 3 / 10;
    o.FadeSamples = 44100;
    const Rendered rendered = RenderBytes(song, o);
    ASSERT_EQ(rendered.Values, (20 + 3 * 40) * 882 * 2 - o.StartSample * 2);

    CYmEngine engine;
    std::string reason;
    ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", song, reason));
    ymplay::ApplyOptions(engine, o);
    std::FILE* progress = std::tmpfile();
    std::string error;
    auto end = ymplay::PlayOnDevice(engine, o, "s.ym", {}, progress, nullptr, error);
    std::fclose(progress);
    EXPECT_EQ(end, ymplay::PlayEnd::Finished) << error;
    EXPECT_EQ(Virtual::Recorded(), rendered.Bytes);
}

TEST_F(YmplayPlayback, KeysEndTheSongOrMoveThrough) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    struct Case {
        std::vector<ymplay::Key> keys;
        ymplay::PlayEnd end;
        std::string shown;  // in the last progress line
    };
    using K = ymplay::Key;
    const Case cases[] = {
        {{K::Quit}, ymplay::PlayEnd::Quit, "0:00 / 1:00"},
        {{K::Next}, ymplay::PlayEnd::Skipped, "0:00 / 1:00"},
        {{K::Forward, K::Forward, K::Back, K::Quit}, ymplay::PlayEnd::Quit, "0:10 / 1:00"},
        {{K::Back, K::Quit}, ymplay::PlayEnd::Quit, "0:00 / 1:00"},  // not before the start
        {{K::TogglePause, K::Forward, K::Quit}, ymplay::PlayEnd::Quit, "0:10 / 1:00  (paused)"},
        {{K::Forward, K::Forward, K::Forward, K::Forward, K::Forward, K::Forward},
         ymplay::PlayEnd::Finished,
         "1:00 / 1:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CYmEngine engine;
        std::string reason;
        YmFileSpec spec;
        spec.Magic = "YM3!";
        spec.Frames = ToneFrames(3000);
        ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", BuildYmFile(spec), reason));
        ymplay::Options o;
        ymplay::ApplyOptions(engine, o);
        std::FILE* progress = std::tmpfile();
        std::string error;
        std::size_t next = 0;
        // One key per wait, after the first.
        ymplay::Listener listener;
        listener.Keys = [&](int) -> std::vector<ymplay::Key> {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (next >= c.keys.size()) return {};
            return {c.keys[next++]};
        };
        auto end = ymplay::PlayOnDevice(engine, o, "s.ym", {}, progress, nullptr, error, &listener);
        std::string text = Captured(progress);
        std::fclose(progress);
        EXPECT_EQ(end, c.end) << error;
        EXPECT_EQ(Virtual::OpenDevices(), 0);
        const std::size_t last = text.rfind('\n', text.size() - 2);
        const std::string lastLine = text.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(lastLine, "s.ym  " + c.shown + "\n") << text;
    }
}
