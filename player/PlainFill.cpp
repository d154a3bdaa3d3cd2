// The frame sequencer of plain songs (YM2!, YM3!, YM3b, and VTX and PSG songs turned into their
// frames): one register feed and one renderer call per frame, until the buffer is full or the song
// ends. Its end test and render steps are shared with the YM5!/YM6! fill routines.

#include "archive/CYmDecruncher.h"
#include "player/Sequencer.h"

using namespace CYmGlobals;

bool SongSequencer::EndTest() {
    if (State.FramesPlayed < FramesTotal) return false;
    // A song without frames has nothing to loop over.
    if (LoopEnabled && Current->FrameCount != 0) {
        State.FramesPlayed = FramesTotal;
        return false;
    }
    SongEnded = true;
    return true;
}

void SongSequencer::FillPlain() {
    SamplesInBuffer = 0;
    if (FramePending) {
        RenderFrame();
        if (FramePending) return;
    }
    if (EndTest()) return;
    // Only a position left over from another song can be outside it here.
    if (State.FramePos >= Current->FrameCount) State.FramePos = Current->LoopTarget();
    for (;;) {
        FeedFrame();
        RecordView();
        RenderFrame();
        if (!FramePending && EndTest()) return;
        if (State.FramePos >= Current->FrameCount) State.FramePos = Current->LoopTarget();
        if (SongEnded || SamplesInBuffer == BufferCapacity) return;
    }
}

void SongSequencer::FeedFrame() {
    const std::uint8_t* r = Current->Decruncher->Image.get() + Current->FrameData + State.FramePos;
    const std::uint32_t n = Current->FrameCount;
    Regs[0] = r[0];
    Regs[1] = r[n] & 0x0F;
    Regs[2] = r[2 * n];
    Regs[3] = r[3 * n] & 0x0F;
    Regs[4] = r[4 * n];
    Regs[5] = r[5 * n] & 0x0F;
    Regs[6] = r[6 * n] & 0x1F;
    WriteMixer(r[7 * n] & 0x3F);
    WriteVolA(r[8 * n] & 0x1F);
    WriteVolB(r[9 * n] & 0x1F);
    WriteVolC(r[10 * n] & 0x1F);
    Regs[11] = r[11 * n];
    Regs[12] = r[12 * n];
    if (r[13 * n] != 255) WriteEnvShape(r[13 * n] & 0x0F);
    State.FramesPlayed += 1;
    State.FramePos += 1;
}

void SongSequencer::RenderFrame() {
    if (FramePending) {
        FramePending = false;
    } else {
        const std::uint64_t whole = Time->ChipTimeBase ? Time->ChipTicksPerFrame : Time->SamplesPerFrame;
        FrameDue = (whole << 32) | (FrameDue & 0xFFFFFFFFu);
    }
    SampleRenderer();
}

void SongSequencer::RenderStep() {
    if (FramePending) {
        FramePending = false;
        SampleRenderer();
        return;
    }
    FrameDue += State.NextStep;
    if ((FrameDue >> 32) == 0) return;
    SampleRenderer();
}
