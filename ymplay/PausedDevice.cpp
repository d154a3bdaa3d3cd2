#include "ymplay/PausedDevice.h"

#include <cstring>
#include <thread>

namespace ymplay {
namespace {

// A twentieth of a second each: a lost device shows within a look or two at the keys, and
// letting go of the device waits at most that long.
constexpr std::uint32_t BufferMilliseconds = 50;
constexpr std::uint32_t HeaderSize = sizeof(WaveOut::WaveHeader);

}  // namespace

PausedDevice::PausedDevice(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels) {
    WaveOut::WaveFormat format;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<std::uint16_t>(bits / 8 * channels);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    const std::uint32_t bytes = rate * BufferMilliseconds / 1000 * format.nBlockAlign;
    Silence = std::make_unique<std::uint8_t[]>(bytes);
    // Unsigned 8-bit samples are silent at their middle.
    std::memset(Silence.get(), bits == 8 ? 0x80 : 0, bytes);

    OpenResult = WaveOut::Open(&Device, WaveOut::WAVE_MAPPER, &format, &PausedDevice::Callback,
                               reinterpret_cast<std::uintptr_t>(this), WaveOut::CALLBACK_FUNCTION);
    if (OpenResult != WaveOut::MMSYSERR_NOERROR) {
        Device = nullptr;
        return;
    }
    for (WaveOut::WaveHeader& header : Headers) {
        header.lpData = Silence.get();
        header.dwBufferLength = bytes;
        if (WaveOut::PrepareHeader(Device, &header, HeaderSize) != WaveOut::MMSYSERR_NOERROR) break;
        if (WaveOut::Write(Device, &header, HeaderSize) != WaveOut::MMSYSERR_NOERROR) {
            WaveOut::UnprepareHeader(Device, &header, HeaderSize);
            break;
        }
        ++Queued;
    }
}

PausedDevice::~PausedDevice() {
    if (!Device) return;
    Closing.store(true);
    WaveOut::Reset(Device);
    // A header the callback wrote again just before Closing was seen comes back once played.
    while (Returned.load() < Queued) std::this_thread::yield();
    for (int i = 0; i < Queued; ++i) WaveOut::UnprepareHeader(Device, &Headers[i], HeaderSize);
    // Nothing is queued any more, so the close cannot be refused for a header still playing;
    // a device that fails to close has nothing of ours left to play.
    WaveOut::Close(Device);
}

bool PausedDevice::Open(std::string* failure) const {
    if (Device) return true;
    if (failure) {
        char text[256];
        WaveOut::GetErrorText(OpenResult, text, sizeof text);
        *failure = text;
    }
    return false;
}

bool PausedDevice::Lost(std::string* reason) const { return Device && WaveOut::DeviceLost(Device, reason); }

void PausedDevice::Callback(WaveOut::DeviceHandle device, std::uint32_t message, std::uintptr_t instance,
                            std::uintptr_t param1, std::uintptr_t) noexcept {
    if (message != WaveOut::WOM_DONE) return;
    auto* self = reinterpret_cast<PausedDevice*>(instance);
    auto* header = reinterpret_cast<WaveOut::WaveHeader*>(param1);
    if (!self->Closing.load() && WaveOut::Write(device, header, HeaderSize) == WaveOut::MMSYSERR_NOERROR) return;
    self->Returned.fetch_add(1);
}

}  // namespace ymplay
