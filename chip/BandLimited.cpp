// The band-limited renderers. The chip runs tick by tick exactly as in the chip-tick base; each
// change of the mix becomes a step placed at its exact tick. A step is added to the pending
// output as the differences of a band-limited step (an integrated windowed sinc), read from a
// table at the step's fraction of a sample; the output is the running sum of those differences
// through a DC-blocking high-pass, so a step costs one table row and a quiet stretch costs only
// the samples it lasts.

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "chip/RenderShared.h"
#include "chip/StepTable.h"

namespace CYmGlobals {

namespace {

constexpr int Taps = StepTaps;
constexpr int Phases = StepPhases;
static_assert(BandLimitedDelay == StepHalfWidth - 1);
// Corner of the DC-blocking high-pass, like the coupling capacitor after the chip.
constexpr double HighPassHz = 5.0;

const StepTable& Table = BandLimitedSteps;

// Pending differences: room for this many samples past the current one before they are moved
// back to the start.
constexpr int Window = 1024;

struct BandLimitedState {
    alignas(64) float Pending[2][Window + Taps];  // left (or mono), right
    int Pos = 0;                                  // the sample the current time falls into
    std::uint64_t Phase = 0;                      // time into it, in 1 / Clock of a sample
    std::uint64_t TickStep = 8 * 44100;           // a chip tick, in the same unit
    std::uint64_t Clock = 2000000;
    double PhaseToRow = Phases / 2000000.0;
    std::int32_t Level[2] = {};  // the mix the pending steps lead to
    double Sum[2] = {};          // running sum of the differences taken out so far
    double HighPassIn[2] = {};
    double HighPassOut[2] = {};
    double Pole = 0.0;
};

BandLimitedState Bl;

// Room for a block of values on their way out, kept off the stack so that a call's frame stays
// small; the chip's turn keeps it to one thread.
struct BlockScratch {
    alignas(64) double Values[2 * Window];
    alignas(64) std::int16_t Words[2 * Window];
};

BlockScratch Scratch;

// The choice between the clones is made while the program is loaded, before the thread
// sanitizer's runtime is ready to watch it, so its builds keep the one plain function.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define VX_WIDE_VECTORS [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define VX_WIDE_VECTORS
#endif

// Adds a step of dl (and dr) to the pending differences, from the table rows around its fraction
// f. The loop is written plainly so that the compiler widens it for the vector unit the renderer's
// clone is made for; each lane does the same float operations in the same order, so every machine
// gets the same values. Inlined, so that a step costs no call and the renderer's state stays in
// registers across it.
[[gnu::always_inline]] inline void AddStep(float* __restrict left, float* __restrict right,
                                           const float* __restrict value, const float* __restrict slope, float f,
                                           float dl, float dr) {
    for (int j = 0; j < Taps; ++j) {
        const float k = value[j] + f * slope[j];
        left[j] += dl * k;
    }
    if (right)
        for (int j = 0; j < Taps; ++j) right[j] += dr * (value[j] + f * slope[j]);
}

// The band-limited state and the output buffer while a renderer runs, held locally so that the
// stores into the buffer need not reload it; Commit puts it back. Values are in the units of the
// level tables; beyond the format's range they are held at its end.
//
// A sample is complete once time has passed it: no later step reaches it. Completed samples wait
// in the pending differences and go out in blocks, when the window is used up and when the call
// ends: the running sum and the high-pass in one tight loop per block, then the limiter (only when
// the block comes near full scale) and the conversion to the format in loops the compiler widens.
template <int Bits, bool Stereo>
class BandLimitedCursor {
public:
    static constexpr int Channels = Stereo ? 2 : 1;

    // Values completed so far, in the buffer or still pending.
    std::uint32_t Pos = SamplesInBuffer;
    const std::uint32_t Capacity = BufferCapacity;

    BandLimitedCursor() {
        for (int ch = 0; ch < 2; ++ch) {
            sum_[ch] = Bl.Sum[ch];
            in_[ch] = Bl.HighPassIn[ch];
            out_[ch] = Bl.HighPassOut[ch];
            level_[ch] = Bl.Level[ch];
        }
    }

