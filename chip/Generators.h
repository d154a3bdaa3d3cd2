#pragma once
// The generators one at a time, and the register reads they share with the renderers. The
// renderers skip over stretches where nothing changes and use these for the ticks and samples
// where something does.

#include "chip/CYmGlobals.h"

namespace CYmGlobals {

inline std::uint16_t TonePeriod(int ch) {
    return static_cast<std::uint16_t>(Regs[2 * ch] | (Regs[2 * ch + 1] << 8));
}

inline std::uint16_t EnvPeriod() { return static_cast<std::uint16_t>(Regs[11] | (Regs[12] << 8)); }

void TickTone(int ch);
void TickNoise();
void TickEnvelope();
void AdvanceTone(int ch);
void AdvanceNoise();
void AdvanceEnvelope();

}  // namespace CYmGlobals
