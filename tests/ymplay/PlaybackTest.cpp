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

// The effect song of `frames` loaded into the engine with the default options.
bool LoadedWithDefaults(CYmEngine& engine, std::size_t frames) {
    std::string reason;
    if (!ymplay::LoadInto(engine, "s.ym", EffectSong(frames), reason)) return false;
    ymplay::ApplyOptions(engine, {});
    return true;
}

// Plays the loaded song on the device with the default options, its progress into a scratch
// file: what ended it, and why in error.
ymplay::PlayEnd PlayLoaded(CYmEngine& engine, std::string& error, ymplay::Listener* listener = nullptr) {
    std::FILE* progress = std::tmpfile();
    const ymplay::PlayEnd end = ymplay::PlayOnDevice(engine, {}, "s.ym", {}, progress, nullptr, error, listener);
    std::fclose(progress);
    return end;
}

std::string Captured(std::FILE* f) {
    std::rewind(f);
    std::string text;
    char chunk[512];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
    return text;
}

// Loads a YM3! song of steady tone frames and sets it up with the options.
bool LoadedTone(CYmEngine& engine, std::size_t frames, const ymplay::Options& o) {
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(frames);
    std::string reason;
    if (!ymplay::LoadInto(engine, "s.ym", BuildYmFile(spec), reason)) return false;
    ymplay::ApplyOptions(engine, o);
    return true;
}

// A song played on the device to its end: what ended it, all the progress it showed and its
// last line.
struct Played {
    ymplay::PlayEnd End;
    std::string Text;
    std::string LastLine;
};

