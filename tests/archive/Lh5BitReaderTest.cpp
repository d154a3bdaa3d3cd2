#include <gtest/gtest.h>

#include <vector>

#include "archive/Lh5BitReader.h"

namespace {

// Reads bit by bit a stream of `count` bytes and checks each bit against the bytes themselves.
TEST(Lh5BitReader, DeliversBitsMostSignificantFirstAcrossStagingRefills) {
    // Longer than two staging buffers, with a guard byte after the limit that must never show.
    std::vector<std::uint8_t> data(2 * 8192 + 100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
    const std::uint32_t begin = 3, limit = static_cast<std::uint32_t>(data.size()) - 1;
    data.back() = 0xFF;

    auto reader = std::make_unique<Lh5::BitReader>();
    reader->Start(data.data(), begin, limit);
    // Mixed widths, so that reads straddle byte boundaries in every way.
    const int widths[] = {1, 3, 16, 5, 9, 2, 12, 7, 4, 8};
    std::size_t bit = 0, step = 0;
    const std::size_t totalBits = std::size_t(limit - begin) * 8;
    while (bit + 16 <= totalBits) {
        const int k = widths[step++ % std::size(widths)];
        std::uint32_t expected = 0;
        for (int i = 0; i < k; ++i, ++bit) {
            const std::uint8_t byte = data[begin + bit / 8];
            expected = (expected << 1) | ((byte >> (7 - bit % 8)) & 1);
        }
        ASSERT_EQ(reader->TakeBits(k), expected) << "at bit " << bit;
    }
    EXPECT_EQ(reader->InPos, limit);
}

TEST(Lh5BitReader, SuppliesZeroBitsAfterThePackedData) {
    const std::vector<std::uint8_t> data = {0xAB, 0xCD, 0xEF, 0xFF, 0xFF};
    Lh5::BitReader reader;
    reader.Start(data.data(), 0, 3);
    EXPECT_EQ(reader.BitWindow, 0xABCD);
    EXPECT_EQ(reader.TakeBits(12), 0xABC);
    EXPECT_EQ(reader.TakeBits(12), 0xDEF);
    EXPECT_EQ(reader.PackedLeft, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(reader.TakeBits(16), 0);
    EXPECT_EQ(reader.InPos, 3u);
}

TEST(Lh5BitReader, EmptyStreamIsAllZeros) {
    const std::uint8_t guard[] = {0xFF};
    Lh5::BitReader reader;
    reader.Start(guard, 0, 0);
    EXPECT_EQ(reader.BitWindow, 0);
    EXPECT_EQ(reader.TakeBits(7), 0);
    reader.ShiftBits(0);
    EXPECT_EQ(reader.TakeBits(16), 0);
}

}  // namespace
