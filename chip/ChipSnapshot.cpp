// Saving and restoring what a render moves on in the chip.

#include <algorithm>
#include <iterator>

#include "chip/RenderShared.h"

namespace CYmGlobals {

void SaveChipSnapshot(ChipSnapshot& s) {
    std::copy(std::begin(Regs), std::end(Regs), s.Regs);
    std::copy(std::begin(ToneCount), std::end(ToneCount), s.ToneCount);
    std::copy(std::begin(ToneOut), std::end(ToneOut), s.ToneOut);
    s.NoiseCount = NoiseCount;
    s.NoiseOut = NoiseOut;
    s.EnvCount = EnvCount;
    // The position alone does not place the envelope: EnvTriangleUp passes 10 rising with the flag
    // set and falling with it clear. The routine is kept too, since WriteEnvShape leaves EnvStep
    // alone for values of 16 and up, so Regs[13] cannot always tell it.
    s.EnvPos = EnvPos;
    s.EnvFlag = EnvFlag;
    s.EnvStep = EnvStep;
    s.ToneOn[0] = ToneOnA, s.ToneOn[1] = ToneOnB, s.ToneOn[2] = ToneOnC;
    s.NoiseOn[0] = NoiseOnA, s.NoiseOn[1] = NoiseOnB, s.NoiseOn[2] = NoiseOnC;
    s.FixedVol[0] = FixedVolA, s.FixedVol[1] = FixedVolB, s.FixedVol[2] = FixedVolC;
    s.SumLeft = SumLeft;
    s.SumRight = SumRight;
    s.TicksInSample = TicksInSample;
    s.SampleClock = SampleClock;
    s.FrameDue = FrameDue;
    s.FrameDone = FrameDone;
    s.FramePending = FramePending;
    // Includes the undrawn rest of the current 64-bit word: after 10 draws from it, the other 54
    // still follow in order.
    s.Noise = SaveNoise();
    s.BandLimitedPhase = BandLimitedPhase();
}

void RestoreChipSnapshot(const ChipSnapshot& s) {
    // Copied straight in, not through the write operations, because WriteEnvShape would zero the
    // whole part of EnvCount and restart the envelope. The flags those operations derive are
    // therefore restored separately below.
    std::copy(std::begin(s.Regs), std::end(s.Regs), Regs);
    std::copy(std::begin(s.ToneCount), std::end(s.ToneCount), ToneCount);
    std::copy(std::begin(s.ToneOut), std::end(s.ToneOut), ToneOut);
    NoiseCount = s.NoiseCount;
    NoiseOut = s.NoiseOut;
    EnvCount = s.EnvCount;
    EnvPos = s.EnvPos;
    EnvFlag = s.EnvFlag;
    EnvStep = s.EnvStep;
    ToneOnA = s.ToneOn[0], ToneOnB = s.ToneOn[1], ToneOnC = s.ToneOn[2];
    NoiseOnA = s.NoiseOn[0], NoiseOnB = s.NoiseOn[1], NoiseOnC = s.NoiseOn[2];
    FixedVolA = s.FixedVol[0], FixedVolB = s.FixedVol[1], FixedVolC = s.FixedVol[2];
    SumLeft = s.SumLeft;
    SumRight = s.SumRight;
    TicksInSample = s.TicksInSample;
    SampleClock = s.SampleClock;
    FrameDue = s.FrameDue;
    FrameDone = s.FrameDone;
    FramePending = s.FramePending;
    RestoreNoise(s.Noise);
    SetBandLimitedPhase(s.BandLimitedPhase);
}

}  // namespace CYmGlobals
