// Tone, noise and envelope generators, advanced one chip tick at a time or one output sample's
// worth of ticks at a time. The whole ticks sit in the upper half of each counter, so the two
// ways of advancing share the same state.

#include "chip/Generators.h"

namespace CYmGlobals {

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