    // The mix from the current time on: a step by the difference, from the two table rows around
    // its fraction of a sample, added to the pending output.
    void LevelTo(MixPair mix) {
        const auto left = static_cast<std::int32_t>(mix.Left);
        const auto right = Stereo ? static_cast<std::int32_t>(mix.Right) : 0;
        if (left == level_[0] && right == level_[1]) return;
        const StepSize size = SizeOf(level_[0], level_[1], left, right);
        level_[0] = left;
        level_[1] = right;
        Step(size);
    }

    // A step's size on each side: in 64 bits, as a level restored from outside (a snapshot) may
    // lie anywhere in 32.
    struct StepSize {
        float Left;
        float Right;
    };
    static StepSize SizeOf(std::int32_t fromLeft, std::int32_t fromRight, std::int32_t toLeft, std::int32_t toRight) {
        return {static_cast<float>(std::int64_t{toLeft} - fromLeft), static_cast<float>(std::int64_t{toRight} - fromRight)};
    }

    // A step of the given size at the current time, the level left as it is.
    [[gnu::always_inline]] void Step(StepSize size) {
        const double row = static_cast<double>(static_cast<std::int64_t>(phase_)) * phaseToRow_;  // phase_ < clock_
        int r = static_cast<int>(row);
        if (r > Phases - 1) r = Phases - 1;
        const float f = static_cast<float>(row - r);
        AddStep(Bl.Pending[0] + pos_, Stereo ? Bl.Pending[1] + pos_ : nullptr, Table.Value[r], Table.Slope[r], f,
                size.Left, size.Right);
    }

    // The level the pending steps lead to, set without a step: for a run of steps made by Step.
    void SetLevel(MixPair mix) {
        level_[0] = static_cast<std::int32_t>(mix.Left);
        level_[1] = Stereo ? static_cast<std::int32_t>(mix.Right) : 0;
    }

    // The level the pending steps lead to, as LevelTo takes it.
    MixPair Level() const { return {static_cast<std::uint32_t>(level_[0]), static_cast<std::uint32_t>(level_[1])}; }

    // The ticks that can pass before the one that completes the sample filling the buffer.
    std::uint32_t TicksBeforeFull() const {
        const std::uint64_t room = (Capacity - Pos + Channels - 1) / Channels;  // samples; Pos < Capacity
        const std::uint64_t ticks = (room * clock_ - phase_ - 1) / tickStep_;  // phase_ < clock_
        return ticks < Forever ? static_cast<std::uint32_t>(ticks) : Forever;
    }

    // Moves time on by the given ticks, completing every sample they reach; they must not fill
    // the buffer (see TicksBeforeFull).
    [[gnu::always_inline]] void Pass(std::uint32_t ticks) {
        phase_ += ticks * tickStep_;
        if (phase_ < clock_) return;
        const std::uint64_t completed = Completed();
        phase_ -= completed * clock_;
        Complete(completed);
    }

    // A call that ended inside a tick that completes two samples owes the second one first.
    [[gnu::always_inline]] void CatchUp() {
        while (phase_ >= clock_ && Pos < Capacity) {
            phase_ -= clock_;
            Complete(1);
        }
    }

    // Moves time on by the given ticks, completing every sample they reach; the buffer has room.
    // Returns the ticks taken: when the buffer fills, time stops right after the tick that filled
    // it.
    [[gnu::always_inline]] std::uint32_t Advance(std::uint32_t ticks) {
        const std::uint64_t start = phase_;
        phase_ += ticks * tickStep_;
        if (phase_ < clock_) return ticks;
        std::uint64_t completed = Completed();
        const std::uint64_t room = (Capacity - Pos + Channels - 1) / Channels;  // samples
        if (completed >= room) [[unlikely]] {
            completed = room;
            const std::uint64_t taken = (completed * clock_ - start + tickStep_ - 1) / tickStep_;
            phase_ = start + taken * tickStep_ - completed * clock_;
            Complete(completed);
            return static_cast<std::uint32_t>(taken);
        }
        phase_ -= completed * clock_;
        Complete(completed);
        return ticks;
    }

    // Every completed sample goes out and the state is put back.
    [[gnu::always_inline]] void Commit() {
        Flush();
        SamplesInBuffer = static_cast<std::uint16_t>(Pos);
        Bl.Pos = pos_;
        Bl.Phase = phase_;
        for (int ch = 0; ch < 2; ++ch) {
            Bl.Sum[ch] = sum_[ch];
            Bl.HighPassIn[ch] = in_[ch];
            Bl.HighPassOut[ch] = out_[ch];
            Bl.Level[ch] = level_[ch];
        }
    }

private:
    // The samples time has passed: mostly one, from a phase of at least one sample.
    [[gnu::always_inline]] std::uint64_t Completed() const { return phase_ < 2 * clock_ ? 1 : phase_ / clock_; }

