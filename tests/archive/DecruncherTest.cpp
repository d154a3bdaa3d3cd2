/*
 * Exercises CYmDecruncher from two sides: archives that must unpack to known bytes, and damaged
 * ones that must be refused. Most inputs start as token lists, which go through a block encoder
 * and a level-0 member wrapper, while the round-trip tests use real packer output instead. Expand
 * gives the expected bytes without any bit stream, and lhasa serves as a second judge in the
 * shared check and for the embedded song. State left in the decruncher matters as much as the
 * bytes: a failed unpack must drop an earlier image, while a resource that is not found must leave
 * it alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Lh5TestArchive.h"
#include "archive/CYmDecruncher.h"
#include "platform/Resources.h"

#include "Lh5Packer.h"

namespace {

using namespace Lh5Test;
using Bytes = std::vector<std::uint8_t>;

// The tables carry every symbol, so a block is a plain list of tokens.
Block TokensBlock(std::vector<Token> tokens) {
    Block b = FullTables();
    b.Tokens = std::move(tokens);
    return b;
}

// Because 131 is odd, 256 neighbouring values of i * 131 differ in their low byte, and i >> 7
// shifts the pattern so that it does not repeat every 256 bytes. With seed 4, positions 0, 1 and
// 256 give 4, 135 and 6. Bytes 8,192 apart differ by 64, so stale data from the previous chunk
// shows up as a mismatch.
std::vector<Token> Literals(std::size_t count, unsigned seed) {
    std::vector<Token> t;
    for (std::size_t i = 0; i < count; ++i) t.push_back(Lit(static_cast<int>((i * 131 + seed + (i >> 7)) & 0xFF)));
    return t;
}

// Taking the left operand by value leaves the caller's list unchanged, which matters where
// longCodes.Tokens is joined to another list and then used again.
std::vector<Token> operator+(std::vector<Token> a, const std::vector<Token>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The blocks share one BitWriter, so a block starts at the very next bit after the one before,
// with no padding to a byte. The tokens are expanded as one list because a match in a later block
// may copy output of an earlier one.
Bytes MultiBlockArchive(const std::vector<Block>& blocks) {
    BitWriter w;
    std::vector<Token> all;
    for (const Block& b : blocks) {
        PutBlock(w, b);
        all = all + b.Tokens;
    }
    const Bytes expected = Expand(all);
    return MakeArchive(w.Finish(), static_cast<std::uint32_t>(expected.size()), Crc16(expected));
}

// Works after a refused load too: a null image with size 0 gives an empty range.
Bytes ImageOf(const CYmDecruncher& d) { return Bytes(d.Image.get(), d.Image.get() + d.ImageSize()); }

// Unpacks `archive` from memory, checks the result against `expected` and against lhasa.
void ExpectUnpacksTo(const Bytes& archive, const Bytes& expected, const std::string& what) {
    auto d = std::make_unique<CYmDecruncher>();
    // A failed ASSERT leaves this helper but not the calling test, so the loops over cases go on
    // with the next one.
    ASSERT_TRUE(d->LoadFromMemory(archive.data(), archive.size())) << what;
    ASSERT_EQ(d->ImageSize(), expected.size()) << what;
    EXPECT_TRUE(ImageOf(*d) == expected) << what;
    // Expand and the block encoder come from the same test header and could share a mistake.
    // Agreement with lhasa shows that the hand-built archive itself is valid.
    const auto lhasa = LhasaUnpack(archive);
    ASSERT_TRUE(lhasa.has_value()) << what << ": lhasa refused the archive";
    EXPECT_TRUE(*lhasa == expected) << what << ": lhasa unpacks something else";
}

TEST(Decruncher, HandBuiltArchivesUnpackAsLhasaDoes) {
    // Lengths 1..16 on chosen literals and match lengths: most codes go through the tree.
    Block longCodes;
    // A literal code length is sent as the symbol length + 2, so length 16 needs symbol 18, the
    // last of the 19 that the full table covers.
    longCodes.CodeLenLens = FullTables().CodeLenLens;
    longCodes.PosLens = FullTables().PosLens;
    longCodes.SymLens.assign(510, 0);
    // Numbers from 256 up are match symbols, with length = symbol - 253: 300 copies 47 bytes, 256
    // the minimum of 3 and 509 the maximum of 256.
    const int longSyms[] = {'a', 'b', 'c', 300, 'd', 'e', 256, 'f', 'g', 'h', 'i', 509, 'j', 'k', 'l', 'm', 'n'};
    // Seventeen symbols get lengths 1, 2, ... 16 and 16 again. The code space 1/2 + 1/4 + ... +
    // 1/65536 + 1/65536 comes to exactly 1, so the code is complete; dropping or adding a symbol
    // here would make the table invalid.
    for (int i = 0; i < 17; ++i)
        longCodes.SymLens[static_cast<std::size_t>(longSyms[i])] = static_cast<std::uint8_t>(std::min(i + 1, 16));
    // Matches reach back only into what was written (lhasa's window does not start zeroed).
    int written = 0;
    // A round writes 14 literals and 47 + 3 + 256 match bytes, 320 in total, so 40 rounds give
    // 12,800 bytes and cross a chunk boundary.
    for (int round = 0; round < 40; ++round) {
        for (int s : longSyms) {
            if (s < 256) {
                longCodes.Tokens.push_back(Lit(s));
                written += 1;
            } else if (written > 0) {
                // The remainder keeps the distance between 1 and the bytes written so far, with
                // 600 as the ceiling. In round 0 symbol 300 comes after three literals: 300 % 3 =
                // 0 gives distance 1, so the match repeats the last byte 47 times.
                longCodes.Tokens.push_back(Match(s - 253, 1 + (round * 97 + s) % std::min(written, 600)));
                written += s - 253;
            }
        }
    }

    // Single-symbol tables in a second block: no bits per symbol at all.
    Block singles;
    // Has no effect on the decoded data: the literal table below is itself a single symbol, so no
    // lengths are sent through this code.
    singles.CodeLenSingle = 5;
    singles.SymSingle = 256 + 40;  // match length 43
    singles.PosSingle = 4;         // distance 9..16, three extra bits each
    // The distance must stay in 9..16, since position symbol 4 covers distance - 1 from 8 to 15
    // and the block has no other. A match costs just its three extra bits, so 1,290 bytes of
    // output take 90 bits.
    for (int i = 0; i < 30; ++i) singles.Tokens.push_back(Match(43, 9 + i % 8));

    struct Case {
        const char* What;
        Bytes Archive;
        Bytes Expected;
    };
    // The match starts at 8190, so two of its bytes end the first chunk and eight open the next.
    // The literals after it show that decoding picks up the right place in the stream.
    const std::vector<Token> chunkAndMatch = Literals(8190, 1) + std::vector<Token>{Match(10, 100)} + Literals(5, 2);
    // Distance 8192 reads the window slot that is about to be written; a long match then also
    // wraps its source across the end of the window.
    const std::vector<Token> wrapping =
        Literals(8192 + 8000, 3) + std::vector<Token>{Match(256, 8192), Match(200, 300)};
    // In the wrapping case the 256-byte match starts at output position 16,192, which is slot 8000
    // of an 8,192-byte window. Its source starts at the same slot, so both run past slot 8191 and
    // go on from 0.
    const std::vector<Case> cases = {
        {"8,192 bytes: one chunk", BlockArchive(TokensBlock(Literals(8192, 4))), Expand(Literals(8192, 4))},
        {"8,193 bytes: a chunk and one byte", BlockArchive(TokensBlock(Literals(8193, 5))), Expand(Literals(8193, 5))},
        {"a match across two chunks", BlockArchive(TokensBlock(chunkAndMatch)), Expand(chunkAndMatch)},
        {"matches wrapping the window", BlockArchive(TokensBlock(wrapping)), Expand(wrapping)},
        {"codes up to 16 bits", BlockArchive(longCodes), Expand(longCodes.Tokens)},
        {"a second block of single-symbol tables", MultiBlockArchive({longCodes, singles}),
         Expand(longCodes.Tokens + singles.Tokens)},
    };
    for (const Case& c : cases) ExpectUnpacksTo(c.Archive, c.Expected, c.What);
}

TEST(Decruncher, MatchChunkBoundaryKeepsItsSourcePosition) {
    // The match starts 3 bytes before the end of the first chunk: 3 bytes land at 8189..8191,
    // the other 7 at 0..6 of the next chunk, copied on from the same source run.
    const std::vector<Token> tokens = Literals(8189, 9) + std::vector<Token>{Match(10, 5000)};
    const Bytes archive = BlockArchive(TokensBlock(tokens));
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    ASSERT_EQ(d.ImageSize(), 8199u);
    // Compares the image with its own bytes 3189..3198, which are plain literals. If the source
    // position were lost at the chunk boundary, the mismatch would begin at i = 3.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.Image[8189 + i], d.Image[8189 - 5000 + i]) << i;
}

TEST(Decruncher, MatchBeforeTheStartCopiesZeros) {
    // With two bytes written, distance 4 starts at position -2: two zeros, then 'a', 'b', then the
    // two zeros just copied, then 'a'. Distance 8000 lies wholly before the start and gives three
    // zeros. lhasa is left out here because its window does not start zeroed.
    const std::vector<Token> tokens = {Lit('a'), Lit('b'), Match(7, 4), Match(3, 8000)};
    const Bytes archive = BlockArchive(TokensBlock(tokens));
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    EXPECT_EQ(ImageOf(d), (Bytes{'a', 'b', 0, 0, 'a', 'b', 0, 0, 'a', 0, 0, 0}));
}

// Tables that break the method's rules. Each is refused, and the image of an earlier load goes.
TEST(Decruncher, RefusesBrokenTables) {
    struct Case {
        const char* What;
        Block B;
    };
    // Starts from a valid block and lets the case change it, so the refusal can be traced to that
    // change. The literals and the match give the stream symbols from the literal and position
    // tables.
    auto with = [](auto change) {
        Block b = TokensBlock(Literals(50, 7) + std::vector<Token>{Match(20, 30)});
        change(b);
        return b;
    };
    // The first cases miss a code space of 1 by a little: 12/16 + 7/32 = 31/32 for the code
    // lengths, 1/256 + 509/512 = 511/512 for the literals and 1/8 + 13/16 = 15/16 for the
    // positions. The over-full literal table reaches 3/256 + 507/512 = 513/512.
    const std::vector<Case> cases = {
        {"incomplete code-length code", with([](Block& b) { b.CodeLenLens[0] = 5; })},
        {"incomplete literal-and-length code", with([](Block& b) { b.SymLens[0] = 9; })},
        {"incomplete position code", with([](Block& b) { b.PosLens[0] = 4; })},
        {"over-full position code that wraps in 16 bits", with([](Block& b) {
             b.PosLens = {1, 1, 1, 1};
         })},
        {"over-full literal code", with([](Block& b) { b.SymLens[2] = 8; })},
        {"20 code-length lengths", with([](Block& b) { b.CodeLenLens.push_back(0); })},
        {"15 position lengths", with([](Block& b) { b.PosLens.push_back(0); })},
        {"511 literal-and-length lengths", with([](Block& b) { b.SymLens.push_back(0); })},
        {"zero run past the code-length count", with([](Block& b) {
             // Three lengths form a complete code, so the lengths themselves are in order. The
             // zero run sent after the third one then claims entries 3 and 4 of a table declared
             // to hold three.
             b.CodeLenLens = {1, 2, 2};
             b.CodeLenZeroRun = 2;
         })},
        {"single code-length symbol 19", with([](Block& b) {
             b.CodeLenLens.clear();
             // The 5-bit field can hold 19, but the symbols end at 18. SymLens is cleared as well,
             // so that the next table does not have to be encoded with a code that has no lengths.
             b.CodeLenSingle = 19;
             b.SymLens.clear();
         })},
        {"single literal-and-length symbol 510", with([](Block& b) {
             b.SymLens.clear();
             // Fits the 9-bit field, yet the last valid symbol is 509, for match length 256.
             b.SymSingle = 510;
         })},
        {"single position symbol 14", with([](Block& b) {
             b.PosLens.clear();
             // Symbol 14 would stand for distances from 8,193 up, beyond the largest match
             // distance of 8,192.
             b.PosSingle = 14;
         })},
        {"position length 17", with([](Block& b) { b.PosLens = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17}; })},
    };
    const Bytes good = BlockArchive(TokensBlock(Literals(100, 8)));
    for (const Case& c : cases) {
        CYmDecruncher d;
        // Loading a good archive first gives the decruncher an image to lose. On a fresh object
        // the null checks below would hold even if a refused load freed nothing.
        ASSERT_TRUE(d.LoadFromMemory(good.data(), good.size()));
        const Bytes bad = BlockArchive(c.B);
        EXPECT_FALSE(d.LoadFromMemory(bad.data(), bad.size())) << c.What;
        EXPECT_TRUE(d.Failed) << c.What;
        EXPECT_EQ(d.Image, nullptr) << c.What;
        EXPECT_EQ(d.ImageSize(), 0u) << c.What;
    }
}

// PutBlock writes a zero length as symbol 0 and does not use the run symbols 1 and 2, so the
// literal table is written by hand here.
TEST(Decruncher, RefusesZeroRunPastTheLiteralCount) {
    const Block full = FullTables();
    const auto codes = CanonicalCodes(full.CodeLenLens);
    for (int runSymbol : {1, 2}) {
        BitWriter w;
        w.Put(16, 1);
        PutAuxTable(w, full.CodeLenLens, 0, 5, 3, 0);
        w.Put(9, 10);                          // ten lengths declared...
        w.Put(full.CodeLenLens[3], codes[3]);  // one of length 1
        w.Put(full.CodeLenLens[runSymbol], codes[runSymbol]);
        // Symbol 1 has a 4-bit field and a base of 3, symbol 2 a 9-bit field and a base of 20, so
        // the value 9 gives 12 or 29. After the one length already sent, the run would end at
        // entry 13 or 30 of a table of ten.
        w.Put(runSymbol == 1 ? 4 : 9, 9);  // ...then a run of 12 or 29 zeros
        PutAuxTable(w, full.PosLens, 0, 4, -1, 0);
        const Bytes archive = MakeArchive(w.Finish(), 10, 0);
        CYmDecruncher d;
        EXPECT_FALSE(d.LoadFromMemory(archive.data(), archive.size())) << "run symbol " << runSymbol;
    }
}

TEST(Decruncher, RefusesArchivesThatDoNotHoldTheirMember) {
    const Bytes good = BlockArchive(TokensBlock(Literals(300, 11)));
    // The first byte counts the header without its first two bytes: 22 + 8 = 30, so packed data
    // starts at offset 32.
    const std::size_t dataStart = good[0] + 2u;
    // Overwrites four bytes in little-endian order. In a level-0 header the packed size stands at
    // offset 7 and the original size at offset 11.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    // The extra 1 is the closing zero byte, which does not belong to the packed data.
    const std::uint32_t packed = static_cast<std::uint32_t>(good.size() - dataStart - 1);
    struct Case {
        const char* What;
        Bytes Archive;
    };
    // The fixed part of the header is 22 bytes, so 21 bytes lack the name length. A packed size of
    // packed + 2 ends one byte past the archive, since the closing byte could still absorb one
    // more. 0xFFFFFFF0 plus the data offset of 32 wraps to 16 in 32 bits, so a bounds check made
    // in that width would pass. 0x80000000 is negative as a signed 32-bit number.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {0x20}},
        {"21 bytes of header", Bytes(good.begin(), good.begin() + 21)},
        {"packed data cut short", Bytes(good.begin(), good.end() - 2)},
        {"packed size past the end", patched(7, packed + 2)},
        {"packed size near 4 GiB", patched(7, 0xFFFFFFF0u)},
        {"original size above 2 GiB", patched(11, 0x80000000u)},
        {"header size past the end",
         [&] {
             Bytes b(good.begin(), good.begin() + 40);
             b[0] = 250;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        CYmDecruncher d;
        ASSERT_TRUE(d.LoadFromMemory(good.data(), good.size()));
        // An exact-size heap copy, so that any read past the end is caught under AddressSanitizer.
        auto copy = std::make_unique<std::uint8_t[]>(c.Archive.size());
        // The empty case may have a null data(), which memcpy does not allow even for a length of
        // 0.
        if (!c.Archive.empty()) std::memcpy(copy.get(), c.Archive.data(), c.Archive.size());
        EXPECT_FALSE(d.LoadFromMemory(copy.get(), c.Archive.size())) << c.What;
        EXPECT_TRUE(d.Failed) << c.What;
        EXPECT_EQ(d.Image, nullptr) << c.What;
    }
    CYmDecruncher d;
    EXPECT_FALSE(d.LoadFromMemory(nullptr, 0));
}

TEST(Decruncher, NeverReadsTheByteAfterTheMember) {
    // The match is longer than its distance, so it feeds on its own output and repeats the last
    // ten literals twenty times.
    const std::vector<Token> tokens = Literals(1000, 12) + std::vector<Token>{Match(200, 10)};
    const Bytes archive = BlockArchive(TokensBlock(tokens));
    // Without the closing zero byte, in a block of exactly that size.
    const std::size_t size = archive.size() - 1;
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(copy.get(), archive.data(), size);
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromMemory(copy.get(), size));
    EXPECT_EQ(ImageOf(d), Expand(tokens));
    EXPECT_EQ(d.MemberHeader.PackedSize, size - archive[0] - 2);
    // The input end is an offset from the start of the archive, not from the packed data, so it
    // equals the whole size here.
    EXPECT_EQ(d.StreamDecoder().InputEnd(), size);
}

TEST(Decruncher, EmptyMemberGivesAnEmptyImage) {
    const Bytes archive = MakeArchive({}, 0, 0);
    CYmDecruncher d;
    EXPECT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    // A non-null image of size 0 is what tells an empty member from a refused archive, which
    // leaves Image null.
    EXPECT_NE(d.Image, nullptr);
    EXPECT_EQ(d.ImageSize(), 0u);
}

TEST(Decruncher, ReadsTheMemberHeader) {
    const Bytes archive = BlockArchive(TokensBlock(Literals(77, 13)));
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    // The fixed 22 bytes and the eight letters of TEST.BIN.
    EXPECT_EQ(d.MemberHeader.HeaderSize, 22 + 8);
    EXPECT_EQ(std::string(d.MemberHeader.MethodId, 5), "-lh5-");
    // Takes off 32 header bytes and the closing zero byte.
    EXPECT_EQ(d.MemberHeader.PackedSize, archive.size() - 33);
    EXPECT_EQ(d.MemberHeader.OriginalSize, 77u);
    EXPECT_EQ(d.MemberHeader.TimeStamp, 0x5A210000u);
    EXPECT_EQ(d.MemberHeader.Attribute, 0x20);
    EXPECT_EQ(d.MemberHeader.Level, 0);
    EXPECT_EQ(d.MemberHeader.NameLength, 8);
    EXPECT_EQ(d.OutSize, 77);
    EXPECT_EQ(d.OutPos, 77);
}

// An image made elsewhere replaces the unpacked one; the header then speaks only of its size.
TEST(Decruncher, TakesAnImageInPlaceOfTheUnpackedOne) {
    const Bytes archive = BlockArchive(TokensBlock(Literals(77, 13)));
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    const Bytes taken = {'Y', 'M', '3', '!', 1, 2, 3};
    auto image = std::make_unique<std::uint8_t[]>(taken.size());
    std::copy(taken.begin(), taken.end(), image.get());
    // The address is noted before the move empties the pointer. Comparing it later shows that the
    // buffer itself was taken over, not copied.
    const std::uint8_t* const given = image.get();
    d.TakeImage(std::move(image), static_cast<std::uint32_t>(taken.size()));
    EXPECT_EQ(d.Image.get(), given);
    EXPECT_EQ(ImageOf(d), taken);
    EXPECT_EQ(d.MemberHeader.OriginalSize, taken.size());
    EXPECT_EQ(d.MemberHeader.PackedSize, 0u);
    EXPECT_EQ(d.MemberHeader.HeaderSize, 0);

    // The next unpack replaces it again.
    ASSERT_TRUE(d.LoadFromMemory(archive.data(), archive.size()));
    EXPECT_EQ(ImageOf(d), Expand(Literals(77, 13)));
    EXPECT_EQ(d.MemberHeader.PackedSize, archive.size() - 33);
}

// Registers archives under names that probe how a file name is split, plus one that can be found
// but not unpacked. The registry is reached without an instance and outlives the fixture, so
// TearDown has to remove each name again.
class DecruncherResources : public ::testing::Test {
protected:
    void SetUp() override {
        First = BlockArchive(TokensBlock(Literals(500, 21)));
        Second = BlockArchive(TokensBlock(Literals(9000, 22)));
        Resources::RegisterResource("YM", "VXTESTONE", First);
        Resources::RegisterResource("YM", "MY.SONG", Second);
        Resources::RegisterResource("LZH", "songs/VXTESTTWO", Second);
        Block broken = TokensBlock(Literals(500, 21));
        broken.SymLens[0] = 9;  // no longer a complete prefix code
        Resources::RegisterResource("YM", "VXBROKEN", BlockArchive(broken));
    }
    void TearDown() override {
        Resources::UnregisterResource("YM", "VXTESTONE");
        Resources::UnregisterResource("YM", "MY.SONG");
        Resources::UnregisterResource("LZH", "songs/VXTESTTWO");
        Resources::UnregisterResource("YM", "VXBROKEN");
    }
    Bytes First, Second;
};

TEST_F(DecruncherResources, SplitsTheNameIntoTypeAndName) {
    struct Case {
        const char* Name;
        std::size_t Size;  // 0: not found
    };
    const Case cases[] = {
        {"VXTESTONE.YM", 500},
        {"VXTESTONE.ym", 500},          // the extension is upper-cased
        {"MY.SONG.YM", 9000},           // only the last dot starts the extension
        {"songs/VXTESTTWO.lzh", 9000},  // the directory part stays in the name
        {"VXTESTONE", 0},               // no extension: an empty type
        {"VXTESTONE.", 0},
        {"songs.YM/VXTESTTWO", 0},  // a dot in a directory is no extension
        {"VXTESTONE.LZH", 0},
        {"NOSUCHSONG.YM", 0},
    };
    // A new decruncher for each name, because a name that is not found keeps an earlier image and
    // its size would then not be 0.
    for (const Case& c : cases) {
        CYmDecruncher d;
        EXPECT_EQ(d.LoadFromResource(c.Name), c.Size != 0) << c.Name;
        EXPECT_EQ(d.ImageSize(), c.Size) << c.Name;
    }
}

TEST_F(DecruncherResources, MissingResourceKeepsTheImageAndBrokenOneFreesIt) {
    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromResource("VXTESTONE.YM"));
    const Bytes first = ImageOf(d);
    EXPECT_EQ(first, Expand(Literals(500, 21)));
    const std::uint8_t* image = d.Image.get();

    EXPECT_FALSE(d.LoadFromResource("NOSUCHSONG.YM"));
    EXPECT_FALSE(d.LoadFromResource("VXTESTONE"));
    // The same address, not just equal bytes, shows that the two misses did not touch the image.
    EXPECT_EQ(d.Image.get(), image);
    EXPECT_EQ(ImageOf(d), first);
    EXPECT_EQ(d.MemberHeader.OriginalSize, 500u);

    ASSERT_TRUE(d.LoadFromResource("MY.SONG.YM"));
    EXPECT_EQ(ImageOf(d), Expand(Literals(9000, 22)));

    // This resource is found, so unpacking begins and its failure discards the previous image,
    // unlike the misses above.
    EXPECT_FALSE(d.LoadFromResource("VXBROKEN.YM"));
    EXPECT_EQ(d.Image, nullptr);
    EXPECT_EQ(d.ImageSize(), 0u);
}

Bytes Pack(const Bytes& data) { return PackLh5Archive("DATA.BIN", data); }

// Data of several kinds and sizes around the chunk size, packed by our packer, unpacked by us
// and by lhasa.
TEST(DecruncherRoundTrip, PackedDataUnpacksAsLhasaDoes) {
    // A fixed seed makes a failure repeatable. The generators below share this engine, so adding
    // or moving a case changes the data of the random cases after it.
    std::mt19937 rng(20261215);
    auto random = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    };
    auto text = [&](std::size_t n) {
        static const char* words[] = {"matrix ", "cut ", "branch ", "node ", "the ", "of ", "elimination\n", "step "};
        std::string s;
        while (s.size() < n) s += words[rng() % 8];
        // The last word may overshoot n, so the text is cut to the exact size that the
        // chunk-boundary cases rely on.
        return Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    };
    auto registerDump = [&](std::size_t frames) {
        // Slowly changing register streams, stored register by register as a YM3! song is.
        Bytes b = {'Y', 'M', '3', '!'};
        for (int r = 0; r < 14; ++r) {
            std::uint8_t v = static_cast<std::uint8_t>(rng());
            for (std::size_t f = 0; f < frames; ++f) {
                // About one frame in nine adds 0 to 4 to the value, which leaves long runs of
                // equal bytes. With 5,000 frames the dump has 4 + 14 * 5000 = 70,004 bytes.
                if (rng() % 9 == 0) v = static_cast<std::uint8_t>(v + rng() % 5);
                b.push_back(v);
            }
        }
        return b;
    };
    struct Case {
        std::string What;
        Bytes Data;
    };
    const std::vector<Case> cases = {
        {"one byte", {42}},
        {"text 8191", text(8191)},
        {"text 8192", text(8192)},
        {"text 8193", text(8193)},
        {"text 3 chunks and 7", text(3 * 8192 + 7)},
        {"random 20000", random(20000)},
        {"zeros 100000", Bytes(100000, 0)},
        {"register dump, 5000 frames", registerDump(5000)},
    };
    for (const Case& c : cases) {
        const Bytes archive = Pack(c.Data);
        ExpectUnpacksTo(archive, c.Data, c.What);
    }
}

// Cutting packed bytes off the end reads the same as zero bytes in their place.
TEST(DecruncherRoundTrip, DataRunningOutReadsAsZeroBits) {
    Bytes data;
    // The largest square, 29,999 squared, is about 900 million and still fits an int.
    for (int i = 0; i < 30000; ++i) data.push_back(static_cast<std::uint8_t>((i * i) >> 5));
    const Bytes archive = Pack(data);
    const std::size_t start = archive[0] + 2u;
    const std::size_t packed = archive.size() - start - 1;
    // Goes from a single missing byte to no packed data at all.
    for (std::size_t cut : {std::size_t{1}, std::size_t{17}, packed / 2, packed}) {
        // Drops the closing zero byte together with the cut bytes, so the member ends exactly
        // where the new packed size says.
        Bytes shortened(archive.begin(), archive.end() - 1 - static_cast<std::ptrdiff_t>(cut));
        const std::uint32_t newPacked = static_cast<std::uint32_t>(packed - cut);
        for (int i = 0; i < 4; ++i)
            shortened[7 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(newPacked >> (8 * i));
        // Keeps its length and its packed size, and blanks the same bytes that the shortened copy
        // lacks.
        Bytes zeroed = archive;
        std::fill(zeroed.end() - 1 - static_cast<std::ptrdiff_t>(cut), zeroed.end() - 1, 0);

        CYmDecruncher a, b;
        const bool okA = a.LoadFromMemory(shortened.data(), shortened.size());
        const bool okB = b.LoadFromMemory(zeroed.data(), zeroed.size());
        // Either outcome is accepted as long as both agree, since zero bits may also form a table
        // that is refused.
        ASSERT_EQ(okA, okB) << "cut " << cut;
        if (okA) {
            EXPECT_EQ(a.ImageSize(), data.size());
            EXPECT_EQ(ImageOf(a), ImageOf(b)) << "cut " << cut;
        }
    }
}

// Damaged archives: refused or unpacked to the stated size, never a fault (run under the
// sanitizers, this is where a read or write out of bounds would show).
TEST(DecruncherRoundTrip, DamagedArchivesAreSafe) {
    std::mt19937 rng(7);
    Bytes data;
    // Small random steps on a base that rises every 1,000 bytes keep the values within 0..54.
    for (int i = 0; i < 40000; ++i) data.push_back(static_cast<std::uint8_t>(rng() % 16 + (i / 1000)));
    const Bytes archive = Pack(data);
    const std::size_t start = archive[0] + 2u;
    const std::size_t packed = archive.size() - start - 1;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = archive;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            // Even rounds aim at the first 64 packed bytes, where the first block's tables begin;
            // odd rounds may hit any packed byte. The header stays intact, so a successful load
            // must still give the original size.
            const std::size_t span = round % 2 == 0 ? std::min<std::size_t>(64, packed) : packed;
            const std::size_t at = start + rng() % span;
            // Two flips can hit the same bit and cancel out, so a round may leave the archive
            // undamaged.
            damaged[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        CYmDecruncher d;
        if (d.LoadFromMemory(damaged.data(), damaged.size())) {
            EXPECT_EQ(d.ImageSize(), data.size());
        } else {
            ++refused;
            EXPECT_EQ(d.Image, nullptr);
        }
    }
    EXPECT_GT(refused, 0);  // damage to the tables at the start must be caught sometimes
}

TEST(DecruncherSong, EmbeddedSongUnpacksToAYm3File) {
    const auto found = Resources::LoadResource(Resources::FindResource("YM", "FLYDREAM"));
    ASSERT_NE(found, nullptr);
    // Copies the bytes out before the resource is released, so the later checks do not depend on
    // the locked pointer.
    const Bytes archive(Resources::LockResource(found),
                        Resources::LockResource(found) + Resources::SizeofResource(found));
    Resources::FreeResource(found);

    CYmDecruncher d;
    ASSERT_TRUE(d.LoadFromResource("FLYDREAM.YM"));
    EXPECT_EQ(std::string(d.MemberHeader.MethodId, 5), "-lh5-");
    EXPECT_EQ(d.MemberHeader.Level, 0);
    // Four bytes of tag and 14 registers for 10,989 frames: 153,850 bytes.
    EXPECT_EQ(d.MemberHeader.OriginalSize, 4u + 14u * 10989u);
    // The member fills the archive but for its closing zero byte.
    EXPECT_EQ(d.MemberHeader.HeaderSize + 2u + d.MemberHeader.PackedSize + 1u, archive.size());
    EXPECT_EQ(archive.back(), 0);
    EXPECT_EQ(d.StreamDecoder().InputEnd(), archive.size() - 1);  // the closing byte was never staged
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.Image.get()), 4), "YM3!");
    const auto lhasa = LhasaUnpack(archive);
    ASSERT_TRUE(lhasa.has_value());
    EXPECT_TRUE(*lhasa == ImageOf(d));
}

}  // namespace
