#pragma once
// Each generator's tick and per-sample advance, and the register reads they share with the
// renderers. TickChip and AdvanceChip run them in order; the renderers, which skip over
// stretches where nothing changes, call them for the ticks and samples where something does.

#include "chip/CYmGlobals.h"

namespace CYmGlobals {

inline std::uint16_t TonePeriod(int ch) { return static_cast<std::uint16_t>(Regs[2 * ch] | (Regs[2 * ch + 1] << 8)); }

inline std::uint16_t EnvPeriod() { return static_cast<std::uint16_t>(Regs[11] | (Regs[12] << 8)); }

// One chip tick for each generator.
inline void TickTone(int ch) {
    std::uint16_t whole = static_cast<std::uint16_t>((ToneCount[ch] >> 16) + 1);
    if (whole >= TonePeriod(ch)) {
        whole = 0;
        ToneOut[ch] ^= 1;
    }
    ToneCount[ch] = (std::uint32_t{whole} << 16) | (ToneCount[ch] & 0xFFFFu);
}

inline void TickNoise() {
    std::uint16_t whole = static_cast<std::uint16_t>((NoiseCount >> 16) + 1);
    if ((whole & 1) == 0 && whole >= 2u * Regs[6]) {
        whole = 0;
        NoiseOut = NoiseBit();
    }
    NoiseCount = (std::uint32_t{whole} << 16) | (NoiseCount & 0xFFFFu);
}

inline void TickEnvelope() {
    std::uint32_t whole = static_cast<std::uint32_t>(EnvCount >> 32);
    if (whole == 0) EnvStep();
    ++whole;
    if (EnvPeriod() <= whole) whole = 0;
    EnvCount = (std::uint64_t{whole} << 32) | (EnvCount & 0xFFFFFFFFu);
}

// One output sample's worth of ticks, TicksPerSample, for each generator.
inline void AdvanceTone(int ch) {
    ToneCount[ch] += TicksPerSample;
    const std::uint32_t period = TonePeriod(ch) ? TonePeriod(ch) : 1u;
    const std::uint32_t whole = ToneCount[ch] >> 16;
    if (whole >= period) {
        // Mostly just one half-period has passed; the division is for the rest.
        const std::uint32_t halves = whole < 2 * period ? 1u : whole / period;
        ToneOut[ch] ^= static_cast<std::uint8_t>(halves & 1);
        ToneCount[ch] = ((whole - halves * period) << 16) | (ToneCount[ch] & 0xFFFFu);
    }
}

inline std::uint32_t NoisePeriod() { return Regs[6] ? 2u * Regs[6] : 2u; }

// Adds step to a noise counter; true when a noise period has passed and the noise is redrawn.
inline bool AdvanceNoiseCount(std::uint32_t& count, std::uint32_t step, std::uint32_t period) {
    count += step;
    const std::uint32_t whole = count >> 16;
    if (whole < period) return false;
    const std::uint32_t rest = whole < 2 * period ? whole - period : whole % period;
    count = (rest << 16) | (count & 0xFFFFu);
    return true;
}

inline void AdvanceNoise() {
    if (AdvanceNoiseCount(NoiseCount, TicksPerSample, NoisePeriod())) NoiseOut = NoiseBit();
}

inline void AdvanceEnvelope() {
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

}  // namespace CYmGlobals
