#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lh5pack {

inline constexpr int kMaxCodeLength = 16;

// A canonical prefix code as -lh5- stores it: codes are handed out in order of length, and
// within one length in order of symbol. Symbols with length 0 are not coded.
struct HuffmanCode {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    int used = 0;    // symbols with a nonzero frequency
    int single = 0;  // the one used symbol when used <= 1 (then all lengths are 0)
};

// Builds an optimal code for `freq` with no code longer than 16 bits. With fewer than two
// used symbols every length is 0: the caller stores such a table as a single symbol.
HuffmanCode BuildHuffmanCode(std::span<const std::uint32_t> freq);

}  // namespace lh5pack
