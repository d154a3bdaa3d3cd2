/*
 * Starts the packed bit input and refills its staging buffer a piece at a time.
 */
#include "archive/Lh5BitReader.h"

#include <algorithm>
#include <cstring>

namespace Lh5 {

void BitReader::Start(const std::uint8_t* data, std::uint32_t begin, std::uint32_t limit) {
    InData = data;
    InPos = begin;
    InLimit = limit;
    PackedLeft = static_cast<std::int32_t>(limit - begin);
    InIndex = 0;
    ZeroBytes = 0;
    BitWindow = 0;
    PendingByte = 0;
    PendingBits = 0;
    // With no bits pending, this loads the first two bytes: 0x12 and 0x34 make BitWindow 0x1234.
    ShiftBits(16);
}

void BitReader::Stage() {
    const std::uint32_t count = std::min(StageSize, InLimit - InPos);
    std::memcpy(InBuffer, InData + InPos, count);
    InPos += count;
}

}  // namespace Lh5