// Plays the loaded song on the device, the listener's keys steering it; why it ended in error.
Played PlayWithKeys(CYmEngine& engine, const ymplay::Options& o, ymplay::Listener& listener, std::string& error) {
    std::FILE* progress = std::tmpfile();
    Played played;
    played.End = ymplay::PlayOnDevice(engine, o, "s.ym", {}, progress, nullptr, error, &listener);
    played.Text = Captured(progress);
    std::fclose(progress);
    const std::size_t last = played.Text.rfind('\n', played.Text.size() - 2);
    played.LastLine = played.Text.substr(last == std::string::npos ? 0 : last + 1);
    return played;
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
        EXPECT_EQ(text.rfind(byLimit ? "\r\033[?7lStream  0:00 / 0:00\033[J\033[?7h\r"
                                     : "\r\033[?7lStrea  0:00 / 10:00\033[J\033[?7h\r", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST_F(YmplayPlayback, ADeviceThatFailsToOpenIsReportedNotThrown) {
    Virtual::FailCall(Virtual::Call::Open, WaveOut::MMSYSERR_ALLOCATED);
    CYmEngine engine;
    ASSERT_TRUE(LoadedWithDefaults(engine, 10));
    std::string error;
    EXPECT_EQ(PlayLoaded(engine, error), ymplay::PlayEnd::DeviceFailed);
    EXPECT_EQ(error.rfind("[WaveOutOpen] ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(Virtual::OpenDevices(), 0);
}

TEST_F(YmplayPlayback, ALostDeviceEndsTheSongPromptlyWithItsReasonAndIsReleased) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    CYmEngine engine;
    ASSERT_TRUE(LoadedWithDefaults(engine, 500));  // ten seconds
    EXPECT_FALSE(engine.DeviceLost());  // no device yet
    std::thread loser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Virtual::LoseDevice("Input/output error");
    });
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    const auto end = PlayLoaded(engine, error);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    loser.join();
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
    // A song that loops until q has no total: the time played stands alone.
    EXPECT_EQ(ymplay::ProgressLine(engine.Facts(), "s.ym", 3725.0, std::nullopt, true, true, 0, true),
              "Stream - Test  62:05  (looping)  (paused)");
    EXPECT_EQ(ymplay::ProgressLine(engine.Facts(), "s.ym", 3725.0, std::nullopt, true, true, 18), "62:05  (looping)");
    // A title the playlist gives stands in place of the song's own, in the display form.
    EXPECT_EQ(ymplay::ProgressLine(engine.Facts(), "s.ym", 65.2, 720.0, false, true, 0, false, "Listed \u00E9\x1B"),
              "Listed \u00E9\\x1B - Test  1:05 / 12:00");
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
        const ymplay::Options o;
        ASSERT_TRUE(LoadedTone(engine, 3000, o));
        std::string error;
        std::size_t next = 0;
        // One key per wait, after the first.
        ymplay::Listener listener;
        listener.Keys = [&](int) -> std::vector<ymplay::Key> {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (next >= c.keys.size()) return {};
            return {c.keys[next++]};
        };
        const Played played = PlayWithKeys(engine, o, listener, error);
        EXPECT_EQ(played.End, c.end) << error;
        EXPECT_EQ(Virtual::OpenDevices(), 0);
        EXPECT_EQ(played.LastLine, "s.ym  " + c.shown + "\n") << played.Text;
    }
}

// --loop without a length plays on past the song's end, seeks included, until a key ends it;
// its progress line shows the time played alone.
TEST_F(YmplayPlayback, ALoopWithoutALengthPlaysUntilAKeyEndsIt) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    struct Case {
        std::vector<ymplay::Key> keys;  // after the wait
        int waitMs;
        std::string shown;
    };
    using K = ymplay::Key;
    const Case cases[] = {
        {{K::Quit}, 1500, "s.ym  0:01  (looping)"},  // past the song's one second
        {{K::Forward, K::Forward, K::Forward, K::TogglePause, K::Quit}, 0, "s.ym  0:30  (looping)  (paused)"},
        {{K::Forward, K::Back, K::Back, K::Quit}, 0, "s.ym  0:00  (looping)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        CYmEngine engine;
        ymplay::Options o;
        o.Loop = true;
        ASSERT_TRUE(LoadedTone(engine, 50, o));  // one second
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        std::size_t next = 0;
        ymplay::Listener listener;
        listener.Keys = [&](int) -> std::vector<ymplay::Key> {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(c.waitMs)) return {};
            // A song that ended by itself would never get here; the bound keeps a fault from hanging.
            if (next >= c.keys.size()) return {K::Quit};
            return {c.keys[next++]};
        };
        const Played played = PlayWithKeys(engine, o, listener, error);
        EXPECT_EQ(played.End, ymplay::PlayEnd::Quit) << error;
        EXPECT_EQ(next, c.keys.size());
        EXPECT_EQ(played.LastLine, c.shown + "\n") << played.Text;
        EXPECT_EQ(Virtual::OpenDevices(), 0);
    }
}

TEST(YmplayVolume, KeysStepTheGainByFivePercentOfFull) {
    struct Case {
        std::uint8_t volume;
        bool up;
        std::uint8_t after;
    };
    // The setting V gives the gain 2^(V/255) - 1; a step is 5 % of full gain.
    const Case cases[] = {
        {255, false, 246},  // 95 %: 255 log2(1.95) = 245.7
        {246, false, 236},  // 90 %
        {246, true, 255},
        {255, true, 255},   // no further than full
        {18, false, 0},     // 5 % down to nothing
        {0, false, 0},
        {0, true, 18},
        {128, false, 124},  // 41.6 %: down to 40 %, 255 log2(1.4) = 123.8
        {128, true, 137},   // up to 45 %, 255 log2(1.45) = 136.7
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.volume) << (c.up ? " up" : " down"));
        EXPECT_EQ(ymplay::VolumeAfter(c.volume, c.up), c.after);
    }
    // Twenty steps down from full reach silence, twenty up reach full again, each shown in the
    // next step of five percent.
    std::uint8_t v = 255;
    for (int step = 19; step >= 0; --step) {
        v = ymplay::VolumeAfter(v, false);
        EXPECT_EQ(ymplay::VolumePercent(v), step * 5);
    }
    for (int step = 1; step <= 20; ++step) {
        v = ymplay::VolumeAfter(v, true);
        EXPECT_EQ(ymplay::VolumePercent(v), step * 5);
    }
}

