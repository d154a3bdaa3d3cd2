// Streaming to the wave-out device through two buffers that take turns: Play fills and queues
// both, the device's callback refills each one as it comes back, Stop resets and releases.

#include <stdexcept>
#include <string>
#include <thread>

#include "player/CYmPlayer.h"

namespace {

using WaveOut::WaveHeader;

constexpr std::uint32_t HeaderSize = sizeof(WaveHeader);

// dwUser of a header is its retired flag: 1 once it is out of play until the next Play.
void Retire(WaveHeader& header) { header.dwUser.store(1, std::memory_order_release); }
bool Retired(const WaveHeader& header) { return header.dwUser.load(std::memory_order_acquire) != 0; }
bool Done(const WaveHeader& header) { return (header.dwFlags.load() & WaveOut::WHDR_DONE) != 0; }

void SetHeader(WaveHeader& header, std::uint8_t* data, std::uint32_t length) {
    header.lpData = data;
    header.dwBufferLength = length;
    header.dwFlags.store(0);
    header.dwUser.store(0, std::memory_order_release);
    header.dwLoops = 0;
}

// Lets waiting refills go once Play has queued what it queues, on every way out of Play.
class StartingGuard {
public:
    explicit StartingGuard(std::atomic<bool>& starting) : starting_(starting) { starting_.store(true); }
    ~StartingGuard() { starting_.store(false, std::memory_order_release); }
    StartingGuard(const StartingGuard&) = delete;
    StartingGuard& operator=(const StartingGuard&) = delete;

private:
    std::atomic<bool>& starting_;
};

// A header that will not be handed to the device: marked played and retired at once.
void SetAside(WaveHeader& header) {
    header.dwFlags.fetch_or(WaveOut::WHDR_DONE);
    Retire(header);
}

}  // namespace

void CYmEngine::RaiseWaveError(WaveOut::MMRESULT code, const char* label) {
    char text[256];
    WaveOut::GetErrorText(code, text, sizeof text);
    throw std::runtime_error(std::string("[") + label + "]\r\n" + text);
}

void CYmEngine::Play(std::uint64_t from) {
    FinishIfEnded();
    if (!Loaded || Playing.load() || !FillBuffer) return;
    // A device that an earlier failure left open is released before another is opened, so that a
    // header can never be queued at two devices.
    if (WaveOut) ReleaseDevice();
    // The device's callback finds its engine through ActiveEngine: one engine plays at a time.
    if (!TakeDeviceTurn()) return;

    WaveOut::WaveFormat format;
    format.wFormatTag = WaveOut::WAVE_FORMAT_PCM;
    format.nChannels = static_cast<std::uint16_t>(Channels);
    format.nSamplesPerSec = OutputRate();
    format.nBlockAlign = static_cast<std::uint16_t>(BitsPerSample / 8 * Channels);
    format.nAvgBytesPerSec = OutputRate() * format.nBlockAlign;
    format.wBitsPerSample = BitsPerSample;
    WaveOut::DeviceHandle device = nullptr;
    WaveOut::MMRESULT result = WaveOut::Open(&device, WaveOut::WAVE_MAPPER, &format, &CYmEngine::WaveOutCallback, 0,
                                             WaveOut::CALLBACK_FUNCTION);
    if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutOpen");
    WaveOut = device;

    ResetChip();
    Seek(from);
    SongFinished.store(false);
    Playing.store(true);

    // Both buffers are filled before the first is queued: the callback refills only headers that
    // have been queued, so its first refill can never overlap the second fill here.
    const auto length1 = static_cast<std::uint32_t>(RenderInto({Buffer1.get(), BufferBytes}));
    if (length1 == 0) {
        Playing.store(false);
        SetAside(Header1);
        SetAside(Header2);
        result = WaveOut::Close(WaveOut);
        if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutClose(Init)");
        WaveOut = nullptr;
        return;
    }
    const bool secondUsed = !SongEnded.load();
    std::uint32_t length2 = 0;
    if (secondUsed) {
        length2 = static_cast<std::uint32_t>(RenderInto({Buffer2.get(), BufferBytes}));
    }

    // Header2 is settled before Header1 is queued: the callback for Header1 may look at it.
    SetHeader(Header1, Buffer1.get(), length1);
    SetHeader(Header2, Buffer2.get(), length2);
    if (!secondUsed || length2 == 0) SetAside(Header2);

    const StartingGuard starting(Starting);
    // After a failed start the first error is the one reported; the device is then released as far
    // as it goes, and what is left open is released again by the next Play or Stop.
    result = WaveOut::PrepareHeader(WaveOut, &Header1, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) {
        Playing.store(false);
        SetAside(Header1);
        SetAside(Header2);
        if (WaveOut::Close(WaveOut) == WaveOut::MMSYSERR_NOERROR) WaveOut = nullptr;
        RaiseWaveError(result, "WaveOutPrepareHeaderN1");
    }
    result = WaveOut::Write(WaveOut, &Header1, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) {
        Playing.store(false);
        SetAside(Header1);
        SetAside(Header2);
        if (WaveOut::UnprepareHeader(WaveOut, &Header1, HeaderSize) == WaveOut::MMSYSERR_NOERROR &&
            WaveOut::Close(WaveOut) == WaveOut::MMSYSERR_NOERROR)
            WaveOut = nullptr;
        RaiseWaveError(result, "WaveOutWriteN1");
    }
    if (Retired(Header2)) return;

    // A failure with the second buffer leaves playback running on the first alone.
    result = WaveOut::PrepareHeader(WaveOut, &Header2, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) {
        SetAside(Header2);
        RaiseWaveError(result, "WaveOutPrepareHeaderN2");
    }
    result = WaveOut::Write(WaveOut, &Header2, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) {
        SetAside(Header2);
        RaiseWaveError(result, "WaveOutWriteN2");
    }
}

