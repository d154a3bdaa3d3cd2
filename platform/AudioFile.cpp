#include "platform/AudioFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace AudioFile {

Writer::~Writer() { Discard(); }

bool Writer::Open(const std::string& path, const Format& format, std::string& error) {
    Discard();
    std::filesystem::path target(path);
    std::string temp = target.parent_path().string();
    if (!temp.empty()) temp += '/';
    temp.append(".").append(target.filename().string()).append(".XXXXXX");
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; give it the permissions any new file would get.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info{};
    info.samplerate = format.Rate;
    info.channels = format.Channels;
    const bool flac = format.Type == Container::Flac;
    int container = flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
    int encoding = format.Bits == 16 ? SF_FORMAT_PCM_16 : flac ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8;
    info.format = container | encoding;
    File = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!File) {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        close(fd);
        std::remove(temp.c_str());
        return false;
    }
    Path = path;
    TempPath = temp;
    Bits = format.Bits;
    return true;
}

bool Writer::Write(const void* values, std::size_t count, std::string& error) {
    const short* shorts = static_cast<const short*>(values);
    if (Bits == 8) {
        // Widen exactly: libsndfile narrows back by the top byte, so the file holds the same values.
        const std::uint8_t* bytes = static_cast<const std::uint8_t*>(values);
        Widened.resize(count);
        for (std::size_t i = 0; i < count; ++i) Widened[i] = static_cast<short>((bytes[i] - 128) * 256);
        shorts = Widened.data();
    }
    if (sf_write_short(File, shorts, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        error = "cannot write " + Path + ": " + sf_strerror(File);
        return false;
    }
    return true;
}

bool Writer::Commit(std::string& error) {
    int failed = sf_error(File);
    std::string reason = failed ? sf_strerror(File) : "";
    if (sf_close(File) != 0 && !failed) {
        failed = 1;
        reason = "closing failed";
    }
    File = nullptr;
    if (!failed && std::rename(TempPath.c_str(), Path.c_str()) != 0) {
        failed = 1;
        reason = std::strerror(errno);
    }
    if (failed) {
        std::remove(TempPath.c_str());
        TempPath.clear();
        error = "cannot write " + Path + ": " + reason;
        return false;
    }
    TempPath.clear();
    return true;
}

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
