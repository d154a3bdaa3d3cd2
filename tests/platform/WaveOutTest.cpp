// The wave-out device layer on the virtual backend: callbacks, queue order, reset,
// the calls' error codes and the failure injection the streaming tests rely on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/VirtualWaveOut.h"
#include "testsupport/Waiting.h"

namespace {

using vxtest::WaitFor;

namespace V = WaveOut::Virtual;
using namespace WaveOut;

// The size argument of the header calls; PrepareHeader refuses one that is a byte smaller.
constexpr std::uint32_t HeaderSize = sizeof(WaveHeader);

// What the callback saw, in order, and on which threads.
struct Log {
    // Guards the three vectors below. The atomics are polled by the test thread while the device
    // runs, without this lock.
    std::mutex mutex;
    std::vector<std::uint32_t> messages;
    std::vector<WaveHeader*> headers;
    std::vector<std::thread::id> threads;
    // Callbacks running right now; a callback that finds it above zero on entry has overlapped
    // another.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> done{0};
    // Called for every WOM_DONE, on the callback thread.
    std::function<void(DeviceHandle, WaveHeader*)> onDone;
};

// Runs on the device's thread and finds its Log through the instance value given to Open. Only a
// WOM_DONE message has its param1 read as a header.
void LogCallback(DeviceHandle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                 std::uintptr_t) {
    Log& log = *reinterpret_cast<Log*>(instance);
    if (log.inside.fetch_add(1) != 0) log.overlapped = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // widens any overlap window
    {
        // Held for the vectors alone and released before onDone runs, so device calls made by that
        // hook do not happen under it.
        std::lock_guard lock(log.mutex);
        log.messages.push_back(message);
        log.threads.push_back(std::this_thread::get_id());
        if (message == WOM_DONE) log.headers.push_back(reinterpret_cast<WaveHeader*>(param1));
    }
    if (message == WOM_DONE) {
        auto* header = reinterpret_cast<WaveHeader*>(param1);
        // The done flag must already be set when the callback arrives, since the owner may reuse
        // the header from here on.
        EXPECT_NE(header->dwFlags.load() & WHDR_DONE, 0u);
        if (log.onDone) log.onDone(device, header);
        // Counted after the hook returns, so a test that waits on done also knows that the hook's
        // work is finished.
        log.done.fetch_add(1);
    }
    log.inside.fetch_sub(1);
}

// Derives the dependent fields so that they agree: the defaults give a block of 2 * 16 / 8 = 4
// bytes and 44100 * 4 = 176,400 bytes per second. Open refuses a format where they disagree.
WaveFormat Format(std::uint16_t channels = 2, std::uint16_t bits = 16, std::uint32_t rate = 44100) {
    WaveFormat f;
    f.nChannels = channels;
    f.wBitsPerSample = bits;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Gives a test a restored virtual backend, three headers over their own buffers, and a log. The
// device's callback holds a pointer to the log, so a test must close its device before the fixture
// goes away.
class WaveOutDevice : public ::testing::Test {
protected:
    void SetUp() override {
        SelectBackend(Backend::Virtual);
        V::Restore();
        for (int i = 0; i < 3; ++i) {
            // Buffers are filled with 1, 2 and 3, so the recorded bytes show which one was played
            // and when.
            buffers[i].assign(400, static_cast<std::uint8_t>(i + 1));
            headers[i].lpData = buffers[i].data();
            headers[i].dwBufferLength = 400;
        }
    }
    void TearDown() override {
        // A device left open by the test is reported here, before Restore resets the backend.
        EXPECT_EQ(V::OpenDevices(), 0);
        V::Restore();
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed
    // open the caller gets whatever Open left in the handle.
    DeviceHandle OpenLogged(const WaveFormat& format = Format()) {
        DeviceHandle device = nullptr;
        EXPECT_EQ(
            Open(&device, WAVE_MAPPER, &format, LogCallback, reinterpret_cast<std::uintptr_t>(&log), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
        return device;
    }

    // A failed ASSERT leaves only this helper, and the calling test runs on.
    void PrepareAll(DeviceHandle device) {
        for (WaveHeader& h : headers) ASSERT_EQ(PrepareHeader(device, &h, HeaderSize), MMSYSERR_NOERROR);
    }

    Log log;
    std::vector<std::uint8_t> buffers[3];
    WaveHeader headers[3];
};

TEST_F(WaveOutDevice, CallbacksComeOneAtATimeInWriteOrderOnTheDeviceThread) {
    DeviceHandle device = OpenLogged();
    PrepareAll(device);
    // Written in another order than prepared, so the order checked below can come only from the
    // writes.
    for (int i : {2, 0, 1}) ASSERT_EQ(Write(device, &headers[i], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 3; }));
    for (WaveHeader& h : headers) ASSERT_EQ(UnprepareHeader(device, &h, HeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(Close(device), MMSYSERR_NOERROR);

    // WOM_CLOSE is expected without any further wait, so Close must have delivered it before
    // returning.
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.messages, (std::vector<std::uint32_t>{WOM_OPEN, WOM_DONE, WOM_DONE, WOM_DONE, WOM_CLOSE}));
    EXPECT_EQ(log.headers, (std::vector<WaveHeader*>{&headers[2], &headers[0], &headers[1]}));
    for (std::thread::id id : log.threads) {
        EXPECT_EQ(id, log.threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    EXPECT_FALSE(log.overlapped.load());
    std::vector<std::uint8_t> expected;
    for (int i : {2, 0, 1}) expected.insert(expected.end(), buffers[i].begin(), buffers[i].end());
    EXPECT_EQ(V::Recorded(), expected);
    // Unpreparing clears the prepared flag and leaves the done flag standing.
    for (WaveHeader& h : headers) EXPECT_EQ(h.dwFlags.load(), WHDR_DONE);
}

TEST_F(WaveOutDevice, CallbackMayQueueItsHeaderAgain) {
    std::atomic<int> requeued{0};
    log.onDone = [&](DeviceHandle device, WaveHeader* header) {
        // The counter's old values 0 to 9 let ten completions write their header again. With the
        // two first writes that makes 12 completions and 12 * 400 = 4,800 recorded bytes.
        if (requeued.fetch_add(1) < 10) {
            EXPECT_EQ(Write(device, header, HeaderSize), MMSYSERR_NOERROR);
        }
    };
    DeviceHandle device = OpenLogged();
    PrepareAll(device);
    ASSERT_EQ(Write(device, &headers[0], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(Write(device, &headers[1], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 12; }));
    ASSERT_EQ(Close(device), MMSYSERR_NOERROR);
    EXPECT_EQ(V::RecordedSize(), 12u * 400u);
    EXPECT_FALSE(log.overlapped.load());
}

TEST_F(WaveOutDevice, ResetHandsEveryQueuedHeaderBackAtOnce) {
    // Held pace plays nothing until Release, so the three headers are sure to be still queued for
    // the refusals below.
    V::SetPace(V::Pace::Held);
    DeviceHandle device = OpenLogged();
    PrepareAll(device);
    for (WaveHeader& h : headers) ASSERT_EQ(Write(device, &h, HeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(V::QueuedHeaders(), 3);
    EXPECT_EQ(Close(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(UnprepareHeader(device, &headers[0], HeaderSize), WAVERR_STILLPLAYING);
    EXPECT_EQ(Write(device, &headers[0], HeaderSize), WAVERR_STILLPLAYING);
    // One buffer is played and the other two come back through Reset, which makes three
    // completions but only one played buffer.
    V::Release(1);
    ASSERT_TRUE(V::WaitPlayed(1, 5000));
    ASSERT_EQ(Reset(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 3; }));
    EXPECT_EQ(V::QueuedHeaders(), 0);
    EXPECT_EQ(V::PlayedBuffers(), 1);
    EXPECT_EQ(V::RecordedSize(), 400u);  // the two reset buffers were not played
    for (WaveHeader& h : headers) {
        // Reset hands headers back still prepared, so they could be written again without another
        // PrepareHeader.
        EXPECT_EQ(h.dwFlags.load(), WHDR_DONE | WHDR_PREPARED);
        EXPECT_EQ(UnprepareHeader(device, &h, HeaderSize), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(Close(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutDevice, ResetCutsARealTimeBufferShort) {
    V::SetPace(V::Pace::RealTime);
    DeviceHandle device = OpenLogged();
    std::vector<std::uint8_t> second(176400, 7);  // one second
    WaveHeader longHeader;
    longHeader.lpData = second.data();
    longHeader.dwBufferLength = static_cast<std::uint32_t>(second.size());
    ASSERT_EQ(PrepareHeader(device, &longHeader, HeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(Write(device, &longHeader, HeaderSize), MMSYSERR_NOERROR);
    // Waits until part of the buffer has been recorded, so that Reset lands in the middle of it.
    ASSERT_TRUE(WaitFor([&] { return V::RecordedSize() > 0; }));
    ASSERT_EQ(Reset(device), MMSYSERR_NOERROR);
    // Once Reset returns the device reads the buffer no more.
    const std::size_t played = V::RecordedSize();
    std::memset(second.data(), 0, second.size());
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 1; }));
    EXPECT_LT(played, second.size());
    EXPECT_EQ(V::RecordedSize(), played);
    // A buffer cut short does not count as played, although some of its bytes were recorded.
    EXPECT_EQ(V::PlayedBuffers(), 0);
    ASSERT_EQ(Close(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutDevice, CallsThatBreakTheRulesAreRefused) {
    DeviceHandle device = OpenLogged();
    EXPECT_EQ(Write(device, &headers[0], HeaderSize), WAVERR_UNPREPARED);
    // Unpreparing a header that was never prepared succeeds and changes no flag.
    EXPECT_EQ(UnprepareHeader(device, &headers[0], HeaderSize), MMSYSERR_NOERROR);  // not prepared: left alone
    EXPECT_EQ(headers[0].dwFlags.load(), 0u);
    EXPECT_EQ(PrepareHeader(device, &headers[0], HeaderSize - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(PrepareHeader(device, nullptr, HeaderSize), MMSYSERR_INVALPARAM);

    // Reset and Close from the callback's own thread would wait on themselves.
    std::atomic<MMRESULT> fromCallback[2] = {0, 0};
    // Results are stored in atomics because the hook runs on the device thread. They start at 0,
    // which is MMSYSERR_NOERROR, so a hook that never ran would fail the checks.
    log.onDone = [&](DeviceHandle d, WaveHeader*) {
        fromCallback[0] = Reset(d);
        fromCallback[1] = Close(d);
    };
    ASSERT_EQ(PrepareHeader(device, &headers[0], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_EQ(Write(device, &headers[0], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 1; }));
    EXPECT_EQ(fromCallback[0].load(), MMSYSERR_HANDLEBUSY);
    EXPECT_EQ(fromCallback[1].load(), MMSYSERR_HANDLEBUSY);
    // The Close refused inside the callback left the device open, so this one succeeds; after it
    // the handle is no longer accepted.
    ASSERT_EQ(Close(device), MMSYSERR_NOERROR);
    EXPECT_EQ(Close(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(Write(device, &headers[0], HeaderSize), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutDevice, OpenChecksTheFormatDeviceAndFlags) {
    struct Case {
        WaveFormat format;
        std::uint32_t deviceId;
        std::uint32_t flags;
        MMRESULT expected;
    };
    WaveFormat badAlign = Format();
    badAlign.nBlockAlign = 3;
    WaveFormat badRate = Format();
    badRate.nAvgBytesPerSec = 1;
    WaveFormat notPcm = Format();
    notPcm.wFormatTag = 3;
    // Both the mapper and device 0 open, while id 1 does not exist. The rows with 3 channels or 24
    // bits have matching derived fields (a block of 6 bytes), so they are refused for the channel
    // count or depth itself; badAlign and badRate break just one derived field.
    const Case cases[] = {
        {Format(), WAVE_MAPPER, CALLBACK_FUNCTION, MMSYSERR_NOERROR},
        {Format(), 0, CALLBACK_FUNCTION, MMSYSERR_NOERROR},
        {Format(1, 8, 22050), WAVE_MAPPER, CALLBACK_FUNCTION, MMSYSERR_NOERROR},
        {Format(), 1, CALLBACK_FUNCTION, MMSYSERR_BADDEVICEID},
        {Format(), WAVE_MAPPER, 0x50000, MMSYSERR_INVALFLAG},
        {Format(3, 16), WAVE_MAPPER, CALLBACK_FUNCTION, WAVERR_BADFORMAT},
        {Format(2, 24), WAVE_MAPPER, CALLBACK_FUNCTION, WAVERR_BADFORMAT},
        {badAlign, WAVE_MAPPER, CALLBACK_FUNCTION, WAVERR_BADFORMAT},
        {badRate, WAVE_MAPPER, CALLBACK_FUNCTION, WAVERR_BADFORMAT},
        {notPcm, WAVE_MAPPER, CALLBACK_FUNCTION, WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        // Starts as null for each case, so the check below catches a failed Open that leaves a
        // handle behind.
        DeviceHandle device = nullptr;
        EXPECT_EQ(Open(&device, c.deviceId, &c.format, LogCallback, reinterpret_cast<std::uintptr_t>(&log), c.flags),
                  c.expected);
        if (c.expected == MMSYSERR_NOERROR) {
            EXPECT_EQ(Close(device), MMSYSERR_NOERROR);
        } else {
            EXPECT_EQ(device, nullptr);
        }
    }
    EXPECT_EQ(V::OpenDevices(), 0);
}

TEST_F(WaveOutDevice, DeviceQueryFollowsThePresenceOfADevice) {
    WaveOutCaps caps;
    EXPECT_EQ(GetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(caps.szPname), 0u);
    EXPECT_EQ(GetDevCaps(0, &caps, 10), MMSYSERR_INVALPARAM);
    V::SetDevicePresent(false);
    EXPECT_EQ(GetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    DeviceHandle device = nullptr;
    const WaveFormat format = Format();
    // Instance 0 would make LogCallback use a null log; it is harmless only because a refused Open
    // sends no WOM_OPEN.
    EXPECT_EQ(Open(&device, WAVE_MAPPER, &format, LogCallback, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveOutDevice, DeviceQueryAskedOnAThreadGivesTheSameAnswers) {
    std::future<MMRESULT> present = AskDevicePresent();
    EXPECT_EQ(present.get(), MMSYSERR_NOERROR);
    V::SetDevicePresent(false);
    EXPECT_EQ(AskDevicePresent().get(), MMSYSERR_BADDEVICEID);
    V::SetDevicePresent(true);
    // The injected code wins although a device is present again.
    V::FailCall(V::Call::GetDevCaps, MMSYSERR_NODRIVER);
    EXPECT_EQ(AskDevicePresent().get(), MMSYSERR_NODRIVER);
    // The call made to fail is counted too: present, absent and injected make three.
    EXPECT_EQ(V::Counts().GetDevCaps, 3);
}

TEST_F(WaveOutDevice, AnyChosenCallFailsOnceWithTheChosenCode) {
    DeviceHandle device = OpenLogged();
    PrepareAll(device);
    // The last argument picks the second Write from now, so the first and third go through.
    V::FailCall(V::Call::Write, WAVERR_BADFORMAT, 2);
    EXPECT_EQ(Write(device, &headers[0], HeaderSize), MMSYSERR_NOERROR);
    EXPECT_EQ(Write(device, &headers[1], HeaderSize), WAVERR_BADFORMAT);
    EXPECT_EQ(headers[1].dwFlags.load(), WHDR_PREPARED);  // a failed call does nothing
    EXPECT_EQ(Write(device, &headers[2], HeaderSize), MMSYSERR_NOERROR);
    // Only two completions come, because the refused header never entered the queue.
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 2; }));
    V::FailCall(V::Call::Close, MMSYSERR_NOMEM);
    // A Close made to fail leaves the device open, so the handle still works for the second try.
    EXPECT_EQ(Close(device), MMSYSERR_NOMEM);
    EXPECT_EQ(V::OpenDevices(), 1);
    EXPECT_EQ(Close(device), MMSYSERR_NOERROR);
    // Failed calls are counted along with the others: three writes with one refused, and two
    // closes.
    const V::CallCounts counts = V::Counts();
    EXPECT_EQ(counts.Open, 1);
    EXPECT_EQ(counts.PrepareHeader, 3);
    EXPECT_EQ(counts.Write, 3);
    EXPECT_EQ(counts.Close, 2);
}

TEST_F(WaveOutDevice, ALostDeviceSaysSoAndStillHandsEveryHeaderBack) {
    DeviceHandle device = OpenLogged();
    PrepareAll(device);
    std::string reason = "unchanged";
    // The reason text is written only when the device is lost, so a caller's string survives a
    // false answer.
    EXPECT_FALSE(DeviceLost(device, &reason));
    EXPECT_EQ(reason, "unchanged");
    ASSERT_EQ(Write(device, &headers[0], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 1; }));

    // The loss comes while the queue is empty, so the first buffer's 400 bytes are complete and
    // remain the whole recording.
    V::LoseDevice("Input/output error");
    EXPECT_TRUE(DeviceLost(device));
    EXPECT_TRUE(DeviceLost(device, &reason));
    EXPECT_EQ(reason, "Input/output error");
    // The queue keeps moving, so a caller that does not ask is never left waiting.
    for (int i : {1, 2}) ASSERT_EQ(Write(device, &headers[i], HeaderSize), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return log.done.load() == 3; }));
    EXPECT_EQ(V::RecordedSize(), 400u);  // nothing was heard after the loss
    EXPECT_TRUE(DeviceLost(device));
    ASSERT_EQ(Close(device), MMSYSERR_NOERROR);
    // The loss is forgotten with the handle: a closed device answers false, as a null one does.
    EXPECT_FALSE(DeviceLost(device, &reason));  // no longer open
    EXPECT_FALSE(DeviceLost(nullptr));
}

TEST(WaveOutErrorText, EveryCodeHasAReadableTextThatFitsTheBuffer) {
    char text[256];
    for (MMRESULT code :
         {MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,
          MMSYSERR_NOMEM, MMSYSERR_NOTSUPPORTED, MMSYSERR_INVALFLAG, MMSYSERR_INVALPARAM, MMSYSERR_HANDLEBUSY,
          WAVERR_BADFORMAT, WAVERR_STILLPLAYING, WAVERR_UNPREPARED}) {
        ASSERT_EQ(GetErrorText(code, text, sizeof text), MMSYSERR_NOERROR) << code;
        EXPECT_GT(std::strlen(text), 10u) << code;
    }
    // An unknown code returns an error, yet the buffer still receives a text that names the
    // number.
    EXPECT_EQ(GetErrorText(12345, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_NE(std::strstr(text, "12345"), nullptr);
    char small[8];
    // Filling with 'x' leaves no terminator behind, so the length of 7 proves that the call cut
    // the text to fit and ended it within the 8 bytes.
    std::memset(small, 'x', sizeof small);
    GetErrorText(WAVERR_STILLPLAYING, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(GetErrorText(0, nullptr, 10), MMSYSERR_INVALPARAM);
}

}  // namespace
