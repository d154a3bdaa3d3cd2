// Streaming to the wave-out device through two buffers that take turns: Play fills and queues
// both, the device's callback refills each one as it comes back, Stop resets and releases.

#include "player/DevicePlayer.h"

#include <stdexcept>
#include <string>
#include <thread>

#include "player/Renderer.h"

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

// Only the programs that play link this library, and with it the engine's Play.
void CYmEngine::Play(std::uint64_t from) {
    if (!Device) Device = std::make_unique<DevicePlayer>(*this, *Renderer);
    Device->Play(from);
}

DevicePlayer::DevicePlayer(CYmEngine& owner, SongRenderer& renderer)
    : Owner(owner),
      Renderer(renderer),
      Buffer1(std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes)),
      Buffer2(std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes)) {}

DevicePlayer::~DevicePlayer() = default;

void DevicePlayer::RaiseWaveError(WaveOut::MMRESULT code, const char* label) {
    char text[256];
    WaveOut::GetErrorText(code, text, sizeof text);
    throw std::runtime_error(std::string("[") + label + "]\r\n" + text);
}

void DevicePlayer::OpenDevice() {
    WaveOut::WaveFormat format;
    format.wFormatTag = WaveOut::WAVE_FORMAT_PCM;
    format.nChannels = static_cast<std::uint16_t>(Renderer.OutputChannels());
    format.nSamplesPerSec = Renderer.OutputRate();
    format.nBlockAlign = static_cast<std::uint16_t>(Renderer.OutputBits() / 8 * Renderer.OutputChannels());
    format.nAvgBytesPerSec = Renderer.OutputRate() * format.nBlockAlign;
    format.wBitsPerSample = Renderer.OutputBits();
    WaveOut::DeviceHandle device = nullptr;
    const WaveOut::MMRESULT result =
        WaveOut::Open(&device, WaveOut::WAVE_MAPPER, &format, &DevicePlayer::WaveOutCallback,
                      reinterpret_cast<std::uintptr_t>(this), WaveOut::CALLBACK_FUNCTION);
    if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutOpen");
    WaveOut = device;
}

void DevicePlayer::Play(std::uint64_t from) {
    FinishIfEnded();
    if (!Renderer.CanRender() || Renderer.Playing.load()) return;
    // A device that an earlier failure left open is released before another is opened, so that a
    // header can never be queued at two devices.
    if (WaveOut) ReleaseDevice();
    // The device's callback finds its engine through ActiveEngine: one engine plays at a time.
    if (!CYmPlayer::TakeDeviceTurn(Owner)) return;
    OpenDevice();

    Renderer.StartOver();
    Renderer.Seek(from);
    SongFinished.store(false);
    Renderer.Playing.store(true);

    // Both buffers are filled before the first is queued: the callback refills only headers that
    // have been queued, so its first refill can never overlap the second fill here.
    const auto length1 = static_cast<std::uint32_t>(Renderer.RenderInto({Buffer1.get(), BufferBytes}));
    if (length1 == 0) {
        const WaveOut::MMRESULT result = AbandonStart(false);
        if (result != WaveOut::MMSYSERR_NOERROR) RaiseWaveError(result, "WaveOutClose(Init)");
        return;
    }
    const bool secondUsed = !Renderer.HasEnded();
    const std::uint32_t length2 =
        secondUsed ? static_cast<std::uint32_t>(Renderer.RenderInto({Buffer2.get(), BufferBytes})) : 0;
    QueueBuffers(length1, length2, secondUsed);
}

WaveOut::MMRESULT DevicePlayer::AbandonStart(bool unprepareFirst) {
    Renderer.Playing.store(false);
    SetAside(Header1);
    SetAside(Header2);
    WaveOut::MMRESULT result =
        unprepareFirst ? WaveOut::UnprepareHeader(WaveOut, &Header1, HeaderSize) : WaveOut::MMSYSERR_NOERROR;
    if (result == WaveOut::MMSYSERR_NOERROR) result = WaveOut::Close(WaveOut);
    if (result == WaveOut::MMSYSERR_NOERROR) WaveOut = nullptr;
    return result;
}

