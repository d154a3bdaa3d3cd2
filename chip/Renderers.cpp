// The eight sample renderers, their choice by time base and format, and the frame countdown.

#include <cmath>
#include <cstring>
#include <limits>

#include "chip/RenderShared.h"

namespace CYmGlobals {

namespace {

// The write position in the buffer being filled, held locally while a renderer runs so that the
// stores need not reload the shared cursor.
template <bool Wide, bool Stereo>
struct Cursor {
    std::uint8_t* Out = static_cast<std::uint8_t*>(OutPtr);
    std::uint32_t Pos = SamplesInBuffer;

    // One value: 16 bits signed little-endian, or 8 bits with 128 added.
    void Store(std::int32_t value) {
        if (Wide) {
            const std::uint16_t v = static_cast<std::uint16_t>(value);
            std::memcpy(Out + 2u * Pos, &v, 2);
        } else {
            Out[Pos] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) + 128u);
        }
        ++Pos;
    }

    // The same sample n times. Short runs are written as a block of four, which may run ahead of
    // the cursor but stays inside the buffer; the values past it are overwritten later.
    void StoreRun(MixPair m, std::uint32_t n, std::uint32_t capacity) {
        constexpr std::uint32_t PerSample = Stereo ? 2 : 1;
        if (n <= 4 && Pos + 4 * PerSample <= capacity) {
            const std::uint32_t pos = Pos;
            for (int i = 0; i < 4; ++i) {
                Store(static_cast<std::int32_t>(m.Left));
                if (Stereo) Store(static_cast<std::int32_t>(m.Right));
            }
            Pos = pos + n * PerSample;
            return;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            Store(static_cast<std::int32_t>(m.Left));
            if (Stereo) Store(static_cast<std::int32_t>(m.Right));
        }
    }

    void Commit() const { SamplesInBuffer = static_cast<std::uint16_t>(Pos); }
};

// Division by the step of one output sample, by a multiplication and one correction.
class StepDivider {
public:
    explicit StepDivider(std::uint32_t step) : step_(step), inverse_(step ? ~std::uint64_t{0} / step : 0) {}

    // floor(x / step), capped at Forever; Forever when the step is 0 and nothing ever moves.
    std::uint32_t operator()(std::uint64_t x) const {
        if (step_ == 0) return Forever;
        std::uint64_t q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * inverse_) >> 64);
        if (x - q * step_ >= step_) ++q;  // the product can fall short by one
        return q < Forever ? static_cast<std::uint32_t>(q) : Forever;
    }

    bool Huge() const { return step_ >= (1u << 24); }

private:
    std::uint64_t step_;
    std::uint64_t inverse_;
};

// Output samples whose advance only adds to the counter, before the one that changes more.
inline std::uint32_t QuietAdvances(std::uint32_t count, std::uint32_t period, const StepDivider& divide) {
    const std::uint64_t limit = std::uint64_t{period} << 16;
    if (count >= limit || divide.Huge()) return 0;  // counts that could wrap are left to the generator
    return divide(limit - count - 1);
}

inline std::uint32_t SamplesToToneEvent(int ch, const StepDivider& divide) {
    return QuietAdvances(ToneCount[ch], TonePeriod(ch) ? TonePeriod(ch) : 1u, divide);
}

inline std::uint32_t SamplesToNoiseEvent(const StepDivider& divide) {
    return QuietAdvances(NoiseCount, NoisePeriod(), divide);
}

inline std::uint32_t SamplesToEnvelopeEvent(const StepDivider& divide) {
    const std::uint64_t period = EnvPeriod() ? EnvPeriod() : 1u;
    if ((EnvCount >> 32) == 0) return 0;
    // An advance is quiet while it starts below one period; the last quiet one may cross it.
    const std::uint64_t limit = period << 32;
    if (EnvCount >= limit) return 0;
    const std::uint64_t remaining = ((limit - EnvCount) + 0xFFFF) >> 16;  // in 16.16 units, rounded up
    return divide(remaining + TicksPerSample - 1);
}

// True when a sum of this mix over a sample's ticks (at most 255 of them) cannot overflow, so
// that a sample heard at one level throughout has that level as its mean.
template <bool Stereo>
inline bool MeanIsExact(MixPair m) {
    constexpr std::uint32_t Bound = 1u << 23;
    return m.Left + Bound <= 2 * Bound && (!Stereo || m.Right + Bound <= 2 * Bound);
}

