#pragma once
// What a file holds, told from its first bytes. The loader and ymplay's folder walk both ask here,
// so a file the walk takes is one the loader plays or explains, and the other way round.

#include <cstddef>
#include <cstdint>
#include <string>

enum class ContentKind {
    Other,        // neither a song nor an archive
    LhaArchive,   // an LHA member header: size, checksum or size, then a method id "-lh?-" or "-lz?-"
    Song,         // a YM register dump that plays: YM2!, YM3!, YM3b, YM5!, YM6!
    UnplayedSong  // a known song format that is not played: YM4!, YMT1, YMT2, MIX1
};

ContentKind SniffContent(const std::uint8_t* data, std::size_t size);

// Whether a song or an archive that may hold one: what a folder walk takes.
inline bool MayHoldSong(ContentKind kind) { return kind != ContentKind::Other; }

// Bytes as they can be shown in a message: printable ASCII as is, the rest (and '"' and '\') as
// \xNN.
std::string PrintableBytes(const std::uint8_t* data, std::size_t size);
