/*
 * Checks the LH5 packer from three sides: an independent unpacker, the raw header bytes, and the
 * command line tool built around it. The generators in the unnamed namespace make repeatable
 * inputs, which PackCases gathers for the parameterized lhasa round trip. Later tests pack small
 * fixed inputs and read the archive bytes directly, or set limits on the packed size. The tool
 * tests compare its output file with what PackLh5Archive returns for the same data, so the library
 * result is the reference there. The lhasa tests need that program on the search path.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Lh5Packer.h"
#include "ToolRunner.h"

using namespace tooltest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The standard fixes the output sequence of mt19937, so a seed gives the same bytes on every
// platform and a failing case can be repeated.
Bytes RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

// Each line repeats the same long middle part while the numbers around it change: row 1 ends in
// 919, row 2 in 838. This mixes long matches with short stretches of literals.
Bytes Text(std::size_t lines) {
    std::string s;
    for (std::size_t i = 0; i < lines; ++i)
        s += "Row " + std::to_string(i) + ": the structural matrix becomes the matrix of principal cuts " +
             std::to_string(i * 7919 % 1000) + "\n";
    return {s.begin(), s.end()};
}

// A YM3! register dump in the shape the composer writes: 14 interleaved registers, each a
// slowly changing stream.
Bytes RegisterDump(int frames) {
    Bytes b = {'Y', 'M', '3', '!'};
    for (int r = 0; r < 14; ++r)
        for (int f = 0; f < frames; ++f) {
            // Registers 6, 11 and 12 match no branch below and stay 0. The even tone registers
            // step every 12 frames from 40 up to 201 and start over after 96 frames; the volumes
            // fall from 15 to 4 in each 12 frames.
            int v = 0;
            if (r < 6)
                v = (r % 2 == 0) ? (f / 12 % 8) * 23 + 40 : 1;
            else if (r == 7)
                v = 0x38;
            else if (r >= 8 && r <= 10)
                v = 15 - (f % 12);
            else if (r == 13)
                v = (f % 48 == 0) ? 8 : 255;
            b.push_back(static_cast<std::uint8_t>(v));
        }
    return b;
}

// Matches that reach across the 8 KiB chunk boundary of the decoder, from up to the farthest
// distance the window allows.
Bytes CrossBoundary() {
    // The 8100 random bytes offer hardly any other matches, so the copy that follows has to be
    // found at its full distance. It fills offsets 8100 to 8699.
    Bytes b = RandomBytes(8100, 7);
    for (int k = 0; k < 600; ++k) b.push_back(b[50 + k]);  // distance 8050, spans offset 8192
    // The block is kept apart because a vector must not insert a range of itself. Its second copy
    // starts at offset 16891 and runs past 24576, so it also crosses a chunk boundary.
    const Bytes block = RandomBytes(8191, 8);
    b.insert(b.end(), block.begin(), block.end());
    b.insert(b.end(), block.begin(), block.end());  // distance 8191
    return b;
}

// The runs repeat at distance 1 and the 0, 1, 2 pattern at distance 3. Matches longer than their
// distance overlap their own output, so the unpacker must copy byte by byte in order.
Bytes Runs() {
    Bytes b(20000, 0x41);  // one run: many 256-byte matches
    for (int k = 0; k < 300; ++k) b.push_back(static_cast<std::uint8_t>(k % 3));
    b.insert(b.end(), 9000, 0);
    return b;
}

struct PackCase {
    const char* name;
    Bytes data;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failure would print the raw
// bytes of the struct instead of the case name.
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name << " (" << c.data.size() << " bytes)"; }

// The sizes 8192 and 8193 lie on and just past the 8 KiB boundary. Random data packs almost wholly
// as literals, so 70000 bytes need more symbols than the 16-bit count of one block can hold
// (65535).
std::vector<PackCase> PackCases() {
    return {
        {"empty", {}},
        {"one_byte", {0x5A}},
        {"digits", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}},
        {"random_8192", RandomBytes(8192, 1)},
        {"random_8193", RandomBytes(8193, 2)},
        {"random_70000_two_blocks", RandomBytes(70000, 3)},
        {"runs", Runs()},
        {"cross_boundary", CrossBoundary()},
        {"text", Text(2500)},
        {"register_dump", RegisterDump(3000)},
    };
}

class PackedByLhasa : public ::testing::TestWithParam<PackCase> {};

}  // namespace

// lhasa must list the member and unpack it byte for byte (it checks the header checksum and
// the CRC-16 on the way); packing again must give the same archive.
TEST_P(PackedByLhasa, ListsAndUnpacksExactly) {
    const PackCase& c = GetParam();
    const std::string member = std::string(c.name) + ".BIN";
    const Bytes archive = PackLh5Archive(member, c.data);
    // Equal archives from two calls show that nothing variable, such as the current time, gets
    // into the output.
    EXPECT_EQ(archive, PackLh5Archive(member, c.data));

    TempDir dir;
    WriteFile(dir / "test.lzh", archive);
    const RunResult list = RunTool({"lhasa", "v", (dir / "test.lzh").string()});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_THAT(list.out, ::testing::HasSubstr("-lh5-"));
    EXPECT_THAT(list.out, ::testing::HasSubstr(member));
    EXPECT_THAT(list.out, ::testing::HasSubstr("1 file"));

    // The member arrives on standard output, so nothing has to be unpacked into the directory.
    const RunResult unpacked = RunTool({"lhasa", "pq", (dir / "test.lzh").string()});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_TRUE(unpacked.err.empty()) << unpacked.err;
    // The size must be asserted first: the std::equal call below takes its length from c.data
    // alone and would read past a shorter output.
    ASSERT_EQ(unpacked.out.size(), c.data.size());
    // The output is held as char, which may be signed, so each value is cast back before
    // comparing. Otherwise 0x80 and above would never match.
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), unpacked.out.begin(),
                           [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, PackedByLhasa, ::testing::ValuesIn(PackCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lh5Packer, HeaderFieldsOfALevel0Member) {
    const Bytes data = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const Bytes a = PackLh5Archive("FLYDREAM.YM", data);
    auto le32 = [&](std::size_t at) {
        return a[at] | a[at + 1] << 8 | a[at + 2] << 16 | std::uint32_t(a[at + 3]) << 24;
    };
    // The header takes 35 bytes here and the closing zero one more, so this guards every fixed
    // index below.
    ASSERT_GE(a.size(), 36u);
    // The 22 bytes are the fixed fields after the first two: method 5, sizes 8, time 4, attribute,
    // level and name length 3, CRC 2. The name adds 11.
    EXPECT_EQ(a[0], 22 + 11);  // header length minus 2
    EXPECT_EQ(std::string(a.begin() + 2, a.begin() + 7), "-lh5-");
    const std::uint32_t packed = le32(7);
    EXPECT_EQ(a.size(), 2u + a[0] + packed + 1);  // header, data, closing zero
    EXPECT_EQ(le32(11), 9u);
    // The high half is the date: (1990 - 1980) << 9 | 1 << 5 | 1 = 0x1421. The low half, the time,
    // is zero.
    EXPECT_EQ(le32(15), 0x14210000u);  // 1990-01-01 00:00:00, MS-DOS format
    EXPECT_EQ(a[19], 0x20);
    EXPECT_EQ(a[20], 0);
    EXPECT_EQ(a[21], 11);
    EXPECT_EQ(std::string(a.begin() + 22, a.begin() + 33), "FLYDREAM.YM");
    EXPECT_EQ(a[33] | a[34] << 8, 0xBB3D);  // CRC-16/ARC of "123456789"
    // The sum leaves out the length byte and the sum byte itself, covers the a[0] bytes after
    // them, and is kept modulo 256.
    unsigned sum = 0;
    for (int k = 2; k < 2 + a[0]; ++k) sum += a[k];
    EXPECT_EQ(a[1], sum & 0xFF);
    EXPECT_EQ(a.back(), 0);
}

// The listing check above means something: lhasa drops a member whose header sum is wrong.
TEST(Lh5Packer, LhasaRejectsADamagedHeaderSum) {
    Bytes archive = PackLh5Archive("DAMAGED.BIN", Text(10));
    // Only the stored sum changes, so the name and the other fields stay intact and cannot be why
    // the member is missing from the list.
    archive[1] ^= 0x01;
    TempDir dir;
    WriteFile(dir / "bad.lzh", archive);
    const RunResult list = RunTool({"lhasa", "l", (dir / "bad.lzh").string()});
    EXPECT_THAT(list.out, ::testing::Not(::testing::HasSubstr("DAMAGED.BIN")));
}

TEST(Lh5Packer, CompressesRepetitiveDataWell) {
    const Bytes dump = RegisterDump(10989);
    const Bytes archive = PackLh5Archive("DUMP.YM", dump);
    // Cross-multiplying keeps the 3 percent limit in integers: the dump has 4 + 14 * 10989 =
    // 153850 bytes, so the archive may take at most 4615.
    EXPECT_LT(archive.size() * 100, dump.size() * 3) << archive.size() << " of " << dump.size();
    const Bytes text = Text(3000);
    EXPECT_LT(PackLh5Archive("T.TXT", text).size() * 5, text.size());
    // Incompressible data cost only the block tables on top of the header.
    const Bytes noise = RandomBytes(20000, 9);
    // For 20000 bytes the bound is 20000 + 400 + 64 = 20464.
    EXPECT_LT(PackLh5Archive("R.BIN", noise).size(), noise.size() + noise.size() / 50 + 64);
}

TEST(Lh5Packer, AcceptsTheLongestNameAHeaderHolds) {
    // 22 fixed bytes plus 233 give 255, the most the one-byte header length can store. The next
    // test uses 234 for the first length that no longer fits.
    const std::string name(233, 'N');
    const Bytes archive = PackLh5Archive(name, Bytes{1, 2, 3});
    EXPECT_EQ(archive[0], 255);
    EXPECT_EQ(archive[21], 233);
}

TEST(Lh5Packer, RefusesNamesThatAreNotPlainFileNames) {
    // The last entry passes its length explicitly, since a plain literal would end at the zero
    // byte and become the valid name "A".
    const std::string cases[] = {"",     std::string(234, 'N'), "dir/SONG.YM", "..\\SONG.YM", "..", ".",
                                 "A\nB", std::string("A\0B", 3)};
    for (const std::string& name : cases)
        EXPECT_THROW(PackLh5Archive(name, Bytes{1}), std::invalid_argument) << '"' << name << '"';
}

TEST(Lh5PackTool, PacksAFileAndReportsErrors) {
    TempDir dir;
    const Bytes data = Text(200);
    WriteFile(dir / "in.txt", data);

    const RunResult named =
        RunTool({VX_LH5PACK_EXE, (dir / "in.txt").string(), (dir / "a.lzh").string(), "README.TXT"});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(ReadFile(dir / "a.lzh"), PackLh5Archive("README.TXT", data));

    // Without a third argument the member takes the file name of the input, without its directory.
    const RunResult byDefault = RunTool({VX_LH5PACK_EXE, (dir / "in.txt").string(), (dir / "b.lzh").string()});
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_EQ(ReadFile(dir / "b.lzh"), PackLh5Archive("in.txt", data));

    const RunResult missing = RunTool({VX_LH5PACK_EXE, (dir / "none").string(), (dir / "c.lzh").string()});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_THAT(missing.err, ::testing::HasSubstr("cannot open"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.lzh"));

    // The input is readable here, so the name alone causes the failure, and no output file may be
    // left behind.
    const RunResult badName = RunTool({VX_LH5PACK_EXE, (dir / "in.txt").string(), (dir / "d.lzh").string(), "../x"});
    EXPECT_NE(badName.exitCode, 0);
    EXPECT_THAT(badName.err, ::testing::HasSubstr("directory part"));
    EXPECT_FALSE(std::filesystem::exists(dir / "d.lzh"));

    const RunResult usage = RunTool({VX_LH5PACK_EXE});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_THAT(usage.err, ::testing::HasSubstr("usage"));
}
