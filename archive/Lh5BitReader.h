#pragma once
// MSB-first bit input of an -lh5- stream: a 16-bit look-ahead window refilled one byte at a
// time from an 8 KiB staging buffer, supplying zero bits once the packed data are used up.

#include <cstdint>

namespace Lh5 {

struct BitReader {
    static constexpr std::uint32_t StageSize = 8192;

    const std::uint8_t* InData = nullptr;  // the archive bytes during a decode
    std::uint32_t InPos = 0;               // offset of the next byte to stage
    std::uint32_t InLimit = 0;             // offset where the packed data end
    std::int32_t PackedLeft = 0;           // packed bytes that may still be taken
    std::uint16_t BitWindow = 0;           // next 16 bits of the stream, MSB first
    std::uint16_t PendingByte = 0;         // last byte taken from the input
    std::uint16_t PendingBits = 0;         // bits of PendingByte not yet in BitWindow
    std::uint16_t InIndex = 0;             // next byte to take from InBuffer, modulo StageSize
    std::uint32_t ZeroBytes = 0;           // bytes supplied past the end of the packed data
    std::uint8_t InBuffer[StageSize] = {};

    // Reads bytes [begin, limit) of `data`; the caller guarantees they exist.
    void Start(const std::uint8_t* data, std::uint32_t begin, std::uint32_t limit);

    void ShiftBits(int count) {
        BitWindow = static_cast<std::uint16_t>(BitWindow << count);
        while (count > PendingBits) {
            count -= PendingBits;
            BitWindow = static_cast<std::uint16_t>(BitWindow | (PendingByte << count));
            PendingByte = NextByte();
            PendingBits = 8;
        }
        PendingBits = static_cast<std::uint16_t>(PendingBits - count);
        BitWindow = static_cast<std::uint16_t>(BitWindow | (PendingByte >> PendingBits));
    }

    // Whether the decode took bits past the end of the packed data (the look-ahead of the window
    // and the pending byte may run past it unused).
    bool ReadPastEnd() const { return ZeroBytes * 8 > PendingBits + 16u; }

    // count 1..16
    std::uint16_t TakeBits(int count) {
        const std::uint16_t bits = static_cast<std::uint16_t>(BitWindow >> (16 - count));
        ShiftBits(count);
        return bits;
    }

private:
    std::uint8_t NextByte() {
        if (PackedLeft <= 0) {
            ++ZeroBytes;
            return 0;
        }
        --PackedLeft;
        if (InIndex == 0) Stage();
        const std::uint8_t b = InBuffer[InIndex];
        InIndex = static_cast<std::uint16_t>((InIndex + 1) % StageSize);
        return b;
    }
    void Stage();
};

}  // namespace Lh5
