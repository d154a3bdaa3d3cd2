#pragma once
// The wave-out device layer: the operations the engine streams through, with the guarantees of
// the platform's wave-out interface, on the real default device (ALSA's "default", which reaches
// PulseAudio or PipeWire where one runs) unless another backend is installed (WaveOutBackend.h).
// Offline renders write files through AudioFile instead.
//
// What a caller may rely on:
// - Open succeeds (0) or returns an error code and leaves nothing open. After a successful Open
//   the callback gets WOM_OPEN, then WOM_DONE once for every played header, in the order the
//   headers were written, and WOM_CLOSE when Close succeeds. Every call comes from the device's
//   own callback thread, one call at a time.
// - Queued headers play in order without a gap; a played header has WHDR_DONE set before its
//   callback is made.
// - Reset stops playback and hands every queued header back through the callback at once; once it
//   returns the device no longer reads any buffer.
// - UnprepareHeader of a header that is not prepared leaves it alone and returns 0.
// - Close returns WAVERR_STILLPLAYING while a header is queued. Reset and Close called from the
//   callback thread would wait on themselves, so there they return MMSYSERR_HANDLEBUSY.
// - A device whose sound server quits or whose card goes away while it is open is lost for good:
//   DeviceLost says so. It plays nothing more but still hands every header back at the pace it
//   would have played, so a caller that does not ask goes on in silence.

#include <atomic>
#include <cstdint>
#include <future>
#include <string>

namespace WaveOut {

struct Device;
using DeviceHandle = Device*;
using MMRESULT = std::uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFFu;  // the default device
constexpr std::uint32_t CALLBACK_FUNCTION = 0x00030000u;
constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

constexpr std::uint32_t WOM_OPEN = 955;
constexpr std::uint32_t WOM_CLOSE = 956;
constexpr std::uint32_t WOM_DONE = 957;

constexpr std::uint32_t WHDR_DONE = 0x1;
constexpr std::uint32_t WHDR_PREPARED = 0x2;
constexpr std::uint32_t WHDR_INQUEUE = 0x10;

// The 16-byte PCM wave format record.
struct WaveFormat {
    std::uint16_t wFormatTag = WAVE_FORMAT_PCM;
    std::uint16_t nChannels = 2;
    std::uint32_t nSamplesPerSec = 44100;
    std::uint32_t nAvgBytesPerSec = 176400;
    std::uint16_t nBlockAlign = 4;
    std::uint16_t wBitsPerSample = 16;
};

// The header that carries one buffer to the device. dwUser is the engine's retired flag; lpNext
// belongs to the device while the header is queued or on its way back.
struct WaveHeader {
    std::uint8_t* lpData = nullptr;
    std::uint32_t dwBufferLength = 0;
    std::atomic<std::uint32_t> dwFlags{0};
    std::atomic<std::uintptr_t> dwUser{0};
    std::uint32_t dwLoops = 0;
    WaveHeader* lpNext = nullptr;
};

// The capabilities record of a device: 52 bytes, as the platform lays it out.
struct WaveOutCaps {
    std::uint16_t wMid = 0;
    std::uint16_t wPid = 0;
    std::uint32_t vDriverVersion = 0;
    char szPname[32] = {};
    std::uint32_t dwFormats = 0;
    std::uint16_t wChannels = 0;
    std::uint16_t wReserved1 = 0;
    std::uint32_t dwSupport = 0;
};
static_assert(sizeof(WaveOutCaps) == 52);

using Callback = void (*)(DeviceHandle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                          std::uintptr_t param2);

// Device 0 is the only device: the query succeeds when the selected backend has an output device.
MMRESULT GetDevCaps(std::uint32_t deviceId, WaveOutCaps* caps, std::uint32_t size);
// GetDevCaps of device 0, asked on a thread of its own. Finding the real device loads the sound
// system's configuration and plug-ins and asks the sound server, which takes a while: a program
// asks early and takes the answer when it needs it.
std::future<MMRESULT> AskDevicePresent();
// deviceId is 0 or WAVE_MAPPER; flags must be CALLBACK_FUNCTION with a callback (or 0 without).
MMRESULT Open(DeviceHandle* device, std::uint32_t deviceId, const WaveFormat* format, Callback callback,
              std::uintptr_t instance, std::uint32_t flags);
MMRESULT PrepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size);
MMRESULT Write(DeviceHandle device, WaveHeader* header, std::uint32_t size);
MMRESULT Reset(DeviceHandle device);
MMRESULT UnprepareHeader(DeviceHandle device, WaveHeader* header, std::uint32_t size);
MMRESULT Close(DeviceHandle device);
// Whether the open device was lost; reason, when given, receives the system's words for why.
// False for a handle that is not open.
bool DeviceLost(DeviceHandle device, std::string* reason = nullptr);
// Writes a readable English text for the code, cut to size - 1 characters and terminated.
MMRESULT GetErrorText(MMRESULT code, char* text, std::uint32_t size);

}  // namespace WaveOut
