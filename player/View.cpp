// What the chip plays, recorded frame by frame as the fill routines start each frame, for a
// player that shows it while the device plays buffers rendered well ahead.

#include <algorithm>

#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

using namespace CYmGlobals;

void CYmEngine::RecordView() {
    ChipView view;
    // The silent renderers of a seek count samples in the buffer, the sounding ones values.
    view.Sample = OutputSamples + SamplesInBuffer / (QuietPass ? 1u : static_cast<std::uint32_t>(Channels));
    view.Clock = ChipClock;
    for (int c = 0; c < 3; ++c) {
        VoiceView& v = view.Voices[c];
        v.Period = static_cast<std::uint16_t>(Regs[2 * c] | (Regs[2 * c + 1] & 0x0F) << 8);
        v.Level = Regs[8 + c] & 0x0F;
        v.Envelope = !*FixedVol[c];
        v.Tone = *ToneOn[c];
        v.Noise = *NoiseOn[c];
    }
    const YmSongKind kind = Kind();
    if (kind == YmSongKind::Ym5 || kind == YmSongKind::Ym6) {
        for (int fx = 0; fx < 2; ++fx) {
            if (Sequencer.FxChannel[fx] < 1 || Sequencer.FxChannel[fx] > 3) continue;
            VoiceView& v = view.Voices[Sequencer.FxChannel[fx] - 1];
            v.Effect = static_cast<YmEffectKind>(Sequencer.FxKind[fx] & 3);
            // The level register swings with the effect; the frame's level is what it swings to.
            if (*v.Effect == YmEffectKind::Sid || *v.Effect == YmEffectKind::SinusSid)
                v.Level = Sequencer.FxValue[fx] & 0x0F;
        }
    }
    view.NoisePeriod = Regs[6] & 0x1F;
    view.EnvelopeShape = Regs[13] & 0x0F;
    view.EnvelopePeriod = static_cast<std::uint16_t>(Regs[11] | Regs[12] << 8);

    // The render thread never waits for a reader: a frame that meets one is left out.
    std::unique_lock lock(Views.Lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // Output that starts over (a new play, a seek back) makes the older frames meaningless.
    if (Views.Count > 0 && view.Sample < Views.Frames[(Views.Count - 1) % ViewHistory::Size].Sample) Views.Count = 0;
    Views.Frames[Views.Count % ViewHistory::Size] = view;
    ++Views.Count;
}

ChipView CYmEngine::View(std::uint64_t at) const {
    std::lock_guard lock(Views.Lock);
    const std::size_t kept = std::min(Views.Count, ViewHistory::Size);
    if (kept == 0) return {};
    // Newest first: the first frame that started at or before `at`.
    for (std::size_t back = 1; back <= kept; ++back) {
        const ChipView& view = Views.Frames[(Views.Count - back) % ViewHistory::Size];
        if (view.Sample <= at) return view;
    }
    return Views.Frames[(Views.Count - kept) % ViewHistory::Size];
}
