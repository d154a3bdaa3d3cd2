// The fill loop of YM5!/YM6! songs. It renders from event to event: each pass decodes a frame when
// one is due, fires the due timer events and renders exactly the time to the next event or frame,
// carrying the fraction of a unit in the 32.32 countdown.

#include "player/Sequencer.h"

using namespace CYmGlobals;

void SongSequencer::FillYm5() { FillEffects(&SongSequencer::DecodeYm5Frame); }

void SongSequencer::FillYm6() { FillEffects(&SongSequencer::DecodeYm6Frame); }

// A position at or past the last frame goes to the loop frame. Used only here, twice a pass: inline.
inline void SongSequencer::WrapFramePos() {
    const CYmSong& song = *Current;
    if (song.FramesInterleaved()) {
        if (State.FramePos >= song.FrameCount) State.FramePos = song.LoopTarget();
    } else if (State.FramePos / 16 >= song.FrameCount) {
        State.FramePos = song.LoopTarget() * 16;
    }
}

void SongSequencer::FillEffects(void (SongSequencer::*decode)()) {
    SamplesInBuffer = 0;
    if (FramePending) {
        RenderStep();
        if (FramePending) return;
    }
    if (EndTest()) return;
    const double len = Time->FrameLength();
    // Non-interleaved positions are wrapped at the end of every pass; this only catches a
    // position left over from another song.
    WrapFramePos();
    for (;;) {
        if (State.FrameElapsed >= len) {
            State.FrameElapsed -= len;
            (this->*decode)();
            RecordView();
        }
        if (!(QuietPass && TakeQuietSteps(len))) {
            EffectStep();
            RenderStep();
        }
        if (!FramePending && EndTest()) return;
        WrapFramePos();
        if (SongEnded || SamplesInBuffer == BufferCapacity) return;
    }
}
