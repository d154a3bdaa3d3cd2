#pragma once
// Writes rendered samples to an audio file through libsndfile: the one writer of audio files,
// for whoever renders offline. The file is written under a temporary name beside the target and
// moved into place only when complete, so a failed or interrupted render never leaves a
// truncated file or destroys an earlier one.

#include <cstddef>
#include <string>
#include <vector>

#include <sndfile.h>

namespace AudioFile {

enum class Container { Wav, Flac };

// What the file holds. The samples come as the engine's renderers write them: bits 16 are signed
// 16-bit values, bits 8 unsigned 8-bit values centred on 128; channels 1 or 2.
struct Format {
    Container Type = Container::Wav;
    int Bits = 16;
    int Channels = 2;
    int Rate = 44100;
};

class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Open(const std::string& path, const Format& format, std::string& error);
    // count values (a stereo sample is two); count is a whole number of samples.
    bool Write(const void* values, std::size_t count, std::string& error);
    // Completes the file and moves it into place.
    bool Commit(std::string& error);
    // Drops the file; the target is left as it was.
    void Discard();

private:
    SNDFILE* File = nullptr;
    std::string Path;
    std::string TempPath;
    int Bits = 16;
    std::vector<short> Widened;
};

}  // namespace AudioFile
