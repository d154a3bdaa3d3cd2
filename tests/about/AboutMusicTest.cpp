// The About window's music on the virtual device: play on show from the start, stop on close,
// mute and unmute, the volume slider, device errors in the error box, and a song that is missing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "about/Unit2.h"
#include "chip/CYmGlobals.h"
#include "gui/GuiCommon.h"
#include "platform/Resources.h"
#include "player/CYmPlayer.h"
#include "testsupport/VirtualWaveOut.h"
#include "testsupport/Waiting.h"

namespace {

namespace V = WaveOut::Virtual;
constexpr std::size_t BufferBytes = 65280;

int Peak(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to) {
    int peak = 0;
    for (std::size_t at = from; at + 1 < std::min(to, bytes.size()); at += 2) {
        std::int16_t v;
        std::memcpy(&v, &bytes[at], 2);
        peak = std::max(peak, std::abs(int{v}));
    }
    return peak;
}

// Runs an action that may open the error box, closes the box, and returns its text (empty if none).
QString ErrorBoxDuring(const std::function<void()>& action) {
    QString shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->close();
        }
    });
    poll.start();
    action();  // the error box runs its own loop until the poll closes it
    return shown;
}

QString DeviceErrorText(const char* label, WaveOut::MMRESULT code) {
    char text[256];
    WaveOut::GetErrorText(code, text, sizeof text);
    return GuiCommon::ErrorText(QString(label) + "\r\n" + text);
}

class AboutMusic : public ::testing::Test {
protected:
    void SetUp() override {
        WaveOut::SelectBackend(WaveOut::Backend::Virtual);
        V::Restore();
        Window = std::make_unique<TAboutBox>();
    }
    void TearDown() override {
        Window.reset();
        EXPECT_EQ(V::OpenDevices(), 0);
        V::Restore();
    }
    QAbstractButton* Button() const { return Window->findChild<QAbstractButton*>("SpeedButton1"); }
    QSlider* Slider() const { return Window->findChild<QSlider*>("TrackBar1"); }
    QString Glyph() const { return Button()->property("glyph").toString(); }
    bool Playing() const { return Window->Engine && Window->Engine->IsPlaying(); }

    // Shows the window with the noise generator seeded alike, and returns the first two buffers.
    std::vector<std::uint8_t> ShowAndListen() {
        CYmGlobals::SeedNoise(12345);
        const int played = V::PlayedBuffers();
        const std::size_t from = V::RecordedSize();
        Window->show();
        EXPECT_TRUE(V::WaitPlayed(played + 2, 10000));
        std::vector<std::uint8_t> all = V::Recorded();
        if (all.size() < from + 2 * BufferBytes) return {};
        return {all.begin() + static_cast<std::ptrdiff_t>(from),
                all.begin() + static_cast<std::ptrdiff_t>(from + 2 * BufferBytes)};
    }

    std::unique_ptr<TAboutBox> Window;
};

TEST_F(AboutMusic, CreationSetsUpTheEngineForTheEmbeddedSong) {
    ASSERT_TRUE(Unit2::MusicAvailable);
    EXPECT_TRUE(Unit2::MusicOn);
    ASSERT_NE(Window->Engine, nullptr);
    const CYmEngine& engine = *Window->Engine;
    EXPECT_TRUE(engine.IsLoaded());
    EXPECT_TRUE(engine.LoopOn());
    EXPECT_EQ(engine.VolumeLevel(), 128);
    EXPECT_EQ(engine.Facts().Clock, 1773400u);
    EXPECT_EQ(engine.StereoWeights()[0], 255);  // A left
    EXPECT_EQ(engine.StereoWeights()[2], 170);  // B left
    EXPECT_EQ(engine.StereoWeights()[5], 255);  // C right
    EXPECT_FALSE(engine.IsPlaying());           // nothing plays before the window is shown
    EXPECT_EQ(Glyph(), "V2");
    EXPECT_TRUE(Slider()->isEnabled());
    EXPECT_EQ(V::Counts().Open, 0);
}

TEST_F(AboutMusic, OpeningPlaysFromTheStartClosingStopsReopeningRestarts) {
    V::SetPace(V::Pace::AsFastAsItCan);
    const std::vector<std::uint8_t> first = ShowAndListen();
    ASSERT_EQ(first.size(), 2 * BufferBytes);
    EXPECT_TRUE(Playing());
    EXPECT_GT(Peak(first, 0, first.size()), 1000);
    Window->close();
    EXPECT_FALSE(Playing());
    EXPECT_EQ(V::OpenDevices(), 0);

    const std::vector<std::uint8_t> again = ShowAndListen();
    EXPECT_TRUE(again == first);  // the song started over
    Window->close();
    EXPECT_EQ(V::Counts().Open, 2);
    EXPECT_EQ(V::Counts().Close, 2);
}

