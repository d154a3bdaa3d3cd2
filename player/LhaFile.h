#pragma once
// Song archives read from files. Unlike the embedded song, a file can hold anything, so the
// method, the header level and the member's CRC-16 are checked, and a member header whose size
// fields were overwritten is rebuilt from the file itself when the unpacked data prove it right.

#include <cstddef>
#include <cstdint>
#include <string>

class CYmDecruncher;

namespace Lh5 {

// Real songs unpack to a MiB or two at most; a damaged size field could otherwise ask for
// gigabytes, unpacked from nothing.
constexpr std::uint32_t MaxFileImageSize = 8u << 20;

// A level-0 member header: size, checksum, then a method id "-lhN-" or "-lzN-".
bool LooksLikeLhaArchive(const std::uint8_t* data, std::size_t size);

// CRC-16 of the LHA format: polynomial 0x8005 reflected, initial value 0.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size);

// Unpacks the first member of an archive into the decruncher's image as -lh5- data (the caller
// has checked the method id). Returns the reason it cannot be used, or an empty string.
std::string UnpackFile(CYmDecruncher& decruncher, const std::uint8_t* data, std::size_t size);

}  // namespace Lh5