// Per chip tick: TickChip, the mix summed over the sample's ticks, the sample stored as the mean.
// Each generator's counter is brought up to date only at a tick where it does more than count,
// or at the end.
template <bool Wide, bool Stereo>
void RenderTicks() {
    if (BufferFull()) return;
    const LevelTableSet& tables = AcquireLevelTables();
    const Mixer<Stereo> mixer(tables);
    TickEvents events(mixer);
    std::uint32_t now = 0;
    std::uint32_t sumLeft = static_cast<std::uint32_t>(SumLeft);
    std::uint32_t sumRight = static_cast<std::uint32_t>(SumRight);
    std::uint32_t ticksInSample = TicksInSample;
    std::uint32_t span = SampleClock >> 16;
    std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    MixPair mix = mixer();
    Cursor<Wide, Stereo> cursor;
    const std::uint32_t capacity = BufferCapacity;
    bool full = false;
    for (;;) {
        // Up to the tick that completes the sample or the frame, without letting the 8-bit
        // count wrap inside a run.
        std::uint32_t run = span > ticksInSample ? span - ticksInSample : 1u;
        run = Min(run, 256u - ticksInSample);
        run = Min(run, due > done ? due - done : 1u);
        if (now + run < events.Next()) {
            if (ticksInSample == 0 && run >= span && run < 256 && sumLeft == 0 && sumRight == 0 &&
                MeanIsExact<Stereo>(mix)) {
                // A whole sample at one level: its mean is that level.
                now += run;
                done += run;
                SampleClock += TicksPerSample;
                span = static_cast<std::uint16_t>((SampleClock >> 16) - run);
                SampleClock = (span << 16) | (SampleClock & 0xFFFFu);
                cursor.Store(static_cast<std::int32_t>(mix.Left));
                if (Stereo) cursor.Store(static_cast<std::int32_t>(mix.Right));
                if (cursor.Pos >= capacity) {
                    full = true;
                    break;
                }
                if (done >= due) break;
                continue;
            }
            sumLeft += mix.Left * run;
            if (Stereo) sumRight += mix.Right * run;
        } else {
            run = events.Next() - now;
            const std::uint32_t quiet = run - 1;
            sumLeft += mix.Left * quiet;
            if (Stereo) sumRight += mix.Right * quiet;
            // The tick where something happens; the generators that only count catch up later.
            events.Fire();
            mix = mixer();
            sumLeft += mix.Left;
            if (Stereo) sumRight += mix.Right;
        }
        now += run;
        done += run;
        ticksInSample = (ticksInSample + run) & 0xFFu;
        if (ticksInSample >= span) {
            SampleClock += TicksPerSample;
            span = static_cast<std::uint16_t>((SampleClock >> 16) - ticksInSample);
            SampleClock = (span << 16) | (SampleClock & 0xFFFFu);
            const auto n = static_cast<std::int32_t>(ticksInSample);
            cursor.Store(static_cast<std::int32_t>(sumLeft) / n);
            if (Stereo) cursor.Store(static_cast<std::int32_t>(sumRight) / n);
            sumLeft = 0;
            sumRight = 0;
            ticksInSample = 0;
            if (cursor.Pos >= capacity) {
                full = true;
                break;
            }
        }
        if (done >= due) break;
    }
    events.Finish(now);
    cursor.Commit();
    SumLeft = static_cast<std::int32_t>(sumLeft);
    SumRight = static_cast<std::int32_t>(sumRight);
    TicksInSample = static_cast<std::uint8_t>(ticksInSample);
    EndCall(done, due, full);
}

