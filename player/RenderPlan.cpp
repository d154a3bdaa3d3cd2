// The span a render gives for a request: its start, its end and fade where it is cut, and how
// much it renders at most.

#include "player/RenderPlan.h"

#include <algorithm>
#include <cmath>

RenderPlan PlanRender(const RenderRequest& request, const PlanFacts& f) {
    const std::uint32_t rate = f.Rate;
    // Samples per channel of a number of frames at the frame rate (in millihertz).
    auto samplesOf = [&](std::uint64_t frames) {
        return static_cast<std::uint64_t>(std::llround(frames * 1000.0 * rate / f.FrameRateMilli));
    };
    RenderPlan plan;
    plan.Rate = rate;
    plan.Start = request.Start;
    std::optional<std::uint64_t> end;
    if (request.Loops) {
        const std::uint64_t loopStart = f.LoopStart;
        end = samplesOf(loopStart + *request.Loops * (f.FrameCount - loopStart));
    }
    if (request.Samples) {
        const std::uint64_t limit = plan.Start + *request.Samples;
        if (!end || limit < *end) end = limit;
    }
    const std::uint64_t ownLength = samplesOf(f.FramesToPlay);
    // A song that ends by itself before the limit is not cut short.
    if (end && (f.Looping || *end < ownLength)) plan.End = end;
    plan.Length = plan.End ? *plan.End : ownLength;
    if (plan.End) {
        const auto samples = [&](double seconds) { return static_cast<std::uint64_t>(seconds * rate); };
        std::uint64_t fade = request.Fade.value_or(f.Looping ? samples(f.DefaultFadeSeconds) : 0);
        if (f.BandLimited) fade = std::max(fade, samples(f.EndRampSeconds));
        plan.Fade = std::min(fade, plan.Length - std::min(plan.Start, plan.Length));
        // A cut render ends exactly there.
        plan.SamplesAtMost = *plan.End - std::min(plan.Start, *plan.End);
    } else {
        // A song that ends by itself gives each frame its share of the output rate, the odd sample
        // of a fraction included, and its last buffer may run on by a whole buffer before the end
        // is seen.
        const std::uint64_t perFrame = std::uint64_t{rate} * 1000 / std::max<std::uint32_t>(f.FrameRateMilli, 1) + 1;
        const std::uint64_t song = std::uint64_t{f.FramesToPlay} * perFrame + f.RunOnBytes;
        plan.SamplesAtMost = song - std::min(plan.Start, song);
    }
    return plan;
}
