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

void TickChip() {
    TickTone(0);
    TickTone(1);
    TickTone(2);
    TickNoise();
    TickEnvelope();
}

void AdvanceChip() {
    AdvanceTone(0);
    AdvanceTone(1);
    AdvanceTone(2);
    AdvanceNoise();
    AdvanceEnvelope();
}

}  // namespace CYmGlobals
