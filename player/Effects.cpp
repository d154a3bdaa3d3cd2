// YM5!/YM6! songs: two timer-driven effect voices (SID, DigiDrum, Sinus-SID, Sync-Buzzer) on top
// of the frame registers. The fill loop renders from event to event: each pass decodes a frame when
// one is due, fires the due timer events and renders exactly the time to the next event or frame,
// carrying the fraction of a unit in the 32.32 countdown.

#include <cmath>
#include <cstring>

#include "chip/CYmGlobals.h"
#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"

using namespace CYmGlobals;

namespace {

constexpr auto FxSid = static_cast<std::uint8_t>(YmEffectKind::Sid);
constexpr auto FxDigiDrum = static_cast<std::uint8_t>(YmEffectKind::DigiDrum);
constexpr auto FxSinusSid = static_cast<std::uint8_t>(YmEffectKind::SinusSid);
constexpr auto FxSyncBuzzer = static_cast<std::uint8_t>(YmEffectKind::SyncBuzzer);

// Tone and noise bits of channel 1..3 (A, B, C) in the mixer.
constexpr std::uint8_t MixerMask[4] = {0, 0x09, 0x12, 0x24};

constexpr double PrescalerDivider[8] = {0, 4, 10, 16, 50, 64, 100, 200};

// A step of the effect timers as the 32.32 countdown adds it, rounded to nearest (ties to even)
// as std::nearbyint rounds it. Steps are at most a frame, so their units stay far below 2^51:
// adding 1.5 * 2^52 leaves the rounded value in the low bits of the double, without a call that
// would make the quiet steps keep their timers in memory.
std::uint64_t StepUnits(double step) {
    const double shifted = step * 4294967296.0 + 6755399441055744.0;
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits - 0x4338000000000000u;
}

// A step never passes a running voice's next event.
double UpToEvent(double step, double elapsed, double period) {
    const double untilEvent = period - elapsed;
    return untilEvent < step ? untilEvent : step;
}

// A voice's timer after a step: it comes round to 0 once it reaches the period.
double TimerAfter(double elapsed, double step, double period) {
    elapsed += step;
    return elapsed >= period ? 0.0 : elapsed;
}

// Channels are numbered 1..3 (A..C) here, as the frames name them.
void WriteVolume(int channel, std::uint8_t value) { WriteVol(channel - 1, value); }

void SetFixedVolume(int channel) { *FixedVol[channel - 1] = true; }

}  // namespace

// The effect voices' work on the engine's state, shared by the fill routines and the scan.
struct EffectVoices {
    static bool DrumPlaysOn(const CYmEngine& e, int channel) {
        return (e.Sequencer.FxChannel[0] == channel && e.Sequencer.FxKind[0] == FxDigiDrum) ||
               (e.Sequencer.FxChannel[1] == channel && e.Sequencer.FxKind[1] == FxDigiDrum);
    }

    // The 16 bytes of the frame at a position as FramePos counts it: the frame number when the frames
    // are interleaved, else the frame's byte offset.
    static void ReadFrame(const CYmEngine& e, std::uint32_t pos, std::uint8_t b[16]) {
        const std::uint8_t* data = e.Decruncher->Image.get() + e.FrameData;
        if (e.FramesInterleaved()) {
            for (std::uint32_t r = 0; r < 16; ++r) b[r] = data[r * e.FrameCount + pos];
        } else {
            for (std::uint32_t r = 0; r < 16; ++r) b[r] = data[pos + r];
        }
    }

    static std::uint32_t FrameStride(const CYmEngine& e) { return e.FramesInterleaved() ? 1 : 16; }

    // The frame at FramePos; moves FramePos to the next frame.
    static void FetchFrame(CYmEngine& e, std::uint8_t b[16]) {
        ReadFrame(e, e.Sequencer.FramePos, b);
        e.Sequencer.FramePos += FrameStride(e);
    }

