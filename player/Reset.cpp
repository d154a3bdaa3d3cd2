// Rewinding the song and bringing the chip to its silent start state.

#include "chip/ChipTurn.h"
#include "player/Snapshot.h"

void SongRenderer::ResetChip() {
    const CYmGlobals::ChipTurn turn(*Seat);
    Seq.ToFirstFrame();
    CYmGlobals::ResetRegisters();
    if (Playing.load()) return;  // a running playback keeps its generators and frame count
    ResetGenerators();
    Seq.State.FramesPlayed = 0;
    OutputSamples = 0;
    Seq.SetEnded(false);
    PlaybackState start;
    SaveState(start);
    History->Rewound(start, HistoryTiming());
}

void SongRenderer::ResetGenerators() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::ClearGenerators(Scratch.get());
}

void SongRenderer::RestartNoise() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::SeedNoise(0);
}

void SongRenderer::StartOver() {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (Configured) RestartNoise();
    ResetChip();
}
