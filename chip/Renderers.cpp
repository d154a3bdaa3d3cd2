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

// How long each generator stays quiet. The renderers jump over runs of ticks or samples in which
// no generator changes anything but its counter, and hand the tick or sample where something
// does happen to the generators themselves. Every count is a lower bound: the generator is
// quiet at least that long, so underestimating only costs speed, never exactness.

constexpr std::uint32_t Forever = 1u << 30;

// Chip ticks up to and including the next one at which the tone flips.
inline std::uint32_t TicksToToneEvent(int ch) {
    const std::uint32_t whole = ToneCount[ch] >> 16;
    const std::uint32_t period = TonePeriod(ch);
    if (whole + 1 >= period || whole == 0xFFFF) return 1;
    return period - whole;
}

// Chip ticks up to and including the next noise draw.
inline std::uint32_t TicksToNoiseEvent() {
    const std::uint32_t whole = NoiseCount >> 16;
    const std::uint32_t threshold = 2u * Regs[6];
    if (whole + 1 >= threshold) return ((whole + 1) & 1) == 0 ? 1 : 2;
    return threshold - whole;  // even, so the draw falls exactly there
}

// Chip ticks up to and including the next one that steps the envelope or wraps its counter.
inline std::uint32_t TicksToEnvelopeEvent() {
    const std::uint32_t whole = static_cast<std::uint32_t>(EnvCount >> 32);
    const std::uint32_t period = EnvPeriod();
    if (whole == 0 || whole >= period) return 1;
    return period - whole;
}

// Output samples whose advance only adds to the counter, before the one that changes more.
inline std::uint32_t QuietAdvances(std::uint64_t count, std::uint64_t limit, std::uint64_t step) {
    if (count >= limit) return 0;
    if (step == 0) return Forever;
    const std::uint64_t n = (limit - count - 1) / step;
    return n < Forever ? static_cast<std::uint32_t>(n) : Forever;
}

inline std::uint32_t SamplesToToneEvent(int ch) {
    const std::uint32_t period = TonePeriod(ch) ? TonePeriod(ch) : 1u;
    if (TicksPerSample >= (1u << 24)) return 0;  // counts that could wrap are left to AdvanceTone
    return QuietAdvances(ToneCount[ch], std::uint64_t{period} << 16, TicksPerSample);
}

inline std::uint32_t SamplesToNoiseEvent() {
    const std::uint32_t period = Regs[6] ? 2u * Regs[6] : 2u;
    if (TicksPerSample >= (1u << 24)) return 0;
    return QuietAdvances(NoiseCount, std::uint64_t{period} << 16, TicksPerSample);
}

inline std::uint32_t SamplesToEnvelopeEvent() {
    const std::uint64_t period = EnvPeriod() ? EnvPeriod() : 1u;
    if ((EnvCount >> 32) == 0) return 0;
    // An advance is quiet while it starts below one period; the last quiet one may cross it.
    const std::uint64_t step = std::uint64_t{TicksPerSample} << 16;
    const std::uint64_t limit = period << 32;
    if (EnvCount >= limit) return 0;
    if (step == 0) return Forever;
    const std::uint64_t n = (limit - EnvCount + step - 1) / step;
    return n < Forever ? static_cast<std::uint32_t>(n) : Forever;
}

