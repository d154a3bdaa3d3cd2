// Streaming on the virtual device: a test fill routine writes a counting pattern, so that what the
// device played shows the order of the buffers, and any gap, repeat or overlap of two fills.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"
#include "testsupport/VirtualWaveOut.h"
#include "testsupport/Waiting.h"

namespace {

using vxtest::WaitFor;

namespace V = WaveOut::Virtual;

// Puts a counting pattern in place of rendered music, so the tests can drive the real Play, Stop
// and device callback and still predict the played values. Play makes the first fills on the
// caller's thread and the device callback makes the refills, both through TestFill, which also
// marks the song as ended. NewSong sets the length beforehand, and the gate lets a test hold a
// fill partway while another thread acts. The fixture below pairs this engine with the virtual
// device's pace and call counts, and ExpectReleased checks the state at rest.
class CountingEngine : public TestEngine {
public:
    // Marks a song as loaded without reading a file, as Play opens no device otherwise. The lambda
    // captures nothing, so the engine travels as the void pointer and is cast back to exactly this
    // class.
    CountingEngine() {
        SongPart().Loaded = true;
        Sequencer().UseStandInFill([](void* self) { static_cast<CountingEngine*>(self)->TestFill(); }, this);
    }
    // The fill routine belongs to this class: playback must end before this part is gone.
    ~CountingEngine() override { Stop(); }

    // Values the song has in all; LoopEnabled makes it endless. With EndOnEmpty the end is only
    // noticed by a fill that finds nothing left, which then gives no samples.
    void NewSong(std::uint32_t values, bool endOnEmpty = false) {
        // These fields have no lock, so call this only while no fill can run: before Play, or once
        // the song has finished. Fills and Overlapped keep their values.
        SongValues = values;
        Position = 0;
        EndOnEmpty = endOnEmpty;
    }

    void TestFill() {
        // fetch_add gives the count before this call, so anything but 0 means another fill is
        // still inside. The flag is never cleared, so one overlap anywhere in a test shows up at
        // its end.
        if (Inside.fetch_add(1) != 0) Overlapped = true;
        Fills.fetch_add(1);
        {
            // The lock covers only the gate and is dropped before the buffer is written. InGate
            // tells WaitInGate that the fill has really arrived here.
            std::unique_lock lock(GateMutex);
            if (GateClosed) {
                InGate = true;
                GateChanged.notify_all();
                GateChanged.wait(lock, [&] { return !GateClosed; });
                InGate = false;
            }
        }
        auto* out = static_cast<std::int16_t*>(CYmGlobals::OutPtr);
        std::uint32_t n = 0;
        // A looping song wraps in the middle of a buffer. With 48977 values the first fill takes
        // 32640, the second takes the remaining 16337 and then 16303 from the start.
        while (n < CYmGlobals::BufferCapacity) {
            if (Position == SongValues) {
                if (!LoopOn()) break;
                Position = 0;
            }
            out[n++] = Value(Position++);
        }
        CYmGlobals::SamplesInBuffer = static_cast<std::uint16_t>(n);
        // Normally the fill that takes the last value also ends the song. With EndOnEmpty a song
        // of exactly two buffers is not ended by its second fill, only by the third, which finds n
        // at 0.
        if (Position == SongValues && !LoopOn() && (!EndOnEmpty || n == 0))
            Sequencer().SetEnded(true);
        Inside.fetch_sub(1);
    }

    // The factor 7 is odd, so the 16-bit pattern repeats only after 65536 values, more than two
    // buffers of 32640. A repeated or swapped buffer therefore gives different values.
    static std::int16_t Value(std::uint32_t i) { return static_cast<std::int16_t>(i * 7 + 3); }

    // Holds the next fill to arrive; one already past the gate runs on.
    void CloseGate() {
        std::lock_guard lock(GateMutex);
        GateClosed = true;
    }
    // Has no time limit, so close the gate and make sure a fill is on its way before calling this.
    void WaitInGate() {
        std::unique_lock lock(GateMutex);
        GateChanged.wait(lock, [&] { return InGate; });
    }
    // Both the held fill and WaitInGate sleep on the same condition variable, hence notify_all.
    void OpenGate() {
        std::lock_guard lock(GateMutex);
        GateClosed = false;
        GateChanged.notify_all();
    }

    std::uint32_t SongValues = 0;
    std::uint32_t Position = 0;
    bool EndOnEmpty = false;
    std::atomic<int> Inside{0};
    std::atomic<bool> Overlapped{false};
    // Counts calls, including those that give no samples.
    std::atomic<int> Fills{0};

