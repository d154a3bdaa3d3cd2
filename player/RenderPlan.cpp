// What a player asks of a song (its timing, where the output starts and ends, how it loops and
// fades) turned into settings and the span the render then gives.

#include <algorithm>
#include <cmath>

#include "player/Renderer.h"

RenderPlan SongRenderer::ApplyRender(const RenderRequest& request) {
    // With a number of loops the song loops on and the output ends after the last one.
    const bool looping = request.Loop || request.Loops;
    Seq.SetLoop(looping);
    // The sequencer's own end test then stops the song right after that frame.
    if (request.Frames) Seq.LimitFrames(*request.Frames);

    const std::uint32_t rate = OutputRate();
    // Samples per channel of a number of frames at the frame rate (in millihertz).
    auto samplesOf = [&](std::uint64_t frames) {
        return static_cast<std::uint64_t>(std::llround(frames * 1000.0 * rate / Time.FrameRate));
    };
    RenderPlan plan;
    plan.Rate = rate;
    plan.Start = request.Start;
    std::optional<std::uint64_t> end;
    if (request.Loops) {
        const std::uint64_t loopStart = Song.LoopTarget();
        end = samplesOf(loopStart + *request.Loops * (Song.FrameCount - loopStart));
    }
    if (request.Samples) {
        const std::uint64_t limit = plan.Start + *request.Samples;
        if (!end || limit < *end) end = limit;
    }
    const std::uint64_t ownLength = samplesOf(Seq.FramesToPlay());
    // A song that ends by itself before the limit is not cut short.
    if (end && (looping || *end < ownLength)) plan.End = end;
    plan.Length = plan.End ? *plan.End : ownLength;
    if (plan.End) {
        const auto samples = [&](double seconds) { return static_cast<std::uint64_t>(seconds * rate); };
        std::uint64_t fade = request.Fade.value_or(looping ? samples(DefaultFadeSeconds) : 0);
        if (Time.Mode == RenderMode::BandLimited) fade = std::max(fade, samples(EndRampSeconds));
        plan.Fade = std::min(fade, plan.Length - std::min(plan.Start, plan.Length));
        // A cut render ends exactly there.
        plan.SamplesAtMost = *plan.End - std::min(plan.Start, *plan.End);
    } else {
        // A song that ends by itself gives each frame its share of the output rate, the odd sample
        // of a fraction included, and its last buffer may run on by a whole buffer before the end
        // is seen.
        const std::uint64_t perFrame = std::uint64_t{rate} * 1000 / std::max<std::uint32_t>(Time.FrameRate, 1) + 1;
        const std::uint64_t song = std::uint64_t{Seq.FramesToPlay()} * perFrame + BufferBytes;
        plan.SamplesAtMost = song - std::min(plan.Start, song);
    }
    SetOutputEnd(plan.End, plan.Fade);
    AppliedPlan = plan;
    return plan;
}