TEST_F(AboutMusic, MuteAndUnmuteSurviveClosingAndReopening) {
    Window->show();
    ASSERT_TRUE(Playing());
    Button()->click();
    EXPECT_FALSE(Unit2::MusicOn);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(Glyph(), "V1");
    EXPECT_TRUE(Slider()->isEnabled());
    EXPECT_EQ(V::OpenDevices(), 0);

    Window->close();
    Window->show();  // stays off
    EXPECT_FALSE(Playing());
    EXPECT_EQ(V::Counts().Open, 1);

    Button()->click();
    EXPECT_TRUE(Unit2::MusicOn);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(Glyph(), "V2");
    EXPECT_EQ(V::Counts().Open, 2);
    Window->close();
    EXPECT_FALSE(Playing());
}

TEST_F(AboutMusic, VolumeZeroSilencesWithoutStopping) {
    V::SetPace(V::Pace::AsFastAsItCan);
    Window->show();
    ASSERT_TRUE(V::WaitPlayed(2, 10000));
    Slider()->setValue(0);
    EXPECT_EQ(Window->Engine->VolumeLevel(), 0);
    // At most the two buffers already filled still carry sound.
    const int silentFrom = V::PlayedBuffers() + 2;
    ASSERT_TRUE(V::WaitPlayed(silentFrom + 3, 10000));
    EXPECT_TRUE(Playing());
    std::vector<std::uint8_t> recorded = V::Recorded();
    EXPECT_LE(Peak(recorded, silentFrom * BufferBytes, (silentFrom + 3) * BufferBytes), 1);

    Slider()->setValue(200);
    EXPECT_EQ(Window->Engine->VolumeLevel(), 200);
    const int loudFrom = V::PlayedBuffers() + 2;
    ASSERT_TRUE(V::WaitPlayed(loudFrom + 4, 10000));
    recorded = V::Recorded();
    EXPECT_GT(Peak(recorded, loudFrom * BufferBytes, (loudFrom + 4) * BufferBytes), 1000);
    Window->close();
}

TEST_F(AboutMusic, DeviceErrorsReachTheErrorBox) {
    V::FailCall(V::Call::Open, WaveOut::MMSYSERR_ALLOCATED);
    const QString shown = ErrorBoxDuring([&] { Window->show(); });
    EXPECT_EQ(shown, DeviceErrorText("[WaveOutOpen]", WaveOut::MMSYSERR_ALLOCATED));
    EXPECT_FALSE(Playing());
    Window->close();

    // The next showing tries again.
    Window->show();
    EXPECT_TRUE(Playing());
    Window->close();
}

TEST_F(AboutMusic, MuteButtonShowsADeviceErrorInTheErrorBox) {
    Window->show();
    ASSERT_TRUE(Playing());
    V::FailCall(V::Call::Close, WaveOut::MMSYSERR_ERROR);
    QString shown;
    EXPECT_NO_THROW(shown = ErrorBoxDuring([&] { Button()->click(); }));
    EXPECT_EQ(shown, DeviceErrorText("[WaveOutClose(Stop)]", WaveOut::MMSYSERR_ERROR));
    EXPECT_FALSE(Playing());
    EXPECT_EQ(V::OpenDevices(), 1);
    Window->close();  // releases the device the failure left open
    EXPECT_EQ(V::OpenDevices(), 0);
}

TEST_F(AboutMusic, DestroyingThePlayingWindowShowsADeviceErrorAndEndsCleanly) {
    for (const V::Call call : {V::Call::Reset, V::Call::Close}) {
        SCOPED_TRACE(call == V::Call::Reset ? "reset fails" : "close fails");
        if (!Window) Window = std::make_unique<TAboutBox>();
        Window->show();
        ASSERT_TRUE(Playing());
        V::FailCall(call, WaveOut::MMSYSERR_ERROR);
        const QString shown = ErrorBoxDuring([&] { Window.reset(); });
        EXPECT_EQ(shown, DeviceErrorText(call == V::Call::Reset ? "[WaveOutReset]" : "[WaveOutClose(Stop)]",
                                         WaveOut::MMSYSERR_ERROR));
        // The engine released what the failure left open, and nothing escaped its destructor.
        EXPECT_EQ(V::OpenDevices(), 0);
        EXPECT_EQ(V::QueuedHeaders(), 0);
    }
}

TEST_F(AboutMusic, ASongThatEndsIsReleasedThroughTheEventLoop) {
    // A plain song of 20 frames: a tone on channel A, 0.4 seconds, a little more than one buffer.
    constexpr int frames = 20;
    std::vector<std::uint8_t> song(4 + 14 * frames, 0);
    std::memcpy(song.data(), "YM3!", 4);
    for (int f = 0; f < frames; ++f) {
        song[4 + 0 * frames + f] = 0x40;  // tone period of A
        song[4 + 7 * frames + f] = 0x3E;  // mixer: tone A only
        song[4 + 8 * frames + f] = 0x0F;  // level of A
    }
    V::SetPace(V::Pace::AsFastAsItCan);
    ASSERT_TRUE(Window->Engine->LoadSongFromMemory("SHORT.YM", song.data(), song.size()));
    Window->Engine->SetLoop(false);
    Window->show();
    vxtest::WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return !Playing();
        },
        std::chrono::seconds(5), std::chrono::milliseconds(5));
    // Nobody called Stop: the window's poll released the device of the finished song.
    EXPECT_FALSE(Playing());
    EXPECT_EQ(V::OpenDevices(), 0);
    EXPECT_EQ(V::Counts().Close, 1);
    EXPECT_GE(V::RecordedSize(), 65280u);
    Window->close();
}