// The volume keys change what the device plays at once, and the volume stays for the next song.
TEST_F(YmplayPlayback, VolumeKeysTakeEffectAtOnceAndStayForTheNextSong) {
    Virtual::SetPace(Virtual::Pace::AsFastAsItCan);
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(100);
    const std::vector<std::uint8_t> song = BuildYmFile(spec);
    ymplay::Options o;
    ymplay::Listener listener;
    bool pressed = false;
    listener.Keys = [&](int) -> std::vector<ymplay::Key> {
        if (pressed) return {};
        pressed = true;
        return {ymplay::Key::VolumeDown, ymplay::Key::VolumeDown, ymplay::Key::VolumeDown, ymplay::Key::VolumeUp};
    };
    const std::uint8_t expected = ymplay::VolumeAfter(ymplay::VolumeAfter(255, false), false);  // 90 %
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        CYmEngine engine;
        std::string reason;
        ASSERT_TRUE(ymplay::LoadInto(engine, "s.ym", song, reason));
        ymplay::ApplyOptions(engine, o);
        std::FILE* progress = std::tmpfile();
        std::string error;
        EXPECT_EQ(ymplay::PlayOnDevice(engine, o, "s.ym", {}, progress, nullptr, error, &listener),
                  ymplay::PlayEnd::Finished)
            << error;
        std::fclose(progress);
        EXPECT_EQ(listener.Volume, expected);
        EXPECT_EQ(engine.VolumeLevel(), expected);
    }
    // The second song played at that volume from its start: what the device got is the render
    // at --volume with the same setting.
    ymplay::Options at = o;
    at.Volume = expected;
    const std::vector<std::uint8_t> heard = Virtual::Recorded();
    const Rendered rendered = RenderBytes(song, at);
    ASSERT_GE(heard.size(), rendered.Bytes.size());
    EXPECT_TRUE(std::equal(rendered.Bytes.begin(), rendered.Bytes.end(), heard.end() - rendered.Bytes.size()));
}

// A device lost while the song is paused ends it as promptly as one lost while it plays; the
// song holds the device meanwhile and lets it go on resume and at the end.
TEST_F(YmplayPlayback, ADeviceLostWhilePausedEndsTheSongPromptly) {
    Virtual::SetPace(Virtual::Pace::RealTime);
    for (bool lose : {true, false}) {
        SCOPED_TRACE(lose ? "lost" : "kept");
        CYmEngine engine;
        ASSERT_TRUE(LoadedWithDefaults(engine, 3000));  // a minute
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        auto since = [&] { return std::chrono::steady_clock::now() - started; };
        int phase = 0;
        std::chrono::steady_clock::duration lostAt{};
        ymplay::Listener listener;
        listener.Keys = [&](int) -> std::vector<ymplay::Key> {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (phase == 0) {
                phase = 1;
                return {ymplay::Key::TogglePause};
            }
            if (phase == 1 && since() > std::chrono::milliseconds(300)) {
                phase = 2;
                EXPECT_EQ(Virtual::OpenDevices(), 1);  // held while paused, the song's own let go
                lostAt = since();
                if (lose) Virtual::LoseDevice("Input/output error");
            }
            // Unanswered, a paused song would wait for ever: the bound ends it.
            if (phase == 2 && since() > lostAt + std::chrono::seconds(3)) return {ymplay::Key::Quit};
            return {};
        };
        const auto end = PlayLoaded(engine, error, &listener);
        const auto took = since() - lostAt;
        EXPECT_EQ(Virtual::OpenDevices(), 0);
        if (lose) {
            EXPECT_EQ(end, ymplay::PlayEnd::DeviceLost);
            EXPECT_EQ(error, "Input/output error");
            EXPECT_LT(took, std::chrono::seconds(1));
        } else {
            EXPECT_EQ(end, ymplay::PlayEnd::Quit) << error;
        }
        Virtual::Restore();
    }
}