void DevicePlayer::QueueBuffers(std::uint32_t length1, std::uint32_t length2, bool secondUsed) {
    // Header2 is settled before Header1 is queued: the callback for Header1 may look at it.
    SetHeader(Header1, Buffer1.get(), length1);
    SetHeader(Header2, Buffer2.get(), length2);
    if (!secondUsed || length2 == 0) SetAside(Header2);

    const StartingGuard starting(Starting);
    // After a failed start the first error is the one reported; the device is then released as far
    // as it goes, and what is left open is released again by the next Play or Stop.
    WaveOut::MMRESULT result = WaveOut::PrepareHeader(WaveOut, &Header1, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) {
        AbandonStart(false);
        RaiseWaveError(result, "WaveOutPrepareHeaderN1");
    }
    result = WaveOut::Write(WaveOut, &Header1, HeaderSize);
    if (result != WaveOut::MMSYSERR_NOERROR) {
        AbandonStart(true);
        RaiseWaveError(result, "WaveOutWriteN1");
    }
    if (Retired(Header2)) return;

    // A failure with the second buffer leaves playback running on the first alone.
    result = WaveOut::PrepareHeader(WaveOut, &Header2, HeaderSize);
    const char* label = "WaveOutPrepareHeaderN2";
    if (result == WaveOut::MMSYSERR_NOERROR) {
        result = WaveOut::Write(WaveOut, &Header2, HeaderSize);
        label = "WaveOutWriteN2";
    }
    if (result != WaveOut::MMSYSERR_NOERROR) {
        SetAside(Header2);
        RaiseWaveError(result, label);
    }
}

void DevicePlayer::Stop() {
    if (!Renderer.Playing.load()) {
        // A device left open by a failed release is released quietly: its error was reported.
        if (WaveOut) {
            try {
                ReleaseDevice();
            } catch (const std::exception&) {}
        }
        return;
    }
    Renderer.Playing.store(false);
    ReleaseDevice();
}

void DevicePlayer::ReleaseDevice() {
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

bool DevicePlayer::IsPlaying() const { return Renderer.Playing.load(); }

bool DevicePlayer::DeviceLost(std::string* reason) const { return WaveOut && WaveOut::DeviceLost(WaveOut, reason); }

bool DevicePlayer::FinishIfEnded() {
    if (!SongFinished.load(std::memory_order_acquire) || !Renderer.Playing.load()) return false;
    Stop();
    return true;
}

void DevicePlayer::WaveOutCallback(WaveOut::DeviceHandle, std::uint32_t message, std::uintptr_t instance,
                                   std::uintptr_t param1, std::uintptr_t) noexcept {
    if (message != WaveOut::WOM_DONE) return;
    const CYmEngine* engine = CYmPlayer::ActiveEngine.load(std::memory_order_acquire);
    auto* player = reinterpret_cast<DevicePlayer*>(instance);
    if (!engine || !player || &player->Owner != engine) return;
    auto* header = reinterpret_cast<WaveHeader*>(param1);
    if (header != &player->Header1 && header != &player->Header2) return;
    player->Refill(*header);
}

void DevicePlayer::Refill(WaveHeader& header) noexcept {
    if (Retired(header)) return;
    // Play queues its second buffer within a few calls, so the wait is short.
    while (Starting.load(std::memory_order_acquire)) std::this_thread::yield();
    if (!Renderer.Playing.load()) {
        Retire(header);
        return;
    }
    if (Renderer.HasEnded()) {
        // The last samples are queued: the song is finished once both buffers are back.
        const bool done1 = Done(Header1);
        const bool done2 = Done(Header2);
        if (done1) Retire(Header1);
        if (done2) Retire(Header2);
        if (done1 && done2) SongFinished.store(true, std::memory_order_release);
        return;
    }
    std::uint8_t* const buffer = (&header == &Header1 ? Buffer1 : Buffer2).get();
    const auto length = static_cast<std::uint32_t>(Renderer.RenderInto({buffer, BufferBytes}));
    if (length == 0) {
        Retire(header);
        return;
    }
    header.dwBufferLength = length;
    // The header stays prepared; a failed write only takes it out of play, nothing is reported here.
    if (WaveOut::Write(WaveOut, &header, HeaderSize) != WaveOut::MMSYSERR_NOERROR) Retire(header);
}