    // R0..R6 of a frame; R7..R10 depend on the voices and are handled by the decoders.
    static void WriteToneAndNoise(const std::uint8_t b[16]) {
        Regs[0] = b[0];
        Regs[1] = b[1] & 0x0F;
        Regs[2] = b[2];
        Regs[3] = b[3] & 0x0F;
        Regs[4] = b[4];
        Regs[5] = b[5] & 0x0F;
        Regs[6] = b[6] & 0x1F;
    }

    static void WriteEnvelope(const std::uint8_t b[16]) {
        Regs[11] = b[11];
        Regs[12] = b[12];
        if (b[13] != 255) WriteEnvShape(b[13] & 0x0F);
    }

    // A voice's timer from its count and prescaler, in the unit of the current time base. The
    // order of operations is kept as written: the reordered forms differ in the last bits.
    static void SetTimerPeriod(CYmEngine& e, int voice, std::uint8_t count, std::uint8_t prescaler) {
        if (prescaler == 0 || count == 0) {
            e.Sequencer.FxChannel[voice] = 0;
        } else {
            const double unitRate = e.ChipTimeBase ? e.ChipClock / 8.0 : static_cast<double>(e.SampleRate);
            e.Sequencer.FxPeriod[voice] =
                1.0 / ((e.TimerClock / static_cast<double>(count)) / unitRate) * PrescalerDivider[prescaler & 7];
        }
        if (e.Sequencer.FxElapsed[voice] >= e.Sequencer.FxPeriod[voice]) e.Sequencer.FxElapsed[voice] = 0.0;
    }

    // Level (SID, Sinus-SID), envelope shape (Sync-Buzzer) or drum number (DigiDrum) of a voice that
    // takes over a channel's volume byte.
    static void TakeVolume(CYmEngine& e, int voice, std::uint8_t kind, int channel, std::uint8_t v) {
        if (kind == FxDigiDrum) {
            e.Sequencer.FxValue[voice] = v & 0x1F;
            SetFixedVolume(channel);
        } else if (kind == FxSyncBuzzer) {
            e.Sequencer.FxValue[voice] = v & 0x0F;
            WriteVolume(channel, v & 0x10);
        } else {
            e.Sequencer.FxValue[voice] = v & 0x0F;
            SetFixedVolume(channel);
        }
    }

    static void FireEvent(CYmEngine& e, int voice) {
        const int c = e.Sequencer.FxChannel[voice];
        switch (e.Sequencer.FxKind[voice]) {
        case FxSid:
            e.Sequencer.FxPhase[voice] = e.Sequencer.FxPhase[voice] == 0 ? e.Sequencer.FxValue[voice] : 0;
            Regs[7 + c] = e.Sequencer.FxPhase[voice];
            break;
        case FxDigiDrum: {
            // A drum the song lacks, or an empty one, has nothing to play: the voice stops.
            const std::uint8_t n = e.Sequencer.FxValue[voice];
            const std::int32_t pos = e.Sequencer.FxSamplePos[voice];
            if (n >= e.DigiDrums.size() || pos < 0 || pos >= e.DigiDrums[n].Size) {
                e.Sequencer.FxChannel[voice] = 0;
                break;
            }
            Regs[7 + c] = e.DigiDrums[n].Data[pos] & 0x0F;
            e.Sequencer.FxSamplePos[voice] = pos + 1;
            if (pos + 1 >= e.DigiDrums[n].Size) e.Sequencer.FxChannel[voice] = 0;
            break;
        }
        case FxSinusSid:
            // A value left above 15 by a drum on the same voice still picks one of the 16 rows.
            Regs[7 + c] = e.SinusTable[e.Sequencer.FxValue[voice] & 0x0F][e.Sequencer.FxSinePos[voice] & 7];
            e.Sequencer.FxSinePos[voice] = (e.Sequencer.FxSinePos[voice] + 1) & 7;
            break;
        default:
            // Envelope shapes are 4 bits: a drum number left in the value must not restart the
            // envelope with an out-of-range shape, which would keep a step routine whose limits
            // do not match the new start position.
            WriteEnvShape(e.Sequencer.FxValue[voice] & 0x0F);
            break;
        }
    }

