// Decoding the frames of YM5!/YM6! songs: the registers a frame writes, and the effect voices
// it starts, names or stops on its channels.

#include "player/EffectSteps.h"
#include "player/Sequencer.h"

using namespace CYmGlobals;
using namespace EffectSteps;

namespace {

constexpr double PrescalerDivider[8] = {0, 4, 10, 16, 50, 64, 100, 200};

// R0..R6 of a frame; R7..R10 depend on the voices and are handled by the decoders.
void WriteToneAndNoise(const std::uint8_t b[16]) {
    Regs[0] = b[0];
    Regs[1] = b[1] & 0x0F;
    Regs[2] = b[2];
    Regs[3] = b[3] & 0x0F;
    Regs[4] = b[4];
    Regs[5] = b[5] & 0x0F;
    Regs[6] = b[6] & 0x1F;
}

void WriteEnvelope(const std::uint8_t b[16]) {
    Regs[11] = b[11];
    Regs[12] = b[12];
    if (b[13] != 255) WriteEnvShape(b[13] & 0x0F);
}

}  // namespace

bool SongSequencer::DrumPlaysOn(int channel) const {
    return (State.FxChannel[0] == channel && State.FxKind[0] == FxDigiDrum) ||
           (State.FxChannel[1] == channel && State.FxKind[1] == FxDigiDrum);
}

// The frame at FramePos; moves FramePos to the next frame.
void SongSequencer::FetchFrame(std::uint8_t b[16]) {
    Current->ReadFrame(State.FramePos, b);
    State.FramePos += Current->FrameStride();
}

// A voice's timer from its count and prescaler, in the unit of the current time base. The
// order of operations is kept as written: the reordered forms differ in the last bits.
void SongSequencer::SetTimerPeriod(int voice, std::uint8_t count, std::uint8_t prescaler) {
    if (prescaler == 0 || count == 0) {
        State.FxChannel[voice] = 0;
    } else {
        const double unitRate = Time->ChipTimeBase ? Time->ChipClock / 8.0 : static_cast<double>(Time->SampleRate);
        State.FxPeriod[voice] =
            1.0 / ((Time->TimerClock / static_cast<double>(count)) / unitRate) * PrescalerDivider[prescaler & 7];
    }
    if (State.FxElapsed[voice] >= State.FxPeriod[voice]) State.FxElapsed[voice] = 0.0;
}

// Level (SID, Sinus-SID), envelope shape (Sync-Buzzer) or drum number (DigiDrum) of a voice that
// takes over a channel's volume byte.
void SongSequencer::TakeVolume(int voice, std::uint8_t kind, int channel, std::uint8_t v) {
    if (kind == FxDigiDrum) {
        State.FxValue[voice] = v & 0x1F;
        SetFixedVolume(channel);
    } else if (kind == FxSyncBuzzer) {
        State.FxValue[voice] = v & 0x0F;
        WriteVolume(channel, v & 0x10);
    } else {
        State.FxValue[voice] = v & 0x0F;
        SetFixedVolume(channel);
    }
}

void SongSequencer::DecodeYm6Frame() {
    std::uint8_t b[16];
    FetchFrame(b);
    const std::uint8_t ch[2] = {static_cast<std::uint8_t>((b[1] >> 4) & 3), static_cast<std::uint8_t>((b[3] >> 4) & 3)};
    const std::uint8_t kind[2] = {static_cast<std::uint8_t>(b[1] >> 6), static_cast<std::uint8_t>(b[3] >> 6)};

    WriteToneAndNoise(b);
    if (ch[0] != 0) State.FxPrescaler[0] = b[6] >> 5;

    std::uint8_t m = b[7] & 0x3F;
    for (int v = 0; v < 2; ++v)
        if (kind[v] == FxDigiDrum && ch[v] != 0) m |= MixerMask[ch[v]];
    // A drum stops as soon as the song lets tone or noise through on its channel.
    for (int v = 0; v < 2; ++v) {
        const std::uint8_t mask = MixerMask[State.FxChannel[v]];
        if (State.FxKind[v] == FxDigiDrum && State.FxChannel[v] != 0 && (m & mask) != mask)
            State.FxChannel[v] = 0;
    }
    WriteMixer(m);

    if (ch[1] != 0) State.FxPrescaler[1] = b[8] >> 5;

    for (int c = 1; c <= 3; ++c) {
        const std::uint8_t v = b[7 + c];
        if (ch[0] == c)
            TakeVolume(0, kind[0], c, v);
        else if (ch[1] == c)
            TakeVolume(1, kind[1], c, v);
        else if (!DrumPlaysOn(c))
            WriteVolume(c, v & 0x1F);
    }

    WriteEnvelope(b);

    for (int v = 0; v < 2; ++v) {
        if (ch[v] != 0) {
            State.FxKind[v] = kind[v];
            State.FxChannel[v] = ch[v];
            State.FxSamplePos[v] = 0;
            SetTimerPeriod(v, b[14 + v], State.FxPrescaler[v]);
        } else {
            if (State.FxKind[v] != FxDigiDrum) State.FxChannel[v] = 0;
            State.FxElapsed[v] = 0.0;
            State.FxPhase[v] = 0;
        }
    }
    State.FramesPlayed += 1;
}

void SongSequencer::DecodeYm5Frame() {
    std::uint8_t b[16];
    FetchFrame(b);

    // Voice 1 is the SID, named afresh by every frame; voice 2 is always a DigiDrum.
    State.FxChannel[0] = (b[1] >> 4) & 3;
    State.FxKind[0] = FxSid;
    if (State.FxChannel[0] != 0 && (b[1] & 0x40)) State.FxElapsed[0] = 0.0;
    WriteToneAndNoise(b);
    if (State.FxChannel[0] != 0) State.FxPrescaler[0] = b[6] >> 5;

    State.FxKind[1] = FxDigiDrum;
    const std::uint8_t d = (b[3] >> 4) & 3;

    std::uint8_t m = b[7] & 0x3F;
    if (d != 0) {
        m |= MixerMask[d];
    } else if (State.FxChannel[1] != 0) {
        const std::uint8_t mask = MixerMask[State.FxChannel[1]];
        if ((m & mask) != mask) State.FxChannel[1] = 0;
    }
    WriteMixer(m);

    if (d != 0) State.FxPrescaler[1] = b[8] >> 5;

    for (int c = 1; c <= 3; ++c) {
        const std::uint8_t v = b[7 + c];
        if (State.FxChannel[0] == c) {
            State.FxValue[0] = v & 0x0F;
            SetFixedVolume(c);
        } else if (d == c) {
            State.FxValue[1] = v & 0x1F;
            SetFixedVolume(c);
        } else if (State.FxChannel[1] != c) {
            WriteVolume(c, v & 0x1F);
        }
    }

    WriteEnvelope(b);

    if (State.FxChannel[0] != 0) {
        SetTimerPeriod(0, b[14], State.FxPrescaler[0]);
    } else {
        State.FxElapsed[0] = 0.0;
        State.FxPhase[0] = 0;
    }
    if (d != 0) {
        State.FxChannel[1] = d;
        State.FxSamplePos[1] = 0;
        SetTimerPeriod(1, b[15], State.FxPrescaler[1]);
    } else {
        State.FxElapsed[1] = 0.0;
    }
    State.FramesPlayed += 1;
}
