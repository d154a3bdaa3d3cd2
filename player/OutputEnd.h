#pragma once
// Where a song's output ends when a player does not want all of it: at a set sample, after a
// smooth fade.

#include <cstddef>
#include <cstdint>

// The values of one buffer: `samples` samples of `channels` values of `valueBytes` bytes each
// (8-bit values unsigned around 128, wider ones signed little-endian), the first of them the
// output's sample `first`.
struct OutputBlock {
    std::uint8_t* Data;
    std::uint64_t First;
    std::uint64_t Samples;
    std::size_t ValueBytes;
    std::size_t Channels;
};

// Fades the block's samples that lie in the `fadeLength` samples before `end` down to silence at
// `end`.
void FadeBeforeEnd(const OutputBlock& block, std::uint64_t end, std::uint64_t fadeLength);
