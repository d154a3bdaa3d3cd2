// Song archives read from files: every header level and method as an independent archiver writes
// them, cross-checked member by member against an independent unpacker; archives of several
// members; and the refusals of headers that cannot be used.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineParts.h"
#include "Lh5Packer.h"
#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"
#include "archive/LhaArchive.h"
#include "archive/LhaBytes.h"
#include "archive/Sniff.h"
#include "testsupport/YmFileBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;
using ymtest::BuildYmFile;
using ymtest::YmFileSpec;

// A folder of the test's own, removed with it.
struct ScratchFolder {
    fs::path Path;
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "vx_lha_XXXXXX").string();
        Path = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() { fs::remove_all(Path); }
};

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int Shell(const fs::path& folder, const std::string& command) {
    return std::system(("cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1").c_str());
}

// A YM6! song whose frames repeat after more than 32 KiB, so that only a 64 KiB window finds the
// repeat, with a drum and texts.
Bytes LongSong() {
    YmFileSpec spec;
    spec.Magic = "YM6!";
    std::uint32_t x = 12345;
    for (int i = 0; i < 2200; ++i) {
        ymtest::Frame f{};
        for (int r = 0; r < 14; ++r) {
            x = x * 1103515245u + 12345u;
            f[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>((x >> 16) & (r == 13 ? 0x0F : 0x3F));
        }
        spec.Frames.push_back(f);
    }
    for (int i = 0; i < 2200; ++i) spec.Frames.push_back(spec.Frames[static_cast<std::size_t>(i)]);
    spec.Drums = {ymtest::Ramp(300)};
    spec.Title = "archived";
    spec.LoopFrame = 10;
    return BuildYmFile(spec);
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The members of an archive as its headers state them.
std::vector<Lha::Member> Members(const Bytes& archive) {
    std::vector<Lha::Member> members;
    Lha::Member m;
    for (std::size_t at = 0; !Lha::AtEnd(archive.data(), archive.size(), at); at = m.End) {
        const std::string error = Lha::ReadMember(archive.data(), archive.size(), at, m);
        EXPECT_EQ(error, "");
        if (!error.empty()) break;
        members.push_back(m);
    }
    return members;
}

// Level-0 -lh5- archives of our packer, one after the other, with one closing zero byte.
Bytes Concatenate(const std::vector<std::pair<std::string, Bytes>>& files) {
    Bytes out;
    for (const auto& [name, data] : files) {
        Bytes one = PackLh5Archive(name, data);
        out.insert(out.end(), one.begin(), one.end() - 1);
    }
    out.push_back(0);
    return out;
}

bool Load(TestEngine& e, const Bytes& bytes) { return e.LoadSongFromMemory("TEST.LZH", bytes.data(), bytes.size()); }

TEST(LhaArchive, Crc16IsTheFormatsCheckValue) {
    const Bytes check = Text("123456789");
    EXPECT_EQ(Lha::Crc16(check.data(), check.size()), 0xBB3D);
    // Summed in parts as in one go.
    EXPECT_EQ(Lha::Crc16(check.data() + 4, 5, Lha::Crc16(check.data(), 4)), 0xBB3D);

    // Blocks of every length modulo the eight bytes taken at a time, whole and cut anywhere,
    // against the CRC worked out bit by bit.
    Bytes block(301);
    std::uint32_t seed = 1;
    for (auto& b : block) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const auto bitByBit = [](const std::uint8_t* data, std::size_t size) {
        unsigned crc = 0;
        for (std::size_t i = 0; i < size; ++i) {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
        return static_cast<std::uint16_t>(crc);
    };
    const std::uint16_t whole = bitByBit(block.data(), block.size());
    for (std::size_t n = 0; n <= block.size(); n += 5) {
        EXPECT_EQ(Lha::Crc16(block.data(), n), bitByBit(block.data(), n)) << n;
        EXPECT_EQ(Lha::Crc16(block.data() + n, block.size() - n, Lha::Crc16(block.data(), n)), whole) << n;
    }
}

// Every header level and method an independent archiver writes: the headers read as it wrote
// them, every member unpacks to the file packed and to what an independent unpacker gives, and
// the song, behind a text member, is the one loaded.
TEST(LhaArchive, EveryLevelAndMethodOfAnIndependentArchiverUnpacks) {
    ScratchFolder dir;
    const Bytes song = LongSong();
    YmFileSpec second;
    second.Frames = ymtest::ToneFrames(300);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"readme.txt", Text("A song packed for the archive tests.\n")},
        {"song.ym", song},
        {"second.ym", BuildYmFile(second)},
    };
    for (const auto& [name, data] : files) WriteFile(dir.Path / name, data);

    TestEngine raw;
    ASSERT_TRUE(Load(raw, song)) << raw.SongPart().LoadError;

    for (int level : {0, 1, 2}) {
        for (const char* method : {"z", "o5", "o6", "o7"}) {
            const std::string options = "a" + std::to_string(level) + method;
            SCOPED_TRACE(options);
            const fs::path archivePath = dir.Path / (options + ".lzh");
            ASSERT_EQ(Shell(dir.Path, "jlha " + options + " '" + archivePath.string() + "' readme.txt song.ym second.ym"),
                      0);
            const Bytes archive = ReadFile(archivePath);
            ASSERT_EQ(SniffContent(archive.data(), archive.size()), ContentKind::LhaArchive);

            ASSERT_EQ(Shell(dir.Path, "rm -rf x && mkdir x && cd x && lhasa xq '" + archivePath.string() + "'"), 0);
            const std::vector<Lha::Member> members = Members(archive);
            ASSERT_EQ(members.size(), files.size());
            for (std::size_t i = 0; i < members.size(); ++i) {
                const Lha::Member& m = members[i];
                SCOPED_TRACE(m.Name);
                EXPECT_EQ(m.Name, files[i].first);
                EXPECT_EQ(m.Level, level);
                EXPECT_EQ(m.OriginalSize, files[i].second.size());
                // The songs compress; the archiver stores what does not.
                if (i == 1) {
                    EXPECT_EQ(std::string(m.MethodId, 5), method[0] == 'z' ? "-lh0-" : "-lh" + std::string(1, method[1]) + "-");
                }

                CYmDecruncher d;
                ASSERT_EQ(Lha::UnpackMember(d, archive.data(), m), "");
                const Bytes ours(d.Image.get(), d.Image.get() + d.ImageSize());
                EXPECT_TRUE(ours == files[i].second);
                EXPECT_TRUE(ReadFile(dir.Path / "x" / m.Name) == ours) << "lhasa disagrees";
            }

            TestEngine e;
            ASSERT_TRUE(Load(e, archive)) << e.SongPart().LoadError;
            EXPECT_EQ(e.Facts().ArchiveMembers, 3u);
            // The loader works on the image in place (drum samples become levels): compare it as loaded.
            ASSERT_EQ(e.SongPart().Decruncher->ImageSize(), raw.SongPart().Decruncher->ImageSize());
            EXPECT_TRUE(std::equal(e.SongPart().Decruncher->Image.get(), e.SongPart().Decruncher->Image.get() + song.size(),
                                   raw.SongPart().Decruncher->Image.get()));
            EXPECT_EQ(e.Facts().Frames, raw.Facts().Frames);
            EXPECT_EQ(e.Facts().Title, "archived");
        }
    }
}

// The loader and a folder walk ask the same sniffer: whatever the walk takes, the loader plays or
// refuses for what it is, never as an unknown format.
TEST(LhaArchive, TheSnifferSortsFilesAsTheLoaderDoes) {
    YmFileSpec plain;
    plain.Frames = ymtest::ToneFrames(5);
    Bytes lz5 = PackLh5Archive("SONG.YM", BuildYmFile(plain));
    lz5[4] = 'z';
    const struct {
        Bytes Head;
        ContentKind Kind;
    } cases[] = {
        {PackLh5Archive("SONG.YM", BuildYmFile(plain)), ContentKind::LhaArchive},
        {lz5, ContentKind::LhaArchive},
        {BuildYmFile(plain), ContentKind::Song},
        {Text("YM4!\0\0\0\0\0\0\0\0"sv), ContentKind::UnplayedSong},
        {Text("YMT2 a tracker song"), ContentKind::UnplayedSong},
        {Text("MIX1 a sampled mix"), ContentKind::UnplayedSong},
        {Text("YM7!\0\0\0\0"sv), ContentKind::Other},
        {Text("\x20\x00-pm0-\0\0"sv), ContentKind::Other},
        {Text("RIFF....WAVE"), ContentKind::Other},
    };
    for (const auto& c : cases) {
        const std::string shown = PrintableBytes(c.Head.data(), std::min<std::size_t>(c.Head.size(), 8));
        SCOPED_TRACE(shown);
        EXPECT_EQ(SniffContent(c.Head.data(), c.Head.size()), c.Kind);
        TestEngine e;
        const bool loaded = Load(e, c.Head);
        EXPECT_EQ(loaded, c.Kind == ContentKind::Song || (c.Kind == ContentKind::LhaArchive && c.Head[4] == 'h'));
        if (!loaded) {
            EXPECT_EQ(e.SongPart().LoadError.rfind("unknown format", 0) == 0, c.Kind == ContentKind::Other) << e.SongPart().LoadError;
        }
    }
}

TEST(LhaArchive, TheFirstMemberThatIsASongIsPlayed) {
    YmFileSpec a, b;
    a.Frames = ymtest::ToneFrames(11);
    b.Frames = ymtest::ToneFrames(22);
    const Bytes songA = BuildYmFile(a), songB = BuildYmFile(b);
    const Bytes text = Text("not a song at all");
    const Bytes tracker = Text("YMT1 a tracker song");
    const struct {
        const char* What;
        std::vector<std::pair<std::string, Bytes>> Files;
        std::uint32_t Frames;  // of the song played, 0 when refused
        std::string Error;
    } cases[] = {
        {"text, then two songs", {{"A.TXT", text}, {"A.YM", songA}, {"B.YM", songB}}, 11, ""},
        {"tracker song, then a song", {{"T.YM", tracker}, {"B.YM", songB}}, 22, ""},
        {"text and tracker song", {{"A.TXT", text}, {"T.YM", tracker}}, 0,
         "a YM-Tracker song (YMT1), which is not played: only YM2!, YM3!, YM3b, YM5!, YM6!, VTX and PSG songs play"},
        {"texts only", {{"A.TXT", text}, {"B.TXT", text}}, 0, "no song among the archive's 2 members"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TestEngine e;
        EXPECT_EQ(Load(e, Concatenate(c.Files)), c.Frames != 0);
        EXPECT_EQ(e.SongPart().LoadError, c.Error);
        if (c.Frames) {
            EXPECT_EQ(e.SongPart().FrameCount, c.Frames);
            EXPECT_EQ(e.Facts().ArchiveMembers, c.Files.size());
        }
    }

    // A member that fails its CRC-16 before the song stops the load and is named; damage after
    // the song leaves the song playable and is not counted.
    Bytes archive = Concatenate({{"A.TXT", text}, {"A.YM", songA}, {"B.YM", songB}});
    const std::vector<Lha::Member> members = Members(archive);
    ASSERT_EQ(members.size(), 3u);
    Bytes damaged = archive;
    damaged[members[0].DataStart - 2] ^= 1;  // the first member's stored CRC
    TestEngine e;
    EXPECT_FALSE(Load(e, damaged));
    EXPECT_EQ(e.SongPart().LoadError, "damaged -lh5- archive (CRC mismatch)");
    EXPECT_EQ(e.SongPart().Decruncher->Image, nullptr);
    damaged = archive;
    damaged[members[1].DataStart - 2] ^= 1;
    EXPECT_FALSE(Load(e, damaged));
    EXPECT_EQ(e.SongPart().LoadError, "member 2 (\"A.YM\"): damaged -lh5- archive (CRC mismatch)");
    damaged = archive;
    damaged[members[2].HeaderStart + 20] = 7;  // the third header's level
    ASSERT_TRUE(Load(e, damaged)) << e.SongPart().LoadError;
    EXPECT_EQ(e.SongPart().FrameCount, 11u);
    EXPECT_EQ(e.Facts().ArchiveMembers, 2u);
    ASSERT_TRUE(Load(e, songA));
    EXPECT_EQ(e.Facts().ArchiveMembers, 0u);
}

// Members that unpack to much before any song: refused once they pass the bound, not unpacked on.
TEST(LhaArchive, WhatMembersBeforeTheSongUnpackToIsBounded) {
    const Bytes zeros(Lha::MaxFileImageSize, 0);
    YmFileSpec a;
    a.Frames = ymtest::ToneFrames(11);
    const Bytes archive =
        Concatenate({{"Z1", zeros}, {"Z2", zeros}, {"Z3", zeros}, {"A.YM", BuildYmFile(a)}});
    TestEngine e;
    EXPECT_FALSE(Load(e, archive));
    EXPECT_EQ(e.SongPart().LoadError, "the archive's members before its song unpack to more than 16 MiB");
    EXPECT_EQ(e.SongPart().Decruncher->Image, nullptr);
}

// Headers of levels 1 and 2 whose fields cannot be used, from an archive the independent
// archiver wrote.
TEST(LhaArchive, DamagedHeadersOfEveryLevelAreRefused) {
    ScratchFolder dir;
    YmFileSpec spec;
    spec.Frames = ymtest::ToneFrames(400);
    WriteFile(dir.Path / "song.ym", BuildYmFile(spec));
    ASSERT_EQ(Shell(dir.Path, "jlha a1o5 l1.lzh song.ym && jlha a2o7 l2.lzh song.ym && jlha a1z l1z.lzh song.ym"), 0);
    const Bytes level1 = ReadFile(dir.Path / "l1.lzh");
    const Bytes level2 = ReadFile(dir.Path / "l2.lzh");
    const Bytes stored = ReadFile(dir.Path / "l1z.lzh");
    ASSERT_GT(level1.size(), 30u);
    ASSERT_GT(level2.size(), 30u);
    for (const Bytes* good : {&level1, &level2, &stored}) {
        TestEngine e;
        EXPECT_TRUE(Load(e, *good)) << e.SongPart().LoadError;
    }

    struct Case {
        const char* What;
        Bytes Archive;
        const char* Error;
    };
    std::vector<Case> cases;
    Bytes b = level2;
    b[20] = 3;
    cases.push_back({"level 3", b, "unsupported LHA header level 3 (only levels 0, 1 and 2)"});
    b = level2;
    b[15] ^= 0x20;  // the time stamp, which only the header CRC covers
    cases.push_back({"level-2 header changed", b, "damaged LHA header (CRC mismatch)"});
    b = level2;
    b[24] = 0xF0, b[25] = 0x0F;  // the first extended header runs past the header
    cases.push_back({"level-2 extension past the header", b, "not a valid -lh7- archive (bad extended header)"});
    b = level2;
    b[0] = 20, b[1] = 0;  // a header size shorter than its fixed fields
    cases.push_back({"level-2 header too short", b, "not a valid -lh7- archive (bad header)"});
    b = Bytes(level2.begin(), level2.end() - 10);
    cases.push_back({"level-2 data cut short", b, "not a valid -lh7- archive"});
    b = level1;
    b[level1[0]] = 0xFF, b[level1[0] + 1u] = 0xFF;  // the first extended header's size
    cases.push_back({"level-1 extension past the file", b, "not a valid -lh5- archive (bad extended header)"});
    b = level1;
    b[7] = 2, b[8] = 0, b[9] = 0, b[10] = 0;  // the stated size is less than the extended headers
    cases.push_back({"level-1 size below its extensions", b, "not a valid -lh5- archive (bad extended header)"});
    b = stored;
    Lha::WriteLe32(b.data() + 11, Lha::ReadLe32(b.data() + 11) - 1);
    cases.push_back({"stored sizes differ", b, "not a valid -lh0- archive (sizes differ)"});
    b = level1;
    Lha::WriteLe32(b.data() + 11, 1u << 30);
    cases.push_back({"a gigabyte stated", b, "not a valid -lh5- archive (states 1073741824 unpacked bytes)"});
    b = level2;
    b[(b[0] | b[1] << 8) + (b.size() - (b[0] | b[1] << 8)) / 2] ^= 0x55;  // a packed byte
    cases.push_back({"level-2 data damaged", b, nullptr});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TestEngine e;
        EXPECT_FALSE(Load(e, c.Archive));
        if (c.Error) {
            EXPECT_EQ(e.SongPart().LoadError, c.Error);
        }
        EXPECT_EQ(e.SongPart().Decruncher->Image, nullptr);
    }
}

}  // namespace