    // Guards GateClosed and InGate, which are plain bools.
    std::mutex GateMutex;
    std::condition_variable GateChanged;
    bool GateClosed = false;
    bool InGate = false;
};

// Copies the bytes instead of casting the pointer, which keeps alignment and aliasing rules out of
// the matter.
std::vector<std::int16_t> RecordedValues() {
    std::vector<std::uint8_t> bytes = V::Recorded();
    std::vector<std::int16_t> values(bytes.size() / 2);
    std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

// The played values are the song from its start, looping at songValues.
void ExpectSongFromStart(const std::vector<std::int16_t>& values, std::uint32_t songValues) {
    // The ASSERT leaves only this helper, at the first wrong value. An empty recording passes, so
    // the length needs its own check.
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(values[i], CountingEngine::Value(static_cast<std::uint32_t>(i % songValues))) << "value " << i;
    }
}

// Takes the text from the same platform call as the code under test, so the comparison does not
// depend on its wording.
std::string ExpectedMessage(const std::string& label, WaveOut::MMRESULT code) {
    char text[256];
    WaveOut::GetErrorText(code, text, sizeof text);
    return "[" + label + "]\r\n" + text;
}

// The marker text makes a missing exception show up as a readable mismatch in the caller's
// EXPECT_EQ.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        WaveOut::SelectBackend(WaveOut::Backend::Virtual);
        V::Restore();
    }
    // The engine goes first: its destructor stops playback, and only then can the device counts be
    // expected to be 0.
    void TearDown() override {
        engine.reset();
        EXPECT_EQ(V::OpenDevices(), 0);
        EXPECT_EQ(V::QueuedHeaders(), 0);
        V::Restore();
    }

    // Everything back at rest: stopped, device closed, both headers retired and unprepared.
    void ExpectReleased(bool headersUsed = true) {
        // A dwUser of 1 marks a header as retired, 0 as in play. Pass false when the open itself
        // failed, as the headers were then never put to use.
        EXPECT_FALSE(engine->Renderer().Playing.load());
        EXPECT_FALSE(engine->Device().DeviceOpen());
        EXPECT_EQ(V::OpenDevices(), 0);
        EXPECT_EQ(V::QueuedHeaders(), 0);
        for (const WaveOut::WaveHeader* h : {&engine->Device().Header(1), &engine->Device().Header(2)}) {
            if (headersUsed) {
                EXPECT_EQ(h->dwUser.load(), 1u);
            }
            EXPECT_EQ(h->dwFlags.load() & (WaveOut::WHDR_PREPARED | WaveOut::WHDR_INQUEUE), 0u);
        }
        EXPECT_FALSE(engine->Overlapped.load());
    }

    std::unique_ptr<CountingEngine> engine = std::make_unique<CountingEngine>();
    const std::uint32_t capacity = 32640;  // values in one 16-bit buffer
};

TEST_F(Streaming, PlayWithoutSongOpensNoDevice) {
    engine->SongPart().Loaded = false;
    engine->Play();
    EXPECT_FALSE(engine->Renderer().Playing.load());
    EXPECT_EQ(V::Counts().Open, 0);
    engine->Stop();
    EXPECT_EQ(V::Counts().Reset, 0);
}

// The song is 48977 values long, one and a half buffers and 17, so its loop points do not line up
// with buffer edges. Twelve buffers cross seven of them.
TEST_F(Streaming, LoopingSongStreamsInOrderUntilStop) {
    engine->SetLoop(true);
    engine->NewSong(capacity * 3 / 2 + 17);
    engine->Play();
    ASSERT_TRUE(engine->Renderer().Playing.load());
    ASSERT_TRUE(V::WaitPlayed(12, 5000));
    EXPECT_TRUE(engine->Renderer().Playing.load());
    EXPECT_FALSE(engine->Device().Finished());
    engine->Stop();
    ExpectReleased();
    auto values = RecordedValues();
    ASSERT_GE(values.size(), 12u * capacity);
    // What played before the Stop; a refill that overlapped the Stop may play after a reset buffer.
    values.resize(12u * capacity);
    ExpectSongFromStart(values, engine->SongValues);
}