    // The given number of samples are complete; the pending differences move back to the start
    // of the window each time it is used up.
    [[gnu::always_inline]] void Complete(std::uint64_t n) {
        Pos += static_cast<std::uint32_t>(n) * Channels;
        while (n >= static_cast<std::uint64_t>(Window - pos_)) [[unlikely]] {
            n -= static_cast<std::uint64_t>(Window - pos_);
            pos_ = Window;
            Flush();
            for (auto& pending : Bl.Pending) {
                std::memcpy(pending, pending + Window, Taps * sizeof(float));
                std::memset(pending + Window, 0, Taps * sizeof(float));
            }
            pos_ = 0;
            emitted_ = 0;
        }
        pos_ += static_cast<int>(n);
    }

    // The completed samples not yet out: their differences join the running sum, which passes
    // the high-pass, is limited and stored. A few samples (a call cut short by an effect) go out
    // one by one, where the block loops would cost more in setting up than they save.
    [[gnu::always_inline]] void Flush() {
        const int n = pos_ - emitted_;
        if (n == 0) return;
        if (n < 16) {
            std::uint8_t* const buffer = out;
            const std::uint32_t stored = stored_;
            HighPass<false>(n, [=](double value, int i) { StoreAt(buffer, stored + static_cast<std::uint32_t>(i), Limited(value)); });
            stored_ += static_cast<std::uint32_t>(n * Channels);
        } else {
            double* const values = Scratch.Values;
            HighPass<true>(n, [=](double value, int i) { values[i] = value; });
            Store(values, n * Channels);
        }
        emitted_ = pos_;
    }

    // The running sums and the high-pass over the next n completed samples, the two channels side
    // by side in one vector (in mono the second lane runs idle and is not kept); each value goes
    // to `take` with its index among the values. The state is held in locals meanwhile: stores
    // made by `take` could otherwise overwrite it, as far as the compiler knows, and it would be
    // read back after each. The differences taken are cleared: a block's at once after the loop,
    // a few samples' in the loop itself.
    template <bool Block, class Take>
    [[gnu::always_inline]] void HighPass(int n, Take take) {
        using Pair = double __attribute__((vector_size(16)));
        Pair sum = {sum_[0], sum_[1]};
        Pair in = {in_[0], in_[1]};
        Pair high = {out_[0], out_[1]};
        const Pair pole = {pole_, pole_};
        float* const left = Bl.Pending[0] + emitted_;
        float* const right = Bl.Pending[1] + emitted_;
#pragma GCC unroll 4
        for (int i = 0; i < n; ++i) {
            const Pair step = {left[i], Stereo ? right[i] : 0.0f};
            sum += step;
            high = sum - in + pole * high;
            in = sum;
            take(high[0], Channels * i);
            if (Stereo) take(high[1], Channels * i + 1);
            if (!Block) {
                left[i] = 0.0f;
                if (Stereo) right[i] = 0.0f;
            }
        }
        if (Block) {
            for (int i = 0; i < n; ++i) left[i] = 0.0f;
            if (Stereo)
                for (int i = 0; i < n; ++i) right[i] = 0.0f;
        }
        for (int ch = 0; ch < Channels; ++ch) {
            sum_[ch] = sum[ch];
            in_[ch] = in[ch];
            out_[ch] = high[ch];
        }
    }

    // Rounds to nearest (ties to even) without a library call: adding 1.5 * 2^52 leaves the
    // rounded integer in the low bits of the double. The limiter keeps every value within half a
    // step of full scale, so each rounds to a value the format holds.
    static std::int32_t Round(double value) {
        return static_cast<std::int32_t>(std::bit_cast<std::int64_t>(value + 6755399441055744.0));
    }

    // Full scale of the level tables: three channels at their loudest sum to just below it.
    static constexpr double FullScale = Bits == 8 ? 127.0 : 32767.0;
    static constexpr double Knee = 0.9 * FullScale;
    static constexpr double Ceiling = FullScale - 0.5;

