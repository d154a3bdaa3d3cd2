#pragma once
// What a player asks of a song (where the output starts and ends, how it loops and fades) turned
// into the span the render then gives.

#include <cstdint>

#include "player/SongRecords.h"

// What the plan depends on besides the request.
struct PlanFacts {
    std::uint32_t Rate = 0;            // output samples per second
    std::uint32_t FrameRateMilli = 0;  // frames per 1,000 seconds
    std::uint32_t LoopStart = 0;       // the frame a loop goes back to
    std::uint32_t FrameCount = 0;      // the song's frames
    std::uint32_t FramesToPlay = 0;    // the frames the sequencer plays before it ends
    bool Looping = false;
    bool BandLimited = false;
    std::uint32_t RunOnBytes = 0;  // how far a song's last buffer may run past its end
    double DefaultFadeSeconds = 0;
    double EndRampSeconds = 0;  // the band-limited output's shortest fade at a cut
};

RenderPlan PlanRender(const RenderRequest& request, const PlanFacts& facts);