    // A voice's timer events while time passes without sound: what they do to the timing is
    // followed step by step, what they write only as far as the state after them needs it.
    struct QuietVoice {
        bool On = false;
        double Elapsed = 0.0;
        double Period = 0.0;
        std::uint64_t Units = 0;     // the period as the countdown adds it
        std::uint32_t Left = 0;      // events until the voice stops (a drum's samples)
        std::uint32_t Fired = 0;     // events fired
        std::uint64_t LastStep = 0;  // the step of the last one
        std::uint32_t LastAt = 0;    // the whole units pending when it fired
    };

    // Events a DigiDrum voice has left: one per sample from its position on; a drum the song
    // lacks, or a position outside it, stops the voice at its next event.
    static std::uint32_t DrumEventsLeft(const CYmEngine& e, int voice) {
        const std::uint8_t n = e.Sequencer.FxValue[voice];
        const std::int32_t pos = e.Sequencer.FxSamplePos[voice];
        if (n >= e.DigiDrums.size() || pos < 0 || pos >= e.DigiDrums[n].Size) return 1;
        return static_cast<std::uint32_t>(e.DigiDrums[n].Size - pos);
    }

    // `n` events of a voice at once, as FireEvent makes them one by one; a Sync-Buzzer's restart
    // is made by the caller at its place in time.
    static void FireEvents(CYmEngine& e, int voice, std::uint32_t n) {
        SequencerState& s = e.Sequencer;
        const int c = s.FxChannel[voice];
        switch (s.FxKind[voice]) {
        case FxSid:
            // After the first event the level swings between the value and 0.
            for (std::uint32_t i = 0, odd = 1 + ((n - 1) & 1); i < odd; ++i)
                s.FxPhase[voice] = s.FxPhase[voice] == 0 ? s.FxValue[voice] : 0;
            Regs[7 + c] = s.FxPhase[voice];
            break;
        case FxDigiDrum: {
            // A drum that stops at its first event takes no more than that one.
            if (n == 1) {
                FireEvent(e, voice);
                break;
            }
            const DigiDrum& drum = e.DigiDrums[s.FxValue[voice]];
            const std::int32_t pos = s.FxSamplePos[voice] + static_cast<std::int32_t>(n);
            Regs[7 + c] = drum.Data[pos - 1] & 0x0F;
            s.FxSamplePos[voice] = pos;
            if (pos >= drum.Size) s.FxChannel[voice] = 0;
            break;
        }
        case FxSinusSid:
            s.FxSinePos[voice] = static_cast<std::int32_t>((s.FxSinePos[voice] + n - 1) & 7);
            FireEvent(e, voice);
            break;
        default:
            break;
        }
    }

