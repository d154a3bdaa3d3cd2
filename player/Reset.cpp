// Rewinding the song and bringing the chip to its silent start state.

#include "chip/ChipTurn.h"
#include "player/Snapshot.h"

void CYmEngine::ResetChip() {
    const CYmGlobals::ChipTurn turn(*Seat);
    switch (Kind()) {
    case YmSongKind::Plain:
    case YmSongKind::Ym3b:
        Sequencer.FramePos = 0;
        break;
    case YmSongKind::Ym5:
    case YmSongKind::Ym6:
        Sequencer.FramePos = 0;
        for (int v = 0; v < 2; ++v) {
            Sequencer.FxChannel[v] = 0;
            Sequencer.FxElapsed[v] = 0.0;
            Sequencer.FxPhase[v] = 0;
            Sequencer.FxSinePos[v] = 0;
        }
        // The first frame is then decoded at once.
        Sequencer.FrameElapsed = ChipTimeBase ? FrameLenTicks : FrameLenSamples;
        break;
    default:
        break;
    }
    CYmGlobals::ResetRegisters();
    if (Playing.load()) return;  // a running playback keeps its generators and frame count
    ResetGenerators();
    Sequencer.FramesPlayed = 0;
    OutputSamples = 0;
    SongEnded.store(false);
    PlaybackState start;
    SaveState(start);
    History->Rewound(start, Timing());
}

void CYmEngine::ResetGenerators() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::ClearGenerators(Buffer1.get());
}

void CYmEngine::RestartNoise() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::SeedNoise(0);
}
