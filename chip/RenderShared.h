#pragma once
// What every renderer shares: the channel mix and how long each generator stays quiet in the
// chip-tick time base. The renderers differ only in how they turn the mix into samples.

#include "chip/Generators.h"

namespace CYmGlobals {

struct MixPair {
    std::uint32_t Left;  // sums wrap like the 32-bit registers they model
    std::uint32_t Right;
};

// The channel mix. The settings it reads (enables, fixed-level flags, fixed levels) only change
// between render calls, so they are read once per call; the outputs are read at every mix.
template <bool Stereo>
class Mixer {
public:
    explicit Mixer(const LevelTableSet& t) {
        for (int ch = 0; ch < 3; ++ch) {
            left_[ch] = t.Table[2 * ch];
            right_[ch] = t.Table[2 * ch + 1];
            toneOff_[ch] = *ToneOn[ch] ? 0u : 1u;
            noiseOff_[ch] = *NoiseOn[ch] ? 0u : 1u;
            fixedIndex_[ch] = *FixedVol[ch] ? static_cast<int>(2u * (Regs[8 + ch] & 15u) + 1u) : -1;
        }
    }

    MixPair operator()() const { return WithNoise(NoiseOut); }

    // False when every channel's noise gate is held open, so the noise bit changes nothing.
    bool HearsNoise() const { return (noiseOff_[0] & noiseOff_[1] & noiseOff_[2]) == 0; }

    // False when the channel's tone gate is held open, so its tone changes nothing.
    bool HearsTone(int ch) const { return toneOff_[ch] == 0; }

    // False when every channel plays a fixed level, so the envelope position changes nothing.
    bool HearsEnvelope() const { return fixedIndex_[0] < 0 || fixedIndex_[1] < 0 || fixedIndex_[2] < 0; }

    // The settings the mixer was made from, packed: what the channel gates and levels follow.
    std::uint32_t Settings() const {
        std::uint32_t packed = 0;
        for (int ch = 0; ch < 3; ++ch)
            packed = packed << 8 | toneOff_[ch] << 7 | noiseOff_[ch] << 6 | static_cast<std::uint32_t>(fixedIndex_[ch] + 1);
        return packed;
    }

    // True when the channel's noise gate follows the noise.
    bool TakesNoise(int ch) const { return noiseOff_[ch] == 0; }

    // True when the channel's level follows the envelope.
    bool FollowsEnvelope(int ch) const { return fixedIndex_[ch] < 0; }

    // False when the channel sounds at level 0 (on both sides, in stereo) whatever its gate does:
    // at its fixed level, at the envelope's position while the envelope holds still, or at every
    // position. Read from the level tables, so a voice left out of the output counts as silent.
    bool Sounds(int ch, bool envelopeHolds) const {
        if (fixedIndex_[ch] >= 0 || envelopeHolds) return LevelAt(ch, Index(ch, EnvPos)) != 0;
        if (LevelAt(ch, 31) != 0) return true;  // the loudest level, where a voice that sounds at all does
        std::uint32_t any = 0;
        for (unsigned i = 0; i < 32; ++i) any |= LevelAt(ch, i);
        return any != 0;
    }

    // The channel's share of the mix with the noise output at the given bit.
    MixPair Voice(int ch, unsigned noise) const {
        // Without branches: the noise makes the gate unpredictable.
        const std::uint32_t gate = (ToneOut[ch] | toneOff_[ch]) & (noise | noiseOff_[ch]) & 1u;
        const std::uint32_t mask = 0u - gate;
        const unsigned i = Index(ch, EnvPos);
        return {static_cast<std::uint32_t>(left_[ch][i]) & mask,
                Stereo ? static_cast<std::uint32_t>(right_[ch][i]) & mask : 0u};
    }

    // The mix as it would be with the noise output at the given bit.
    MixPair WithNoise(unsigned noise) const {
        MixPair m{0, 0};
        for (int ch = 0; ch < 3; ++ch) {
            const MixPair v = Voice(ch, noise);
            m.Left += v.Left;
            m.Right += v.Right;
        }
        return m;
    }

private:
    // The level index the channel reads; the mask keeps a stray envelope position inside the tables.
    unsigned Index(int ch, std::int16_t envPos) const {
        return fixedIndex_[ch] >= 0 ? static_cast<unsigned>(fixedIndex_[ch]) : static_cast<unsigned>(envPos) & 31u;
    }