// With the pace held no buffer comes back, so the two writes and two fills of the first Play stay
// exact and any extra one must come from the second.
TEST_F(Streaming, SecondPlayAndSecondStopDoNothing) {
    V::SetPace(V::Pace::Held);
    engine->SetLoop(true);
    engine->NewSong(capacity * 4);
    engine->Play();
    engine->Play();
    EXPECT_EQ(V::Counts().Open, 1);
    EXPECT_EQ(V::Counts().Write, 2);
    EXPECT_EQ(engine->Fills.load(), 2);
    engine->Stop();
    engine->Stop();
    EXPECT_EQ(V::Counts().Reset, 1);
    EXPECT_EQ(V::Counts().Close, 1);
    ExpectReleased();
}

// The first fill already ends the song, so Play writes one buffer and retires Header2 unused, with
// its done flag set.
TEST_F(Streaming, SongShorterThanOneBufferFinishesAndIsReleased) {
    engine->NewSong(1000);
    engine->Play();
    EXPECT_EQ(V::Counts().Write, 1);
    EXPECT_EQ(engine->Device().Header(2).dwUser.load(), 1u);
    EXPECT_NE(engine->Device().Header(2).dwFlags.load() & WaveOut::WHDR_DONE, 0u);
    ASSERT_TRUE(WaitFor([&] { return engine->Device().Finished(); }));
    // The callback cannot close the device; the controlling thread completes it.
    EXPECT_TRUE(engine->Renderer().Playing.load());
    EXPECT_TRUE(engine->FinishIfEnded());
    EXPECT_FALSE(engine->FinishIfEnded());
    ExpectReleased();
    const auto values = RecordedValues();
    EXPECT_EQ(values.size(), 1000u);
    ExpectSongFromStart(values, 1000);
}

// Nothing is released to play, so the header can come back only through the reset in Stop, and the
// recording stays empty.
TEST_F(Streaming, StopBeforeShortSongCameBackReturnsOnceItIsBack) {
    V::SetPace(V::Pace::Held);
    engine->NewSong(1000);
    engine->Play();
    engine->Stop();
    ExpectReleased();
    EXPECT_EQ(V::RecordedSize(), 0u);
}

// The second NewSong rewinds the pattern. Both runs land in one recording, and since each is
// exactly one song long, the modulo check fits across the join.
TEST_F(Streaming, PlayAfterFinishedSongStartsAgainFromTheBeginning) {
    engine->NewSong(capacity + 500);
    engine->Play();
    ASSERT_TRUE(WaitFor([&] { return engine->Device().Finished(); }));
    engine->NewSong(capacity + 500);
    engine->Play();  // completes the release first, then starts again
    ASSERT_TRUE(engine->Renderer().Playing.load());
    ASSERT_TRUE(WaitFor([&] { return engine->Device().Finished(); }));
    engine->Stop();
    ExpectReleased();
    EXPECT_EQ(V::Counts().Open, 2);
    EXPECT_EQ(V::Counts().Close, 2);
    const auto values = RecordedValues();
    ASSERT_EQ(values.size(), 2u * (capacity + 500));
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], CountingEngine::Value(static_cast<std::uint32_t>(i % (capacity + 500))));
}

TEST_F(Streaming, RefillWithNoSamplesRetiresItsHeaderAndTheSongFinishes) {
    engine->NewSong(capacity * 2, /*endOnEmpty=*/true);
    engine->Play();
    ASSERT_TRUE(WaitFor([&] { return engine->Device().Finished(); }));
    EXPECT_EQ(V::Counts().Write, 2);  // the empty refill was not queued
    EXPECT_EQ(engine->Fills.load(), 3);
    EXPECT_TRUE(engine->FinishIfEnded());
    ExpectReleased();
    EXPECT_EQ(RecordedValues().size(), 2u * capacity);
}

// With 0 values the fill inside Play ends the song at once, so Play itself must close what it
// opened.
TEST_F(Streaming, FirstFillWithNoSamplesClosesTheDeviceQuietly) {
    engine->NewSong(0);
    engine->Play();
    EXPECT_EQ(V::Counts().Open, 1);
    EXPECT_EQ(V::Counts().Close, 1);
    EXPECT_EQ(V::Counts().Write, 0);
    ExpectReleased();
}

