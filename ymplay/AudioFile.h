#pragma once
// Writes rendered samples to a WAV or FLAC file through libsndfile. The file is written under a
// temporary name beside the target and moved into place only when complete, so a failed or
// interrupted render never leaves a truncated file or destroys an earlier one.

#include <cstddef>
#include <string>
#include <vector>

#include <sndfile.h>

#include "ymplay/Options.h"

namespace ymplay {

class AudioFileWriter {
public:
    AudioFileWriter() = default;
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // bits 16: signed 16-bit values; bits 8: unsigned 8-bit values centred on 128, as the
    // engine's renderers write them. Rate is OutputRate.
    bool Open(const std::string& path, FileType type, int bits, int channels, std::string& error);
    // count values (a stereo sample is two); count is a whole number of samples.
    bool Write(const void* values, std::size_t count, std::string& error);
    bool Commit(std::string& error);
    void Discard();

private:
    SNDFILE* File = nullptr;
    std::string Path;
    std::string TempPath;
    int Bits = 16;
    std::vector<short> Widened;
};

}  // namespace ymplay
