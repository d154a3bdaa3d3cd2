#pragma once
// What a wave-out backend provides underneath the device layer. A backend opens sinks that play
// bytes; the device calls made on a device go to the backend it was opened on, whose base
// implementation (WaveOut.cpp) keeps the queue, the headers and the two device threads. A backend
// that needs to see or refuse the calls overrides them and hands on to this base.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/WaveOut.h"

namespace WaveOut {

class Sink {
public:
    virtual ~Sink() = default;
    // Plays the bytes and returns when they are played, or early once abort is set. Called on the
    // device's play thread only.
    virtual void Play(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>& abort) = 0;
    // Wakes a Play that is waiting, after abort has been set.
    virtual void Interrupt() {}
    // Drops whatever was handed over but not yet heard; called while Play is not running.
    virtual void Discard() {}
    // Whether the device went away under the sink for good, and why. Any thread may ask.
    virtual bool Lost(std::string* /*reason*/) const { return false; }
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual const char* DeviceName() const = 0;
    // MMSYSERR_NOERROR when the backend has an output device.
    virtual MMRESULT DevicePresent() = 0;
    virtual MMRESULT OpenSink(const WaveFormat& format, std::unique_ptr<Sink>& sink) = 0;

    // The device calls of WaveOut.h. GetDevCaps and Open are made on the selected backend, the
    // others on the backend of a device that is open.
    virtual MMRESULT GetDevCaps(std::uint32_t deviceId, WaveOutCaps* caps, std::uint32_t size);
    virtual MMRESULT Open(DeviceHandle* device, std::uint32_t deviceId, const WaveFormat* format, Callback callback,
                          std::uintptr_t instance, std::uint32_t flags);
    virtual MMRESULT PrepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size);
    virtual MMRESULT Write(DeviceHandle device, WaveHeader* header, std::uint32_t size);
    virtual MMRESULT Reset(DeviceHandle device);
    virtual MMRESULT UnprepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size);
    virtual MMRESULT Close(DeviceHandle device);
};

// The real device: ALSA's default output (WaveOutAlsa.cpp), the backend used unless another is
// installed.
DeviceBackend& DefaultBackend();

// The backend the next GetDevCaps and Open use; null returns to the default one. Devices already
// open keep their backend, which must outlive them.
void InstallBackend(DeviceBackend* backend);

}  // namespace WaveOut
