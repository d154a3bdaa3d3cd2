/*
 * Simulates a wave-out device behind the device layer's backend interface, so tests can pace
 * playback, make calls fail and read back what was played. A device call enters VirtualBackend,
 * where Admit counts it and may refuse it; otherwise it goes on to the DeviceBackend base class.
 * Sound data ends up in VirtualSink::Play, which waits as the pace demands and then records the
 * bytes. The Virtual functions steer and inspect all this through one process-wide state under a
 * single mutex, with one condition variable waking both waiting sinks and waiting tests.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "testsupport/VirtualWaveOut.h"

namespace WaveOut {

namespace {

// Sizes the armed table, which is indexed by the Virtual::Call value, so it must grow with that
// enum.
constexpr int CallKinds = 7;

struct ArmedFailure {
    int remaining = 0;  // 0: nothing armed
    MMRESULT code = MMSYSERR_NOERROR;
};

// The mutex guards every other member except the condition variable. Whoever changes something a
// wait tests (pace, credits, played) must also notify changed.
struct VirtualState {
    std::mutex mutex;
    std::condition_variable changed;
    Virtual::Pace pace = Virtual::Pace::AsFastAsItCan;
    bool present = true;
    bool recording = true;
    ArmedFailure armed[CallKinds];
    Virtual::CallCounts counts;
    std::vector<std::uint8_t> recorded;
    int played = 0;
    int credits = 0;
    bool lost = false;
    std::string lostReason;
};

// A function-local static is built on first use, and safely so when several threads arrive at
// once.
VirtualState& State() {
    static VirtualState state;
    return state;
}

class VirtualSink : public Sink {
public:
    explicit VirtualSink(const WaveFormat& format)
        : bytesPerSecond_(format.nAvgBytesPerSec), blockAlign_(format.nBlockAlign) {}

    void Play(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>& abort) override {
        VirtualState& s = State();
        std::unique_lock lock(s.mutex);
        if (s.pace == Virtual::Pace::Held) {
            // Waiting releases the mutex, so Release, SetPace and Restore can get in to end the
            // wait. Credits add up: after Release(2), the next two buffers pass without waiting.
            s.changed.wait(lock, [&] { return abort.load() || s.credits > 0 || s.pace != Virtual::Pace::Held; });
            if (abort.load()) return;
            // A buffer let through by a change of pace uses up no credit.
            if (s.pace == Virtual::Pace::Held) --s.credits;
            Keep(s, data, bytes);
        } else if (s.pace == Virtual::Pace::AsFastAsItCan) {
            Keep(s, data, bytes);
        } else {
            // Real time in steps of about 10 ms, so that a Reset cuts the buffer short promptly.
            const std::size_t step =
                std::max<std::size_t>(blockAlign_, bytesPerSecond_ / 100 / blockAlign_ * blockAlign_);
            // Each deadline is reckoned from this one start, so late wake-ups do not add up over a
            // long buffer.
            const auto start = std::chrono::steady_clock::now();
            for (std::size_t done = 0; done < bytes;) {
                const std::size_t chunk = std::min(step, bytes - done);
                // At 176400 bytes per second, a first chunk of 1764 bytes falls due 10000
                // microseconds after the start. The ull factor keeps the product in 64 bits.
                const auto due = start + std::chrono::microseconds((done + chunk) * 1000000ull / bytesPerSecond_);
                // On abort the chunks already kept stay recorded, but the buffer does not count as
                // played. A new pace set meanwhile does not hurry this buffer; it applies from the
                // next one.
                if (s.changed.wait_until(lock, due, [&] { return abort.load(); })) return;
                Keep(s, data + done, chunk);
                done += chunk;
            }
        }
        ++s.played;
        s.changed.notify_all();
    }

    // Taking the mutex before notifying closes a gap: a Play that has just found abort unset, but
    // is not yet asleep, still holds the mutex, so the wake-up cannot slip past it.
    void Interrupt() override {
        std::lock_guard lock(State().mutex);
        State().changed.notify_all();
    }

    bool Lost(std::string* reason) const override {
        std::lock_guard lock(State().mutex);
        if (State().lost && reason) *reason = State().lostReason;
        return State().lost;
    }

private:
    // Call with the mutex held. Bytes dropped here still count towards played, since Play goes on
    // as usual.
    static void Keep(VirtualState& s, const std::uint8_t* data, std::size_t bytes) {
        if (s.recording && !s.lost) s.recorded.insert(s.recorded.end(), data, data + bytes);
    }

    std::size_t bytesPerSecond_;
    std::size_t blockAlign_;
};

int& CountOf(Virtual::CallCounts& counts, Virtual::Call call) {
    switch (call) {
    case Virtual::Call::GetDevCaps:
        return counts.GetDevCaps;
    case Virtual::Call::Open:
        return counts.Open;
    case Virtual::Call::PrepareHeader:
        return counts.PrepareHeader;
    case Virtual::Call::Write:
        return counts.Write;
    case Virtual::Call::Reset:
        return counts.Reset;
    case Virtual::Call::UnprepareHeader:
        return counts.UnprepareHeader;
    case Virtual::Call::Close:
        break;
    }
    // Close is returned after the switch so that every path yields a reference.
    return counts.Close;
}

// Counts the call and returns the failure armed for it, if any.
MMRESULT Admit(Virtual::Call call) {
    VirtualState& s = State();
    std::lock_guard lock(s.mutex);
    ++CountOf(s.counts, call);
    ArmedFailure& armed = s.armed[static_cast<int>(call)];
    // Armed with 3, the count goes 3, 2, 1 and the third call gets the code. It then rests at 0,
    // so a failure strikes once and later calls pass.
    if (armed.remaining > 0 && --armed.remaining == 0) return armed.code;
    return MMSYSERR_NOERROR;
}

// What the devices opened here hold: open devices, and headers written and not yet handed back
// through the callback. The callback of every device goes through Relay to count what comes back.
std::atomic<int> openDevices{0};
std::atomic<int> queuedHeaders{0};

// Open allocates one per device; RelayCallback frees it on WOM_CLOSE, or Open itself does when
// opening fails.
struct Relay {
    Callback callback;  // null: the caller asked for no callbacks
    std::uintptr_t instance;
};

void RelayCallback(DeviceHandle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                   std::uintptr_t param2) {
    auto* relay = reinterpret_cast<Relay*>(instance);
    // Lowered before the caller's callback runs, so code in that callback already sees the new
    // count.
    if (message == WOM_DONE) --queuedHeaders;
    if (relay->callback) relay->callback(device, message, relay->instance, param1, param2);
    if (message == WOM_CLOSE) delete relay;
}

class VirtualBackend : public DeviceBackend {
public:
    const char* DeviceName() const override { return "Virtual test device"; }

    MMRESULT DevicePresent() override {
        std::lock_guard lock(State().mutex);
        return State().present ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
    }

    MMRESULT OpenSink(const WaveFormat& format, std::unique_ptr<Sink>& sink) override {
        // DevicePresent takes the mutex itself, which is not recursive, so it must not be called
        // with the lock held.
        if (DevicePresent() != MMSYSERR_NOERROR) return MMSYSERR_BADDEVICEID;
        sink = std::make_unique<VirtualSink>(format);
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetDevCaps(std::uint32_t deviceId, WaveOutCaps* caps, std::uint32_t size) override {
        if (MMRESULT refused = Admit(Virtual::Call::GetDevCaps)) return refused;
        return DeviceBackend::GetDevCaps(deviceId, caps, size);
    }

    MMRESULT Open(DeviceHandle* device, std::uint32_t deviceId, const WaveFormat* format, Callback callback,
                  std::uintptr_t instance, std::uint32_t flags) override {
        if (MMRESULT refused = Admit(Virtual::Call::Open)) return refused;
        // Flags the layer refuses reach it as they came.
        if (flags != 0 && (flags != CALLBACK_FUNCTION || !callback))
            return DeviceBackend::Open(device, deviceId, format, callback, instance, flags);
        // The relay is installed even when the caller wants no callback, because the header count
        // depends on seeing WOM_DONE.
        auto* relay = new Relay{flags == CALLBACK_FUNCTION ? callback : nullptr, instance};
        const MMRESULT result = DeviceBackend::Open(device, deviceId, format, RelayCallback,
                                                    reinterpret_cast<std::uintptr_t>(relay), CALLBACK_FUNCTION);
        if (result == MMSYSERR_NOERROR)
            ++openDevices;
        else
            delete relay;
        return result;
    }

    MMRESULT PrepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size) override {
        if (MMRESULT refused = Admit(Virtual::Call::PrepareHeader)) return refused;
        return DeviceBackend::PrepareHeader(device, header, size);
    }

    MMRESULT Write(DeviceHandle device, WaveHeader* header, std::uint32_t size) override {
        if (MMRESULT refused = Admit(Virtual::Call::Write)) return refused;
        // Counted before the device can hand it back.
        ++queuedHeaders;
        const MMRESULT result = DeviceBackend::Write(device, header, size);
        if (result != MMSYSERR_NOERROR) --queuedHeaders;
        return result;
    }

    MMRESULT Reset(DeviceHandle device) override {
        if (MMRESULT refused = Admit(Virtual::Call::Reset)) return refused;
        return DeviceBackend::Reset(device);
    }

    MMRESULT UnprepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size) override {
        if (MMRESULT refused = Admit(Virtual::Call::UnprepareHeader)) return refused;
        return DeviceBackend::UnprepareHeader(device, header, size);
    }

    MMRESULT Close(DeviceHandle device) override {
        // A refused Close never reaches the layer, so the device stays open and stays counted.
        if (MMRESULT refused = Admit(Virtual::Call::Close)) return refused;
        const MMRESULT result = DeviceBackend::Close(device);
        if (result == MMSYSERR_NOERROR) --openDevices;
        return result;
    }
};

// Devices keep a pointer to their backend until they are closed, so it lives as long as the process.
VirtualBackend virtualBackend;

}  // namespace

void SelectBackend(Backend backend) { InstallBackend(backend == Backend::Virtual ? &virtualBackend : nullptr); }

namespace Virtual {

// Resets field by field, as the mutex and condition variable must survive for threads using them.
// The open-device and queued-header counts are left alone because they describe devices that may
// still exist.
void Restore() {
    VirtualState& s = State();
    std::lock_guard lock(s.mutex);
    s.pace = Pace::AsFastAsItCan;
    s.present = true;
    s.recording = true;
    for (ArmedFailure& armed : s.armed) armed = ArmedFailure{};
    s.counts = CallCounts{};
    s.recorded.clear();
    s.recorded.shrink_to_fit();
    s.played = 0;
    s.credits = 0;
    s.lost = false;
    s.lostReason.clear();
    // Wakes a sink waiting in pace Held, which now plays its buffer.
    s.changed.notify_all();
}

void SetPace(Pace pace) {
    std::lock_guard lock(State().mutex);
    State().pace = pace;
    State().changed.notify_all();
}

void SetDevicePresent(bool present) {
    std::lock_guard lock(State().mutex);
    State().present = present;
}

void SetRecording(bool on) {
    std::lock_guard lock(State().mutex);
    State().recording = on;
}

// Needs no notify, since no wait tests lost.
void LoseDevice(const std::string& reason) {
    std::lock_guard lock(State().mutex);
    State().lost = true;
    State().lostReason = reason;
}

// Replaces any failure still armed for the same kind of call; an occurrence below 1 counts as 1.
void FailCall(Call call, MMRESULT code, int occurrence) {
    std::lock_guard lock(State().mutex);
    State().armed[static_cast<int>(call)] = ArmedFailure{std::max(occurrence, 1), code};
}

void Release(int buffers) {
    std::lock_guard lock(State().mutex);
    State().credits += std::max(buffers, 0);
    State().changed.notify_all();
}

// The total runs from Restore, so after three played buffers WaitPlayed(5) waits for two more, and
// WaitPlayed(3) returns true at once.
bool WaitPlayed(int buffers, int timeoutMs) {
    VirtualState& s = State();
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.played >= buffers; });
}

// Copies the bytes under the lock, so the result stays steady while playback goes on; RecordedSize
// avoids that copy.
std::vector<std::uint8_t> Recorded() {
    std::lock_guard lock(State().mutex);
    return State().recorded;
}

std::size_t RecordedSize() {
    std::lock_guard lock(State().mutex);
    return State().recorded.size();
}

CallCounts Counts() {
    std::lock_guard lock(State().mutex);
    return State().counts;
}

int OpenDevices() { return openDevices.load(); }

int QueuedHeaders() { return queuedHeaders.load(); }

int PlayedBuffers() {
    std::lock_guard lock(State().mutex);
    return State().played;
}

}  // namespace Virtual

}  // namespace WaveOut