    // The high-pass lets a loud chord that starts after silence swing from the silent level up to
    // the chord's full height, past full scale; such peaks are bent smoothly below it instead of
    // being cut off. Nothing else comes near: a steady chord peaks at about two thirds.
    static double Limited(double value) {
        const double size = std::abs(value);
        if (size <= Knee) return value;
        const double bent = Knee + (Ceiling - Knee) * std::tanh((size - Knee) / (Ceiling - Knee));
        return value < 0 ? -bent : bent;
    }

    // The block's values in the format, after those already in the buffer. Whether any comes near
    // full scale is found while they are converted; the few blocks that do are limited and
    // converted again.
    [[gnu::always_inline]] void Store(double* __restrict values, int count) {
        if (Convert(values, count)) {
            for (int i = 0; i < count; ++i) values[i] = Limited(values[i]);
            Convert(values, count);
        }
        if (Bits == 16) std::memcpy(out + 2u * stored_, Scratch.Words, static_cast<std::size_t>(count) * 2u);
        stored_ += static_cast<std::uint32_t>(count);
    }

    // The values in the format: 16-bit words to the scratch room, the other widths in place in the
    // buffer. Returns whether any lies beyond the knee of the limiter.
    [[gnu::always_inline]] bool Convert(const double* __restrict values, int count) {
        std::int16_t* const words = Scratch.Words;
        std::uint8_t* const bytes = out + stored_;
        unsigned near = 0;
        for (int i = 0; i < count; ++i) {
            if constexpr (Bits == 16) {
                words[i] = static_cast<std::int16_t>(Round(values[i]));
            } else if constexpr (Bits == 8) {
                bytes[i] = static_cast<std::uint8_t>(Round(values[i]) + 128);
            } else {
                StoreAt(out, stored_ + static_cast<std::uint32_t>(i), values[i]);
            }
            near |= std::abs(values[i]) <= Knee ? 0u : 1u;
        }
        return near != 0;
    }

    // One value in the format, the given number of values into the buffer.
    [[gnu::always_inline]] static void StoreAt(std::uint8_t* buffer, std::uint32_t index, double value) {
        if (Bits == 24) {
            const auto u = static_cast<std::uint32_t>(Round(value * 256.0));
            std::uint8_t* p = buffer + 3u * index;
            p[0] = static_cast<std::uint8_t>(u);
            p[1] = static_cast<std::uint8_t>(u >> 8);
            p[2] = static_cast<std::uint8_t>(u >> 16);
        } else if (Bits == 16) {
            const auto u = static_cast<std::uint16_t>(Round(value));
            std::memcpy(buffer + 2u * index, &u, 2);
        } else {
            buffer[index] = static_cast<std::uint8_t>(Round(value) + 128);
        }
    }

    std::uint8_t* const out = static_cast<std::uint8_t*>(OutPtr);
    std::uint32_t stored_ = SamplesInBuffer;  // values in the buffer
    int pos_ = Bl.Pos;
    int emitted_ = Bl.Pos;  // the first completed sample not yet out
    std::uint64_t phase_ = Bl.Phase;
    const std::uint64_t tickStep_ = Bl.TickStep;
    const std::uint64_t clock_ = Bl.Clock;
    const double phaseToRow_ = Bl.PhaseToRow;
    const double pole_ = Bl.Pole;
    double sum_[2];
    double in_[2];
    double out_[2];
    std::int32_t level_[2];
};

// The mix during one call, kept channel by channel so that an event recomputes only the channels
// it reaches. Only what can change the output is heard: the tone of a channel that sounds above
// level 0 with its tone gate following the tone, the noise while such a channel takes it, the
// envelope while such a channel follows it and it has not come to hold. The rest only counts
// during the call and catches up in closed form at its end.
// What is heard, and what it was worked out from: the level tables, the mixer's settings and
// where the envelope holds (32 while it moves or no channel follows it).
struct Hearing {
    struct Key {
        std::uint64_t Tables = 0;
        std::uint32_t Settings = 0xFFFFFFFFu;
        unsigned Held = 0;
        bool operator==(const Key&) const = default;
    } Made;
    unsigned Heard = 0;  // TickEvents bits
};

template <bool Stereo>
class HeardMix {
public:
    [[gnu::always_inline]] HeardMix(const Mixer<Stereo>& mixer, std::uint32_t ticks) : mixer_(mixer) {
        if (WorthDeciding(mixer, ticks)) {
            hearing_ = &Recall(mixer);
        } else {
            plain_.Heard = (mixer.HearsTone(0) ? TickEvents::ToneA : 0u) | (mixer.HearsTone(1) ? TickEvents::ToneB : 0u) |
                           (mixer.HearsTone(2) ? TickEvents::ToneC : 0u) | (mixer.HearsNoise() ? TickEvents::Noise : 0u) |
                           (mixer.HearsEnvelope() ? TickEvents::Envelope : 0u);
            hearing_ = &plain_;
        }
        for (int ch = 0; ch < 3; ++ch) voice_[ch] = mixer.Voice(ch, NoiseOut);
        if (hearing_->Heard & (TickEvents::Noise | TickEvents::Envelope)) FindReach();
    }

