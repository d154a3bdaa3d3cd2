#pragma once
// The renderers written the plain way, one chip tick (or one sample) at a time, straight from
// their definition. The chip's own renderers skip ahead over quiet stretches; the tests hold them
// to these sample for sample.

#include <cstring>

#include "chip/CYmGlobals.h"
#include "chip/RenderShared.h"

namespace Reference {

using namespace CYmGlobals;

inline int ChannelLevel(const LevelTableSet& t, int ch, bool right, bool toneOn, bool noiseOn, bool fixedVol) {
    unsigned gate = toneOn ? ToneOut[ch] : 1u;
    if (noiseOn) gate &= NoiseOut;
    if (!gate) return 0;
    // A position outside 0..31 (a shape value above 15 keeps a routine that may walk off) wraps.
    const int index = fixedVol ? 2 * (Regs[8 + ch] & 15) + 1 : EnvPos & 31;
    return t.Table[2 * ch + (right ? 1 : 0)][index];
}

inline std::int32_t MixSide(const LevelTableSet& t, bool right) {
    std::uint32_t sum = 0;
    sum += static_cast<std::uint32_t>(ChannelLevel(t, 0, right, ToneOnA, NoiseOnA, FixedVolA));
    sum += static_cast<std::uint32_t>(ChannelLevel(t, 1, right, ToneOnB, NoiseOnB, FixedVolB));
    sum += static_cast<std::uint32_t>(ChannelLevel(t, 2, right, ToneOnC, NoiseOnC, FixedVolC));
    return static_cast<std::int32_t>(sum);
}

inline void StoreValue(bool wide, std::int32_t v) {
    auto* out = static_cast<std::uint8_t*>(OutPtr);
    if (wide) {
        const std::uint16_t u = static_cast<std::uint16_t>(v);
        std::memcpy(out + 2 * SamplesInBuffer, &u, 2);
    } else {
        out[SamplesInBuffer] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) + 128u);
    }
    ++SamplesInBuffer;
}

inline void EndFrame() {
    FrameDue &= 0xFFFFFFFFu;
    FrameDone = 0;
}

inline bool Full() {
    if (SamplesInBuffer != BufferCapacity) return false;
    if (FrameDone < (FrameDue >> 32))
        FramePending = true;
    else
        EndFrame();
    return true;
}

inline void RenderTicks(bool wide, bool stereo) {
    const LevelTableSet t = CurrentLevelTables();
    do {
        TickChip();
        SumLeft = static_cast<std::int32_t>(static_cast<std::uint32_t>(SumLeft) +
                                            static_cast<std::uint32_t>(MixSide(t, false)));
        if (stereo)
            SumRight = static_cast<std::int32_t>(static_cast<std::uint32_t>(SumRight) +
                                                 static_cast<std::uint32_t>(MixSide(t, true)));
        FrameDone += 1;
        TicksInSample += 1;
        if (TicksInSample >= (SampleClock >> 16)) {
            SampleClock += TicksPerSample;
            SampleClock =
                (static_cast<std::uint32_t>(static_cast<std::uint16_t>((SampleClock >> 16) - TicksInSample)) << 16) |
                (SampleClock & 0xFFFF);
            StoreValue(wide, SumLeft / TicksInSample);
            if (stereo) StoreValue(wide, SumRight / TicksInSample);
            SumLeft = 0;
            SumRight = 0;
            TicksInSample = 0;
            if (Full()) return;
        }
    } while (FrameDone < (FrameDue >> 32));
    EndFrame();
}

inline void RenderSamples(bool wide, bool stereo) {
    const LevelTableSet t = CurrentLevelTables();
    for (;;) {
        AdvanceChip();
        StoreValue(wide, MixSide(t, false));
        if (stereo) StoreValue(wide, MixSide(t, true));
        FrameDone += 1;
        if (Full()) return;
        if (FrameDone >= (FrameDue >> 32)) break;
    }
    EndFrame();
}

// The band-limited renderers' chip and sample clock without their sound, one TickChip per tick:
// a tick moves the clock on by tickStep (in 1 / clock of a sample); every whole sample it passes
// is written, as `valuesPerSample` values, until the buffer is full, and time stops after the tick
// that filled it. Samples a tick completed beyond the room are owed to the next call, which
// writes them first.
inline void BandLimitedTicks(std::uint64_t clock, std::uint64_t tickStep, std::uint32_t valuesPerSample) {
    std::uint64_t phase = BandLimitedPhase();
    auto emit = [&] {
        while (phase >= clock && SamplesInBuffer < BufferCapacity) {
            phase -= clock;
            SamplesInBuffer = static_cast<std::uint16_t>(SamplesInBuffer + valuesPerSample);
        }
    };
    emit();
    bool full = SamplesInBuffer >= BufferCapacity;
    if (!full) {
        do {
            TickChip();
            FrameDone += 1;
            phase += tickStep;
            emit();
            full = SamplesInBuffer >= BufferCapacity;
        } while (!full && FrameDone < (FrameDue >> 32));
    }
    SetBandLimitedPhase(phase);
    if (full && FrameDone < (FrameDue >> 32))
        FramePending = true;
    else
        EndFrame();
}

// The reference for one of the chip's eight renderers.
inline void RenderLike(Routine renderer) {
    struct Entry {
        Routine r;
        bool ticks, wide, stereo;
    };
    static const Entry entries[] = {
        {RenderTick16Stereo, true, true, true},    {RenderTick8Stereo, true, false, true},
        {RenderTick16Mono, true, true, false},     {RenderTick8Mono, true, false, false},
        {RenderSample16Stereo, false, true, true}, {RenderSample8Stereo, false, false, true},
        {RenderSample16Mono, false, true, false},  {RenderSample8Mono, false, false, false},
    };
    for (const Entry& e : entries) {
        if (e.r != renderer) continue;
        if (e.ticks)
            RenderTicks(e.wide, e.stereo);
        else
            RenderSamples(e.wide, e.stereo);
        return;
    }
}

}  // namespace Reference
