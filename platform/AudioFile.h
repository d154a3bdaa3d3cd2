#pragma once
// Writes rendered samples to an audio file through libsndfile: the one writer of audio files,
// for whoever renders offline. The file is written under a temporary name beside the target and
// moved into place only when complete, so a failed or interrupted render never leaves a
// truncated file or destroys an earlier one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// libsndfile's file handle, declared as its own header declares it: the writer's users need
// nothing of libsndfile.
struct sf_private_tag;

namespace AudioFile {

enum class Container { Wav, Flac };

// What the file holds. The samples come as the engine's renderers write them: bits 16 are signed
// 16-bit values, bits 24 signed 24-bit values in three bytes (little-endian), bits 8 unsigned
// 8-bit values centred on 128; channels 1 or 2.
struct Format {
    Container Type = Container::Wav;
    int Bits = 16;
    int Channels = 2;
    int Rate = 44100;
    // At most this many samples per channel will be written; 0 when unknown. A WAV file that may
    // outgrow the 4 GiB its 32-bit sizes can count is written as RF64, which libsndfile turns
    // back into a plain WAV file when it stays small.
    std::uint64_t MaxFrames = 0;
    // FLAC only: the encoder's effort, 0 (fastest) to 8 (smallest), as the flac tool's levels.
    int FlacLevel = DefaultFlacLevel;
    static constexpr int DefaultFlacLevel = 5;
    static constexpr int MaxFlacLevel = 8;
};

// Texts stored with the samples, in UTF-8: Vorbis comments in FLAC, an INFO chunk in WAV. Empty
// ones are left out.
struct Tags {
    std::string Title, Artist, Comment, Software;
};

// The header of a WAV stream whose length is not known when it starts (standard output): the
// RIFF and data sizes are 0xFFFFFFFF, as streaming tools write them, and readers take the samples
// up to the end. The tags go in an INFO list before the samples, as in a WAV file. The samples
// that follow are the renderers' values as they are.
std::string StreamingWavHeader(const Format& format, const Tags& tags = {});

// libsndfile's reason for a failure of file, in the system's plain words where the system failed
// ("No space left on device", not the library's "System error : ...").
std::string PlainReason(sf_private_tag* file);

// Whether a WAV file of dataBytes of samples and these tags needs RF64's 64-bit sizes.
bool WavNeedsRf64(std::uint64_t dataBytes, const Tags& tags);

class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Open(const std::string& path, const Format& format, std::string& error, const Tags& tags = {});
    // count values (a stereo sample is two); count is a whole number of samples. A plain WAV file
    // refuses to grow past what its sizes can count rather than wrap them.
    bool Write(const void* values, std::size_t count, std::string& error);
    // Completes the file and moves it into place. With replace false, a file that appeared at the
    // path since Open is kept and this one dropped, with an error.
    bool Commit(std::string& error, bool replace = true);
    // Completes the file and copies it to fd (standard output, which may be a pipe) instead; the
    // path given to Open only says where the temporary file goes.
    bool CommitTo(int fd, std::string& error);
    // Drops the file; the target is left as it was.
    void Discard();

private:
    sf_private_tag* File = nullptr;
    std::string Path;
    std::string TempPath;
    int Bits = 16;
    std::uint64_t WavLimitBytes = 0;  // a plain WAV file's room for samples; 0: no limit
    std::uint64_t DataBytes = 0;
    std::vector<short> Widened;
    std::vector<int> Widened24;

    bool Finish(std::string& reason);
};

}  // namespace AudioFile
