#pragma once
// Song archives read from files. Unlike the embedded song, a file can hold anything: member
// headers of levels 0, 1 and 2 are read with their extended headers, members packed by -lh0-
// (stored), -lh5-, -lh6- or -lh7- are unpacked and checked against their CRC-16, and the first
// member that holds a song is the one played. A level-0 member header whose size fields were
// overwritten is rebuilt from the file itself when the unpacked data prove it right.

#include <cstddef>
#include <cstdint>
#include <string>

class CYmDecruncher;

namespace Lha {

// Real songs unpack to a MiB or two at most; a damaged size field could otherwise ask for
// gigabytes, unpacked from nothing.
constexpr std::uint32_t MaxFileImageSize = 8u << 20;
// What the members before the song may unpack to in all, so that an archive of many members
// cannot keep the reader busy for long.
constexpr std::uint64_t MaxArchiveUnpacked = 2ull * MaxFileImageSize;

// Levels 0 and 1 share their first 22 bytes, up to and including the name length; level 2 keeps
// the same fields at the same places but for a 16-bit header size in the first two bytes.
constexpr std::size_t BaseHeaderBytes = 22;

// One member header, of any level, as stored.
struct Member {
    std::uint16_t HeaderSize = 0;  // levels 0, 1: header length minus 2; level 2: header length
    std::uint8_t HeaderSum = 0;    // levels 0, 1: checksum of the header after its first 2 bytes
    char MethodId[5] = {};         // "-lh5-" and the like
    std::uint32_t PackedSize = 0;  // the packed data, without the extended headers of level 1
    std::uint32_t OriginalSize = 0;
    std::uint32_t TimeStamp = 0;
    std::uint8_t Attribute = 0;
    std::uint8_t Level = 0;
    std::uint8_t NameLength = 0;  // levels 0, 1
    std::uint16_t Crc = 0;        // of the unpacked data
    std::string Name;             // with its folder, '/' between the parts
    std::size_t HeaderStart = 0;
    std::size_t DataStart = 0;  // the packed data: [DataStart, End)
    std::size_t End = 0;        // where the next header starts
};

// The first BaseHeaderBytes of `header` as the level-0 layout has them; nothing is checked.
Member ReadBaseHeader(const std::uint8_t* header);

// Reads the member header at offset `at`, which lies inside the archive. Returns the reason it
// cannot be read, or an empty string; the packed data are then known to lie inside it.
std::string ReadMember(const std::uint8_t* data, std::size_t size, std::size_t at, Member& member);

// Whether the archive ends at offset `at`: at its end, or at the closing zero byte.
inline bool AtEnd(const std::uint8_t* data, std::size_t size, std::size_t at) { return at >= size || data[at] == 0; }

// Unpacks one member into the decruncher's image and checks it against the member's CRC-16; the
// decruncher's MemberHeader is then `member`. Returns the reason it cannot be used, or an empty
// string.
std::string UnpackMember(CYmDecruncher& decruncher, const std::uint8_t* data, const Member& member);

struct UnpackResult {
    std::string Error;          // empty when the decruncher's image holds the song
    std::uint32_t Members = 0;  // members the archive holds (as far as their headers could be read)
    Member Played;              // the header of the member unpacked
};

// Unpacks the song of an archive into the decruncher's image: the first member that holds a song
// (ContentKind::Song; failing that, one in a format that is not played, so that the loader says
// why). An archive of one member unpacks that member whatever it holds.
UnpackResult UnpackSong(CYmDecruncher& decruncher, const std::uint8_t* data, std::size_t size);

}  // namespace Lha
