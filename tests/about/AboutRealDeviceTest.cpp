// The About window on the real sound device: the default device playing into a PulseAudio null
// sink whose monitor is recorded, and compared with an offline render of the same start of the
// song. And with no sound server at all, the window has no music.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QSlider>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "about/Unit2.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"
#include "tests/SoundServer.h"
#include "testsupport/Pcm.h"
#include "testsupport/VirtualWaveOut.h"

// The sound libraries keep process-wide caches that they free only at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libasound\nleak:libpulse\nleak:libdbus\nleak:libasound_module\n";
}

namespace {

namespace V = WaveOut::Virtual;

// ALSA unloads its plugins when the device is closed; kept loaded, the plugins' own caches
// stay visible to the leak checker instead of showing up as leaks of an unknown module.
void KeepSoundPluginsLoaded() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu/alsa-lib", error)) {
        if (entry.path().extension() == ".so") dlopen(entry.path().c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
}

void RunEventsFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Everything the process writes to its standard error while it lives, whoever writes it.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        if (file_ && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture() { Finish(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string Finish() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        if (file_) {
            std::rewind(file_);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text_.append(buffer, n);
            std::fclose(file_);
            file_ = nullptr;
        }
        return text_;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
    std::string text_;
};

std::size_t Onset(const std::vector<float>& x, float threshold) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

double Rms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double{x[i]} * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// The best normalised correlation of x[from, from + count) with y shifted by lags around yFrom.
double BestCorrelation(const std::vector<float>& x, std::size_t from, std::size_t count, const std::vector<float>& y,
                       std::size_t yFrom, std::size_t maxLag) {
    double best = -1.0;
    const std::size_t first = yFrom > maxLag ? yFrom - maxLag : 0;
    for (std::size_t start = first; start <= yFrom + maxLag && start + count <= y.size(); ++start) {
        double xy = 0, xx = 0, yy = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double a = x[from + i], b = y[start + i];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

constexpr std::uint64_t NoiseSeed = 0x5eed;

TEST(AboutRealDevice, PlaysTheEmbeddedSongThroughTheSoundServer) {
    KeepSoundPluginsLoaded();
    const std::string server = soundtest::StartPulse();
    ASSERT_FALSE(server.empty()) << "could not start a PulseAudio server with a null sink";
    setenv("PULSE_SERVER", server.c_str(), 1);
    const std::filesystem::path raw =
        std::filesystem::temp_directory_path() / ("vx_monitor_" + std::to_string(getpid()) + ".raw");

    std::vector<float> heard;
    {
        soundtest::MonitorRecorder recorder(server, raw);
        ASSERT_TRUE(recorder.Started());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        StderrCapture errors;
        WaveOut::SelectBackend(WaveOut::Backend::Alsa);
        // As the program does: the window leaves its music to its first showing, and the device is
        // asked for meanwhile on a thread of its own.
        Unit2::DecideMusicWhenFirstNeeded();
        auto window = std::make_unique<TAboutBox>();
        Unit2::AskForDevice();
        CYmGlobals::SeedNoise(NoiseSeed);
        window->show();
        ASSERT_TRUE(Unit2::MusicAvailable) << "no default output device";
        EXPECT_EQ(window->findChild<QAbstractButton*>("SpeedButton1")->property("glyph").toString(), "V2");
        ASSERT_TRUE(window->Engine->IsPlaying());
        RunEventsFor(std::chrono::milliseconds(4000));
        EXPECT_TRUE(window->Engine->IsPlaying());
        window->close();
        EXPECT_FALSE(window->Engine->IsPlaying());
        window.reset();
        WaveOut::SelectBackend(WaveOut::Backend::Virtual);
        // The sound libraries said nothing: not when asked for the device, not while playing.
        EXPECT_EQ(errors.Finish(), "");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        recorder.Finish();
        heard = recorder.Mono();
    }
    std::filesystem::remove(raw);

    // The same start of the song, rendered offline.
    V::Restore();
    std::vector<float> expected;
    {
        CYmEngine engine;
        engine.SetLoop(true);
        engine.SetStereoLayout(1);
        engine.SetVolume(128);
        ASSERT_TRUE(engine.LoadSong("FLYDREAM.YM"));
        engine.SetChipClock(1773400);
        CYmGlobals::SeedNoise(NoiseSeed);
        engine.Play();
        ASSERT_TRUE(V::WaitPlayed(10, 20000));
        engine.Stop();
        expected = vxtest::MonoOf(V::Recorded());
    }
    V::Restore();

    const std::size_t second = 44100;
    const std::size_t heardOnset = Onset(heard, 100.0f);
    const std::size_t expectedOnset = Onset(expected, 100.0f);
    ASSERT_LT(heardOnset, heard.size()) << "the sink heard nothing";
    const std::size_t span = 3 * second / 2;
    ASSERT_GE(heard.size() - heardOnset, span) << "less than one and a half seconds of sound came out";
    ASSERT_GE(expected.size() - expectedOnset, 3 * second);

    // Level: what came out is as loud as the song.
    const double heardRms = Rms(heard, heardOnset, span);
    const double expectedRms = Rms(expected, expectedOnset, span);
    EXPECT_GT(heardRms, 300.0);
    EXPECT_GT(heardRms, expectedRms * 0.7);
    EXPECT_LT(heardRms, expectedRms * 1.4);

    // Shape: after alignment the sound is the song's own start.
    const double correlation =
        BestCorrelation(heard, heardOnset + second / 2, second / 2, expected, expectedOnset + second / 2, 4410);
    EXPECT_GT(correlation, 0.9);
    std::printf("sound came out %.2f s after the start of recording; level %.0f (song %.0f); correlation %.4f\n",
                static_cast<double>(heardOnset) / second, heardRms, expectedRms, correlation);
}

TEST(AboutRealDevice, WithoutASoundServerThereIsNoMusic) {
    KeepSoundPluginsLoaded();
    setenv("PULSE_SERVER", soundtest::NoServer().c_str(), 1);
    StderrCapture errors;
    WaveOut::SelectBackend(WaveOut::Backend::Alsa);
    auto window = std::make_unique<TAboutBox>();
    EXPECT_FALSE(Unit2::MusicAvailable);
    EXPECT_FALSE(Unit2::MusicOn);
    EXPECT_EQ(window->Engine, nullptr);
    EXPECT_EQ(window->findChild<QAbstractButton*>("SpeedButton1")->property("glyph").toString(), "V1");
    EXPECT_FALSE(window->findChild<QSlider*>("TrackBar1")->isEnabled());
    window->show();
    window->findChild<QAbstractButton*>("SpeedButton1")->click();
    EXPECT_EQ(window->Engine, nullptr);
    window->close();
    window.reset();
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    // A missing device is no reason to write anything: the window simply has no music.
    EXPECT_EQ(errors.Finish(), "");
}

}  // namespace