    TickEvents Events() const {
        const unsigned heard = hearing_->Heard;
        return TickEvents((heard & TickEvents::ToneA) != 0, (heard & TickEvents::ToneB) != 0,
                          (heard & TickEvents::ToneC) != 0, (heard & TickEvents::Noise) != 0,
                          (heard & TickEvents::Envelope) != 0);
    }

    MixPair operator()() const {
        return {voice_[0].Left + voice_[1].Left + voice_[2].Left, voice_[0].Right + voice_[1].Right + voice_[2].Right};
    }

    // The mix after the given generators (TickEvents bits) ticked: a tone reaches its own
    // channel, the noise the channels that take it, the envelope those that follow it.
    MixPair After(unsigned fired) {
        static_assert(TickEvents::ToneA == 1 && TickEvents::ToneB == 2 && TickEvents::ToneC == 4);
        static_assert(TickEvents::Noise == 8 && TickEvents::Envelope == 16);
        unsigned channels = fired & 7u;
        if (fired & (TickEvents::Noise | TickEvents::Envelope)) {
            channels |= reach_[(fired >> 3) & 3u];
            if (channels == 7u) {
                for (int ch = 0; ch < 3; ++ch) voice_[ch] = mixer_.Voice(ch, NoiseOut);
                return (*this)();
            }
        }
        for (; channels != 0; channels &= channels - 1) {
            const int ch = std::countr_zero(channels);
            voice_[ch] = mixer_.Voice(ch, NoiseOut);
        }
        return (*this)();
    }

    // The mix as it would be with the channel's tone output flipped.
    MixPair WithToneFlipped(int ch) const {
        ToneOut[ch] ^= 1;
        const MixPair flipped = mixer_.Voice(ch, NoiseOut);
        ToneOut[ch] ^= 1;
        MixPair m = flipped;
        for (int other = 0; other < 3; ++other) {
            if (other == ch) continue;
            m.Left += voice_[other].Left;
            m.Right += voice_[other].Right;
        }
        return m;
    }

private:
    // Whether working out what is silent is worth its cost for a call of the given ticks: for a
    // long call, or when a generator the gates let through would step more than a few times in
    // it. A short call (one cut short by an effect) with slow generators hears every generator
    // the gates let through and mixes all three channels at each event.
    static bool WorthDeciding(const Mixer<Stereo>& mixer, std::uint32_t ticks) {
        if (ticks >= 256) return true;
        bool busy = false;
        for (int ch = 0; ch < 3; ++ch) busy |= mixer.HearsTone(ch) && 4u * TonePeriod(ch) < ticks;
        busy |= mixer.HearsNoise() && 4u * NoisePeriod() < ticks;
        busy |= mixer.HearsEnvelope() && 4u * EnvPeriod() < ticks;
        return busy;
    }

    static Hearing Decide(const Mixer<Stereo>& mixer, bool holds, Hearing::Key key) {
        Hearing d;
        d.Made = key;
        // Channel bits: tone gate following the tone, noise gate following the noise, level
        // following the envelope, sounding above level 0.
        unsigned tone = 0, noise = 0, envelope = 0, sounds = 0;
        for (int ch = 0; ch < 3; ++ch) {
            tone |= static_cast<unsigned>(mixer.HearsTone(ch)) << ch;
            noise |= static_cast<unsigned>(mixer.TakesNoise(ch)) << ch;
            envelope |= static_cast<unsigned>(mixer.FollowsEnvelope(ch)) << ch;
            sounds |= static_cast<unsigned>(mixer.Sounds(ch, holds)) << ch;
        }
        d.Heard = (tone & sounds) | ((noise & sounds) != 0 ? TickEvents::Noise : 0u) |
                  ((envelope & sounds) != 0 && !holds ? TickEvents::Envelope : 0u);
        return d;
    }

