// The renderers of the two exact time bases without their output: the generators skip a call's
// ticks or samples in closed form, and the sample clock counts the samples that would have been
// written. The band-limited one lives with its renderer, whose timing it shares.

#include "chip/RenderShared.h"

namespace CYmGlobals {

namespace {

// The tick renderer's sample clock, moved on by a call's ticks until `room` samples are
// complete. Returns the ticks taken (fewer than `ticks` only when the room filled) and adds the
// samples completed to `samples`.
std::uint32_t AdvanceSampleClock(std::uint32_t ticks, std::uint32_t room, std::uint32_t& samples) {
    const std::uint32_t tis = TicksInSample;
    const std::uint32_t span = SampleClock >> 16;
    const std::uint64_t step = TicksPerSample;
    if (tis < span && span < 256 && step >= (1u << 16) && step < (255u << 16)) {
        // Sample k ahead (from 1) ends (clock + (k - 1) * step) >> 16 ticks after the current
        // sample began, counting the whole part of the clock as that sample's length.
        const std::uint64_t clock = SampleClock;
        const std::uint64_t reach = ((std::uint64_t{ticks} + tis) << 16) | 0xFFFFu;
        std::uint64_t n = reach >= clock ? (reach - clock) / step + 1 : 0;
        std::uint32_t taken = ticks;
        if (n >= room) n = room;
        if (n == 0) {
            TicksInSample = static_cast<std::uint8_t>(tis + ticks);
            return ticks;
        }
        const std::uint64_t lastEnd = (clock + (n - 1) * step) >> 16;
        if (n == room) taken = static_cast<std::uint32_t>(lastEnd - tis);
        const std::uint64_t next = clock + n * step;
        SampleClock = static_cast<std::uint32_t>((((next >> 16) - lastEnd) << 16) | (next & 0xFFFFu));
        TicksInSample = static_cast<std::uint8_t>(taken + tis - lastEnd);
        samples += static_cast<std::uint32_t>(n);
        return taken;
    }
    // Anything else run by the renderer's own steps.
    std::uint32_t inSample = tis;
    std::uint32_t length = span;
    std::uint32_t taken = 0;
    while (taken < ticks) {
        std::uint32_t run = length > inSample ? length - inSample : 1u;
        run = Min(Min(run, 256u - inSample), ticks - taken);
        taken += run;
        inSample = (inSample + run) & 0xFFu;
        if (inSample < length) continue;
        SampleClock += TicksPerSample;
        length = static_cast<std::uint16_t>((SampleClock >> 16) - inSample);
        SampleClock = (length << 16) | (SampleClock & 0xFFFFu);
        inSample = 0;
        if (++samples == room) break;
    }
    TicksInSample = static_cast<std::uint8_t>(inSample);
    return taken;
}

// The ticks after which the tick renderer's sample clock completes `room` samples, where its
// closed form holds; 0 elsewhere.
std::uint32_t TicksToFill(std::uint32_t room) {
    const std::uint32_t tis = TicksInSample;
    const std::uint32_t span = SampleClock >> 16;
    const std::uint64_t step = TicksPerSample;
    if (room == 0 || !(tis < span && span < 256 && step >= (1u << 16) && step < (255u << 16))) return 0;
    const std::uint64_t end = ((SampleClock + (room - 1) * step) >> 16) - tis;
    return static_cast<std::uint32_t>(end < Forever ? end : Forever);
}

// `n` AdvanceTone calls (n >= 1): the count moves on modulo the period, and the tone flips once
// for every period the sum passes.
void AdvanceToneSamples(int ch, std::uint32_t n) {
    const std::uint64_t period = std::uint64_t{TonePeriod(ch) ? TonePeriod(ch) : 1u} << 16;
    const std::uint64_t total = ToneCount[ch] + std::uint64_t{n} * TicksPerSample;
    ToneOut[ch] ^= static_cast<std::uint8_t>((total / period) & 1);
    ToneCount[ch] = static_cast<std::uint32_t>(total % period);
}

// `n` AdvanceNoise calls (n >= 1): one draw for every advance that reaches the period, however
// far past it.
void AdvanceNoiseSamples(std::uint32_t n) {
    const std::uint64_t period = std::uint64_t{NoisePeriod()} << 16;
    const std::uint64_t step = TicksPerSample;
    const std::uint64_t count = NoiseCount;
    std::uint64_t draws = n;
    if (step < period) {
        // After the first advance the count is below the period, so each further one wraps at most once.
        const std::uint64_t first = count + step;
        draws = (first >= period ? 1 : 0) + (first % period + (n - 1) * step) / period;
    }
    NoiseCount = static_cast<std::uint32_t>((count + n * step) % period);
    if (draws != 0) NoiseOut = SkipNoiseBits(static_cast<std::uint32_t>(draws));
}

// `n` AdvanceEnvelope calls (n >= 1). Each steps once for every period the count holds, keeps the
// rest and adds a sample's ticks; a restart (whole part 0) steps at once.
void AdvanceEnvelopeSamples(std::uint32_t n) {
    const std::uint64_t period = std::uint64_t{EnvPeriod() ? EnvPeriod() : 1u} << 32;
    const std::uint64_t step = std::uint64_t{TicksPerSample} << 16;
    std::uint64_t count = EnvCount;
    if ((count >> 32) == 0) count += period;
    std::uint64_t steps = count / period;
    count = count % period + step;
    if (n > 1) {
        const std::uint64_t total = count + (n - 2) * step;
        steps += total / period;
        count = total % period + step;
    }
    EnvCount = count;
    StepEnvelope(static_cast<std::uint32_t>(steps));
}

}  // namespace

void SilentTicks() {
    if (BufferFull()) return;
    const std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    const std::uint32_t room = BufferCapacity - SamplesInBuffer;
    std::uint32_t samples = 0;
    const std::uint32_t taken = AdvanceSampleClock(CallLength(done, due), room, samples);
    SkipChipTicks(taken);
    // A call that fills its room ends on a whole sample, where the sums start over.
    SumLeft = 0;
    SumRight = 0;
    SamplesInBuffer = static_cast<std::uint16_t>(SamplesInBuffer + samples);
    EndCall(done + taken, due, samples == room);
}

void SilentSamples() {
    if (BufferFull()) return;
    const std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    const std::uint32_t room = BufferCapacity - SamplesInBuffer;
    const std::uint32_t n = Min(CallLength(done, due), room);
    AdvanceToneSamples(0, n);
    AdvanceToneSamples(1, n);
    AdvanceToneSamples(2, n);
    AdvanceNoiseSamples(n);
    AdvanceEnvelopeSamples(n);
    SamplesInBuffer = static_cast<std::uint16_t>(SamplesInBuffer + n);
    EndCall(done + n, due, n == room);
}

std::uint32_t SilentReach(bool chipTicks, bool bandLimited) {
    if (SamplesInBuffer >= BufferCapacity) return 0;
    const std::uint32_t room = BufferCapacity - SamplesInBuffer;
    if (bandLimited) return BandLimitedTicksToFill(room);
    return chipTicks ? TicksToFill(room) : room;
}

Routine SilentRendererFor(bool chipTicks, bool bandLimited) {
    if (bandLimited) return SilentBandLimited;
    return chipTicks ? SilentTicks : SilentSamples;
}

}  // namespace CYmGlobals