inline std::uint32_t Min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// Per chip tick: TickChip, the mix summed over the sample's ticks, the sample stored as the mean.
template <bool Wide, bool Stereo>
void RenderTicks() {
    const LevelTableSet& tables = AcquireLevelTables();
    std::uint32_t toneLeft[3] = {TicksToToneEvent(0), TicksToToneEvent(1), TicksToToneEvent(2)};
    std::uint32_t noiseLeft = TicksToNoiseEvent();
    std::uint32_t envLeft = TicksToEnvelopeEvent();
    std::uint32_t sumLeft = static_cast<std::uint32_t>(SumLeft);
    std::uint32_t sumRight = static_cast<std::uint32_t>(SumRight);
    std::uint32_t ticksInSample = TicksInSample;
    std::uint32_t span = SampleClock >> 16;
    std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    MixPair mix = Mix<Stereo>(tables);
    bool full = false;
    for (;;) {
        // The tick that completes the sample, without letting the 8-bit count wrap inside a run.
        std::uint32_t run = span > ticksInSample ? span - ticksInSample : 1u;
        run = Min(run, 256u - ticksInSample);
        run = Min(run, due > done ? due - done : 1u);
        const std::uint32_t event =
            Min(Min(Min(toneLeft[0], toneLeft[1]), Min(toneLeft[2], noiseLeft)), envLeft);
        if (event > run) {
            const std::uint32_t quiet = run;
            ToneCount[0] += quiet << 16;
            ToneCount[1] += quiet << 16;
            ToneCount[2] += quiet << 16;
            NoiseCount += quiet << 16;
            EnvCount += std::uint64_t{quiet} << 32;
            toneLeft[0] -= quiet;
            toneLeft[1] -= quiet;
            toneLeft[2] -= quiet;
            noiseLeft -= quiet;
            envLeft -= quiet;
            sumLeft += mix.Left * quiet;
            if (Stereo) sumRight += mix.Right * quiet;
        } else {
            run = event;
            const std::uint32_t quiet = run - 1;
            ToneCount[0] += quiet << 16;
            ToneCount[1] += quiet << 16;
            ToneCount[2] += quiet << 16;
            NoiseCount += quiet << 16;
            EnvCount += std::uint64_t{quiet} << 32;
            sumLeft += mix.Left * quiet;
            if (Stereo) sumRight += mix.Right * quiet;
            TickChip();
            toneLeft[0] = toneLeft[0] == run ? TicksToToneEvent(0) : toneLeft[0] - run;
            toneLeft[1] = toneLeft[1] == run ? TicksToToneEvent(1) : toneLeft[1] - run;
            toneLeft[2] = toneLeft[2] == run ? TicksToToneEvent(2) : toneLeft[2] - run;
            noiseLeft = noiseLeft == run ? TicksToNoiseEvent() : noiseLeft - run;
            envLeft = envLeft == run ? TicksToEnvelopeEvent() : envLeft - run;
            mix = Mix<Stereo>(tables);
            sumLeft += mix.Left;
            if (Stereo) sumRight += mix.Right;
        }
        done += run;
        ticksInSample = (ticksInSample + run) & 0xFFu;
        if (ticksInSample >= span) {
            SampleClock += TicksPerSample;
            span = static_cast<std::uint16_t>((SampleClock >> 16) - ticksInSample);
            SampleClock = (span << 16) | (SampleClock & 0xFFFFu);
            const auto n = static_cast<std::int32_t>(ticksInSample);
            Store<Wide>(static_cast<std::int32_t>(sumLeft) / n);
            if (Stereo) Store<Wide>(static_cast<std::int32_t>(sumRight) / n);
            sumLeft = 0;
            sumRight = 0;
            ticksInSample = 0;
            if (SamplesInBuffer >= BufferCapacity) {
                full = true;
                break;
            }
        }
        if (done >= due) break;
    }
    SumLeft = static_cast<std::int32_t>(sumLeft);
    SumRight = static_cast<std::int32_t>(sumRight);
    TicksInSample = static_cast<std::uint8_t>(ticksInSample);
    FrameDone = done;
    if (full && done < due) {
        FramePending = true;
    } else {
        ClearCountdown();
    }
}

// Per output sample: AdvanceChip, then the mix at that instant.
template <bool Wide, bool Stereo>
void RenderSamples() {
    const LevelTableSet& tables = AcquireLevelTables();
    constexpr std::uint32_t ValuesPerSample = Stereo ? 2 : 1;
    std::uint32_t toneLeft[3] = {SamplesToToneEvent(0), SamplesToToneEvent(1), SamplesToToneEvent(2)};
    std::uint32_t noiseLeft = SamplesToNoiseEvent();
    std::uint32_t envLeft = SamplesToEnvelopeEvent();
    std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    MixPair mix = Mix<Stereo>(tables);
    bool full = false;
    for (;;) {
        const std::uint32_t quiet =
            Min(Min(Min(toneLeft[0], toneLeft[1]), Min(toneLeft[2], noiseLeft)), envLeft);
        if (quiet > 0) {
            const std::uint32_t room = SamplesInBuffer < BufferCapacity
                                           ? (BufferCapacity - SamplesInBuffer + ValuesPerSample - 1) / ValuesPerSample
                                           : 1u;
            const std::uint32_t n = Min(Min(quiet, due > done ? due - done : 1u), room);
            ToneCount[0] += n * TicksPerSample;
            ToneCount[1] += n * TicksPerSample;
            ToneCount[2] += n * TicksPerSample;
            NoiseCount += n * TicksPerSample;
            EnvCount += std::uint64_t{n} * (std::uint64_t{TicksPerSample} << 16);
            toneLeft[0] -= n;
            toneLeft[1] -= n;
            toneLeft[2] -= n;
            noiseLeft -= n;
            envLeft -= n;
            for (std::uint32_t i = 0; i < n; ++i) {
                Store<Wide>(static_cast<std::int32_t>(mix.Left));
                if (Stereo) Store<Wide>(static_cast<std::int32_t>(mix.Right));
            }
            done += n;
        } else {
            AdvanceChip();
            toneLeft[0] = toneLeft[0] == 0 ? SamplesToToneEvent(0) : toneLeft[0] - 1;
            toneLeft[1] = toneLeft[1] == 0 ? SamplesToToneEvent(1) : toneLeft[1] - 1;
            toneLeft[2] = toneLeft[2] == 0 ? SamplesToToneEvent(2) : toneLeft[2] - 1;
            noiseLeft = noiseLeft == 0 ? SamplesToNoiseEvent() : noiseLeft - 1;
            envLeft = envLeft == 0 ? SamplesToEnvelopeEvent() : envLeft - 1;
            mix = Mix<Stereo>(tables);
            Store<Wide>(static_cast<std::int32_t>(mix.Left));
            if (Stereo) Store<Wide>(static_cast<std::int32_t>(mix.Right));
            done += 1;
        }
        if (SamplesInBuffer >= BufferCapacity) {
            full = true;
            break;
        }
        if (done >= due) break;
    }
    FrameDone = done;
    if (full && done < due) {
        FramePending = true;
    } else {
        ClearCountdown();
    }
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
