// Tone, noise and envelope generators, advanced one chip tick at a time or one output sample's
// worth of ticks at a time. The whole ticks sit in the upper half of each counter, so the two
// ways of advancing share the same state.

#include "chip/Generators.h"

namespace CYmGlobals {

std::uint32_t ToneCount[3] = {};
std::uint8_t ToneOut[3] = {};
std::uint32_t NoiseCount = 0;
std::uint16_t NoiseOut = 0;
std::uint64_t EnvCount = 0;
std::uint32_t TicksPerSample = 0;

void TickTone(int ch) {
    std::uint16_t whole = static_cast<std::uint16_t>((ToneCount[ch] >> 16) + 1);
    if (whole >= TonePeriod(ch)) {
        whole = 0;
        ToneOut[ch] ^= 1;
    }
    ToneCount[ch] = (std::uint32_t{whole} << 16) | (ToneCount[ch] & 0xFFFFu);
}

void TickNoise() {
    std::uint16_t whole = static_cast<std::uint16_t>((NoiseCount >> 16) + 1);
    if ((whole & 1) == 0 && whole >= 2u * Regs[6]) {
        whole = 0;
        NoiseOut = NoiseBit();
    }
    NoiseCount = (std::uint32_t{whole} << 16) | (NoiseCount & 0xFFFFu);
}

void TickEnvelope() {
    std::uint32_t whole = static_cast<std::uint32_t>(EnvCount >> 32);
    if (whole == 0) EnvStep();
    ++whole;
    if (EnvPeriod() <= whole) whole = 0;
    EnvCount = (std::uint64_t{whole} << 32) | (EnvCount & 0xFFFFFFFFu);
}

void TickChip() {
    TickTone(0);
    TickTone(1);
    TickTone(2);
    TickNoise();
    TickEnvelope();
}

void AdvanceTone(int ch) {
    ToneCount[ch] += TicksPerSample;
    const std::uint32_t period = TonePeriod(ch) ? TonePeriod(ch) : 1u;
    const std::uint32_t whole = ToneCount[ch] >> 16;
    if (whole >= period) {
        ToneOut[ch] ^= static_cast<std::uint8_t>((whole / period) & 1);
        ToneCount[ch] = ((whole % period) << 16) | (ToneCount[ch] & 0xFFFFu);
    }
}

void AdvanceNoise() {
    NoiseCount += TicksPerSample;
    const std::uint32_t period = Regs[6] ? 2u * Regs[6] : 2u;
    const std::uint32_t whole = NoiseCount >> 16;
    if (whole >= period) {
        NoiseCount = ((whole % period) << 16) | (NoiseCount & 0xFFFFu);
        NoiseOut = NoiseBit();
    }
}

void AdvanceEnvelope() {
    const std::uint32_t period = EnvPeriod() ? EnvPeriod() : 1u;
    std::uint32_t whole = static_cast<std::uint32_t>(EnvCount >> 32);
    if (whole == 0) whole = period;  // a restart steps at once
    while (whole >= period) {
        whole -= period;
        EnvStep();
    }
    EnvCount = (std::uint64_t{whole} << 32) | (EnvCount & 0xFFFFFFFFu);
    EnvCount += std::uint64_t{TicksPerSample} << 16;
}

void AdvanceChip() {
    AdvanceTone(0);
    AdvanceTone(1);
    AdvanceTone(2);
    AdvanceNoise();
    AdvanceEnvelope();
}

}  // namespace CYmGlobals
