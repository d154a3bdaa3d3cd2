// The audio file writer: what lands in the file, and that a file appears only when complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AudioFile.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("vx_audiofile_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Written(const fs::path& path, const std::vector<std::uint8_t>& samples, const AudioFile::Format& format) {
    AudioFile::Writer writer;
    std::string error;
    const std::size_t values = samples.size() / (format.Bits / 8);
    if (!writer.Open(path.string(), format, error)) return error;
    if (!writer.Write(samples.data(), values, error)) return error;
    if (!writer.Commit(error)) return error;
    return "";
}

TEST(AudioFileWriter, AWaveFileHoldsThePcmBytesAsTheRenderersWriteThem) {
    struct Case {
        int bits, channels, rate;
    };
    const fs::path dir = ScratchDir("wav");
    for (const Case c : {Case{16, 2, 44100}, Case{8, 1, 22050}}) {
        SCOPED_TRACE(c.bits);
        std::vector<std::uint8_t> data(4000);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
        const fs::path path = dir / "out.wav";
        ASSERT_EQ(Written(path, data, {AudioFile::Container::Wav, c.bits, c.channels, c.rate}), "");

        const std::vector<std::uint8_t> file = ReadAll(path);
        ASSERT_GE(file.size(), 44u + 4000u);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(file.data() + 8, "WAVE", 4), 0);
        auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
        auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
        // Walk the chunks for "fmt " and "data".
        bool sawFormat = false, sawData = false;
        for (std::size_t at = 12; at + 8 <= file.size();) {
            const std::uint32_t size = u32(at + 4);
            if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
                sawFormat = true;
                EXPECT_EQ(u16(at + 8), 1);  // PCM
                EXPECT_EQ(u16(at + 10), c.channels);
                EXPECT_EQ(u32(at + 12), static_cast<std::uint32_t>(c.rate));
                EXPECT_EQ(u16(at + 22), c.bits);
            } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
                sawData = true;
                ASSERT_EQ(size, 4000u);
                ASSERT_LE(at + 8 + size, file.size());
                EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8)));
            }
            at += 8 + size + (size & 1);
        }
        EXPECT_TRUE(sawFormat);
        EXPECT_TRUE(sawData);
    }
}

TEST(AudioFileWriter, TheTargetChangesOnlyWhenTheFileIsComplete) {
    const fs::path dir = ScratchDir("commit");
    const fs::path path = dir / "song.flac";
    const std::vector<std::uint8_t> earlier{'k', 'e', 'e', 'p'};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(earlier.data()), 4);
    const std::vector<std::uint8_t> samples(400, 0x40);
    const AudioFile::Format format{AudioFile::Container::Flac, 16, 2, 44100};

    std::string error;
    {
        AudioFile::Writer writer;
        ASSERT_TRUE(writer.Open(path.string(), format, error)) << error;
        ASSERT_TRUE(writer.Write(samples.data(), samples.size() / 2, error)) << error;
        EXPECT_EQ(ReadAll(path), earlier);
        writer.Discard();
    }
    EXPECT_EQ(ReadAll(path), earlier);
    {
        AudioFile::Writer writer;  // dropped without a Commit, as when a render is cut short
        ASSERT_TRUE(writer.Open(path.string(), format, error)) << error;
    }
    EXPECT_EQ(ReadAll(path), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left

    ASSERT_EQ(Written(path, samples, format), "");
    const std::vector<std::uint8_t> flac = ReadAll(path);
    ASSERT_GE(flac.size(), 4u);
    EXPECT_EQ(std::memcmp(flac.data(), "fLaC", 4), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(AudioFileWriter, AFileThatCannotBeMadeIsAnErrorNamingIt) {
    const std::string path = "/nonexistent-folder/x.wav";
    AudioFile::Writer writer;
    std::string error;
    EXPECT_FALSE(writer.Open(path, AudioFile::Format{}, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace
