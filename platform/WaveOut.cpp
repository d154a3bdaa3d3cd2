// The common wave-out device: handle registry, header queue, and the two threads of an open
// device. The play thread hands queued buffers to the backend's sink in order; the callback thread
// makes the caller's callbacks, one at a time, so that a slow callback never stalls playback.

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/WaveOut.h"
#include "platform/WaveOutBackend.h"

namespace WaveOut {

// The state shared by the caller, the play thread and the callback thread. The mutex guards both
// lists, current, resets, closing and callerId. A header travels from the queue to the back list
// and then, through WOM_DONE, to the caller. The headers belong to the caller and are linked in
// place, so they must stay alive until they have come back.
struct Device {
    DeviceBackend* backend = nullptr;
    std::unique_ptr<Sink> sink;
    Callback callback = nullptr;
    std::uintptr_t instance = 0;

    std::mutex mutex;
    std::condition_variable wakePlayer;  // a header was queued, or the device is closing
    std::condition_variable wakeCaller;  // a header came back, or the device is closing
    std::condition_variable playerIdle;  // the play thread let go of its buffer
    WaveHeader* queueHead = nullptr;     // written, not yet played
    WaveHeader* queueTail = nullptr;
    WaveHeader* backHead = nullptr;  // played or reset, callback not yet made
    WaveHeader* backTail = nullptr;
    WaveHeader* current = nullptr;  // the buffer the play thread is reading
    // Counts Reset calls, so the play thread can tell whether one happened while it was in Play.
    std::uint64_t resets = 0;
    bool closing = false;
    // Atomic because Play is given it while the mutex is not held.
    std::atomic<bool> abort{false};

