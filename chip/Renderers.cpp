// The channel mix, the eight sample renderers, the buffer cursor and the frame countdown.

#include <cmath>
#include <cstring>
#include <limits>

#include "chip/Generators.h"

namespace CYmGlobals {

Routine SampleRenderer = nullptr;

void* OutPtr = nullptr;
std::uint16_t SamplesInBuffer = 0;
std::uint32_t BufferCapacity = 0;

std::int32_t SumLeft = 0;
std::int32_t SumRight = 0;
std::uint8_t TicksInSample = 0;
std::uint32_t SampleClock = 0;

std::uint64_t FrameDue = 0;
std::uint32_t FrameDone = 0;
bool FramePending = false;

namespace {

struct MixPair {
    std::uint32_t Left;   // sums wrap like the 32-bit registers they model
    std::uint32_t Right;
};

// The level index a channel plays; the mask keeps a stray envelope position inside the tables.
inline unsigned LevelIndex(bool fixedVol, std::uint8_t volume) {
    return fixedVol ? 2u * (volume & 15u) + 1u : static_cast<unsigned>(EnvPos) & 31u;
}

inline unsigned Gate(bool toneOn, bool noiseOn, int ch) {
    unsigned gate = toneOn ? ToneOut[ch] : 1u;
    if (noiseOn) gate &= NoiseOut;
    return gate;
}

template <bool Stereo>
inline MixPair Mix(const LevelTableSet& t) {
    MixPair m{0, 0};
    if (Gate(ToneOnA, NoiseOnA, 0)) {
        const unsigned i = LevelIndex(FixedVolA, Regs[8]);
        m.Left += static_cast<std::uint32_t>(t.Table[ALeft][i]);
        if (Stereo) m.Right += static_cast<std::uint32_t>(t.Table[ARight][i]);
    }
    if (Gate(ToneOnB, NoiseOnB, 1)) {
        const unsigned i = LevelIndex(FixedVolB, Regs[9]);
        m.Left += static_cast<std::uint32_t>(t.Table[BLeft][i]);
        if (Stereo) m.Right += static_cast<std::uint32_t>(t.Table[BRight][i]);
    }
    if (Gate(ToneOnC, NoiseOnC, 2)) {
        const unsigned i = LevelIndex(FixedVolC, Regs[10]);
        m.Left += static_cast<std::uint32_t>(t.Table[CLeft][i]);
        if (Stereo) m.Right += static_cast<std::uint32_t>(t.Table[CRight][i]);
    }
    return m;
}

// Stores one value at the cursor: 16 bits signed little-endian, or 8 bits with 128 added.
template <bool Wide>
inline void Store(std::int32_t value) {
    if (Wide) {
        const std::uint16_t v = static_cast<std::uint16_t>(value);
        std::memcpy(static_cast<std::uint8_t*>(OutPtr) + 2u * SamplesInBuffer, &v, 2);
    } else {
        static_cast<std::uint8_t*>(OutPtr)[SamplesInBuffer] = static_cast<std::uint8_t>(value + 128);
    }
    ++SamplesInBuffer;
}

inline std::uint32_t DueWhole() { return static_cast<std::uint32_t>(FrameDue >> 32); }

inline void ClearCountdown() {
    FrameDue &= 0xFFFFFFFFu;
    FrameDone = 0;
}

// After a stored sample: true when the buffer is full, with the countdown left as it must be.
inline bool BufferFull() {
    if (SamplesInBuffer < BufferCapacity) return false;
    if (FrameDone < DueWhole()) {
        FramePending = true;
    } else {
        ClearCountdown();
    }
    return true;
}

template <bool Wide, bool Stereo>
void RenderTicks() {
    const LevelTableSet& tables = AcquireLevelTables();
    for (;;) {
        TickChip();
        const MixPair m = Mix<Stereo>(tables);
        SumLeft = static_cast<std::int32_t>(static_cast<std::uint32_t>(SumLeft) + m.Left);
        if (Stereo) SumRight = static_cast<std::int32_t>(static_cast<std::uint32_t>(SumRight) + m.Right);
        ++FrameDone;
        ++TicksInSample;
        if (TicksInSample >= (SampleClock >> 16)) {
            SampleClock += TicksPerSample;
            const std::uint16_t whole = static_cast<std::uint16_t>((SampleClock >> 16) - TicksInSample);
            SampleClock = (std::uint32_t{whole} << 16) | (SampleClock & 0xFFFFu);
            Store<Wide>(SumLeft / TicksInSample);
            if (Stereo) Store<Wide>(SumRight / TicksInSample);
            SumLeft = 0;
            SumRight = 0;
            TicksInSample = 0;
            if (BufferFull()) return;
        }
        if (FrameDone >= DueWhole()) break;
    }
    ClearCountdown();
}

template <bool Wide, bool Stereo>
void RenderSamples() {
    const LevelTableSet& tables = AcquireLevelTables();
    for (;;) {
        AdvanceChip();
        const MixPair m = Mix<Stereo>(tables);
        Store<Wide>(static_cast<std::int32_t>(m.Left));
        if (Stereo) Store<Wide>(static_cast<std::int32_t>(m.Right));
        ++FrameDone;
        if (BufferFull()) return;
        if (FrameDone >= DueWhole()) break;
    }
    ClearCountdown();
}

// Rounds to nearest, ties to even, into an unsigned type; values beyond its range saturate.
template <typename T>
T RoundToUnsigned(double x) {
    const double r = std::nearbyint(x);
    if (!(r > 0)) return 0;
    if (r >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}

}  // namespace

void RenderTick16Stereo() { RenderTicks<true, true>(); }
void RenderTick8Stereo() { RenderTicks<false, true>(); }
void RenderTick16Mono() { RenderTicks<true, false>(); }
void RenderTick8Mono() { RenderTicks<false, false>(); }
void RenderSample16Stereo() { RenderSamples<true, true>(); }
void RenderSample8Stereo() { RenderSamples<false, true>(); }
void RenderSample16Mono() { RenderSamples<true, false>(); }
void RenderSample8Mono() { RenderSamples<false, false>(); }

Routine RendererFor(bool chipTicks, std::uint8_t bitsPerSample, std::int32_t channels) {
    const bool wide = bitsPerSample != 8;
    const bool stereo = channels == 2;
    if (chipTicks) {
        if (wide) return stereo ? RenderTick16Stereo : RenderTick16Mono;
        return stereo ? RenderTick8Stereo : RenderTick8Mono;
    }
    if (wide) return stereo ? RenderSample16Stereo : RenderSample16Mono;
    return stereo ? RenderSample8Stereo : RenderSample8Mono;
}

void ClearGenerators(void* firstBuffer) {
    FramePending = false;
    FrameDue = 0;
    FrameDone = 0;
    OutPtr = firstBuffer;
    EnvCount = 0;
    ToneCount[0] = ToneCount[1] = ToneCount[2] = 0;
    NoiseCount = 0;
    ToneOut[0] = ToneOut[1] = ToneOut[2] = 0;
    NoiseOut = 0;
    SumLeft = 0;
    SumRight = 0;
    TicksInSample = 0;
    SampleClock = TicksPerSample;
}

void RescaleCountdown(double divisor, double multiplier) {
    FrameDone = RoundToUnsigned<std::uint32_t>(static_cast<double>(FrameDone) / divisor * multiplier);
    FrameDue = RoundToUnsigned<std::uint64_t>(static_cast<double>(FrameDue) / divisor * multiplier);
}

}  // namespace CYmGlobals
