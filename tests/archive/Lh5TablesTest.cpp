/*
 * Builds decoding tables from lists of code lengths and checks them by decoding. Tables supplies
 * the storage, BuildTable fills the lookup and the tree or refuses the lengths, and DecodeSymbol
 * is then fed 16-bit windows made from independently computed canonical codes. Further tests cover
 * tables that use no bits and a tree with too few nodes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Lh5TestArchive.h"
#include "archive/Lh5Tables.h"

namespace {

// Owns the arrays that Table and Tree point into, so it must outlive their use, and a copy would
// still point at the original's arrays. The 0xEEEE filling is larger than any symbol here, so an
// entry left unwritten cannot pass for a right answer.
struct Tables {
    explicit Tables(std::vector<std::uint8_t> lens, int lookupBits)
        : CodeLen(std::move(lens)),
          Lookup(std::size_t{1} << lookupBits, 0xEEEE),
          Zero(2 * CodeLen.size() + 64, 0xEEEE),
          One(Zero.size(), 0xEEEE) {
        Table = {Lookup.data(), lookupBits, CodeLen.data(), static_cast<int>(CodeLen.size())};
        Tree = {Zero.data(), One.data(), static_cast<int>(Zero.size())};
    }
    std::vector<std::uint8_t> CodeLen;
    std::vector<std::uint16_t> Lookup, Zero, One;
    Lh5::CodeTable Table{};
    Lh5::TreeNodes Tree{};
};

// Every symbol's canonical code, followed by any bits, decodes to that symbol.
void ExpectDecodesEveryCode(const Tables& t) {
    const auto codes = Lh5Test::CanonicalCodes(t.CodeLen);
    for (std::size_t s = 0; s < t.CodeLen.size(); ++s) {
        const int len = t.CodeLen[s];
        if (len == 0) continue;
        for (std::uint32_t tail : {0u, 0xFFFFu, 0x5555u}) {
            // The code sits at the top of the window and the tail fills the rest. Code 101 of
            // length 3 with tail 0xFFFF gives 0xA000 | 0x1FFF = 0xBFFF.
            const auto window = static_cast<std::uint16_t>((codes[s] << (16 - len)) | (tail >> len));
            ASSERT_EQ(Lh5::DecodeSymbol(t.Table, t.Tree, window), s) << "symbol " << s << " length " << len;
        }
    }
}

TEST(Lh5Tables, DecodesShortCodesByLookupAndLongCodesThroughTheTree) {
    // Lengths 1..16 plus a second 16: complete, with codes far longer than the 8-bit lookup.
    std::vector<std::uint8_t> lens(20, 0);
    // Symbols 3 to 18 get lengths 1 to 16. Symbol 0 then takes the last free 16-bit code, which
    // brings the code space to exactly 1.
    for (int i = 1; i <= 16; ++i) lens[static_cast<std::size_t>(i + 2)] = static_cast<std::uint8_t>(i);
    lens[0] = 16;
    Tables t(lens, 8);
    ASSERT_TRUE(Lh5::BuildTable(t.Table, t.Tree));
    ExpectDecodesEveryCode(t);
}

TEST(Lh5Tables, FullLiteralTableWithTwelveBitLookup) {
    Tables t(Lh5Test::FullTables().SymLens, 12);
    ASSERT_TRUE(Lh5::BuildTable(t.Table, t.Tree));
    ExpectDecodesEveryCode(t);
}

TEST(Lh5Tables, RejectsLengthsThatAreNotACompletePrefixCode) {
    struct Case {
        const char* What;
        std::vector<std::uint8_t> Lens;
    };
    const Case cases[] = {
        {"one symbol of length 1", {1, 0, 0}},
        {"incomplete: 1, 2", {1, 2, 0}},
        {"over-full: 1, 1, 1", {1, 1, 1}},
        // 4 x 2^15 wraps to 0 in 16 bits; accepting it would write 512 lookup entries.
        {"over-full by a whole code space", {1, 1, 1, 1}},
        {"over-full in the tree part", std::vector<std::uint8_t>(1025, 10)},
        {"a length above 16", {1, 17, 17}},
    };
    for (const Case& c : cases) {
        Tables t(c.Lens, 8);
        EXPECT_FALSE(Lh5::BuildTable(t.Table, t.Tree)) << c.What;
    }
}

TEST(Lh5Tables, AllZeroLengthsDecodeSymbolZeroInNoBits) {
    Tables t(std::vector<std::uint8_t>(14, 0), 8);
    ASSERT_TRUE(Lh5::BuildTable(t.Table, t.Tree));
    for (std::uint32_t w : {0u, 0x8000u, 0xFFFFu})
        EXPECT_EQ(Lh5::DecodeSymbol(t.Table, t.Tree, static_cast<std::uint16_t>(w)), 0);
}

TEST(Lh5Tables, SingleSymbolTakesNoBits) {
    Tables t(std::vector<std::uint8_t>(19, 3), 8);
    // The lengths start at 3, so the zero check at the end proves that this call clears them.
    Lh5::SetSingleSymbol(t.Table, 17);
    for (std::uint32_t w : {0u, 0x1234u, 0xFFFFu})
        EXPECT_EQ(Lh5::DecodeSymbol(t.Table, t.Tree, static_cast<std::uint16_t>(w)), 17);
    for (std::uint8_t len : t.CodeLen) EXPECT_EQ(len, 0);
}

TEST(Lh5Tables, RefusesATreeLargerThanItsNodes) {
    std::vector<std::uint8_t> lens(20, 0);
    for (int i = 1; i <= 16; ++i) lens[static_cast<std::size_t>(i + 2)] = static_cast<std::uint8_t>(i);
    lens[0] = 16;
    Tables t(lens, 8);
    // Size counts the 20 symbol numbers too, so 23 leaves room for three nodes and 28 for eight.
    t.Tree.Size = t.Table.SymbolCount + 3;  // eight 9..16-bit codes need eight nodes
    EXPECT_FALSE(Lh5::BuildTable(t.Table, t.Tree));
    t.Tree.Size = t.Table.SymbolCount + 8;
    // Builds again over what the refused attempt left behind, so old entries must not leak into
    // the result.
    EXPECT_TRUE(Lh5::BuildTable(t.Table, t.Tree));
    ExpectDecodesEveryCode(t);
}

}  // namespace