void CYmEngine::Stop() {
    if (!Playing.load()) {
        // A device left open by a failed release is released quietly: its error was reported.
        if (WaveOut) {
            try {
                ReleaseDevice();
            } catch (const std::exception&) {}
        }
        return;
    }
    Playing.store(false);
    ReleaseDevice();
}

void CYmEngine::ReleaseDevice() {
    SongFinished.store(false);
    WaveOut::MMRESULT result = WaveOut::Reset(WaveOut);
    if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutReset");
    // Only the callback retires a header that was queued; a refill that overlapped the reset
    // plays to its end first, at most one buffer.
    while (!Retired(Header1) || !Retired(Header2)) std::this_thread::yield();
    result = WaveOut::UnprepareHeader(WaveOut, &Header1, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutUnprepareHeader1(Stop)");
    result = WaveOut::UnprepareHeader(WaveOut, &Header2, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutUnprepareHeader2(Stop)");
    result = WaveOut::Close(WaveOut);
    if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutClose(Stop)");
    WaveOut = nullptr;
}

bool CYmEngine::FinishIfEnded() {
    if (!SongFinished.load(std::memory_order_acquire) || !Playing.load()) return false;
    Stop();
    return true;
}

void CYmEngine::WaveOutCallback(WaveOut::DeviceHandle, std::uint32_t message, std::uintptr_t, std::uintptr_t param1,
                                std::uintptr_t) noexcept {
    if (message != WaveOut::WOM_DONE) return;
    CYmEngine* engine = CYmPlayer::ActiveEngine.load(std::memory_order_acquire);
    if (!engine) return;
    auto* header = reinterpret_cast<WaveHeader*>(param1);
    if (header != &engine->Header1 && header != &engine->Header2) return;
    if (Retired(*header)) return;
    // Play queues its second buffer within a few calls, so the wait is short.
    while (engine->Starting.load(std::memory_order_acquire)) std::this_thread::yield();
    if (!engine->Playing.load()) {
        Retire(*header);
        return;
    }
    if (engine->SongEnded.load()) {
        // The last samples are queued: the song is finished once both buffers are back.
        const bool done1 = Done(engine->Header1);
        const bool done2 = Done(engine->Header2);
        if (done1) Retire(engine->Header1);
        if (done2) Retire(engine->Header2);
        if (done1 && done2) engine->SongFinished.store(true, std::memory_order_release);
        return;
    }
    std::uint8_t* const buffer = (header == &engine->Header1 ? engine->Buffer1 : engine->Buffer2).get();
    const auto length = static_cast<std::uint32_t>(engine->RenderInto({buffer, BufferBytes}));
    if (length == 0) {
        Retire(*header);
        return;
    }
    header->dwBufferLength = length;
    // The header stays prepared; a failed write only takes it out of play, nothing is reported here.
    if (WaveOut::Write(engine->WaveOut, header, HeaderSize) != WaveOut::MMSYSERR_NOERROR) Retire(*header);
}