    // Takes the steps of the current frame that can pass in one go without sound: while the
    // frame lasts, the song goes on and the renderer's buffer cannot fill. The timers and the
    // frame's time follow exactly the arithmetic of EffectStep, step by step (a voice whose
    // period comes round before anything else runs in a tight loop); the events are counted, and
    // the chip then passes the time in one renderer call, split where a Sync-Buzzer last restarted
    // the envelope, the only event the generators hear. Returns whether it took any step.
    static bool TakeQuietSteps(CYmEngine& e, double len) {
        SequencerState& s = e.Sequencer;
        if (FramePending || FrameDone != 0 || !(s.FrameElapsed < len)) return false;
        if (s.FramesPlayed >= e.FramesTotal && !(e.LoopEnabled && e.FrameCount != 0)) return false;
        const std::uint64_t reach = std::uint64_t{SilentReach(e.ChipTimeBase, e.Mode == RenderMode::BandLimited)} << 32;
        std::uint64_t due = FrameDue;
        if (reach <= (due & ~std::uint64_t{0xFFFFFFFFu})) return false;

        QuietVoice voice[2];
        for (int v = 0; v < 2; ++v) {
            QuietVoice& q = voice[v];
            q.On = s.FxChannel[v] != 0;
            q.Elapsed = s.FxElapsed[v];
            q.Period = s.FxPeriod[v];
            q.Units = StepUnits(q.Period);
            // A frame has far fewer events than this, so only a drum's count runs out.
            q.Left = q.On && s.FxKind[v] == FxDigiDrum ? DrumEventsLeft(e, v) : 0xFFFFFFFFu;
        }
        // The two voices by name, so that the loops below keep them in registers.
        QuietVoice first = voice[0];
        QuietVoice second = voice[1];
        double frame = s.FrameElapsed;
        std::uint64_t units = s.NextStep;
        std::uint64_t steps = 0;

        // A run of steps in which voice `q`'s timer alone decides the time, between two events of
        // voice `o`: a first step to q's next event, steps of exactly its period (each firing it
        // again), and a last one to o's event when that comes before q's. Each is the step
        // EffectStep takes there; the run stops short of anything else (the frame's end, a drum's
        // last sample, a tie, a rounding that does not land q's timer on its period, a full buffer).
        auto run = [&](QuietVoice& q, QuietVoice& o) {
            if (!q.On) return false;
            const double p = q.Period;
            const double po = o.Period;
            double f = frame;
            double x = o.Elapsed;
            std::uint64_t at = due;
            // The first step: q may fire at its start, and o too.
            const bool firesQ = q.Elapsed == 0.0;
            const bool firesO = o.On && x == 0.0;
            const double first = p - q.Elapsed;
            if (!(first < len - f) || (o.On && !(first < po - x && x + first < po))) return false;
            if (!(q.Elapsed + first >= p) || (firesO && o.Left < 2) || (firesQ && q.Left < 2)) return false;
            std::uint64_t n = firesQ ? q.Units : StepUnits(first);
            if (due + n >= reach) return false;
            if (firesO) {
                ++o.Fired;
                --o.Left;
                o.LastStep = steps;
                o.LastAt = static_cast<std::uint32_t>(due >> 32);
            }
            std::uint32_t fired = firesQ ? 1 : 0;
            std::uint64_t firedAt = due;
            std::uint64_t k = 1;
            f += first;
            x += first;
            at += n;
            // Steps of q's period, while nothing else comes first.
            const std::uint64_t whole = q.Units;
            while (fired + 1 < q.Left && p < len - f && (!o.On || (p < po - x && x + p < po)) && at + whole < reach) {
                firedAt = at;
                f += p;
                x += p;
                at += whole;
                ++fired;
                ++k;
            }
            if (k > 1) n = whole;
            double elapsed = 0.0;
            // The step to o's event, q firing at its start.
            if (o.On && fired + 1 < q.Left) {
                const double last = po - x;
                if (last < p && last < len - f && x + last >= po) {
                    const std::uint64_t m = StepUnits(last);
                    if (at + m < reach) {
                        firedAt = at;
                        f += last;
                        x = 0.0;
                        elapsed = last;
                        at += m;
                        n = m;
                        ++fired;
                        ++k;
                    }
                }
            }
            frame = f;
            if (o.On) o.Elapsed = x;
            q.Elapsed = elapsed;
            if (fired != 0) {
                q.Fired += fired;
                q.Left -= fired;
                q.LastStep = steps + k - 1;
                q.LastAt = static_cast<std::uint32_t>(firedAt >> 32);
            }
            due = at;
            units = n;
            steps += k;
            return true;
        };
        // What a step does to a voice after the step is known, as EffectStep does it.
        auto advance = [&](QuietVoice& q, bool fires, double step) {
            if (!q.On) return;
            if (fires) {
                ++q.Fired;
                q.LastStep = steps;
                q.LastAt = static_cast<std::uint32_t>(due >> 32);
                if (--q.Left == 0) {
                    q.On = false;  // stopped by this event: its time stands still
                    return;
                }
            }
            q.Elapsed = TimerAfter(q.Elapsed, step, q.Period);
        };
        while (frame < len) {
            if (run(first, second) || run(second, first)) continue;
            // Any other step, as EffectStep takes it.
            double step = len - frame;
            const bool fires0 = first.On && first.Elapsed == 0.0;
            const bool fires1 = second.On && second.Elapsed == 0.0;
            if (first.On) step = UpToEvent(step, first.Elapsed, first.Period);
            if (second.On) step = UpToEvent(step, second.Elapsed, second.Period);
            if (!(step > 0.0)) step = 0.0;
            const std::uint64_t n = StepUnits(step);
            if (due + n >= reach) break;
            advance(first, fires0, step);
            advance(second, fires1, step);
            frame += step;
            due += n;
            units = n;
            ++steps;
        }
        voice[0] = first;
        voice[1] = second;
        if (steps == 0) return false;

        // The chip passes the time, the envelope restarted where the last Sync-Buzzer event was.
        int restart = -1;
        for (int v = 0; v < 2; ++v) {
            if (voice[v].Fired == 0 || s.FxKind[v] != FxSyncBuzzer) continue;
            if (restart < 0 || voice[v].LastStep >= voice[restart].LastStep) restart = v;
        }
        const std::uint32_t whole = static_cast<std::uint32_t>(due >> 32);
        const std::uint64_t fraction = due & 0xFFFFFFFFu;
        std::uint32_t before = restart < 0 ? whole : voice[restart].LastAt;
        if (before != 0) {
            FrameDue = std::uint64_t{before} << 32;
            SampleRenderer();
        }
        if (restart >= 0) WriteEnvShape(s.FxValue[restart] & 0x0F);
        FrameDue = (std::uint64_t{whole - before} << 32) | fraction;
        if (whole != before) SampleRenderer();
        FrameDue = fraction;

        // The levels the events leave, in the order they were written.
        const int earlier =
            voice[1].Fired != 0 && (voice[0].Fired == 0 || voice[1].LastStep < voice[0].LastStep) ? 1 : 0;
        for (int v : {earlier, 1 - earlier}) {
            if (voice[v].Fired != 0) FireEvents(e, v, voice[v].Fired);
        }
        for (int v = 0; v < 2; ++v) {
            s.FxElapsed[v] = voice[v].Elapsed;
        }
        s.FrameElapsed = frame;
        s.NextStep = units;
        return true;
    }

