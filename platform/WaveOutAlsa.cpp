// The real default output device: ALSA's "default" PCM, which a desktop routes to its sound
// server (PulseAudio or PipeWire) and a bare system to its first sound card. Only that one device
// is opened; nothing else is probed. The play thread writes each buffer in short waits, so that a
// Reset takes effect within one of them.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <alsa/asoundlib.h>

#include "platform/WaveOut.h"
#include "platform/WaveOutBackend.h"

namespace WaveOut {

namespace {

constexpr const char* DeviceName = "default";
// What the device holds ahead of the ear: enough that a busy machine does not starve it.
constexpr unsigned LatencyMicroseconds = 200000;
constexpr int WaitMilliseconds = 10;

// ALSA prints every failed lookup in its configuration on stderr (a machine without a sound
// card or server gives dozens of lines); the caller hears of a missing device through the result
// codes instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenDefault(int& error) {
    static std::once_flag quieted;
    std::call_once(quieted, [] { snd_lib_error_set_handler(Quiet); });
    snd_pcm_t* pcm = nullptr;
    error = snd_pcm_open(&pcm, DeviceName, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    return error < 0 ? nullptr : pcm;
}

MMRESULT OpenError(int error) {
    switch (-error) {
    case EBUSY:
        return MMSYSERR_ALLOCATED;
    case ENOMEM:
        return MMSYSERR_NOMEM;
    default:
        return MMSYSERR_BADDEVICEID;  // no card, no server: there is no default device
    }
}

class AlsaSink : public Sink {
public:
    AlsaSink(snd_pcm_t* pcm, const WaveFormat& format) : pcm_(pcm), format_(format) {}

    ~AlsaSink() override {
        // What was handed over plays out before the device is let go; a lost device has nothing to play.
        snd_pcm_nonblock(pcm_, 0);
        if (!lost_.load()) snd_pcm_drain(pcm_);
        snd_pcm_close(pcm_);
    }

    void Play(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>& abort) override {
        const std::size_t frameBytes = format_.nBlockAlign;
        const snd_pcm_uframes_t frames = bytes / frameBytes;
        if (lost_.load()) {
            SitOut(frames, abort);
            return;
        }
        for (snd_pcm_uframes_t done = 0; done < frames && !abort.load();) {
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm_, data + done * frameBytes, frames - done);
            if (written >= 0) {
                done += static_cast<snd_pcm_uframes_t>(written);
                continue;
            }
            int error = static_cast<int>(written);
            if (error == -EAGAIN) error = std::min(snd_pcm_wait(pcm_, WaitMilliseconds), 0);
            if (error < 0) {
                // An underrun or a suspend is recovered from; what is left (the sound server quit:
                // the pulse plugin reports EIO, then EPIPE that no prepare clears; a card that was
                // unplugged: ENODEV) means the device is gone.
                if (const int recovered = snd_pcm_recover(pcm_, error, 1); recovered < 0) {
                    MarkLost(recovered);
                    // The rest takes its play time in silence, so that streaming keeps its pace
                    // instead of spinning.
                    SitOut(frames - done, abort);
                    return;
                }
            }
        }
    }

    bool Lost(std::string* reason) const override {
        if (!lost_.load(std::memory_order_acquire)) return false;
        if (reason) *reason = lostReason_;
        return true;
    }

    void Discard() override {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }

private:
    void SitOut(snd_pcm_uframes_t frames, const std::atomic<bool>& abort) const {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(std::uint64_t{frames} * 1000000 / format_.nSamplesPerSec);
        while (!abort.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(WaitMilliseconds));
    }

    // Called on the play thread only; the reason is written before the flag that publishes it.
    void MarkLost(int error) {
        lostReason_ = snd_strerror(error);
        lost_.store(true, std::memory_order_release);
    }

    snd_pcm_t* pcm_;
    WaveFormat format_;
    std::atomic<bool> lost_{false};
    std::string lostReason_;
};

class AlsaBackend : public DeviceBackend {
public:
    const char* DeviceName() const override { return "Default output device"; }

    MMRESULT DevicePresent() override {
        int error = 0;
        snd_pcm_t* pcm = OpenDefault(error);
        if (!pcm) return OpenError(error);
        snd_pcm_close(pcm);
        return MMSYSERR_NOERROR;
    }

    MMRESULT OpenSink(const WaveFormat& format, std::unique_ptr<Sink>& sink) override {
        int error = 0;
        snd_pcm_t* pcm = OpenDefault(error);
        if (!pcm) return OpenError(error);
        const snd_pcm_format_t sampleFormat =
            format.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
        if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
                               format.nSamplesPerSec, 1, LatencyMicroseconds) < 0) {
            snd_pcm_close(pcm);
            return WAVERR_BADFORMAT;
        }
        sink = std::make_unique<AlsaSink>(pcm, format);
        return MMSYSERR_NOERROR;
    }
};

}  // namespace

DeviceBackend& DefaultBackend() {
    // Devices keep a pointer to their backend until they are closed, so it lives as long as the process.
    static AlsaBackend backend;
    return backend;
}

}  // namespace WaveOut