    // The decision for the mixer's settings, made anew only when they differ from those of the
    // last few calls (an effect switches between a few settings again and again).
    [[gnu::noinline]] static const Hearing& Recall(const Mixer<Stereo>& mixer) {
        bool envelope = false;
        for (int ch = 0; ch < 3; ++ch) envelope |= mixer.FollowsEnvelope(ch);
        const bool holds = envelope && EnvelopeHolds();
        const Hearing::Key key{HeldLevelTablesSerial(), mixer.Settings(), holds ? static_cast<unsigned>(EnvPos) & 31u : 32u};
        for (const Hearing& h : recent_)
            if (h.Made == key) return h;
        Hearing& made = recent_[next_];
        next_ = (next_ + 1) % Recent;
        made = Decide(mixer, holds, key);
        return made;
    }

    // The decisions of the last calls, for the renderers of this layout; the chip's turn keeps
    // them to one thread.
    static constexpr int Recent = 4;
    static inline Hearing recent_[Recent];
    static inline int next_ = 0;

    const Mixer<Stereo>& mixer_;
    Hearing plain_;
    const Hearing* hearing_;
    // The channels the noise and the envelope reach, by which of them fired (bit 0 the noise, bit
    // 1 the envelope); only worked out when either is heard.
    void FindReach() {
        unsigned noise = 0, envelope = 0;
        for (int ch = 0; ch < 3; ++ch) {
            noise |= static_cast<unsigned>(mixer_.TakesNoise(ch)) << ch;
            envelope |= static_cast<unsigned>(mixer_.FollowsEnvelope(ch)) << ch;
        }
        reach_[1] = noise;
        reach_[2] = envelope;
        reach_[3] = noise | envelope;
    }

