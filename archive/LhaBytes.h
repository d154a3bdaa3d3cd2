#pragma once
// The byte-level pieces of the LHA format that the archive reader, the decruncher and the packer
// share: little-endian fields and the members' CRC-16.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Lha {

inline std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

inline std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void WriteLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// CRC-16 of the LHA format: polynomial 0x8005 reflected (0xA001), initial value 0; `crc` carries
// the value of the bytes before when a block is summed in parts.
inline std::uint16_t Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0) {
    static constexpr auto table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b) {
            unsigned c = b;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[b] = static_cast<std::uint16_t>(c);
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i) crc = static_cast<std::uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

}  // namespace Lha
