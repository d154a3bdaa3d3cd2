#pragma once
// The chip's converter: what a level index puts out, and the level nearest to an output.

#include <cstdint>

namespace CYmPlayer {
// Output of the chip's converter for level indices 0..31, as a fraction of 65,535: the YM2149's,
// and the AY-3-8910's, whose 16 levels each serve two indices.
extern const std::uint16_t DacTable[32];
extern const std::uint16_t AyDacTable[32];
}  // namespace CYmPlayer

// The 4-bit chip volume whose output level lies nearest to level (0..65535); a tie goes up.
std::uint8_t NearestChipVolume(double level);