    std::thread player;
    std::thread caller;
    // Set by the callback thread itself; Reset and Close compare it to recognise calls made from
    // inside a callback.
    std::thread::id callerId;
};

namespace {

// Guards the registry and installedBackend.
std::mutex registryMutex;
std::vector<std::unique_ptr<Device>> registry;
DeviceBackend* installedBackend = nullptr;

bool IsOpen(DeviceHandle device) {
    // Compares addresses without reading through the handle, so a stale or null one is simply not
    // found.
    std::lock_guard lock(registryMutex);
    return std::any_of(registry.begin(), registry.end(), [&](const auto& d) { return d.get() == device; });
}

// The list runs through the header's own lpNext, so a header can be in only one list at a time.
void Append(WaveHeader*& head, WaveHeader*& tail, WaveHeader* header) {
    header->lpNext = nullptr;
    if (tail)
        tail->lpNext = header;
    else
        head = header;
    tail = header;
}

// The list must not be empty. Taking the last header clears tail too, or the next Append would
// link onto a header already gone.
WaveHeader* PopFront(WaveHeader*& head, WaveHeader*& tail) {
    WaveHeader* header = head;
    head = header->lpNext;
    if (!head) tail = nullptr;
    header->lpNext = nullptr;
    return header;
}

// The header stays at the front of the queue while it plays and is popped only afterwards. Headers
// are therefore played in the order written, and a Reset in the meantime finds the playing one in
// the queue with the others.
void PlayLoop(Device* d) {
    std::unique_lock lock(d->mutex);
    for (;;) {
        d->wakePlayer.wait(lock, [&] { return d->closing || d->queueHead; });
        // Closing alone does not end the loop: headers still queued are played first.
        if (!d->queueHead) break;  // closing with nothing queued
        WaveHeader* header = d->queueHead;
        // Remembered before unlocking, for the comparison after Play.
        const std::uint64_t resets = d->resets;
        d->current = header;
        // Play can take as long as the buffer lasts; with the mutex held, Write and Reset would
        // have to wait for it.
        lock.unlock();
        if (header->dwBufferLength > 0 && header->lpData)
            d->sink->Play(header->lpData, header->dwBufferLength, d->abort);
        lock.lock();
        d->current = nullptr;
        // If resets was 3 before Play and is 4 now, Reset has already moved this header to the
        // back list. Popping again would take a header written since, or fail on an empty queue.
        if (d->resets == resets) {  // a Reset has already handed it back otherwise
            PopFront(d->queueHead, d->queueTail);
            header->dwFlags.fetch_or(WHDR_DONE);
            Append(d->backHead, d->backTail, header);
            d->wakeCaller.notify_one();
        }
        // Signalled on both paths, because a waiting Reset needs it precisely when the header was
        // not popped here.
        d->playerIdle.notify_all();
    }
}

// Makes each callback from this one thread: WOM_OPEN first, WOM_DONE for each returned header in
// order, WOM_CLOSE last.
void CallbackLoop(Device* d) {
    {
        std::lock_guard lock(d->mutex);
        // Stored before the first callback, so that even a Reset or Close made during WOM_OPEN is
        // recognised.
        d->callerId = std::this_thread::get_id();
    }
    if (d->callback) d->callback(d, WOM_OPEN, d->instance, 0, 0);
    std::unique_lock lock(d->mutex);
    for (;;) {
        d->wakeCaller.wait(lock, [&] { return d->closing || d->backHead; });
        // Reached with an empty list only when closing, so headers that came back earlier still
        // get their callback.
        if (!d->backHead) break;
        WaveHeader* header = PopFront(d->backHead, d->backTail);
        // Cleared before the callback, so that the callback may write the header again or
        // unprepare it.
        header->dwFlags.fetch_and(~WHDR_INQUEUE);
        // The callback may call Write, which locks this same non-recursive mutex.
        lock.unlock();
        if (d->callback) d->callback(d, WOM_DONE, d->instance, reinterpret_cast<std::uintptr_t>(header), 0);
        lock.lock();
    }
    lock.unlock();
    if (d->callback) d->callback(d, WOM_CLOSE, d->instance, 0, 0);
}

// The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs nBlockAlign 4
// and nAvgBytesPerSec 176400.
bool ValidFormat(const WaveFormat& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels < 1 || f.nChannels > 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < 4000 || f.nSamplesPerSec > 192000) return false;
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

// The lock is released on return, before the backend is called: DeviceBackend::Open takes
// registryMutex itself and would otherwise deadlock.
DeviceBackend& SelectedBackend() {
    std::lock_guard lock(registryMutex);
    return installedBackend ? *installedBackend : DefaultBackend();
}

}  // namespace

// Null brings back the default backend. Devices already open keep the backend they were opened
// with.
void InstallBackend(DeviceBackend* backend) {
    std::lock_guard lock(registryMutex);
    installedBackend = backend;
}

MMRESULT GetDevCaps(std::uint32_t deviceId, WaveOutCaps* caps, std::uint32_t size) {
    return SelectedBackend().GetDevCaps(deviceId, caps, size);
}

std::future<MMRESULT> AskDevicePresent() {
    // The async policy forces a separate thread. The future's destructor waits for the answer, so
    // a caller that drops the future blocks until it is there.
    return std::async(std::launch::async, [] {
        WaveOutCaps caps{};
        return GetDevCaps(0, &caps, sizeof caps);
    });
}

MMRESULT Open(DeviceHandle* device, std::uint32_t deviceId, const WaveFormat* format, Callback callback,
              std::uintptr_t instance, std::uint32_t flags) {
    return SelectedBackend().Open(device, deviceId, format, callback, instance, flags);
}

MMRESULT PrepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size) {
    return IsOpen(device) ? device->backend->PrepareHeader(device, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT Write(DeviceHandle device, WaveHeader* header, std::uint32_t size) {
    return IsOpen(device) ? device->backend->Write(device, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT Reset(DeviceHandle device) {
    return IsOpen(device) ? device->backend->Reset(device) : MMSYSERR_INVALHANDLE;
}

MMRESULT UnprepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size) {
    return IsOpen(device) ? device->backend->UnprepareHeader(device, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT Close(DeviceHandle device) {
    return IsOpen(device) ? device->backend->Close(device) : MMSYSERR_INVALHANDLE;
}

// An unknown handle gives false and leaves reason untouched.
bool DeviceLost(DeviceHandle device, std::string* reason) {
    return IsOpen(device) && device->sink->Lost(reason);
}

// What every backend's devices share; the backend adds only its sink.

MMRESULT DeviceBackend::GetDevCaps(std::uint32_t deviceId, WaveOutCaps* caps, std::uint32_t size) {
    // A larger size is accepted, and only the known structure is filled in.
    if (!caps || size < sizeof(WaveOutCaps)) return MMSYSERR_INVALPARAM;
    if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    MMRESULT present = DevicePresent();
    if (present != MMSYSERR_NOERROR) return present;
    *caps = WaveOutCaps{};
    // One byte less than the array: the structure was zeroed just before, so a cut name still ends
    // in a zero.
    std::strncpy(caps->szPname, DeviceName(), sizeof(caps->szPname) - 1);
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT DeviceBackend::Open(DeviceHandle* device, std::uint32_t deviceId, const WaveFormat* format,
                             Callback callback, std::uintptr_t instance, std::uint32_t flags) {
    if (!device || !format) return MMSYSERR_INVALPARAM;
    if (flags != CALLBACK_FUNCTION && flags != 0) return MMSYSERR_INVALFLAG;
    if (flags == CALLBACK_FUNCTION && !callback) return MMSYSERR_INVALPARAM;
    if (deviceId != 0 && deviceId != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (!ValidFormat(*format)) return WAVERR_BADFORMAT;

    auto d = std::make_unique<Device>();
    d->backend = this;
    // With flags 0 a callback passed in is ignored. Headers still come back, and the caller sees
    // it only from their flags.
    d->callback = flags == CALLBACK_FUNCTION ? callback : nullptr;
    d->instance = instance;
    // Opened before the device is registered or has threads, so a failure needs no undoing.
    MMRESULT result = OpenSink(*format, d->sink);
    if (result != MMSYSERR_NOERROR) return result;

    Device* raw = d.get();
    {
        std::lock_guard lock(registryMutex);
        // Registered before the threads start, so that a call made from the WOM_OPEN callback
        // already passes IsOpen.
        registry.push_back(std::move(d));
    }
    // The handle is stored before any callback can see it.
    *device = raw;
    raw->player = std::thread(PlayLoop, raw);
    raw->caller = std::thread(CallbackLoop, raw);
    return MMSYSERR_NOERROR;
}

MMRESULT DeviceBackend::PrepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size) {
    if (!header || size != sizeof(WaveHeader)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->mutex);
    // Sets one bit and leaves the others, so preparing a header twice changes nothing.
    header->dwFlags.fetch_or(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT DeviceBackend::Write(DeviceHandle device, WaveHeader* header, std::uint32_t size) {
    if (!header || size != sizeof(WaveHeader)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->mutex);
    // Once closing is set the play thread may already have ended, and a header queued now might
    // never come back.
    if (device->closing) return MMSYSERR_INVALHANDLE;
    const std::uint32_t flags = header->dwFlags.load();
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // Both flags change before the header joins the queue, under the same lock the play thread
    // needs to take it. A reused header thus loses its old WHDR_DONE before it can be played
    // again.
    header->dwFlags.store((flags & ~WHDR_DONE) | WHDR_INQUEUE);
    Append(device->queueHead, device->queueTail, header);
    device->wakePlayer.notify_one();
    return MMSYSERR_NOERROR;
}

// Hands back each queued header, the one being played included, and waits until the play thread
// has let go of its buffer. The callbacks for these headers come from the callback thread and may
// still be outstanding on return.
MMRESULT DeviceBackend::Reset(DeviceHandle device) {
    std::unique_lock lock(device->mutex);
    if (std::this_thread::get_id() == device->callerId) return MMSYSERR_HANDLEBUSY;
    // A device with nothing queued has only the end of a finished song left to play: that plays out.
    const bool stopping = device->queueHead || device->current;
    // Raised while the mutex is held, so the play thread sees the new count as soon as it gets the
    // lock after Play.
    ++device->resets;
    // Set before Interrupt, so that a Play it disturbs already finds the flag up.
    device->abort.store(true);
    device->sink->Interrupt();
    // With three headers queued and the first playing, all three get WHDR_DONE and move to the
    // back list in their order.
    while (device->queueHead) {
        WaveHeader* header = PopFront(device->queueHead, device->queueTail);
        header->dwFlags.fetch_or(WHDR_DONE);
        Append(device->backHead, device->backTail, header);
    }
    device->wakeCaller.notify_one();
    // Once Reset returns no buffer is read any more: the caller may refill it at once.
    device->playerIdle.wait(lock, [&] { return device->current == nullptr; });
    // Lowered only after current is null; earlier, the Play being stopped could miss it. By now no
    // Play is running, so Discard does not meet one either.
    device->abort.store(false);
    if (stopping) device->sink->Discard();
    return MMSYSERR_NOERROR;
}

MMRESULT DeviceBackend::UnprepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size) {
    if (!header || size != sizeof(WaveHeader)) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(device->mutex);
    const std::uint32_t flags = header->dwFlags.load();
    // The flag goes just before WOM_DONE is delivered, so a header can be unprepared from its own
    // callback onwards, but not while it only waits for that callback.
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags.store(flags & ~WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT DeviceBackend::Close(DeviceHandle device) {
    {
        // Held only for the checks and the flag: both threads need this mutex to finish, so
        // joining them under it would deadlock.
        std::lock_guard lock(device->mutex);
        // The callback thread would have to join itself.
        if (std::this_thread::get_id() == device->callerId) return MMSYSERR_HANDLEBUSY;
        if (device->closing) return MMSYSERR_INVALHANDLE;
        // Audio not yet played refuses the close, so the caller waits or calls Reset first.
        // Headers that only await their callback do not count.
        if (device->queueHead || device->current) return WAVERR_STILLPLAYING;
        device->closing = true;
        device->wakePlayer.notify_all();
        device->wakeCaller.notify_all();
    }
    // The callback thread delivers what already came back, then WOM_CLOSE, then ends.
    device->player.join();
    // After both joins no thread uses the device, and it can leave the registry.
    device->caller.join();
    std::unique_ptr<Device> owned;
    {
        std::lock_guard lock(registryMutex);
        auto it = std::find_if(registry.begin(), registry.end(), [&](const auto& d) { return d.get() == device; });
        // Moved out so that the device is destroyed after registryMutex is released; a slow sink
        // then does not hold up calls on other devices.
        owned = std::move(*it);
        registry.erase(it);
    }
    owned.reset();  // closes the sink
    return MMSYSERR_NOERROR;
}

// Unknown codes also get a text, with the number in it, but return MMSYSERR_BADERRNUM. Text that
// does not fit is cut and still terminated: size 4 leaves "The" of the success message.
MMRESULT GetErrorText(MMRESULT code, char* text, std::uint32_t size) {
    if (!text || size == 0) return MMSYSERR_INVALPARAM;
    const char* message = nullptr;
    switch (code) {
    case MMSYSERR_NOERROR:
        message = "The operation completed successfully.";
        break;
    case MMSYSERR_ERROR:
        message = "An unspecified error occurred in the wave-out device.";
        break;
    case MMSYSERR_BADDEVICEID:
        message = "There is no wave-out device with this identifier.";
        break;
    case MMSYSERR_ALLOCATED:
        message = "The wave-out device is already in use by another program.";
        break;
    case MMSYSERR_INVALHANDLE:
        message = "The wave-out device handle is not valid.";
        break;
    case MMSYSERR_NODRIVER:
        message = "No wave-out device driver is installed.";
        break;
    case MMSYSERR_NOMEM:
        message = "The wave-out device could not allocate enough memory.";
        break;
    case MMSYSERR_NOTSUPPORTED:
        message = "The wave-out device does not support this operation.";
        break;
    case MMSYSERR_INVALFLAG:
        message = "An invalid flag was passed to the wave-out device.";
        break;
    case MMSYSERR_INVALPARAM:
        message = "An invalid parameter was passed to the wave-out device.";
        break;
    case MMSYSERR_HANDLEBUSY:
        message = "The wave-out device is busy: the call came from its own callback.";
        break;
    case WAVERR_BADFORMAT:
        message = "The wave-out device does not support the requested wave format.";
        break;
    case WAVERR_STILLPLAYING:
        message = "Buffers are still queued at the wave-out device.";
        break;
    case WAVERR_UNPREPARED:
        message = "The wave header was not prepared.";
        break;
    default:
        break;
    }
    if (message) {
        std::snprintf(text, size, "%s", message);
        return MMSYSERR_NOERROR;
    }
    std::snprintf(text, size, "Unknown wave-out error %u.", static_cast<unsigned>(code));
    return MMSYSERR_BADERRNUM;
}

}  // namespace WaveOut