    // The fill loop shared by YM5! and YM6! songs.
    static void FillEffects(CYmEngine& e, void (CYmEngine::*decode)()) {
        SamplesInBuffer = 0;
        if (FramePending) {
            e.RenderStep();
            if (FramePending) return;
        }
        if (e.EndTest()) return;
        const double len = e.ChipTimeBase ? e.FrameLenTicks : e.FrameLenSamples;
        const bool interleaved = e.FramesInterleaved();
        auto wrap = [&e, interleaved] {
            if (interleaved) {
                if (e.Sequencer.FramePos >= e.FrameCount) e.Sequencer.FramePos = e.LoopTarget();
            } else if (e.Sequencer.FramePos / 16 >= e.FrameCount) {
                e.Sequencer.FramePos = e.LoopTarget() * 16;
            }
        };
        // Non-interleaved positions are wrapped at the end of every pass; this only catches a
        // position left over from another song.
        wrap();
        for (;;) {
            if (e.Sequencer.FrameElapsed >= len) {
                e.Sequencer.FrameElapsed -= len;
                (e.*decode)();
                e.RecordView();
            }
            if (!(e.QuietPass && TakeQuietSteps(e, len))) {
                e.EffectStep();
                e.RenderStep();
            }
            if (!FramePending && e.EndTest()) return;
            wrap();
            if (e.SongEnded || SamplesInBuffer == BufferCapacity) return;
        }
    }
};

void CYmEngine::FillYm5() { EffectVoices::FillEffects(*this, &CYmEngine::DecodeYm5Frame); }

