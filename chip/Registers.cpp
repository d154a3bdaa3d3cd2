// The register file, the write operations that derive the chip's flags, the envelope's step
// routines and the noise bit.

#include "chip/CYmGlobals.h"

namespace CYmGlobals {

void WriteMixer(std::uint8_t value) {
    Regs[7] = value;
    ToneOnA = (value & 0x01) == 0;
    ToneOnB = (value & 0x02) == 0;
    ToneOnC = (value & 0x04) == 0;
    NoiseOnA = (value & 0x08) == 0;
    NoiseOnB = (value & 0x10) == 0;
    NoiseOnC = (value & 0x20) == 0;
}

void WriteVol(int voice, std::uint8_t value) {
    Regs[8 + voice] = value;
    *FixedVol[voice] = (value & 0x10) == 0;
}

void WriteVolA(std::uint8_t value) { WriteVol(0, value); }
void WriteVolB(std::uint8_t value) { WriteVol(1, value); }
void WriteVolC(std::uint8_t value) { WriteVol(2, value); }

// Step routine of each shape value 0..15; bit 2 of the value says whether it starts rising.
static const Routine ShapeRoutine[16] = {
    EnvDownHoldLow, EnvDownHoldLow, EnvDownHoldLow, EnvDownHoldLow, EnvUpHoldLow,    EnvUpHoldLow,
    EnvUpHoldLow,   EnvUpHoldLow,   EnvSawDown,     EnvDownHoldLow, EnvTriangleDown, EnvDownHoldHigh,
    EnvSawUp,       EnvUpHoldHigh,  EnvTriangleUp,  EnvUpHoldLow,
};

void WriteEnvShape(std::uint8_t value) {
    EnvCount &= 0xFFFFFFFFu;  // whole part 0, fraction kept
    EnvFlag = true;
    EnvPos = (value & 0x04) ? -1 : 32;
    Regs[13] = value;
    if (value < 16) EnvStep = ShapeRoutine[value];
}

void EnvDownHoldLow() {
    if (EnvFlag && --EnvPos == 0) EnvFlag = false;
}

void EnvUpHoldLow() {
    if (EnvFlag && ++EnvPos == 32) {
        EnvFlag = false;
        EnvPos = 0;
    }
}

void EnvSawDown() { EnvPos = static_cast<std::int16_t>((EnvPos - 1) & 31); }

void EnvTriangleDown() {
    if (EnvFlag) {
        if (--EnvPos == -1) {
            EnvFlag = false;
            EnvPos = 0;
        }
    } else if (++EnvPos == 32) {
        EnvFlag = true;
        EnvPos = 31;
    }
}

void EnvDownHoldHigh() {
    if (EnvFlag && --EnvPos == -1) {
        EnvFlag = false;
        EnvPos = 31;
    }
}

void EnvSawUp() { EnvPos = static_cast<std::int16_t>((EnvPos + 1) & 31); }

void EnvUpHoldHigh() {
    if (EnvFlag && ++EnvPos == 32) {
        EnvFlag = false;
        EnvPos = 31;
    }
}

void EnvTriangleUp() {
    if (EnvFlag) {
        if (++EnvPos == 32) {
            EnvFlag = false;
            EnvPos = 31;
        }
    } else if (--EnvPos == -1) {
        EnvFlag = true;
        EnvPos = 0;
    }
}

void ResetRegisters() {
    for (int r = 0; r <= 12; ++r) Regs[r] = 0;
    WriteEnvShape(0);
    WriteMixer(0);
    WriteVolA(0);
    WriteVolB(0);
    WriteVolC(0);
    EnvFlag = false;
    EnvPos = 0;
}

// Noise bits come 64 at a time from xorshift64*; a seed fixes the whole sequence of draws.
namespace {
std::uint64_t NoiseState = 0x9E3779B97F4A7C15u;
std::uint64_t NoiseBits = 0;
unsigned NoiseBitsLeft = 0;

void DrawNoiseWord() {
    NoiseState ^= NoiseState >> 12;
    NoiseState ^= NoiseState << 25;
    NoiseState ^= NoiseState >> 27;
    NoiseBits = NoiseState * 0x2545F4914F6CDD1Du;
    NoiseBitsLeft = 64;
}
}  // namespace

void SeedNoise(std::uint64_t seed) {
    // splitmix64 spreads any seed, 0 included, over a non-zero state.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    NoiseState = z ? z : 0x9E3779B97F4A7C15u;
    NoiseBitsLeft = 0;
}

NoiseSource SaveNoise() { return {NoiseState, NoiseBits, NoiseBitsLeft}; }

void RestoreNoise(const NoiseSource& source) {
    NoiseState = source.State;
    NoiseBits = source.Bits;
    NoiseBitsLeft = source.BitsLeft;
}

std::uint16_t NoiseBit() {
    if (NoiseBitsLeft == 0) DrawNoiseWord();
    --NoiseBitsLeft;
    const std::uint16_t bit = static_cast<std::uint16_t>(NoiseBits >> 63);
    NoiseBits <<= 1;
    return bit;
}

std::uint16_t SkipNoiseBits(std::uint32_t draws) {
    while (draws > NoiseBitsLeft) {
        draws -= NoiseBitsLeft;
        DrawNoiseWord();
    }
    // 1 <= draws <= NoiseBitsLeft: drop all but the last, which NoiseBit takes.
    NoiseBits <<= draws - 1;
    NoiseBitsLeft -= draws - 1;
    return NoiseBit();
}

}  // namespace CYmGlobals
