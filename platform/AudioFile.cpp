/*
 * Writes samples through libsndfile into a temporary file and then renames it, copies it to a
 * descriptor or removes it. A Writer goes through Open, then Write as often as needed, then Commit
 * or CommitTo; Discard, also run by the destructor and by Open, drops whatever is unfinished. File
 * and TempPath carry that state: a non-null File is still to be closed, a non-empty TempPath still
 * to be moved or removed. StreamingWavHeader stands apart and builds a header for output whose
 * length is unknown.
 */
#include "platform/AudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <sndfile.h>

namespace AudioFile {
namespace {

// Room for the RIFF, format and data chunk headers and the INFO chunk around the tag texts.
std::uint64_t WavHeaderBytes(const Tags& tags) {
    // A deliberate overestimate: 16 bytes a text cover its id, size, terminator and pad byte, 10
    // at most. Without tags the result is 1024 + 4 * 16 = 1088.
    std::uint64_t bytes = 1024;
    for (const std::string* text : {&tags.Title, &tags.Artist, &tags.Comment, &tags.Software})
        bytes += text->size() + 16;
    return bytes;
}

constexpr std::uint64_t RiffMaxBytes = 0xFFFFFFFFu;

// Renames only where no file of the target's name is; errno EEXIST when one is. File systems
// without the atomic form get a check just before the rename.
bool MoveIfFree(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other failures, EEXIST among them, leave errno as it is for Commit to report.
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat info {};
    // lstat does not follow links, so a link that points nowhere also counts as a taken name.
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::string StreamingWavHeader(const Format& format, const Tags& tags) {
    // Lowest byte first whatever the machine's order: le(44100, 4) gives the bytes 44 AC 00 00.
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
        return out;
    };
    std::string info;
    for (const auto& [id, value] : {std::pair{"INAM", &tags.Title}, {"IART", &tags.Artist}, {"ICMT", &tags.Comment},
                                    {"ISFT", &tags.Software}}) {
        if (value->empty()) continue;
        // The size counts the terminating zero but not the pad byte that keeps chunks on even
        // offsets: "abc" has size 4 and no pad, "abcd" has size 5 and one.
        const auto size = static_cast<std::uint32_t>(value->size() + 1);
        info += id + le(size, 4) + *value + '\0' + (size % 2 ? std::string(1, '\0') : std::string());
    }
    const auto channels = static_cast<std::uint32_t>(format.Channels);
    const auto bits = static_cast<std::uint32_t>(format.Bits);
    const auto rate = static_cast<std::uint32_t>(format.Rate);
    // Bytes per frame: 2 channels of 16 bits give 4, and so 176400 bytes a second at 44100 Hz.
    const std::uint32_t block = channels * bits / 8;
    std::string header = "RIFF" + le(0xFFFFFFFFu, 4) + "WAVE";
    header += "fmt " + le(16, 4) + le(1, 2) /* integer PCM */ + le(channels, 2) + le(rate, 4) + le(rate * block, 4) +
              le(block, 2) + le(bits, 2);
    // The added 4 counts the "INFO" id, which lies inside the list chunk.
    if (!info.empty()) header += "LIST" + le(static_cast<std::uint32_t>(info.size() + 4), 4) + "INFO" + info;
    return header + "data" + le(0xFFFFFFFFu, 4);
}

// A null file asks libsndfile for the error of the last failed open. The full stop goes only
// together with the prefix, so the library's own messages stay unchanged.
std::string PlainReason(sf_private_tag* file) {
    std::string reason = sf_strerror(file);
    const std::string system = "System error : ";
    if (reason.rfind(system, 0) == 0) {
        reason.erase(0, system.size());
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
    }
    return reason;
}

// Subtracting from the maximum, instead of adding to dataBytes, cannot wrap for a huge dataBytes.
// Without tags the largest plain WAV holds 4294967295 - 1088 = 4294966207 bytes of samples.
bool WavNeedsRf64(std::uint64_t dataBytes, const Tags& tags) { return dataBytes > RiffMaxBytes - WavHeaderBytes(tags); }

Writer::~Writer() { Discard(); }

bool Writer::Open(const std::string& path, const Format& format, std::string& error, const Tags& tags) {
    // A Writer can be reused: a file still open from an earlier Open is dropped first.
    Discard();
    std::filesystem::path target(path);
    std::string temp = target.parent_path().string();
    if (!temp.empty()) temp += '/';
    // The temporary file must share the target's directory, since rename cannot cross file
    // systems. For "out/song.wav" the template is "out/.song.wav.XXXXXX", and mkstemp replaces the
    // X's in place.
    temp.append(".").append(target.filename().string()).append(".XXXXXX");
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the permissions any new file would get.
    mode_t mask = umask(0);
    // The mask can only be read by setting another, so the old one goes straight back. A mask of
    // 022 makes the permissions below 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info{};
    info.samplerate = format.Rate;
    info.channels = format.Channels;
    const bool flac = format.Type == Container::Flac;
    const std::uint64_t bytesPerFrame = static_cast<std::uint64_t>(format.Bits / 8) * format.Channels;
    // With MaxFrames 0 the size is unknown, so the file stays a plain WAV and Write enforces the
    // limit.
    const bool rf64 = !flac && format.MaxFrames && WavNeedsRf64(format.MaxFrames * bytesPerFrame, tags);
    int container = flac ? SF_FORMAT_FLAC : rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
    // The 8-bit forms differ: FLAC takes signed samples, WAV unsigned ones.
    int encoding = format.Bits == 24   ? SF_FORMAT_PCM_24
                   : format.Bits == 16 ? SF_FORMAT_PCM_16
                   : flac              ? SF_FORMAT_PCM_S8
                                       : SF_FORMAT_PCM_U8;
    info.format = container | encoding;
    // SF_TRUE hands the descriptor over, so sf_close closes it too.
    File = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!File) {
        error = "cannot write " + path + ": " + PlainReason(nullptr);
        close(fd);
        std::remove(temp.c_str());
        return false;
    }
    Path = path;
    TempPath = temp;
    Bits = format.Bits;
    DataBytes = 0;
    WavLimitBytes = flac || rf64 ? 0 : RiffMaxBytes - WavHeaderBytes(tags);
    if (rf64) sf_command(File, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // libsndfile takes the level as a fraction of 1 and rounds it to the nearest of the encoder's
    // nine: level / 8 gives back the level itself.
    if (flac) {
        // The default level 5 becomes 5 / 8 = 0.625.
        double level = static_cast<double>(format.FlacLevel) / Format::MaxFlacLevel;
        sf_command(File, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    // Before the first samples: FLAC writes its comments ahead of the audio.
    const std::pair<int, const std::string*> texts[] = {{SF_STR_TITLE, &tags.Title},
                                                        {SF_STR_ARTIST, &tags.Artist},
                                                        {SF_STR_COMMENT, &tags.Comment},
                                                        {SF_STR_SOFTWARE, &tags.Software}};
    for (const auto& [kind, text] : texts) {
        if (text->empty()) continue;
        if (sf_set_string(File, kind, text->c_str()) != 0) {
            error = "cannot write " + path + ": " + PlainReason(File);
            // The reason is taken from File before Discard closes it.
            Discard();
            return false;
        }
    }
    return true;
}

bool Writer::Write(const void* values, std::size_t count, std::string& error) {
    // Counted before anything is written, so a block that would pass the limit is refused whole.
    // The count is not taken back, so later writes are refused too. 1024 values of 16 bits add
    // 2048.
    DataBytes += count * static_cast<std::uint64_t>(Bits / 8);
    if (WavLimitBytes && DataBytes > WavLimitBytes) {
        error = "cannot write " + Path + ": more than the 4 GiB a WAV file can hold";
        return false;
    }
    if (Bits == 24) {
        // Into the top three bytes of an int, where libsndfile takes 24-bit values from.
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(values);
        Widened24.resize(count);
        // The low byte stays zero: the bytes 01 02 03 become 0x03020100. The shifts are done
        // unsigned so that a set top bit does not overflow an int.
        for (std::size_t i = 0; i < count; ++i, bytes += 3)
            Widened24[i] = static_cast<int>(std::uint32_t{bytes[0]} << 8 | std::uint32_t{bytes[1]} << 16 |
                                            std::uint32_t{bytes[2]} << 24);
        if (sf_write_int(File, Widened24.data(), static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
            error = "cannot write " + Path + ": " + PlainReason(File);
            return false;
        }
        return true;
    }
    const short* shorts = static_cast<const short*>(values);
    if (Bits == 8) {
        // Widen exactly: libsndfile narrows back by the top byte, so the file holds the same values.
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(values);
        Widened.resize(count);
        // 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
        for (std::size_t i = 0; i < count; ++i) Widened[i] = static_cast<short>((bytes[i] - 128) * 256);
        shorts = Widened.data();
    }
    if (sf_write_short(File, shorts, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        error = "cannot write " + Path + ": " + PlainReason(File);
        return false;
    }
    return true;
}

// Needs an open File. The first reason wins: an error libsndfile still holds is kept even if
// closing fails as well. File is null afterwards either way, so Discard cannot close it twice. A
// refusal by Write's size limit is no libsndfile error, so callers must heed Write's own result.
bool Writer::Finish(std::string& reason) {
    bool done = sf_error(File) == 0;
    reason = done ? "" : PlainReason(File);
    if (sf_close(File) != 0 && done) {
        done = false;
        reason = "closing failed";
    }
    File = nullptr;
    return done;
}

bool Writer::Commit(std::string& error, bool replace) {
    std::string reason;
    // Closing comes before the rename, because it writes out what libsndfile still buffers and
    // settles the header.
    bool done = Finish(reason);
    if (done && replace && std::rename(TempPath.c_str(), Path.c_str()) != 0) {
        done = false;
        reason = std::strerror(errno);
    }
    if (done && !replace && !MoveIfFree(TempPath, Path)) {
        done = false;
        reason = errno == EEXIST ? "a file of that name appeared meanwhile; it is left as it is" : std::strerror(errno);
    }
    // After a successful rename the temporary name no longer exists; clearing TempPath in both
    // cases leaves the destructor nothing to remove.
    if (!done) std::remove(TempPath.c_str());
    TempPath.clear();
    if (!done) error = "cannot write " + Path + ": " + reason;
    return done;
}

// The copy starts only after Finish has succeeded, so a failed render sends nothing to fd. The
// descriptor remains the caller's to close.
bool Writer::CommitTo(int fd, std::string& error) {
    std::string reason;
    bool done = Finish(reason);
    if (done) {
        int in = open(TempPath.c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[1 << 16];
        // A failed open starts at -1, skips the loop and is reported through the same errno path
        // as a failed read.
        ssize_t got = in < 0 ? -1 : 0;
        while (in >= 0 && (got = read(in, chunk, sizeof chunk)) != 0) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            // A pipe may take less than offered: if 4096 of 65536 bytes go out, the next turn
            // offers the remaining 61440.
            for (ssize_t off = 0; off < got;) {
                ssize_t put = write(fd, chunk + off, static_cast<std::size_t>(got - off));
                if (put < 0 && errno == EINTR) continue;
                if (put < 0) {
                    // This break leaves only the inner loop; the -1 ends the outer one and marks
                    // the failure.
                    got = -1;
                    break;
                }
                off += put;
            }
            if (got < 0) break;
        }
        if (got < 0) {
            done = false;
            // Read before close and remove, which could change errno.
            reason = std::strerror(errno);
        }
        if (in >= 0) close(in);
    }
    std::remove(TempPath.c_str());
    TempPath.clear();
    if (!done) error = "cannot write the audio to its destination: " + reason;
    return done;
}

// Does nothing when no file is open and TempPath is empty, as after Commit or an earlier Discard.
void Writer::Discard() {
    if (File) {
        sf_close(File);
        File = nullptr;
    }
    if (!TempPath.empty()) {
        std::remove(TempPath.c_str());
        TempPath.clear();
    }
}

}  // namespace AudioFile
