#pragma once
// Register reads shared by the generators and the renderers.

#include "chip/CYmGlobals.h"

namespace CYmGlobals {

inline std::uint16_t TonePeriod(int ch) {
    return static_cast<std::uint16_t>(Regs[2 * ch] | (Regs[2 * ch + 1] << 8));
}

inline std::uint16_t EnvPeriod() { return static_cast<std::uint16_t>(Regs[11] | (Regs[12] << 8)); }

}  // namespace CYmGlobals
