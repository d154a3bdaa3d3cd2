// The song's course as a whole: the fill routine a song's kind takes, its frames to play, its
// first frame, and its timers carried from one time base to the other.

#include <algorithm>

#include "player/Sequencer.h"

using namespace CYmGlobals;

SongSequencer::SongSequencer(const CYmSong& song, const RenderTiming& timing, ViewHistory& views)
    : Time(&timing), Views(views), Current(&song) {
    BuildSinusTable();
}

void SongSequencer::TakeSong() {
    if (!Current->Loaded) {
        FillBuffer = nullptr;
        FramesTotal = 0;
        return;
    }
    switch (Current->KindOf()) {
    case YmSongKind::Ym5:
        FillBuffer = &SongSequencer::FillYm5;
        break;
    case YmSongKind::Ym6:
        FillBuffer = &SongSequencer::FillYm6;
        break;
    default:
        FillBuffer = &SongSequencer::FillPlain;
        break;
    }
    FramesTotal = Current->FrameCount;
}

void SongSequencer::Fill(std::uint64_t outputSamples) {
    ViewBase = outputSamples;
    if (StandIn) {
        StandIn(StandInContext);
        return;
    }
    // Called through a local copy: GCC's UBSan wrongly flags the direct (p->*(p->m))() form.
    const FillRoutine fill = FillBuffer;
    (this->*fill)();
}

void SongSequencer::ToFirstFrame() {
    switch (Current->KindOf()) {
    case YmSongKind::Plain:
    case YmSongKind::Ym3b:
        State.FramePos = 0;
        break;
    case YmSongKind::Ym5:
    case YmSongKind::Ym6:
        State.FramePos = 0;
        for (int v = 0; v < 2; ++v) {
            State.FxChannel[v] = 0;
            State.FxElapsed[v] = 0.0;
            State.FxPhase[v] = 0;
            State.FxSinePos[v] = 0;
        }
        // The first frame is then decoded at once.
        State.FrameElapsed = Time->FrameLength();
        break;
    default:
        break;
    }
}

void SongSequencer::RescaleTimers(double divisor, double multiplier) {
    for (int v = 0; v < 2; ++v) {
        State.FxPeriod[v] = State.FxPeriod[v] / divisor * multiplier;
        State.FxElapsed[v] = State.FxElapsed[v] / divisor * multiplier;
    }
    State.FrameElapsed = State.FrameElapsed / divisor * multiplier;
}

void SongSequencer::LimitFrames(std::uint32_t frames) { FramesTotal = std::min(FramesTotal, frames); }