    std::uint32_t LevelAt(int ch, unsigned i) const {
        return static_cast<std::uint32_t>(left_[ch][i]) | (Stereo ? static_cast<std::uint32_t>(right_[ch][i]) : 0u);
    }

    const std::int32_t* left_[3];
    const std::int32_t* right_[3];
    unsigned toneOff_[3];
    unsigned noiseOff_[3];
    int fixedIndex_[3];
};

inline std::uint32_t DueWhole() { return static_cast<std::uint32_t>(FrameDue >> 32); }

inline void ClearCountdown() {
    FrameDue &= 0xFFFFFFFFu;
    FrameDone = 0;
}

// The end of a render call that got `done` of the frame's `due` ticks (or samples) done: a call
// that filled the buffer before the frame was complete leaves the rest of it pending.
inline void EndCall(std::uint32_t done, std::uint32_t due, bool full) {
    FrameDone = done;
    if (full && done < due) {
        FramePending = true;
    } else {
        ClearCountdown();
    }
}

// A call that finds the buffer already full renders nothing and leaves the frame pending: a fill
// routine may hand over a full buffer when a pending frame ended exactly as the buffer filled.
inline bool BufferFull() {
    if (SamplesInBuffer < BufferCapacity) return false;
    EndCall(FrameDone, DueWhole(), true);
    return true;
}

// How long each generator stays quiet. The renderers jump over runs of ticks or samples in which
// no generator changes anything but its counter, and hand the tick or sample where something
// does happen to the generators themselves. Every count is a lower bound: the generator is
// quiet at least that long, so underestimating only costs speed, never exactness.

inline constexpr std::uint32_t Forever = 1u << 30;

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

inline std::uint32_t Min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

// The given number of TickTone calls at once. From a count of 0 the tone flips exactly every
// period (at least 1).
inline void SkipToneTicks(int ch, std::uint32_t ticks) {
    while (ticks != 0) {
        const std::uint32_t first = TicksToToneEvent(ch);
        if (first > ticks) {
            ToneCount[ch] += ticks << 16;
            return;
        }
        ToneCount[ch] += (first - 1) << 16;
        TickTone(ch);
        ticks -= first;
        if ((ToneCount[ch] >> 16) != 0) continue;  // the event tick only counted
        const std::uint32_t period = TonePeriod(ch) ? TonePeriod(ch) : 1u;
        ToneOut[ch] ^= static_cast<std::uint8_t>((ticks / period) & 1);
        ToneCount[ch] += (ticks % period) << 16;
        return;
    }
}

// The given number of TickNoise calls at once: the draws that fall among them, in order, and the
// count after them. From a count of 0 the draws come exactly every noise period.
inline void SkipNoiseTicks(std::uint32_t ticks) {
    while (ticks != 0) {
        const std::uint32_t first = TicksToNoiseEvent();
        if (first > ticks) {
            NoiseCount += ticks << 16;
            return;
        }
        NoiseCount += (first - 1) << 16;
        TickNoise();
        ticks -= first;
        if ((NoiseCount >> 16) != 0) continue;  // the event tick only counted
        const std::uint32_t period = NoisePeriod();
        if (ticks >= period) NoiseOut = SkipNoiseBits(ticks / period);
        NoiseCount += (ticks % period) << 16;
        return;
    }
}

// Where a triangle stands on its round of 64 steps, the first 32 with the flag set (-1 for the
// position a restart leaves), or -2 for a state off the round.
inline int TrianglePhase(bool up, std::int16_t pos, bool flag) {
    if (up) {
        // Rising with the flag set (from -1 after a restart), falling without it.
        if (flag) return pos >= -1 && pos <= 31 ? pos : -2;
        return pos >= 0 && pos <= 31 ? 63 - pos : -2;
    }
    // Falling with the flag set (from 32 after a restart), rising without it.
    if (flag) return pos >= 0 && pos <= 32 ? 31 - pos : -2;
    return pos >= 0 && pos <= 31 ? 32 + pos : -2;
}

// The given number of envelope steps. The saws and triangles go round in 32 and 64 steps and are
// stepped in closed form. Otherwise step by step: a step that changes nothing means a hold, which
// every further step keeps; once 64 steps bring the state back to where it was, the shape repeats
// and whole rounds of 64 are left out.
inline void StepEnvelope(std::uint32_t steps) {
    if (steps == 0) return;
    if (EnvStep == EnvSawDown || EnvStep == EnvSawUp) {
        const int turn = static_cast<int>(steps & 31);
        EnvPos = static_cast<std::int16_t>((EnvPos + (EnvStep == EnvSawUp ? turn : -turn)) & 31);
        return;
    }
    if (EnvStep == EnvTriangleDown || EnvStep == EnvTriangleUp) {
        const bool up = EnvStep == EnvTriangleUp;
        const int phase = TrianglePhase(up, EnvPos, EnvFlag);
        if (phase != -2) {
            const int t = static_cast<int>((std::int64_t{phase} + steps) % 64);
            EnvFlag = t < 32;
            EnvPos = static_cast<std::int16_t>(t < 32 ? (up ? t : 31 - t) : (up ? 63 - t : t - 32));
            return;
        }
    }
    std::int16_t markPos = EnvPos;
    bool markFlag = EnvFlag;
    for (std::uint32_t taken = 1; steps != 0; ++taken) {
        const std::int16_t pos = EnvPos;
        const bool flag = EnvFlag;
        EnvStep();
        --steps;
        if (EnvPos == pos && EnvFlag == flag) return;
        if (taken % 64 != 0) continue;
        if (EnvPos == markPos && EnvFlag == markFlag) steps %= 64;
        markPos = EnvPos;
        markFlag = EnvFlag;
    }
}

// True when the envelope's next step changes nothing. A step depends on the position and the flag
// alone, so then no later step changes anything either: the envelope holds still.
inline bool EnvelopeHolds() {
    const std::int16_t pos = EnvPos;
    const bool flag = EnvFlag;
    EnvStep();
    const bool holds = EnvPos == pos && EnvFlag == flag;
    EnvPos = pos;
    EnvFlag = flag;
    return holds;
}

// The given number of TickEnvelope calls at once. From a count of 0 the envelope steps at once
// and then every period (at least 1).
inline void SkipEnvelopeTicks(std::uint32_t ticks) {
    while (ticks != 0) {
        const std::uint32_t first = TicksToEnvelopeEvent();
        if (first > ticks) {
            EnvCount += std::uint64_t{ticks} << 32;
            return;
        }
        EnvCount += std::uint64_t{first - 1} << 32;
        TickEnvelope();
        ticks -= first;
        if ((EnvCount >> 32) != 0) continue;
        const std::uint32_t period = EnvPeriod() ? EnvPeriod() : 1u;
        StepEnvelope((ticks + period - 1) / period);
        EnvCount += std::uint64_t{ticks % period} << 32;
        return;
    }
}

// The given number of TickChip calls at once.
inline void SkipChipTicks(std::uint32_t ticks) {
    SkipToneTicks(0, ticks);
    SkipToneTicks(1, ticks);
    SkipToneTicks(2, ticks);
    SkipNoiseTicks(ticks);
    SkipEnvelopeTicks(ticks);
}

// The ticks (or samples) a render call covers: the rest of the frame, or one when none is left.
inline std::uint32_t CallLength(std::uint32_t done, std::uint32_t due) { return due > done ? due - done : 1u; }

// The ticks after which the band-limited renderer completes `room` samples from here.
std::uint32_t BandLimitedTicksToFill(std::uint32_t room);

// The band-limited renderer's place in the current sample, for saved states.
std::uint64_t BandLimitedPhase();
void SetBandLimitedPhase(std::uint64_t phase);

// The chip-tick renderers stop only at ticks where some generator does more than count. Ticks of
// a call are numbered from 1; per generator (tones A, B, C, noise, envelope) this holds the tick
// at which it next does more than count and the tick up to which its counter is current. A
// generator the mix cannot hear is left alone until Finish, where its flips, draws or steps are
// made in one go: its event never comes (a call is shorter than 2^32 ticks).
class TickEvents {
public:
    // Which generators the mix hears, in the order tones A, B, C, noise, envelope; the one bit of
    // each in what Fire returns.
    enum : unsigned { ToneA = 1, ToneB = 2, ToneC = 4, Noise = 8, Envelope = 16 };

