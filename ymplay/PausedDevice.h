#pragma once
// The sound device held while a song is paused: opened as the song plays (rate, bits, channels)
// and fed silence, so that a sound server that quits or a card that goes away is noticed within
// a buffer or two, as while the song plays, and not only at the next start.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/WaveOut.h"

namespace ymplay {

class PausedDevice {
public:
    // Opens the default device; Open() tells whether that worked, and why not.
    PausedDevice(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels);
    // Stops the silence and releases the device.
    ~PausedDevice();
    PausedDevice(const PausedDevice&) = delete;
    PausedDevice& operator=(const PausedDevice&) = delete;

    // Whether the device is held; failure receives the device's reason when it is not.
    bool Open(std::string* failure = nullptr) const;
    // Whether the held device was lost, and the system's words for why.
    bool Lost(std::string* reason) const;

private:
    static void Callback(WaveOut::DeviceHandle device, std::uint32_t message, std::uintptr_t instance,
                         std::uintptr_t param1, std::uintptr_t param2) noexcept;

    WaveOut::DeviceHandle Device = nullptr;
    WaveOut::MMRESULT OpenResult = WaveOut::MMSYSERR_NOERROR;
    std::unique_ptr<std::uint8_t[]> Silence;
    WaveOut::WaveHeader Headers[2];
    int Queued = 0;                  // headers handed to the device
    std::atomic<bool> Closing{false};
    std::atomic<int> Returned{0};    // headers the callback took out of play while closing
};

}  // namespace ymplay