// The program asks for the device before it creates its windows; the About window then takes that
// answer, once, instead of asking again. The early answer here is a failure that a second
// question would not give.
TEST(AboutMusicDeviceAskedEarly, TheWindowTakesTheEarlyAnswerOnce) {
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    V::Restore();
    V::FailCall(V::Call::GetDevCaps, WaveOut::MMSYSERR_NODRIVER);
    Unit2::AskForDevice();
    auto window = std::make_unique<TAboutBox>();
    EXPECT_FALSE(Unit2::MusicAvailable);
    EXPECT_EQ(window->Engine, nullptr);
    EXPECT_EQ(V::Counts().GetDevCaps, 1);
    window.reset();

    window = std::make_unique<TAboutBox>();
    EXPECT_TRUE(Unit2::MusicAvailable);
    EXPECT_NE(window->Engine, nullptr);
    EXPECT_EQ(V::Counts().GetDevCaps, 2);
    window.reset();
    V::Restore();
}

// At the program's start the window leaves its music undecided, and the device is asked for on a
// thread once the main window is up. Nothing is asked at creation; the first showing (or the
// music button) decides, with the answer asked for meanwhile, or by asking then.
TEST(AboutMusicDecidedWhenFirstNeeded, TheFirstShowingOrClickDecidesWithTheAnswerOfTheTime) {
    const struct {
        const char* name;
        bool askedMeanwhile;
        bool questionFails;
        bool clickFirst;  // the music button used before the first showing
        bool available;
        bool on;
    } cases[] = {
        {"asked meanwhile, a device", true, false, false, true, true},
        {"asked meanwhile, no device", true, true, false, false, false},
        {"never asked: the showing asks", false, false, false, true, true},
        {"the button decides, then mutes", true, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveOut::SelectBackend(WaveOut::Backend::Virtual);
        V::Restore();
        if (c.questionFails) V::FailCall(V::Call::GetDevCaps, WaveOut::MMSYSERR_NODRIVER);
        Unit2::DecideMusicWhenFirstNeeded();
        auto window = std::make_unique<TAboutBox>();
        EXPECT_EQ(V::Counts().GetDevCaps, 0);
        EXPECT_EQ(window->Engine, nullptr);
        if (c.askedMeanwhile) Unit2::AskForDevice();
        auto* button = window->findChild<QAbstractButton*>("SpeedButton1");
        if (c.clickFirst) button->click();
        window->show();
        EXPECT_EQ(V::Counts().GetDevCaps, 1);
        EXPECT_EQ(Unit2::MusicAvailable, c.available);
        EXPECT_EQ(Unit2::MusicOn, c.on);
        EXPECT_EQ(window->Engine != nullptr, c.available);
        EXPECT_EQ(button->property("glyph").toString(), c.on ? "V2" : "V1");
        EXPECT_EQ(window->findChild<QSlider*>("TrackBar1")->isEnabled(), c.available);
        EXPECT_EQ(window->Engine && window->Engine->IsPlaying(), c.on);
        window->close();
        window.reset();
        EXPECT_EQ(V::OpenDevices(), 0);
        EXPECT_EQ(V::Counts().GetDevCaps, 1);  // decided once
    }
    // The next window decides at its creation again.
    V::Restore();
    auto window = std::make_unique<TAboutBox>();
    EXPECT_EQ(V::Counts().GetDevCaps, 1);
    EXPECT_TRUE(Unit2::MusicAvailable);
    window.reset();
    V::Restore();
}

TEST(AboutMusicWithoutSong, ASongThatCannotBeLoadedMeansNoMusic) {
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
    V::Restore();
    Resources::ResourceHandle found = Resources::FindResource("YM", "FLYDREAM");
    ASSERT_NE(found, nullptr);
    Resources::ResourceHandle loaded = Resources::LoadResource(found);
    const std::uint8_t* bytes = Resources::LockResource(loaded);
    std::vector<std::uint8_t> song(bytes, bytes + Resources::SizeofResource(loaded));
    Resources::FreeResource(loaded);
    ASSERT_TRUE(Resources::UnregisterResource("YM", "FLYDREAM"));

    auto window = std::make_unique<TAboutBox>();
    EXPECT_FALSE(Unit2::MusicAvailable);
    EXPECT_FALSE(Unit2::MusicOn);
    EXPECT_EQ(window->Engine, nullptr);
    auto* button = window->findChild<QAbstractButton*>("SpeedButton1");
    EXPECT_EQ(button->property("glyph").toString(), "V1");
    EXPECT_FALSE(window->findChild<QSlider*>("TrackBar1")->isEnabled());
    window->show();
    button->click();
    EXPECT_EQ(V::Counts().Open, 0);
    window->close();
    window.reset();
    EXPECT_EQ(CYmPlayer::ActiveEngine.load(), nullptr);

    Resources::RegisterResource("YM", "FLYDREAM", std::move(song));
    V::Restore();
}

}  // namespace