TEST_F(Streaming, OpenAndCloseMessagesAreIgnored) {
    V::SetPace(V::Pace::Held);
    engine->SetLoop(true);
    engine->NewSong(capacity * 3);
    engine->Play();
    const int fills = engine->Fills.load();
    for (std::uint32_t message : {WaveOut::WOM_OPEN, WaveOut::WOM_CLOSE}) {
        // Called directly on the test thread with Header1 as its argument: if either message were
        // taken for a finished buffer, the fill count or dwUser would change.
        DevicePlayer::WaveOutCallback(nullptr, message, reinterpret_cast<std::uintptr_t>(&engine->Device()),
                                      reinterpret_cast<std::uintptr_t>(&engine->Device().Header(1)), 0);
    }
    EXPECT_EQ(engine->Fills.load(), fills);
    EXPECT_EQ(engine->Device().Header(1).dwUser.load(), 0u);
    EXPECT_EQ(engine->Device().Header(2).dwUser.load(), 0u);
    EXPECT_EQ(V::QueuedHeaders(), 2);
    engine->Stop();
    ExpectReleased();
}

struct ErrorCase {
    V::Call call;
    // Counts from 1: the second PrepareHeader or Write in Play is the one for Header2.
    int occurrence;
    bool inStop;
    const char* label;
};

class StreamingErrors : public Streaming, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StreamingErrors, EveryFailingStepRaisesItsLabelAndThePlatformText) {
    const ErrorCase c = GetParam();
    const WaveOut::MMRESULT code = WaveOut::MMSYSERR_NOMEM;
    V::SetPace(V::Pace::Held);
    engine->SetLoop(true);
    engine->NewSong(capacity * 5);
    // For the Stop cases Play must succeed, so the failure is armed only afterwards.
    if (c.inStop) engine->Play();
    V::FailCall(c.call, code, c.occurrence);
    const std::string message = ErrorOf([&] { c.inStop ? engine->Stop() : engine->Play(); });
    EXPECT_EQ(message, ExpectedMessage(c.label, code));

    // Only the Play labels for the second buffer end in 2; the Stop labels end in a bracket.
    const bool secondBuffer = std::string(c.label).back() == '2';
    if (secondBuffer && !c.inStop) {
        // Playback goes on with the first buffer alone.
        EXPECT_TRUE(engine->Renderer().Playing.load());
        EXPECT_EQ(engine->Device().Header(2).dwUser.load(), 1u);
        // With Header2 retired, three played buffers mean Header1 was refilled and queued twice.
        V::Release(3);
        ASSERT_TRUE(V::WaitPlayed(3, 5000));  // only possible with Header1 refilled and queued again
        EXPECT_EQ(engine->Device().Header(2).dwUser.load(), 1u);
        V::SetPace(V::Pace::AsFastAsItCan);  // a refill that overlaps the Stop must be able to play out
        engine->Stop();
    } else {
        EXPECT_FALSE(engine->Renderer().Playing.load());
        engine->Stop();  // does nothing visible, but releases what the failure left open
    }
    ExpectReleased(c.call != V::Call::Open);

