#pragma once
// A copy of the whole chip and renderer state, to start two runs from the same point and to
// compare where they end.

#include <cstring>
#include <ostream>

#include "chip/CYmGlobals.h"

namespace G = CYmGlobals;

struct ChipState {
    std::uint8_t Regs[14];
    std::uint32_t ToneCount[3];
    std::uint8_t ToneOut[3];
    std::uint32_t NoiseCount;
    std::uint16_t NoiseOut;
    std::uint64_t EnvCount;
    std::int16_t EnvPos;
    bool EnvFlag;
    CYmGlobals::Routine EnvStep;
    bool Flags[9];
    std::uint32_t TicksPerSample;
    CYmGlobals::Routine SampleRenderer;
    void* OutPtr;
    std::uint16_t SamplesInBuffer;
    std::uint32_t BufferCapacity;
    std::int32_t SumLeft, SumRight;
    std::uint8_t TicksInSample;
    std::uint32_t SampleClock;
    std::uint64_t FrameDue;
    std::uint32_t FrameDone;
    bool FramePending;

    static ChipState Take() {
        ChipState s;
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.Regs, G::Regs, sizeof s.Regs);
        std::memcpy(s.ToneCount, G::ToneCount, sizeof s.ToneCount);
        std::memcpy(s.ToneOut, G::ToneOut, sizeof s.ToneOut);
        s.NoiseCount = G::NoiseCount;
        s.NoiseOut = G::NoiseOut;
        s.EnvCount = G::EnvCount;
        s.EnvPos = G::EnvPos;
        s.EnvFlag = G::EnvFlag;
        s.EnvStep = G::EnvStep;
        const bool flags[9] = {G::ToneOnA,  G::ToneOnB,   G::ToneOnC,   G::NoiseOnA, G::NoiseOnB,
                               G::NoiseOnC, G::FixedVolA, G::FixedVolB, G::FixedVolC};
        std::memcpy(s.Flags, flags, sizeof flags);
        s.TicksPerSample = G::TicksPerSample;
        s.SampleRenderer = G::SampleRenderer;
        s.OutPtr = G::OutPtr;
        s.SamplesInBuffer = G::SamplesInBuffer;
        s.BufferCapacity = G::BufferCapacity;
        s.SumLeft = G::SumLeft;
        s.SumRight = G::SumRight;
        s.TicksInSample = G::TicksInSample;
        s.SampleClock = G::SampleClock;
        s.FrameDue = G::FrameDue;
        s.FrameDone = G::FrameDone;
        s.FramePending = G::FramePending;
        return s;
    }

    void Restore() const {
        std::memcpy(G::Regs, this->Regs, sizeof this->Regs);
        std::memcpy(G::ToneCount, this->ToneCount, sizeof this->ToneCount);
        std::memcpy(G::ToneOut, this->ToneOut, sizeof this->ToneOut);
        G::NoiseCount = this->NoiseCount;
        G::NoiseOut = this->NoiseOut;
        G::EnvCount = this->EnvCount;
        G::EnvPos = this->EnvPos;
        G::EnvFlag = this->EnvFlag;
        G::EnvStep = this->EnvStep;
        bool* flags[9] = {&G::ToneOnA,  &G::ToneOnB,   &G::ToneOnC,   &G::NoiseOnA, &G::NoiseOnB,
                          &G::NoiseOnC, &G::FixedVolA, &G::FixedVolB, &G::FixedVolC};
        for (int i = 0; i < 9; ++i) *flags[i] = Flags[i];
        G::TicksPerSample = this->TicksPerSample;
        G::SampleRenderer = this->SampleRenderer;
        G::OutPtr = this->OutPtr;
        G::SamplesInBuffer = this->SamplesInBuffer;
        G::BufferCapacity = this->BufferCapacity;
        G::SumLeft = this->SumLeft;
        G::SumRight = this->SumRight;
        G::TicksInSample = this->TicksInSample;
        G::SampleClock = this->SampleClock;
        G::FrameDue = this->FrameDue;
        G::FrameDone = this->FrameDone;
        G::FramePending = this->FramePending;
    }

    // Field by field, so that padding plays no part.
    bool operator==(const ChipState& o) const {
        return std::memcmp(Regs, o.Regs, sizeof Regs) == 0 &&
               std::memcmp(ToneCount, o.ToneCount, sizeof ToneCount) == 0 &&
               std::memcmp(ToneOut, o.ToneOut, sizeof ToneOut) == 0 && NoiseCount == o.NoiseCount &&
               NoiseOut == o.NoiseOut && EnvCount == o.EnvCount && EnvPos == o.EnvPos && EnvFlag == o.EnvFlag &&
               EnvStep == o.EnvStep && std::memcmp(Flags, o.Flags, sizeof Flags) == 0 &&
               TicksPerSample == o.TicksPerSample && SampleRenderer == o.SampleRenderer && OutPtr == o.OutPtr &&
               SamplesInBuffer == o.SamplesInBuffer && BufferCapacity == o.BufferCapacity && SumLeft == o.SumLeft &&
               SumRight == o.SumRight && TicksInSample == o.TicksInSample && SampleClock == o.SampleClock &&
               FrameDue == o.FrameDue && FrameDone == o.FrameDone && FramePending == o.FramePending;
    }
};

inline std::ostream& operator<<(std::ostream& os, const ChipState& s) {
    os << "tone " << s.ToneCount[0] << '/' << s.ToneCount[1] << '/' << s.ToneCount[2] << " out " << int(s.ToneOut[0])
       << int(s.ToneOut[1]) << int(s.ToneOut[2]) << " noise " << s.NoiseCount << '/' << s.NoiseOut << " env "
       << s.EnvCount << " pos " << s.EnvPos << " flag " << s.EnvFlag << " sums " << s.SumLeft << '/' << s.SumRight
       << " tis " << int(s.TicksInSample) << " clock " << s.SampleClock << " due " << s.FrameDue << " done "
       << s.FrameDone << " pending " << s.FramePending << " values " << s.SamplesInBuffer;
    return os;
}
