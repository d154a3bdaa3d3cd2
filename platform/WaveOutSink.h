#pragma once
// What a wave-out backend provides underneath the common device: a sink that plays bytes. The
// common layer owns the queue, the headers and the two device threads.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/WaveOut.h"

namespace WaveOut::Detail {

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

MMRESULT PortAudioDevicePresent();
MMRESULT OpenPortAudioSink(const WaveFormat& format, std::unique_ptr<Sink>& sink);

MMRESULT VirtualDevicePresent();
MMRESULT OpenVirtualSink(const WaveFormat& format, std::unique_ptr<Sink>& sink);
// Counts a call made on the virtual backend and returns the failure armed for it, or 0.
MMRESULT VirtualCallHook(Virtual::Call call);

}  // namespace WaveOut::Detail
