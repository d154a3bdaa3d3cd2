// The archive reader on its own: one header record for members of every level, as the member
// reader and the decruncher both give it, and decoders on several threads unpacking at once.

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Lh5Packer.h"
#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "archive/LhaBytes.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An archive the independent archiver makes of `file` with its options, in `dir`.
Bytes ArchiveWithJlha(const fs::path& dir, const Bytes& file, const std::string& options) {
    std::ofstream(dir / "song.ym", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const fs::path archive = dir / (options + ".lzh");
    const std::string command =
        "cd '" + dir.string() + "' && jlha " + options + " '" + archive.string() + "' song.ym >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(archive, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Bytes that pack well but not trivially: runs of words with repeats at every distance of a
// 64 KiB window, different for every seed.
Bytes Compressible(std::size_t size, std::uint32_t seed) {
    static const char* words[] = {"branch ", "node ", "cut ", "loop ", "matrix ", "row ", "column ", "\n"};
    Bytes b;
    std::uint32_t x = seed;
    while (b.size() < size) {
        x = x * 1103515245u + 12345u;
        if ((x >> 28) < 3 && b.size() > 64) {  // a copy from somewhere earlier
            const std::size_t distance = 1 + (x >> 8) % std::min<std::size_t>(b.size(), 60000);
            const std::size_t length = 3 + (x >> 4) % 200;
            for (std::size_t i = 0; i < length; ++i) b.push_back(b[b.size() - distance]);
        } else {
            const char* w = words[(x >> 16) % std::size(words)];
            b.insert(b.end(), w, w + std::strlen(w));
            b.push_back(static_cast<std::uint8_t>('a' + (x >> 20) % 26));
        }
    }
    b.resize(size);
    return b;
}

bool SameRecord(const Lha::Member& a, const Lha::Member& b) {
    return a.HeaderSize == b.HeaderSize && a.HeaderSum == b.HeaderSum && std::memcmp(a.MethodId, b.MethodId, 5) == 0 &&
           a.PackedSize == b.PackedSize && a.OriginalSize == b.OriginalSize && a.TimeStamp == b.TimeStamp &&
           a.Attribute == b.Attribute && a.Level == b.Level && a.NameLength == b.NameLength && a.Crc == b.Crc &&
           a.Name == b.Name && a.HeaderStart == b.HeaderStart && a.DataStart == b.DataStart && a.End == b.End;
}

// Each level as an independent archiver writes it reads into the one record: where the packed data
// lie, what the header size field means at that level, the name and the CRC-16 of the file; the
// member unpacked leaves the decruncher with that very record.
TEST(LhaReader, EveryLevelReadsIntoTheOneHeaderRecord) {
    const fs::path dir = vxtest::ScratchFolder("vx_lhareader_", "levels");
    const Bytes file = Compressible(70000, 7);
    // Every level once, and every kind of method among them.
    const struct {
        int level;
        const char* method;
    } cases[] = {{0, "o5"}, {1, "z"}, {2, "o7"}};
    for (const auto& [level, method] : cases) {
        std::string options = "a0";
        options[1] = static_cast<char>('0' + level);
        options += method;
        SCOPED_TRACE(options);
        const Bytes archive = ArchiveWithJlha(dir, file, options);
        ASSERT_FALSE(archive.empty());

        Lha::Member m;
        ASSERT_EQ(Lha::ReadMember(archive.data(), archive.size(), 0, m), "");
        EXPECT_EQ(m.Level, level);
        EXPECT_EQ(m.Name, "song.ym");
        EXPECT_EQ(m.OriginalSize, file.size());
        EXPECT_EQ(m.Crc, Lha::Crc16(file.data(), file.size()));
        EXPECT_EQ(m.HeaderStart, 0u);
        EXPECT_EQ(m.End, m.DataStart + m.PackedSize);
        std::string methodId = "-lh0-";
        if (method[0] == 'o') methodId[3] = method[1];
        EXPECT_EQ(std::string(m.MethodId, 5), methodId);
        if (level == 2) {
            EXPECT_EQ(m.DataStart, m.HeaderSize);  // the whole header, extensions included
            EXPECT_EQ(m.NameLength, 0);
        } else {
            EXPECT_EQ(m.NameLength, 7);
            // Level 1's extended headers follow its base header, and its stored packed size
            // counts them too.
            if (level == 0) {
                EXPECT_EQ(m.DataStart, m.HeaderSize + 2u);
            } else {
                EXPECT_GE(m.DataStart, m.HeaderSize + 2u);
            }
            EXPECT_EQ(m.End, m.HeaderSize + 2u + Lha::ReadLe32(archive.data() + 7));
        }

        CYmDecruncher d;
        ASSERT_EQ(Lha::UnpackMember(d, archive.data(), m), "");
        EXPECT_TRUE(SameRecord(d.MemberHeader, m));
        ASSERT_EQ(d.ImageSize(), file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), d.Image.get()));
    }
}

// The embedded song's path reads the same record from a level-0 header, but for the name and the
// CRC-16, which it leaves alone.
TEST(LhaReader, TheDecrunchersLevelZeroPathFillsTheSameRecord) {
    const Bytes file = Compressible(20000, 3);
    const Bytes archive = PackLh5Archive("SONG.YM", file);
    Lha::Member read;
    ASSERT_EQ(Lha::ReadMember(archive.data(), archive.size(), 0, read), "");
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    Lha::Member expected = read;
    expected.Name.clear();
    expected.Crc = 0;
    EXPECT_TRUE(SameRecord(d.MemberHeader, expected));
    EXPECT_EQ(d.OutPos, d.OutSize);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), d.Image.get()));
}

// Decruncher objects on different threads unpack different archives at the same time, each many
// times over, and each gets exactly its own bytes: the matches in progress of one never leak into
// the other.
TEST(LhaReader, TwoThreadsUnpackDifferentArchivesAtOnce) {
    struct Job {
        Bytes File;
        Bytes Archive;
        int Wrong = 0;
        int Refused = 0;
    };
    Job jobs[2];
    for (int i = 0; i < 2; ++i) {
        jobs[i].File = Compressible(i == 0 ? 90000 : 130000, 11u + static_cast<std::uint32_t>(i));
        jobs[i].Archive = PackLh5Archive("PART" + std::to_string(i) + ".BIN", jobs[i].File);
    }
    constexpr int Rounds = 20;
    std::latch start(2);
    auto work = [&](Job& job, bool throughTheReader) {
        CYmDecruncher d;
        start.arrive_and_wait();
        for (int round = 0; round < Rounds; ++round) {
            const bool unpacked = throughTheReader
                                      ? Lha::UnpackSong(d, job.Archive.data(), job.Archive.size()).Error.empty()
                                      : d.LoadFromMemory(job.Archive.data(), job.Archive.size());
            if (!unpacked) {
                ++job.Refused;
            } else if (d.ImageSize() != job.File.size() ||
                       !std::equal(job.File.begin(), job.File.end(), d.Image.get())) {
                ++job.Wrong;
            }
        }
    };
    std::thread first(work, std::ref(jobs[0]), false);
    std::thread second(work, std::ref(jobs[1]), true);
    first.join();
    second.join();
    for (const Job& job : jobs) {
        EXPECT_EQ(job.Refused, 0);
        EXPECT_EQ(job.Wrong, 0);
    }
}

}  // namespace
