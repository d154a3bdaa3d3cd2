// YM5!/YM6! songs: two timer-driven effect voices (SID, DigiDrum, Sinus-SID, Sync-Buzzer) on top
// of the frame registers. The fill loop renders from event to event: each pass decodes a frame when
// one is due, fires the due timer events and renders exactly the time to the next event or frame,
// carrying the fraction of a unit in the 32.32 countdown.

#include <cmath>

#include "chip/CYmGlobals.h"
#include "player/CYmDecruncher.h"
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

void WriteVolume(int channel, std::uint8_t value) {
    switch (channel) {
    case 1:
        WriteVolA(value);
        break;
    case 2:
        WriteVolB(value);
        break;
    default:
        WriteVolC(value);
        break;
    }
}

void SetFixedVolume(int channel) {
    switch (channel) {
    case 1:
        FixedVolA = true;
        break;
    case 2:
        FixedVolB = true;
        break;
    default:
        FixedVolC = true;
        break;
    }
}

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
            e.EffectStep();
            e.RenderStep();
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
        const double untilEvent = Sequencer.FxPeriod[v] - Sequencer.FxElapsed[v];
        if (untilEvent < step) step = untilEvent;
    }
    // Every path keeps the times ordered; a negative step would still be no reason to run time
    // backwards or to convert out of range.
    if (!(step > 0.0)) step = 0.0;
    Sequencer.NextStep = static_cast<std::uint64_t>(std::nearbyint(step * 4294967296.0));
    for (int v = 0; v < 2; ++v) {
        if (Sequencer.FxChannel[v] == 0) continue;
        Sequencer.FxElapsed[v] += step;
        if (Sequencer.FxElapsed[v] >= Sequencer.FxPeriod[v]) Sequencer.FxElapsed[v] = 0.0;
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
