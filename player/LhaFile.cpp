#include "player/LhaFile.h"

#include <vector>

#include "player/CYmDecruncher.h"

namespace Lh5 {
namespace {

constexpr std::size_t MinHeaderBytes = 24;  // the fixed fields, an empty name and the CRC-16

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void WriteLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Unpacks the member as its header states and checks the unpacked data against its CRC-16.
std::string UnpackAsStated(CYmDecruncher& d, const std::uint8_t* data, std::size_t size) {
    const std::size_t crcAt = 22 + std::size_t{data[21]};
    if (crcAt + 2 > std::size_t{data[0]} + 2 || crcAt + 2 > size) return "not a valid -lh5- archive (bad header)";
    if (!d.LoadFromMemory(data, size)) return "not a valid -lh5- archive";
    const std::uint16_t stored = static_cast<std::uint16_t>(data[crcAt] | (data[crcAt + 1] << 8));
    if (Crc16(d.Image.get(), d.ImageSize()) != stored) return "damaged -lh5- archive (CRC mismatch)";
    return {};
}

// Some archives reach us with their first two bytes (header size and checksum) and the low half
// of the packed size overwritten. In a level-0 header without extensions the header size follows
// from the name length, and the packed data run from the header's end to the end of the file
// (less the archive's closing zero byte). Gives the archive with those fields written back, or
// nothing when the stored fields are already those or the file cannot hold such a member.
std::vector<std::uint8_t> RebuildHeader(const std::uint8_t* data, std::size_t size) {
    const std::size_t headerSize = 22 + std::size_t{data[21]};  // method id .. CRC-16
    const std::size_t dataStart = headerSize + 2;
    if (headerSize > 0xFF || dataStart > size || size - dataStart > INT32_MAX) return {};
    const std::uint32_t stated = ReadLe32(data + 7);
    std::uint32_t packed = static_cast<std::uint32_t>(size - dataStart);
    if (packed > 0 && data[size - 1] == 0 && ((packed - 1) >> 16) == (stated >> 16)) packed -= 1;
    // The high half of the packed size survives and must agree.
    if ((packed >> 16) != (stated >> 16)) return {};
    if (data[0] == headerSize && packed == stated) return {};

    std::vector<std::uint8_t> rebuilt(data, data + size);
    rebuilt[0] = static_cast<std::uint8_t>(headerSize);
    WriteLe32(rebuilt.data() + 7, packed);
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < dataStart; ++i) sum = static_cast<std::uint8_t>(sum + rebuilt[i]);
    rebuilt[1] = sum;
    return rebuilt;
}

}  // namespace

bool LooksLikeLhaArchive(const std::uint8_t* data, std::size_t size) {
    return size >= 7 && data[2] == '-' && data[3] == 'l' && (data[4] == 'h' || data[4] == 'z') && data[6] == '-';
}

std::uint16_t Crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::string UnpackFile(CYmDecruncher& d, const std::uint8_t* data, std::size_t size) {
    if (size < MinHeaderBytes) return "not a valid -lh5- archive (truncated header)";
    if (data[20] != 0) return "unsupported LHA header level " + std::to_string(data[20]) + " (only level 0)";
    const std::uint32_t stated = ReadLe32(data + 11);
    if (stated > MaxFileImageSize)
        return "not a valid -lh5- archive (states " + std::to_string(stated) + " unpacked bytes)";

    const std::string reason = UnpackAsStated(d, data, size);
    if (reason.empty()) return {};
    // The CRC-16 of the unpacked data decides whether the rebuilt header is the right one.
    const std::vector<std::uint8_t> rebuilt = RebuildHeader(data, size);
    if (!rebuilt.empty() && UnpackAsStated(d, rebuilt.data(), rebuilt.size()).empty()) return {};
    return reason;
}

}  // namespace Lh5
