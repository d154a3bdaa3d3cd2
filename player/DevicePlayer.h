#pragma once
// The device player: streams the renderer's output to the wave-out device through two buffers
// that take turns. Play fills and queues both, the device's callback refills each one as it comes
// back, Stop resets and releases.

#include <atomic>
#include <memory>

#include "platform/WaveOut.h"
#include "player/CYmPlayer.h"
#include "player/PlaybackDevice.h"

class SongRenderer;

class DevicePlayer final : public PlaybackDevice {
public:
    // Plays what `renderer` renders for `owner`, the engine the callback finds as ActiveEngine.
    DevicePlayer(CYmEngine& owner, SongRenderer& renderer);
    ~DevicePlayer() override;

    void Play(std::uint64_t from) override;
    void Stop() override;
    bool IsPlaying() const override;
    bool DeviceLost(std::string* reason) const override;
    bool FinishIfEnded() override;

    static constexpr std::uint32_t BufferBytes = 65280;

    // What the device holds, for the streaming's own tests.
    bool DeviceOpen() const { return WaveOut != nullptr; }
    bool Finished() const { return SongFinished.load(); }
    const WaveOut::WaveHeader& Header(int which) const { return which == 1 ? Header1 : Header2; }
    const std::uint8_t* Buffer(int which) const { return (which == 1 ? Buffer1 : Buffer2).get(); }

    // The device's call when it has played a buffer: `instance` is the player that opened it, which
    // only refills while its engine is the ActiveEngine.
    static void WaveOutCallback(WaveOut::DeviceHandle device, std::uint32_t message, std::uintptr_t instance,
                                std::uintptr_t param1, std::uintptr_t param2) noexcept;

private:
    [[noreturn]] static void RaiseWaveError(WaveOut::MMRESULT code, const char* label);
    // Refills a buffer the device has played, or retires it once the song has ended.
    void Refill(WaveOut::WaveHeader& header) noexcept;
    void OpenDevice();
    // Queues the two filled buffers; a failure is raised after the device is released as far
    // as it goes.
    void QueueBuffers(std::uint32_t length1, std::uint32_t length2, bool secondUsed);
    // Takes the buffers out of play after a failed start and closes what can be closed.
    WaveOut::MMRESULT AbandonStart(bool unprepareFirst);
    void ReleaseDevice();

    CYmEngine& Owner;
    SongRenderer& Renderer;
    WaveOut::DeviceHandle WaveOut = nullptr;
    std::unique_ptr<std::uint8_t[]> Buffer1;
    std::unique_ptr<std::uint8_t[]> Buffer2;
    WaveOut::WaveHeader Header1;
    WaveOut::WaveHeader Header2;
    std::atomic<bool> SongFinished{false};  // both headers came back after the song's end
    // Play is queueing its two buffers; a refill waits for it, so that a device that plays the
    // first buffer at once cannot get the refilled first buffer ahead of the second.
    std::atomic<bool> Starting{false};
};
