// The WAV-file sink: every buffer played is appended to a WAV file, as fast as it can.

#include <mutex>
#include <string>

#include <sndfile.h>

#include "platform/WaveOut.h"
#include "platform/WaveOutSink.h"

namespace WaveOut {

namespace {

std::mutex pathMutex;
std::string wavPath;

std::string CurrentPath() {
    std::lock_guard lock(pathMutex);
    return wavPath;
}

class WavFileSink : public Detail::Sink {
public:
    explicit WavFileSink(SNDFILE* file) : file_(file) {}
    ~WavFileSink() override { sf_close(file_); }

    void Play(const std::uint8_t* data, std::size_t bytes, const std::atomic<bool>&) override {
        // The buffers hold little-endian PCM exactly as a WAV file stores it.
        sf_write_raw(file_, data, static_cast<sf_count_t>(bytes));
    }

private:
    SNDFILE* file_;
};

}  // namespace

void SetWavFilePath(const std::string& path) {
    std::lock_guard lock(pathMutex);
    wavPath = path;
}

namespace Detail {

MMRESULT WavFileDevicePresent() { return CurrentPath().empty() ? MMSYSERR_BADDEVICEID : MMSYSERR_NOERROR; }

MMRESULT OpenWavFileSink(const WaveFormat& format, std::unique_ptr<Sink>& sink) {
    const std::string path = CurrentPath();
    if (path.empty()) return MMSYSERR_BADDEVICEID;
    SF_INFO info{};
    info.samplerate = static_cast<int>(format.nSamplesPerSec);
    info.channels = format.nChannels;
    info.format = SF_FORMAT_WAV | (format.wBitsPerSample == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_U8);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return MMSYSERR_ERROR;
    sink = std::make_unique<WavFileSink>(file);
    return MMSYSERR_NOERROR;
}

}  // namespace Detail

}  // namespace WaveOut
