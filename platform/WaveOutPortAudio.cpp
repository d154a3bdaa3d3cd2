// The real default output device through PortAudio's blocking stream: the play thread writes each
// buffer in short slices, so that a Reset takes effect within one slice.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <portaudio.h>

#include "platform/WaveOut.h"
#include "platform/WaveOutBackend.h"

namespace WaveOut {

namespace {

// PortAudio is initialised while anything uses it; the library counts nested initialisations.
class PortAudioUse {
public:
    PortAudioUse() {
        std::lock_guard lock(mutex_);
        // Probing must not try to launch a sound server of its own.
        setenv("JACK_NO_START_SERVER", "1", 0);
        ok_ = Pa_Initialize() == paNoError;
    }
    ~PortAudioUse() {
        std::lock_guard lock(mutex_);
        if (ok_) Pa_Terminate();
    }
    PortAudioUse(const PortAudioUse&) = delete;
    PortAudioUse& operator=(const PortAudioUse&) = delete;
    bool Ok() const { return ok_; }

private:
    static inline std::mutex mutex_;
    bool ok_ = false;
};

class PortAudioSink : public Sink {
public:
    PortAudioSink(std::unique_ptr<PortAudioUse> use, PaStream* stream, std::size_t frameBytes)
        : use_(std::move(use)), stream_(stream), frameBytes_(frameBytes) {}

    ~PortAudioSink() override {
        Pa_StopStream(stream_);  // lets what was handed over play out
        Pa_CloseStream(stream_);
    }

    void Play(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>& abort) override {
        // Only what the stream can take at once is written, so a write never blocks for long and
        // a Reset is noticed within a few milliseconds.
        const std::size_t frames = bytes / frameBytes_;
        for (std::size_t done = 0; done < frames && !abort.load();) {
            const long room = Pa_GetStreamWriteAvailable(stream_);
            if (room < 0) return;
            if (room == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(room), frames - done);
            PaError err = Pa_WriteStream(stream_, data + done * frameBytes_, static_cast<unsigned long>(n));
            if (err != paNoError && err != paOutputUnderflowed) return;
            done += n;
        }
    }

    void Discard() override {
        Pa_AbortStream(stream_);
        Pa_StartStream(stream_);
    }

private:
    std::unique_ptr<PortAudioUse> use_;
    PaStream* stream_;
    std::size_t frameBytes_;
};

}  // namespace

namespace Detail {

MMRESULT PortAudioDevicePresent() {
    PortAudioUse use;
    if (!use.Ok()) return MMSYSERR_NODRIVER;
    return Pa_GetDefaultOutputDevice() == paNoDevice ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR;
}

MMRESULT OpenPortAudioSink(const WaveFormat& format, std::unique_ptr<Sink>& sink) {
    auto use = std::make_unique<PortAudioUse>();
    if (!use->Ok()) return MMSYSERR_NODRIVER;
    PaStreamParameters params{};
    params.device = Pa_GetDefaultOutputDevice();
    if (params.device == paNoDevice) return MMSYSERR_BADDEVICEID;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(params.device);
    if (!info) return MMSYSERR_BADDEVICEID;
    params.channelCount = format.nChannels;
    params.sampleFormat = format.wBitsPerSample == 16 ? paInt16 : paUInt8;
    params.suggestedLatency = info->defaultHighOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &params, format.nSamplesPerSec) != paFormatIsSupported) return WAVERR_BADFORMAT;
    PaStream* stream = nullptr;
    PaError err = Pa_OpenStream(&stream, nullptr, &params, format.nSamplesPerSec, paFramesPerBufferUnspecified,
                                paNoFlag, nullptr, nullptr);
    if (err == paDeviceUnavailable) return MMSYSERR_ALLOCATED;
    if (err == paInsufficientMemory) return MMSYSERR_NOMEM;
    if (err != paNoError) return MMSYSERR_ERROR;
    if (Pa_StartStream(stream) != paNoError) {
        Pa_CloseStream(stream);
        return MMSYSERR_ERROR;
    }
    sink = std::make_unique<PortAudioSink>(std::move(use), stream, format.nBlockAlign);
    return MMSYSERR_NOERROR;
}

}  // namespace Detail

}  // namespace WaveOut
