#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lh5pack {

inline constexpr int kWindowSize = 8192;
inline constexpr int kMinMatch = 3;
inline constexpr int kMaxMatch = 256;
// The farthest match we emit. One less than the window keeps the source byte distinct from the
// slot being written, which every decoder handles the same way.
inline constexpr int kMaxDistance = kWindowSize - 1;

// One LZSS step: a literal byte (length 0) or a match of `length` bytes starting `distance`
// bytes back (1 <= distance <= kMaxDistance, kMinMatch <= length <= kMaxMatch).
struct Token {
    std::uint16_t length = 0;
    std::uint16_t value = 0;  // the literal byte, or the match distance
};

// Splits `data` into literals and matches (hash chains with one step of lazy evaluation).
std::vector<Token> FindMatches(std::span<const std::uint8_t> data);

}  // namespace lh5pack
