// The effect voices' timers: each event of a voice as it fires (and many at once, for the quiet
// runs of a seek), and the step from one event (or frame) to the next that EffectStep takes,
// carrying the fraction of a unit in the 32.32 countdown.

#include <cmath>

#include "player/DacTable.h"
#include "player/EffectSteps.h"
#include "player/Sequencer.h"

using namespace CYmGlobals;
using namespace EffectSteps;

// Row v is one period of a sine whose peak is chip volume v, eight steps long and starting at its
// middle; every step is the chip volume whose output level lies nearest to the sine's level.
void SongSequencer::BuildSinusTable() {
    constexpr double Pi = 3.14159265358979323846;
    for (int v = 0; v < 16; ++v) {
        const double peak = CYmPlayer::DacTable[2 * v + 1];
        for (int k = 0; k < 8; ++k)
            SinusTable[v][k] = NearestChipVolume(peak * (1.0 + std::sin(2.0 * Pi * k / 8.0)) / 2.0);
    }
}

// Inline: EffectStep fires an event at nearly every step of an effect song, and FireEvents below
// is its only other caller.
inline void SongSequencer::FireEvent(int voice) {
    const int c = State.FxChannel[voice];
    switch (State.FxKind[voice]) {
    case FxSid:
        State.FxPhase[voice] = State.FxPhase[voice] == 0 ? State.FxValue[voice] : 0;
        Regs[7 + c] = State.FxPhase[voice];
        break;
    case FxDigiDrum: {
        // A drum the song lacks, or an empty one, has nothing to play: the voice stops.
        const std::uint8_t n = State.FxValue[voice];
        const std::int32_t pos = State.FxSamplePos[voice];
        if (n >= Current->DigiDrums.size() || pos < 0 || pos >= Current->DigiDrums[n].Size) {
            State.FxChannel[voice] = 0;
            break;
        }
        Regs[7 + c] = Current->DigiDrums[n].Data[pos] & 0x0F;
        State.FxSamplePos[voice] = pos + 1;
        if (pos + 1 >= Current->DigiDrums[n].Size) State.FxChannel[voice] = 0;
        break;
    }
    case FxSinusSid:
        // A value left above 15 by a drum on the same voice still picks one of the 16 rows.
        Regs[7 + c] = SinusTable[State.FxValue[voice] & 0x0F][State.FxSinePos[voice] & 7];
        State.FxSinePos[voice] = (State.FxSinePos[voice] + 1) & 7;
        break;
    default:
        // Envelope shapes are 4 bits: a drum number left in the value must not restart the
        // envelope with an out-of-range shape, which would keep a step routine whose limits
        // do not match the new start position.
        WriteEnvShape(State.FxValue[voice] & 0x0F);
        break;
    }
}

// `n` events of a voice at once, as FireEvent makes them one by one; a Sync-Buzzer's restart
// is made by the caller at its place in time.
void SongSequencer::FireEvents(int voice, std::uint32_t n) {
    SequencerState& s = State;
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
            FireEvent(voice);
            break;
        }
        const DigiDrum& drum = Current->DigiDrums[s.FxValue[voice]];
        const std::int32_t pos = s.FxSamplePos[voice] + static_cast<std::int32_t>(n);
        Regs[7 + c] = drum.Data[pos - 1] & 0x0F;
        s.FxSamplePos[voice] = pos;
        if (pos >= drum.Size) s.FxChannel[voice] = 0;
        break;
    }
    case FxSinusSid:
        s.FxSinePos[voice] = static_cast<std::int32_t>((s.FxSinePos[voice] + n - 1) & 7);
        FireEvent(voice);
        break;
    default:
        break;
    }
}

void SongSequencer::EffectStep() {
    const double toFrame = Time->FrameLength() - State.FrameElapsed;
    double step = toFrame;
    for (int v = 0; v < 2; ++v) {
        if (State.FxChannel[v] == 0) continue;
        if (State.FxElapsed[v] == 0.0) FireEvent(v);
        step = UpToEvent(step, State.FxElapsed[v], State.FxPeriod[v]);
    }
    // Every path keeps the times ordered; a negative step would still be no reason to run time
    // backwards or to convert out of range.
    if (!(step > 0.0)) step = 0.0;
    State.NextStep = StepUnits(step);
    for (int v = 0; v < 2; ++v) {
        if (State.FxChannel[v] == 0) continue;
        State.FxElapsed[v] = TimerAfter(State.FxElapsed[v], step, State.FxPeriod[v]);
    }
    State.FrameElapsed += step;
}