    template <bool Stereo>
    explicit TickEvents(const Mixer<Stereo>& mixer)
        : TickEvents(mixer.HearsTone(0), mixer.HearsTone(1), mixer.HearsTone(2), mixer.HearsNoise(),
                     mixer.HearsEnvelope()) {}

    TickEvents(bool toneA, bool toneB, bool toneC, bool noise, bool envelope)
        : heard_{toneA, toneB, toneC, noise, envelope},
          eventAt_{toneA ? TicksToToneEvent(0) : Never, toneB ? TicksToToneEvent(1) : Never,
                   toneC ? TicksToToneEvent(2) : Never, noise ? TicksToNoiseEvent() : Never,
                   envelope ? TicksToEnvelopeEvent() : Never},
          next_(Earliest()) {}

    // The next tick at which a generator does more than count.
    std::uint32_t Next() const { return next_; }

    // Tick Next(): the generators whose event it is tick; the others catch up later. Returns
    // which generators ticked.
    unsigned Fire() {
        const std::uint32_t next = next_;
        unsigned fired = 0;
        for (int ch = 0; ch < 3; ++ch) {
            if (eventAt_[ch] != next) continue;
            ToneCount[ch] += (next - 1 - currentAt_[ch]) << 16;
            TickTone(ch);
            currentAt_[ch] = next;
            eventAt_[ch] = next + TicksToToneEvent(ch);
            fired |= ToneA << ch;
        }
        if (eventAt_[3] == next) {
            NoiseCount += (next - 1 - currentAt_[3]) << 16;
            TickNoise();
            currentAt_[3] = next;
            eventAt_[3] = next + TicksToNoiseEvent();
            fired |= Noise;
        }
        if (eventAt_[4] == next) {
            EnvCount += std::uint64_t{next - 1 - currentAt_[4]} << 32;
            TickEnvelope();
            currentAt_[4] = next;
            eventAt_[4] = next + TicksToEnvelopeEvent();
            fired |= Envelope;
        }
        next_ = Earliest();
        return fired;
    }

