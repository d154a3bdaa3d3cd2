// What the chip plays, recorded frame by frame as the fill routines start each frame, for a
// player that shows it while the device plays buffers rendered well ahead.

#include <algorithm>

#include "player/Sequencer.h"

using namespace CYmGlobals;

void SongSequencer::RecordView() {
    ChipView view;
    // The silent renderers of a seek count samples in the buffer, the sounding ones values.
    view.Sample = ViewBase + SamplesInBuffer / (QuietPass ? 1u : static_cast<std::uint32_t>(Time->Channels));
    view.Clock = Time->ChipClock;
    for (int c = 0; c < 3; ++c) {
        VoiceView& v = view.Voices[c];
        v.Period = static_cast<std::uint16_t>(Regs[2 * c] | (Regs[2 * c + 1] & 0x0F) << 8);
        v.Level = Regs[8 + c] & 0x0F;
        v.Envelope = !*FixedVol[c];
        v.Tone = *ToneOn[c];
        v.Noise = *NoiseOn[c];
    }
    if (Current->HasEffects()) {
        for (int fx = 0; fx < 2; ++fx) {
            if (State.FxChannel[fx] < 1 || State.FxChannel[fx] > 3) continue;
            VoiceView& v = view.Voices[State.FxChannel[fx] - 1];
            v.Effect = static_cast<YmEffectKind>(State.FxKind[fx] & 3);
            // The timer's period counts chip ticks / 8 or output samples, as the time base steps.
            const double unitRate =
                Time->ChipTimeBase ? Time->ChipClock / 8.0 : static_cast<double>(Time->SampleRate);
            if (State.FxPeriod[fx] > 0.0) v.EffectRate = unitRate / State.FxPeriod[fx];
            // The level register swings with the effect; the frame's level is what it swings to.
            if (*v.Effect == YmEffectKind::Sid || *v.Effect == YmEffectKind::SinusSid)
                v.Level = State.FxValue[fx] & 0x0F;
        }
    }
    view.NoisePeriod = Regs[6] & 0x1F;
    view.EnvelopeShape = Regs[13] & 0x0F;
    view.EnvelopePeriod = static_cast<std::uint16_t>(Regs[11] | Regs[12] << 8);
    Views.Record(view);
}

void ViewHistory::Record(const ChipView& view) {
    // The render thread never waits for a reader: a frame that meets one is left out.
    std::unique_lock lock(Lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // Output that starts over (a new play, a seek back) makes the older frames meaningless.
    if (Recorded > 0 && view.Sample < Frames[(Recorded - 1) % Size].Sample) Recorded = 0;
    Frames[Recorded % Size] = view;
    ++Recorded;
}

ChipView ViewHistory::At(std::uint64_t at) const {
    std::lock_guard lock(Lock);
    const std::size_t kept = std::min(Recorded, Size);
    if (kept == 0) return {};
    // Newest first: the first frame that started at or before `at`.
    for (std::size_t back = 1; back <= kept; ++back) {
        const ChipView& view = Frames[(Recorded - back) % Size];
        if (view.Sample <= at) return view;
    }
    return Frames[(Recorded - kept) % Size];
}

std::size_t ViewHistory::Count() const {
    std::lock_guard lock(Lock);
    return Recorded;
}