    // A later Play starts again from the beginning.
    V::SetPace(V::Pace::AsFastAsItCan);
    // Clears the first run's recording, so that the check below begins at value 0.
    V::Restore();
    engine->SetLoop(false);
    engine->NewSong(capacity + 10);
    engine->Play();
    ASSERT_TRUE(WaitFor([&] { return engine->Device().Finished(); }));
    engine->Stop();
    ExpectReleased();
    ExpectSongFromStart(RecordedValues(), capacity + 10);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, StreamingErrors,
    ::testing::Values(ErrorCase{V::Call::Open, 1, false, "WaveOutOpen"},
                      ErrorCase{V::Call::PrepareHeader, 1, false, "WaveOutPrepareHeaderN1"},
                      ErrorCase{V::Call::Write, 1, false, "WaveOutWriteN1"},
                      ErrorCase{V::Call::PrepareHeader, 2, false, "WaveOutPrepareHeaderN2"},
                      ErrorCase{V::Call::Write, 2, false, "WaveOutWriteN2"},
                      ErrorCase{V::Call::Reset, 1, true, "WaveOutReset"},
                      ErrorCase{V::Call::UnprepareHeader, 1, true, "WaveOutUnprepareHeader1(Stop)"},
                      ErrorCase{V::Call::UnprepareHeader, 2, true, "WaveOutUnprepareHeader2(Stop)"},
                      ErrorCase{V::Call::Close, 1, true, "WaveOutClose(Stop)"}),
    [](const auto& info) {
        // Test names may not hold brackets, so WaveOutUnprepareHeader1(Stop) becomes
        // WaveOutUnprepareHeader1Stop.
        std::string name;
        for (char ch : std::string(info.param.label))
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

TEST_F(Streaming, CloseFailingAfterAnEmptyFirstFillIsReported) {
    engine->NewSong(0);
    V::FailCall(V::Call::Close, WaveOut::MMSYSERR_ERROR);
    EXPECT_EQ(ErrorOf([&] { engine->Play(); }), ExpectedMessage("WaveOutClose(Init)", WaveOut::MMSYSERR_ERROR));
    EXPECT_FALSE(engine->Renderer().Playing.load());
    engine->Stop();
    ExpectReleased();
}

TEST_F(Streaming, FailedReleaseAfterAFailedStartKeepsTheFirstError) {
    // The write of Header1 fails, and so does the close that follows: the write is what is reported.
    engine->NewSong(capacity * 3);
    V::FailCall(V::Call::Write, WaveOut::WAVERR_BADFORMAT);
    V::FailCall(V::Call::Close, WaveOut::MMSYSERR_ERROR);
    EXPECT_EQ(ErrorOf([&] { engine->Play(); }), ExpectedMessage("WaveOutWriteN1", WaveOut::WAVERR_BADFORMAT));
    EXPECT_FALSE(engine->Renderer().Playing.load());
    // The failed close leaves the device open although Playing is already false.
    EXPECT_EQ(V::OpenDevices(), 1);
    // The next Play releases the device left open before it opens another.
    engine->Play();
    EXPECT_EQ(V::OpenDevices(), 1);
    engine->Stop();
    ExpectReleased();
}

TEST_F(Streaming, FailedWriteInTheCallbackRetiresTheHeaderQuietly) {
    V::SetPace(V::Pace::Held);
    engine->SetLoop(true);
    engine->NewSong(capacity * 5);
    engine->Play();
    V::FailCall(V::Call::Write, WaveOut::MMSYSERR_ERROR);  // the refill of Header1
    V::Release(1);
    ASSERT_TRUE(WaitFor([&] { return engine->Device().Header(1).dwUser.load() == 1; }));
    EXPECT_TRUE(engine->Renderer().Playing.load());
    V::Release(2);  // Header2 plays and is refilled; Header1 stays out of play
    ASSERT_TRUE(V::WaitPlayed(3, 5000));
    EXPECT_EQ(engine->Device().Header(1).dwUser.load(), 1u);
    V::SetPace(V::Pace::AsFastAsItCan);
    engine->Stop();
    ExpectReleased();
}

TEST_F(Streaming, StopOverlappingARefillWaitsForThatBufferToPlay) {
    V::SetPace(V::Pace::Held);
    engine->SetLoop(true);
    engine->NewSong(capacity * 5);
    engine->Play();
    // Closed only after Play, whose own two fills run on this thread and would otherwise wait here
    // forever.
    engine->CloseGate();
    V::Release(1);         // Header1 comes back; its refill stops at the gate
    engine->WaitInGate();  // the callback has passed its Playing test
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        engine->Stop();
        stopped = true;
    });
    ASSERT_TRUE(WaitFor([&] { return V::Counts().Reset == 1; }));
    // Gives a Stop that returns too early the time to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(stopped.load());  // Header1 is still in play
    engine->OpenGate();            // the refill goes on and queues Header1 after the reset
    ASSERT_TRUE(WaitFor([&] { return V::Counts().Write == 3; }));
    EXPECT_FALSE(stopped.load());
    V::Release(1);  // it plays to its end, comes back and is retired
    stopper.join();
    EXPECT_TRUE(stopped.load());
    ExpectReleased();
    // The first buffer and the late refill; Header2 came back through the reset without being
    // played.
    EXPECT_EQ(V::PlayedBuffers(), 2);
}

TEST_F(Streaming, ThousandPlayStopCyclesLeaveNothingQueuedOrPrepared) {
    V::SetRecording(false);
    engine->SetLoop(true);
    engine->NewSong(capacity * 3);
    for (int i = 0; i < 1000; ++i) {
        engine->Play();
        ASSERT_TRUE(engine->Renderer().Playing.load());
        // Varies how far the device thread gets before Stop.
        if (i % 3 == 0) std::this_thread::yield();
        engine->Stop();
        ASSERT_FALSE(engine->Renderer().Playing.load());
    }
    ExpectReleased();
    EXPECT_EQ(V::Counts().Open, 1000);
    EXPECT_EQ(V::Counts().Close, 1000);
}

}  // namespace