void CYmEngine::FillYm6() { EffectVoices::FillEffects(*this, &CYmEngine::DecodeYm6Frame); }

void CYmEngine::DecodeYm6Frame() {
    std::uint8_t b[16];
    EffectVoices::FetchFrame(*this, b);
    const std::uint8_t ch[2] = {static_cast<std::uint8_t>((b[1] >> 4) & 3), static_cast<std::uint8_t>((b[3] >> 4) & 3)};
    const std::uint8_t kind[2] = {static_cast<std::uint8_t>(b[1] >> 6), static_cast<std::uint8_t>(b[3] >> 6)};

    EffectVoices::WriteToneAndNoise(b);
    if (ch[0] != 0) Sequencer.FxPrescaler[0] = b[6] >> 5;

    std::uint8_t m = b[7] & 0x3F;
    for (int v = 0; v < 2; ++v)
        if (kind[v] == FxDigiDrum && ch[v] != 0) m |= MixerMask[ch[v]];
    // A drum stops as soon as the song lets tone or noise through on its channel.
    for (int v = 0; v < 2; ++v) {
        const std::uint8_t mask = MixerMask[Sequencer.FxChannel[v]];
        if (Sequencer.FxKind[v] == FxDigiDrum && Sequencer.FxChannel[v] != 0 && (m & mask) != mask)
            Sequencer.FxChannel[v] = 0;
    }
    WriteMixer(m);

    if (ch[1] != 0) Sequencer.FxPrescaler[1] = b[8] >> 5;

    for (int c = 1; c <= 3; ++c) {
        const std::uint8_t v = b[7 + c];
        if (ch[0] == c)
            EffectVoices::TakeVolume(*this, 0, kind[0], c, v);
        else if (ch[1] == c)
            EffectVoices::TakeVolume(*this, 1, kind[1], c, v);
        else if (!EffectVoices::DrumPlaysOn(*this, c))
            WriteVolume(c, v & 0x1F);
    }

    EffectVoices::WriteEnvelope(b);

    for (int v = 0; v < 2; ++v) {
        if (ch[v] != 0) {
            Sequencer.FxKind[v] = kind[v];
            Sequencer.FxChannel[v] = ch[v];
            Sequencer.FxSamplePos[v] = 0;
            EffectVoices::SetTimerPeriod(*this, v, b[14 + v], Sequencer.FxPrescaler[v]);
        } else {
            if (Sequencer.FxKind[v] != FxDigiDrum) Sequencer.FxChannel[v] = 0;
            Sequencer.FxElapsed[v] = 0.0;
            Sequencer.FxPhase[v] = 0;
        }
    }
    Sequencer.FramesPlayed += 1;
}