    // The heard tone with the shortest period, the one that steps most often, else -1.
    int FastestTone() const {
        int fastest = -1;
        for (int ch = 0; ch < 3; ++ch)
            if (heard_[ch] && (fastest < 0 || TonePeriod(ch) < TonePeriod(fastest))) fastest = ch;
        return fastest;
    }

    // The next tick at which a generator other than the channel's tone does more than count.
    std::uint32_t NextBesides(int ch) const {
        std::uint32_t next = Min(eventAt_[3], eventAt_[4]);
        for (int other = 0; other < 3; ++other)
            if (other != ch) next = Min(next, eventAt_[other]);
        return next;
    }

    // The tone of the channel flipped on its own, every period ticks up to tick `last`, its
    // counter left at 0 there.
    void ToneFlippedUntil(int ch, std::uint32_t last, std::uint32_t period) {
        currentAt_[ch] = last;
        eventAt_[ch] = last + period;
        next_ = Earliest();
    }

    // The call ends after tick `now`: every counter is brought up to date.
    void Finish(std::uint32_t now) const {
        for (int ch = 0; ch < 3; ++ch) {
            if (heard_[ch]) {
                ToneCount[ch] += (now - currentAt_[ch]) << 16;
            } else {
                SkipToneTicks(ch, now);
            }
        }
        if (heard_[3]) {
            NoiseCount += (now - currentAt_[3]) << 16;
        } else {
            SkipNoiseTicks(now);
        }
        if (heard_[4]) {
            EnvCount += std::uint64_t{now - currentAt_[4]} << 32;
        } else {
            SkipEnvelopeTicks(now);
        }
    }

private:
    static constexpr std::uint32_t Never = 0xFFFFFFFFu;
    std::uint32_t Earliest() const {
        return Min(Min(Min(eventAt_[0], eventAt_[1]), Min(eventAt_[2], eventAt_[3])), eventAt_[4]);
    }

    const bool heard_[5];
    std::uint32_t eventAt_[5];
    std::uint32_t currentAt_[5] = {};
    std::uint32_t next_;
};

}  // namespace CYmGlobals
