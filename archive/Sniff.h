#pragma once
// What a file holds, told from its first bytes. The loader and ymplay's folder walk both ask here,
// so a file the walk takes is one the loader plays or explains, and the other way round.

#include <cstddef>
#include <cstdint>
#include <string>

enum class ContentKind {
    Other,        // neither a song nor an archive
    LhaArchive,   // an LHA member header: size, checksum or size, then a method id "-lh?-" or "-lz?-"
    Song,         // a song that plays: YM2!, YM3!, YM3b, YM5!, YM6!, a plausible VTX header, PSG
    UnplayedSong  // a known song format that is not played: YM4!, YMT1, YMT2, MIX1
};

ContentKind SniffContent(const std::uint8_t* data, std::size_t size);

// Whether a song or an archive that may hold one: what a folder walk takes.
inline bool MayHoldSong(ContentKind kind) { return kind != ContentKind::Other; }

// Bytes as they can be shown in a message: printable ASCII as is, the rest (and '"' and '\') as
// \xNN.
std::string PrintableBytes(const std::uint8_t* data, std::size_t size);

// The fixed header of a VTX song (16 bytes, little-endian) and where its texts and packed register
// data lie. A lower-case chip id ("ay", "ym") is followed by five texts (title, author, program,
// tracker, comment), an upper-case one by two (title, author).
struct VtxHeader {
    static constexpr std::size_t Size = 16;
    static constexpr int MaxTexts = 5;
    char Id[3] = {};
    bool Ay = false;  // the AY-3-8910, else the YM2149
    std::uint8_t Stereo = 0;
    std::uint16_t LoopFrame = 0;
    std::uint32_t Clock = 0;  // Hz
    std::uint8_t FrameRate = 0;  // Hz
    std::uint16_t Year = 0;
    std::uint32_t UnpackedSize = 0;  // bytes of register data
    int TextCount = 0;
    std::size_t TextStart[MaxTexts] = {};
    std::size_t DataStart = 0;  // the packed register data: [DataStart, end of file)
};

// Whether the file starts with a VTX chip id ("ay" or "ym", or "AY" or "YM" of older tools) and a
// stereo code 0..6.
bool HasVtxChipId(const std::uint8_t* data, std::size_t size);
// Reads the header and finds the texts of a file with a VTX chip id. Returns the reason it cannot
// be read, or an empty string.
std::string ReadVtxHeader(const std::uint8_t* data, std::size_t size, VtxHeader& header);
// Whether the file starts as a PSG register-write log does: "PSG" and 0x1A.
bool HasPsgMagic(const std::uint8_t* data, std::size_t size);
