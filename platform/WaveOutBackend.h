#pragma once
// What a wave-out backend provides underneath the common device layer, and the hook that installs
// one. The layer owns the queue, the headers and the two device threads; a backend only opens
// sinks that play bytes. Without an installed backend the layer uses the real device.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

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
};

enum class DeviceCall { GetDevCaps, Open, PrepareHeader, Write, Reset, UnprepareHeader, Close };

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual const char* DeviceName() const = 0;
    // MMSYSERR_NOERROR when the backend has an output device.
    virtual MMRESULT DevicePresent() = 0;
    virtual MMRESULT OpenSink(const WaveFormat& format, std::unique_ptr<Sink>& sink) = 0;
    // Called first in every device call made on this backend; a result other than
    // MMSYSERR_NOERROR is returned at once and the call does nothing.
    virtual MMRESULT BeforeCall(DeviceCall) { return MMSYSERR_NOERROR; }
};

// The backend the next GetDevCaps and Open use; null returns to the real device. Devices already
// open keep their backend, which must outlive them.
void InstallBackend(DeviceBackend* backend);
DeviceBackend* InstalledBackend();

// What the devices opened from a backend hold now, for checks that nothing is left behind.
int OpenDevices(const DeviceBackend& backend);
// Headers written and not yet handed back through the callback.
int QueuedHeaders(const DeviceBackend& backend);

namespace Detail {

// The real device: ALSA's default output.
MMRESULT AlsaDevicePresent();
MMRESULT OpenAlsaSink(const WaveFormat& format, std::unique_ptr<Sink>& sink);

}  // namespace Detail

}  // namespace WaveOut