    MixPair voice_[3];
    unsigned reach_[4] = {};  // channel bits
};

// The longest tone period (in chip ticks) whose flips are stepped in runs of their own.
constexpr std::uint32_t QuickTone = 16;

// A tone that has just flipped from a count of 0 flips again every period ticks. Up to the next
// event of another generator its channel's mix takes turns between two values, so those flips
// are stepped here by two step sizes worked out once, without the event bookkeeping, in ticks
// that can neither end the call nor fill the buffer; the event loop goes on from the last of
// them. The tone's counter is left at 0 at its last flip, as the events would leave it. Returns
// whether the call's ticks are all done.
template <class Cursor, bool Stereo>
[[gnu::always_inline]] inline bool RunTone(Cursor& cursor, HeardMix<Stereo>& mix, TickEvents& events, int ch,
                                           std::uint32_t& now, std::uint32_t& done, std::uint32_t due) {
    const std::uint32_t period = TonePeriod(ch) > 1 ? TonePeriod(ch) : 1u;
    const std::uint32_t quiet = Min(events.NextBesides(ch) - 1 - now, due - done);
    if (quiet < period) return false;
    const std::uint32_t flips = Min(quiet, cursor.TicksBeforeFull()) / period;
    if (flips == 0) return false;
    const unsigned out = ToneOut[ch] & 1u;
    MixPair mixes[2];
    mixes[out] = cursor.Level();
    mixes[out ^ 1u] = mix.WithToneFlipped(ch);
    if (mixes[0].Left == mixes[1].Left && (!Stereo || mixes[0].Right == mixes[1].Right)) {
        cursor.Pass(flips * period);
    } else {
        using Size = typename Cursor::StepSize;
        const Size sizes[2] = {
            Cursor::SizeOf(static_cast<std::int32_t>(mixes[1].Left), static_cast<std::int32_t>(mixes[1].Right),
                           static_cast<std::int32_t>(mixes[0].Left), static_cast<std::int32_t>(mixes[0].Right)),
            Cursor::SizeOf(static_cast<std::int32_t>(mixes[0].Left), static_cast<std::int32_t>(mixes[0].Right),
                           static_cast<std::int32_t>(mixes[1].Left), static_cast<std::int32_t>(mixes[1].Right))};
        cursor.SetLevel(mixes[out]);
        unsigned to = out;
        for (std::uint32_t i = 0; i < flips; ++i) {
            if (period > 1) cursor.Pass(period - 1);
            to ^= 1u;
            cursor.Step(sizes[to]);
            cursor.Pass(1);
        }
        cursor.SetLevel(mixes[to]);
    }
    now += flips * period;
    done += flips * period;
    ToneOut[ch] = static_cast<std::uint8_t>(ToneOut[ch] ^ (flips & 1u));
    events.ToneFlippedUntil(ch, now, period);
    mix.After(TickEvents::ToneA << ch);
    return done >= due;
}

template <int Bits, bool Stereo>
[[gnu::always_inline]] inline void RenderBandLimited() {
    if (BufferFull()) return;
    const LevelTableSet& tables = AcquireLevelTables();
    const Mixer<Stereo> mixer(tables);
    BandLimitedCursor<Bits, Stereo> cursor;
    std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    cursor.CatchUp();
    if (cursor.Pos >= cursor.Capacity) {
        cursor.Commit();
        EndCall(done, due, true);
        return;
    }
    // The registers and tables may have changed since the last call: a step at its start.
    HeardMix<Stereo> mix(mixer, CallLength(done, due));
    cursor.LevelTo(mix());

    TickEvents events = mix.Events();
    // The tone worth a run of its own, found at the first event that a tone takes part in; until
    // then every tone's bit.
    int fast = -1;
    unsigned fastBit = TickEvents::ToneA | TickEvents::ToneB | TickEvents::ToneC;
    std::uint32_t now = 0;
    bool full = false;
    for (;;) {
        const std::uint32_t left = due > done ? due - done : 1u;
        const std::uint32_t quiet = events.Next() - 1 - now;
        if (quiet >= left) {
            const std::uint32_t taken = cursor.Advance(left);
            now += taken;
            done += taken;
            full = cursor.Pos >= cursor.Capacity;
            break;
        }
        if (quiet != 0) {
            const std::uint32_t taken = cursor.Advance(quiet);
            now += taken;
            done += taken;
            if (cursor.Pos >= cursor.Capacity) {
                full = true;
                break;
            }
        }
        // The tick where something happens; the generators that only count catch up later.
        const unsigned fired = events.Fire();
        cursor.LevelTo(mix.After(fired));
        now += 1;
        done += 1;
        cursor.Advance(1);
        if (cursor.Pos >= cursor.Capacity) {
            full = true;
            break;
        }
        if (done >= due) break;
        if ((fired & fastBit) != 0) {
            if (fast < 0) {
                fast = events.FastestTone();
                // A run pays only for a tone that flips many times between other events.
                fastBit = TonePeriod(fast) <= QuickTone ? TickEvents::ToneA << fast : 0u;
                if ((fired & fastBit) == 0) continue;
            }
            if ((ToneCount[fast] >> 16) == 0 && RunTone(cursor, mix, events, fast, now, done, due)) break;
        }
    }
    events.Finish(now);
    cursor.Commit();
    EndCall(done, due, full);
}

// Each format's renderer whole, with the step function inlined, in a clone for the widest vector
// unit at hand.
VX_WIDE_VECTORS void Render8Stereo() { RenderBandLimited<8, true>(); }
VX_WIDE_VECTORS void Render16Stereo() { RenderBandLimited<16, true>(); }
VX_WIDE_VECTORS void Render24Stereo() { RenderBandLimited<24, true>(); }
VX_WIDE_VECTORS void Render8Mono() { RenderBandLimited<8, false>(); }
VX_WIDE_VECTORS void Render16Mono() { RenderBandLimited<16, false>(); }
VX_WIDE_VECTORS void Render24Mono() { RenderBandLimited<24, false>(); }

}  // namespace

// Plain functions in front of the clones, so that each has one address everywhere.
void RenderBandLimited8Stereo() { Render8Stereo(); }
void RenderBandLimited16Stereo() { Render16Stereo(); }
void RenderBandLimited24Stereo() { Render24Stereo(); }
void RenderBandLimited8Mono() { Render8Mono(); }
void RenderBandLimited16Mono() { Render16Mono(); }
void RenderBandLimited24Mono() { Render24Mono(); }

Routine BandLimitedRendererFor(std::uint8_t bitsPerSample, std::int32_t channels) {
    const bool stereo = channels == 2;
    if (bitsPerSample == 8) return stereo ? RenderBandLimited8Stereo : RenderBandLimited8Mono;
    if (bitsPerSample == 24) return stereo ? RenderBandLimited24Stereo : RenderBandLimited24Mono;
    return stereo ? RenderBandLimited16Stereo : RenderBandLimited16Mono;
}

void SetBandLimitedTiming(std::uint32_t chipClock, std::uint32_t sampleRate) {
    Bl.Clock = chipClock;
    Bl.TickStep = 8ull * sampleRate;
    Bl.PhaseToRow = static_cast<double>(Phases) / chipClock;
    Bl.Pole = std::exp(-2.0 * std::numbers::pi * HighPassHz / sampleRate);
    if (Bl.Phase >= Bl.Clock) Bl.Phase = 0;
}

void SilenceBandLimited() {
    std::memset(Bl.Pending, 0, sizeof Bl.Pending);
    Bl.Level[0] = Bl.Level[1] = 0;
    Bl.Sum[0] = Bl.Sum[1] = 0.0;
    Bl.HighPassIn[0] = Bl.HighPassIn[1] = 0.0;
    Bl.HighPassOut[0] = Bl.HighPassOut[1] = 0.0;
}

void ClearBandLimited() {
    SilenceBandLimited();
    Bl.Pos = 0;
    Bl.Phase = 0;
}

// The whole renderer state kept aside by an engine that hands the chip on, and put back whole.
struct BandLimitedSaved {
    BandLimitedState State;
};

BandLimitedSaved* NewBandLimitedSaved() { return new BandLimitedSaved{}; }
void DeleteBandLimitedSaved(BandLimitedSaved* saved) { delete saved; }
void SaveBandLimited(BandLimitedSaved& saved) { saved.State = Bl; }
void RestoreBandLimited(const BandLimitedSaved& saved) { Bl = saved.State; }

std::uint64_t BandLimitedPhase() { return Bl.Phase; }

void SetBandLimitedPhase(std::uint64_t phase) { Bl.Phase = phase; }

std::uint32_t BandLimitedTicksToFill(std::uint32_t room) {
    // Samples owed by the last call come first; then tick t completes sample
    // (phase + t * tickStep) / clock.
    const std::uint64_t owed = Bl.Phase / Bl.Clock;
    if (owed >= room) return 0;
    const std::uint64_t phase = Bl.Phase - owed * Bl.Clock;
    const std::uint64_t ticks = ((room - owed) * Bl.Clock - phase + Bl.TickStep - 1) / Bl.TickStep;
    return static_cast<std::uint32_t>(ticks < Forever ? ticks : Forever);
}

// The band-limited renderer's timing without its output: the samples a call would complete, up
// to the room left, and the tick after which it would stop.
void SilentBandLimited() {
    if (BufferFull()) return;
    const std::uint32_t done = FrameDone;
    const std::uint32_t due = DueWhole();
    const std::uint32_t room = BufferCapacity - SamplesInBuffer;
    const std::uint64_t clock = Bl.Clock;
    const std::uint64_t tickStep = Bl.TickStep;
    std::uint64_t phase = Bl.Phase;
    // A sample the last call owes comes first.
    std::uint32_t owed = 0;
    while (phase >= clock && owed < room) {
        phase -= clock;
        ++owed;
    }
    if (owed == room) {
        Bl.Phase = phase;
        SamplesInBuffer = static_cast<std::uint16_t>(SamplesInBuffer + owed);
        EndCall(done, due, true);
        return;
    }
    const std::uint32_t ticks = CallLength(done, due);
    const std::uint64_t start = phase;
    const std::uint64_t end = start + ticks * tickStep;
    std::uint64_t completed = end / clock;
    std::uint32_t taken = ticks;
    const bool full = completed >= room - owed;
    if (full) {
        // Time stops right after the tick that completes the last sample there is room for.
        completed = room - owed;
        taken = static_cast<std::uint32_t>((completed * clock - start + tickStep - 1) / tickStep);
        phase = start + taken * tickStep - completed * clock;
    } else {
        phase = end - completed * clock;
    }
    SkipChipTicks(taken);
    Bl.Phase = phase;
    SamplesInBuffer = static_cast<std::uint16_t>(SamplesInBuffer + owed + completed);
    EndCall(done + taken, due, full);
}

}  // namespace CYmGlobals
