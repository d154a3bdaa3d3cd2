// The frame sequencer of plain songs (YM2!, YM3!, YM3b): one register feed and one renderer call
// per frame, until the buffer is full or the song ends. Its end test, loop target and render
// primitives are shared with the YM5!/YM6! fill routines.

#include <algorithm>

#include "chip/CYmGlobals.h"
#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"

using namespace CYmGlobals;

bool CYmEngine::EndTest() {
    if (Sequencer.FramesPlayed < FramesTotal) return false;
    // A song without frames has nothing to loop over.
    if (LoopEnabled && FrameCount != 0) {
        Sequencer.FramesPlayed = FramesTotal;
        return false;
    }
    SongEnded = true;
    return true;
}

void CYmEngine::LimitFrames(std::uint32_t frames) { FramesTotal = std::min(FramesTotal, frames); }

// A loop frame the file placed at or past the end of the song starts the song over instead.
std::uint32_t CYmEngine::LoopTarget() const {
    return LoopFrame >= 0 && static_cast<std::uint32_t>(LoopFrame) < FrameCount ? static_cast<std::uint32_t>(LoopFrame)
                                                                                : 0;
}

void CYmEngine::FillPlain() {
    SamplesInBuffer = 0;
    if (FramePending) {
        RenderFrame();
        if (FramePending) return;
    }
    if (EndTest()) return;
    // Only a position left over from another song can be outside it here.
    if (Sequencer.FramePos >= FrameCount) Sequencer.FramePos = LoopTarget();
    for (;;) {
        FeedFrame();
        RecordView();
        RenderFrame();
        if (!FramePending && EndTest()) return;
        if (Sequencer.FramePos >= FrameCount) Sequencer.FramePos = LoopTarget();
        if (SongEnded || SamplesInBuffer == BufferCapacity) return;
    }
}

void CYmEngine::FeedFrame() {
    const std::uint8_t* r = Decruncher->Image.get() + FrameData + Sequencer.FramePos;
    const std::uint32_t n = FrameCount;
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
    Sequencer.FramesPlayed += 1;
    Sequencer.FramePos += 1;
}

void CYmEngine::RenderFrame() {
    if (FramePending) {
        FramePending = false;
    } else {
        const std::uint64_t whole = ChipTimeBase ? ChipTicksPerFrame : SamplesPerFrame;
        FrameDue = (whole << 32) | (FrameDue & 0xFFFFFFFFu);
    }
    SampleRenderer();
}

void CYmEngine::RenderStep() {
    if (FramePending) {
        FramePending = false;
        SampleRenderer();
        return;
    }
    FrameDue += Sequencer.NextStep;
    if ((FrameDue >> 32) == 0) return;
    SampleRenderer();
}