// Per output sample: AdvanceChip, then the mix at that instant. Each generator's counter is
// brought up to date only when it reaches an advance that does more than count, or at the end.
template <bool Wide, bool Stereo>
void RenderSamples() {
    if (BufferFull()) return;
    const LevelTableSet& tables = AcquireLevelTables();
    constexpr std::uint32_t ValuesPerSample = Stereo ? 2 : 1;
    const std::uint32_t step = TicksPerSample;
    const std::uint64_t envStep = std::uint64_t{step} << 16;
    // Per generator (tones A, B, C, noise, envelope): the sample of this call whose advance does
    // more than count, and the sample up to which its counter is current.
    const StepDivider divide(step);
    std::uint32_t eventAt[5] = {SamplesToToneEvent(0, divide), SamplesToToneEvent(1, divide),
                                SamplesToToneEvent(2, divide), SamplesToNoiseEvent(divide),
                                SamplesToEnvelopeEvent(divide)};
    std::uint32_t currentAt[5] = {};
    std::uint32_t next = Min(Min(Min(eventAt[0], eventAt[1]), Min(eventAt[2], eventAt[3])), eventAt[4]);
    std::uint32_t now = 0;
    std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    const Mixer<Stereo> mixer(tables);
    MixPair mix = mixer();
    Cursor<Wide, Stereo> cursor;
    const std::uint32_t capacity = BufferCapacity;
    bool full = false;
    for (;;) {
        if (next > now) {
            const std::uint32_t room =
                cursor.Pos < capacity ? (capacity - cursor.Pos + ValuesPerSample - 1) / ValuesPerSample : 1u;
            const std::uint32_t n = Min(Min(next - now, due > done ? due - done : 1u), room);
            cursor.StoreRun(mix, n, capacity);
            now += n;
            done += n;
            if (cursor.Pos >= capacity) {
                full = true;
                break;
            }
            if (done >= due) break;
        }
        const std::uint32_t nextOther = Min(Min(eventAt[0], eventAt[1]), Min(eventAt[2], eventAt[4]));
        if (nextOther > now) {
            // Only the noise has something to do until the next tone or envelope event: step it
            // sample by sample, choosing between the two mixes its bit can give.
            const std::uint32_t room =
                cursor.Pos < capacity ? (capacity - cursor.Pos + ValuesPerSample - 1) / ValuesPerSample : 1u;
            const std::uint32_t n = Min(Min(nextOther - now, due > done ? due - done : 1u), room);
            const MixPair mixes[2] = {mixer.WithNoise(0), mixer.WithNoise(1)};
            const std::uint32_t period = NoisePeriod();
            std::uint32_t count = NoiseCount + (now - currentAt[3]) * step;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (AdvanceNoiseCount(count, step, period)) mix = mixes[NoiseOut = NoiseBit()];
                cursor.Store(static_cast<std::int32_t>(mix.Left));
                if (Stereo) cursor.Store(static_cast<std::int32_t>(mix.Right));
            }
            NoiseCount = count;
            now += n;
            done += n;
            currentAt[3] = now;
            eventAt[3] = now + SamplesToNoiseEvent(divide);
            next = Min(nextOther, eventAt[3]);
            if (cursor.Pos >= capacity) {
                full = true;
                break;
            }
            if (done >= due) break;
            continue;
        }
        // The sample whose advance does more than count for a tone or the envelope.
        for (int ch = 0; ch < 3; ++ch) {
            if (eventAt[ch] != now) continue;
            ToneCount[ch] += (now - currentAt[ch]) * step;
            AdvanceTone(ch);
            currentAt[ch] = now + 1;
            eventAt[ch] = now + 1 + SamplesToToneEvent(ch, divide);
        }
        if (eventAt[3] == now) {
            NoiseCount += (now - currentAt[3]) * step;
            AdvanceNoise();
            currentAt[3] = now + 1;
            eventAt[3] = now + 1 + SamplesToNoiseEvent(divide);
        }
        if (eventAt[4] == now) {
            EnvCount += (now - currentAt[4]) * envStep;
            AdvanceEnvelope();
            currentAt[4] = now + 1;
            eventAt[4] = now + 1 + SamplesToEnvelopeEvent(divide);
        }
        next = Min(Min(Min(eventAt[0], eventAt[1]), Min(eventAt[2], eventAt[3])), eventAt[4]);
        mix = mixer();
        cursor.Store(static_cast<std::int32_t>(mix.Left));
        if (Stereo) cursor.Store(static_cast<std::int32_t>(mix.Right));
        now += 1;
        done += 1;
        if (cursor.Pos >= capacity) {
            full = true;
            break;
        }
        if (done >= due) break;
    }
    for (int ch = 0; ch < 3; ++ch) ToneCount[ch] += (now - currentAt[ch]) * step;
    NoiseCount += (now - currentAt[3]) * step;
    EnvCount += (now - currentAt[4]) * envStep;
    cursor.Commit();
    EndCall(done, due, full);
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
    ClearBandLimited();
}

void RescaleCountdown(double divisor, double multiplier) {
    FrameDone = RoundToUnsigned<std::uint32_t>(static_cast<double>(FrameDone) / divisor * multiplier);
    FrameDue = RoundToUnsigned<std::uint64_t>(static_cast<double>(FrameDue) / divisor * multiplier);
}

}  // namespace CYmGlobals
