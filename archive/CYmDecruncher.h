#pragma once
// Unpacks the song archive: the first member of an LHA level-0 archive, packed by -lh5- (LZSS
// over an 8 KiB window with static Huffman blocks), into one memory block that the decruncher
// owns (Image) and the loader parses in place. The same decoder unpacks -lh6- and -lh7- members
// (32 and 64 KiB windows) for the archive reader of song files (LhaArchive.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/Lh5BitReader.h"
#include "archive/Lh5Tables.h"

// The level-0 member header up to and including the name length (22 bytes on disk).
struct Lh5MemberHeader {
    std::uint8_t HeaderSize = 0;  // header length minus 2: the packed data start at HeaderSize + 2
    std::uint8_t HeaderSum = 0;   // not checked
    char MethodId[5] = {};        // "-lh5-"; not checked
    std::uint32_t PackedSize = 0;
    std::uint32_t OriginalSize = 0;  // size of Image
    std::uint32_t TimeStamp = 0;
    std::uint8_t Attribute = 0;
    std::uint8_t Level = 0;       // not checked
    std::uint8_t NameLength = 0;  // the name and CRC-16 after it are skipped, not checked

    static constexpr std::size_t DiskSize = 22;
};

class CYmDecruncher {
public:
    static constexpr int WindowSize = 8192;  // -lh5-: LZSS dictionary and output chunk
    static constexpr int SymbolCount = 510;  // 256 literals, then match lengths 3..256
    static constexpr int PositionCount = 14;  // -lh5-
    static constexpr int MaxPositionCount = 17;  // -lh7-: positions up to 64 KiB
    static constexpr int CodeLenCount = 19;
    static constexpr int TreeSize = 2 * SymbolCount - 1;

    CYmDecruncher() = default;
    virtual ~CYmDecruncher();
    CYmDecruncher(const CYmDecruncher&) = delete;
    CYmDecruncher& operator=(const CYmDecruncher&) = delete;

    // `name` is "NAME.EXT": resource type EXT in upper case, resource name NAME. Unpacks the
    // archive into a new Image and returns true. A resource that is not there returns false and
    // keeps the previous Image; an archive that cannot be unpacked returns false and frees it.
    bool LoadFromResource(const std::string& name);

    // The same for an archive held in memory (all `size` bytes belong to it); it is only read
    // during the call.
    bool LoadFromMemory(const std::uint8_t* data, std::size_t size);

    // Unpacks bytes [begin, end) of `data` (the caller has checked that they exist) as an LZSS
    // stream over a window of 2^windowBits bytes (13 for -lh5-, 15 for -lh6-, 16 for -lh7-) into a
    // new Image of originalSize bytes, which MemberHeader.OriginalSize then states; the rest of the
    // header is left for the caller to fill. Returns
    // false, with no image, when the stream cannot be unpacked or memory runs out.
    bool Unpack(const std::uint8_t* data, std::uint32_t begin, std::uint32_t end, std::uint32_t originalSize,
                int windowBits);

    // Holds an image made elsewhere (a raw song file, or one whose register data the loader
    // completed) in place of the current one. The header then describes no member: all of it is
    // cleared except OriginalSize, which becomes `size`.
    void TakeImage(std::unique_ptr<std::uint8_t[]> image, std::uint32_t size);

    // Bytes in Image: its OriginalSize, 0 when there is no image.
    std::uint32_t ImageSize() const { return Image ? MemberHeader.OriginalSize : 0; }

    Lh5MemberHeader MemberHeader;
    std::int32_t OutPos = 0;  // bytes already appended to Image
    Lh5::BitReader Input;     // InData, InPos, InLimit, PackedLeft, BitWindow, ... InBuffer
    std::uint16_t TreeZero[TreeSize] = {};
    std::uint16_t TreeOne[TreeSize] = {};
    std::uint16_t AuxLookup[256] = {};  // code-length and position symbols, top 8 bits
    std::uint8_t AuxCodeLen[20] = {};  // 19 code-length or up to 17 position symbols
    std::uint16_t SymLookup[4096] = {};  // literal-and-length symbols, top 12 bits
    std::uint8_t SymCodeLen[SymbolCount] = {};
    std::uint16_t BlockLeft = 0;  // literal-and-length symbols left in the block
    std::unique_ptr<std::uint8_t[]> Image;
    bool Failed = false;
    std::int32_t OutSize = 0;

private:
    int WindowBits = 13;       // of the stream being unpacked
    int Positions = PositionCount;
    int PositionCountBits = 4;  // width of the position code's length count

    bool Refuse();  // an archive that cannot be unpacked: no image, returns false
    void Decode();
    void DecodeChunk(std::uint8_t* window, int n);
    bool CopyMatch(std::uint8_t* window, int& r, int n);
    std::uint16_t DecodeLiteralOrLength();
    std::uint16_t DecodePosition();
    void ReadBlockHeader();
    void ReadAuxLengths(int maxCount, int countBits, int zeroRunAfter);
    void ReadSymLengths();
    std::uint16_t ReadCodeLength();

    int Window() const { return 1 << WindowBits; }
    Lh5::CodeTable AuxTable(int symbolCount) { return {AuxLookup, 8, AuxCodeLen, symbolCount}; }
    Lh5::CodeTable SymTable() { return {SymLookup, 12, SymCodeLen, SymbolCount}; }
    // The code-length and position trees stay below the literal tree's first node.
    Lh5::TreeNodes AuxTree() { return {TreeZero, TreeOne, SymbolCount}; }
    Lh5::TreeNodes SymTree() { return {TreeZero, TreeOne, TreeSize}; }
};

// The match in progress, shared by every decruncher: only one decode may run at a time.
namespace Lh5 {
extern std::int16_t MatchLeft;  // bytes of the current match still to copy
extern std::uint16_t MatchPos;  // window position the next match byte is copied from
}  // namespace Lh5
