#pragma once
// The decoder of the -lh5-, -lh6- and -lh7- methods: LZSS over a window of 8, 32 or 64 KiB, coded
// in blocks of static Huffman codes. A decoder keeps its tables and its bit reader to itself; the
// match in progress lives at module level and is held by one decode at a time, so decoders on
// different threads may unpack at once.

#include <cstdint>

#include "archive/Lh5BitReader.h"
#include "archive/Lh5Tables.h"

namespace Lh5 {

class Decoder {
public:
    static constexpr int SymbolCount = 510;      // 256 literals, then match lengths 3..256
    static constexpr int PositionCount = 14;     // -lh5-
    static constexpr int MaxPositionCount = 17;  // -lh7-: positions up to 64 KiB
    static constexpr int CodeLenCount = 19;
    static constexpr int TreeSize = 2 * SymbolCount - 1;

    // Unpacks bytes [begin, end) of `data` (the caller has checked that they exist) as a stream
    // over a window of 2^windowBits bytes (13 for -lh5-, 15 for -lh6-, 16 for -lh7-) into the
    // `size` bytes at `out`. Returns false when a block's code lengths are not a usable prefix
    // code or memory runs out; `out` then holds what was unpacked before.
    bool Unpack(const std::uint8_t* data, std::uint32_t begin, std::uint32_t end, std::uint8_t* out, std::uint32_t size,
                int windowBits);

    // Bytes the last Unpack wrote to `out`.
    std::int32_t BytesWritten() const { return OutPos; }
    // Offset in `data` just after the last byte the last Unpack took in.
    std::uint32_t InputEnd() const { return Input.InPos; }
    // Whether the last Unpack needed bits past the end of its data: a stream cut short, for
    // streams that carry no check sum of their own.
    bool ReadPastEnd() const { return Input.ReadPastEnd(); }

private:
    BitReader Input;
    std::uint16_t TreeZero[TreeSize] = {};
    std::uint16_t TreeOne[TreeSize] = {};
    std::uint16_t AuxLookup[256] = {};   // code-length and position symbols, top 8 bits
    std::uint8_t AuxCodeLen[20] = {};    // 19 code-length or up to 17 position symbols
    std::uint16_t SymLookup[4096] = {};  // literal-and-length symbols, top 12 bits
    std::uint8_t SymCodeLen[SymbolCount] = {};
    std::uint16_t BlockLeft = 0;  // literal-and-length symbols left in the block
    bool Failed = false;
    std::int32_t OutPos = 0;  // bytes already written
    int WindowBits = 13;
    int Positions = PositionCount;
    int PositionCountBits = 4;  // width of the position code's length count

    void Decode(std::uint8_t* out, std::int32_t size);
    void DecodeChunk(std::uint8_t* window, int n);
    bool CopyMatch(std::uint8_t* window, int& r, int n);
    std::uint16_t DecodeLiteralOrLength();
    std::uint16_t DecodePosition();
    // Once per block: kept out of the symbol loop, whose registers it would only crowd.
    [[gnu::noinline]] void ReadBlockHeader();
    void ReadAuxLengths(int maxCount, int countBits, int zeroRunAfter);
    void ReadSymLengths();
    std::uint16_t ReadCodeLength();

    int Window() const { return 1 << WindowBits; }
    CodeTable AuxTable(int symbolCount) { return {AuxLookup, 8, AuxCodeLen, symbolCount}; }
    CodeTable SymTable() { return {SymLookup, 12, SymCodeLen, SymbolCount}; }
    // The code-length and position trees stay below the literal tree's first node.
    TreeNodes AuxTree() { return {TreeZero, TreeOne, SymbolCount}; }
    TreeNodes SymTree() { return {TreeZero, TreeOne, TreeSize}; }
};

}  // namespace Lh5