void CYmEngine::DecodeYm5Frame() {
    std::uint8_t b[16];
    EffectVoices::FetchFrame(*this, b);

    // Voice 1 is the SID, named afresh by every frame; voice 2 is always a DigiDrum.
    Sequencer.FxChannel[0] = (b[1] >> 4) & 3;
    Sequencer.FxKind[0] = FxSid;
    if (Sequencer.FxChannel[0] != 0 && (b[1] & 0x40)) Sequencer.FxElapsed[0] = 0.0;
    EffectVoices::WriteToneAndNoise(b);
    if (Sequencer.FxChannel[0] != 0) Sequencer.FxPrescaler[0] = b[6] >> 5;

    Sequencer.FxKind[1] = FxDigiDrum;
    const std::uint8_t d = (b[3] >> 4) & 3;

    std::uint8_t m = b[7] & 0x3F;
    if (d != 0) {
        m |= MixerMask[d];
    } else if (Sequencer.FxChannel[1] != 0) {
        const std::uint8_t mask = MixerMask[Sequencer.FxChannel[1]];
        if ((m & mask) != mask) Sequencer.FxChannel[1] = 0;
    }
    WriteMixer(m);

    if (d != 0) Sequencer.FxPrescaler[1] = b[8] >> 5;

    for (int c = 1; c <= 3; ++c) {
        const std::uint8_t v = b[7 + c];
        if (Sequencer.FxChannel[0] == c) {
            Sequencer.FxValue[0] = v & 0x0F;
            SetFixedVolume(c);
        } else if (d == c) {
            Sequencer.FxValue[1] = v & 0x1F;
            SetFixedVolume(c);
        } else if (Sequencer.FxChannel[1] != c) {
            WriteVolume(c, v & 0x1F);
        }
    }

    EffectVoices::WriteEnvelope(b);

    if (Sequencer.FxChannel[0] != 0) {
        EffectVoices::SetTimerPeriod(*this, 0, b[14], Sequencer.FxPrescaler[0]);
    } else {
        Sequencer.FxElapsed[0] = 0.0;
        Sequencer.FxPhase[0] = 0;
    }
    if (d != 0) {
        Sequencer.FxChannel[1] = d;
        Sequencer.FxSamplePos[1] = 0;
        EffectVoices::SetTimerPeriod(*this, 1, b[15], Sequencer.FxPrescaler[1]);
    } else {
        Sequencer.FxElapsed[1] = 0.0;
    }
    Sequencer.FramesPlayed += 1;
}

void CYmEngine::EffectStep() {
    const double toFrame = (ChipTimeBase ? FrameLenTicks : FrameLenSamples) - Sequencer.FrameElapsed;
    double step = toFrame;
    for (int v = 0; v < 2; ++v) {
        if (Sequencer.FxChannel[v] == 0) continue;
        if (Sequencer.FxElapsed[v] == 0.0) EffectVoices::FireEvent(*this, v);
        step = UpToEvent(step, Sequencer.FxElapsed[v], Sequencer.FxPeriod[v]);
    }
    // Every path keeps the times ordered; a negative step would still be no reason to run time
    // backwards or to convert out of range.
    if (!(step > 0.0)) step = 0.0;
    Sequencer.NextStep = StepUnits(step);
    for (int v = 0; v < 2; ++v) {
        if (Sequencer.FxChannel[v] == 0) continue;
        Sequencer.FxElapsed[v] = TimerAfter(Sequencer.FxElapsed[v], step, Sequencer.FxPeriod[v]);
    }
    Sequencer.FrameElapsed += step;
}

EffectUse CYmEngine::ScanEffects() const {
    EffectUse use;
    const YmSongKind kind = Kind();
    if (kind != YmSongKind::Ym5 && kind != YmSongKind::Ym6) return use;
    // The loader refuses a song whose frames run past the image; never read past it all the same.
    if (!Decruncher->Image || FrameData + std::uint64_t{16} * FrameCount > Decruncher->ImageSize()) return use;

    std::uint8_t b[16];
    const auto voice = [&](std::uint8_t spec, std::uint8_t prescalerByte, std::uint8_t timerCount, std::uint8_t fx) {
        const int channel = (spec >> 4) & 3;
        if (channel == 0) return;
        if ((prescalerByte >> 5) == 0 || timerCount == 0) {
            ++use.Stopped[fx];
            return;
        }
        ++use.Running[fx];
        if (fx == FxDigiDrum && (b[7 + channel] & 0x1F) >= DigiDrums.size()) use.MissingDrum = true;
    };
    for (std::uint32_t f = 0; f < FrameCount; ++f) {
        EffectVoices::ReadFrame(*this, f * EffectVoices::FrameStride(*this), b);
        // A YM5! song has the SID on voice 1 and a DigiDrum on voice 2; a YM6! frame names both.
        const bool ym6 = kind == YmSongKind::Ym6;
        voice(b[1], b[6], b[14], ym6 ? static_cast<std::uint8_t>(b[1] >> 6) : FxSid);
        voice(b[3], b[8], b[15], ym6 ? static_cast<std::uint8_t>(b[3] >> 6) : FxDigiDrum);
    }
    return use;
}
