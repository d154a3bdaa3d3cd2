#pragma once
// The whole chip and renderer state after a render call: what a render moves on, as the engine's
// snapshot holds it, with the settings and the buffer cursor the snapshot leaves out. Two runs
// from the same start are compared by it.

#include <ostream>

#include "chip/CYmGlobals.h"

namespace G = CYmGlobals;

struct ChipState {
    G::ChipSnapshot Chip;
#define VX_CHIP_FIELD(type, name, extent, start) type name extent = start;
    VX_CHIP_SETTINGS(VX_CHIP_FIELD)
#undef VX_CHIP_FIELD

    static ChipState Take() {
        ChipState s;
        G::SaveChipSnapshot(s.Chip);
#define VX_CHIP_TAKE(type, name, extent, start) s.name = G::name;
        VX_CHIP_SETTINGS(VX_CHIP_TAKE)
#undef VX_CHIP_TAKE
        return s;
    }

    bool operator==(const ChipState&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ChipState& s) {
    const G::ChipSnapshot& c = s.Chip;
    os << "tone " << c.ToneCount[0] << '/' << c.ToneCount[1] << '/' << c.ToneCount[2] << " out " << int(c.ToneOut[0])
       << int(c.ToneOut[1]) << int(c.ToneOut[2]) << " noise " << c.NoiseCount << '/' << c.NoiseOut << " env "
       << c.EnvCount << " pos " << c.EnvPos << " flag " << c.EnvFlag << " sums " << c.SumLeft << '/' << c.SumRight
       << " tis " << int(c.TicksInSample) << " clock " << c.SampleClock << " due " << c.FrameDue << " done "
       << c.FrameDone << " pending " << c.FramePending << " noise source " << c.Noise.State << '/' << c.Noise.BitsLeft
       << " phase " << c.BandLimitedPhase << " values " << s.SamplesInBuffer;
    return os;
}
