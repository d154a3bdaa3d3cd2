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
// the value of the bytes before when a block is summed in parts. Eight bytes are taken at a time
// through eight tables, table k giving a byte's share k bytes before the end of the eight.
inline std::uint16_t Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0) {
    static constexpr auto tables = [] {
        std::array<std::array<std::uint16_t, 256>, 8> t{};
        for (unsigned b = 0; b < 256; ++b) {
            unsigned c = b;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
            t[0][b] = static_cast<std::uint16_t>(c);
        }
        for (std::size_t k = 1; k < 8; ++k)
            for (unsigned b = 0; b < 256; ++b)
                t[k][b] = static_cast<std::uint16_t>(t[k - 1][b] >> 8 ^ t[0][t[k - 1][b] & 0xFFu]);
        return t;
    }();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint8_t* p = data + i;
        crc = static_cast<std::uint16_t>(tables[7][(crc ^ p[0]) & 0xFFu] ^ tables[6][(crc >> 8 ^ p[1]) & 0xFFu] ^
                                         tables[5][p[2]] ^ tables[4][p[3]] ^ tables[3][p[4]] ^ tables[2][p[5]] ^
                                         tables[1][p[6]] ^ tables[0][p[7]]);
    }
    for (; i < size; ++i) crc = static_cast<std::uint16_t>((crc >> 8) ^ tables[0][(crc ^ data[i]) & 0xFFu]);
    return crc;
}

}  // namespace Lha
