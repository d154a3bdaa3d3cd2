// Seeking: the song moved to any sample, forward or back, landing where an uninterrupted render
// from the rewind would be. Time before the target passes without sound: the silent renderers
// move the chip through each frame in closed form while the sequencer and effects run as they
// would. A seek back starts from the latest state kept on the way.

#include <algorithm>

#include "chip/ChipTurn.h"
#include "player/Snapshot.h"

using namespace CYmGlobals;

void SongRenderer::Rewind() {
    if (History->HasStart()) RestoreState(History->Start());
    ResetChip();
}

void SongRenderer::PassSilently(std::uint64_t samples) {
    const Routine sounding = SampleRenderer;
    SampleRenderer = SilentRendererFor(Time.ChipTimeBase, Time.Mode == RenderMode::BandLimited);
    Seq.SetQuietPass(true);
    while (samples > 0 && !Seq.HasEnded()) {
        // The silent renderers count samples, not values, against the capacity.
        BufferCapacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples, 0xFFFF));
        Seq.Fill(OutputSamples);
        const std::uint64_t passed = CountOutput(SamplesInBuffer);
        if (passed == 0) break;
        samples -= std::min(passed, samples);
        KeepState();
    }
    Seq.SetQuietPass(false);
    SampleRenderer = sounding;
}

void SongRenderer::RenderAndDrop(std::uint64_t samples) {
    const std::size_t sampleBytes = BitsPerSample / 8u * static_cast<std::size_t>(Time.Channels);
    while (samples > 0) {
        const std::uint64_t chunk = std::min<std::uint64_t>(samples, BufferBytes / sampleBytes);
        const std::size_t written = RenderInto({Scratch.get(), static_cast<std::size_t>(chunk * sampleBytes)});
        if (written == 0) return;
        samples -= written / sampleBytes;
    }
}

bool SongRenderer::Seek(std::uint64_t target) {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (!CanRender() || Playing.load()) return false;
    // Settings changed since the rewind: the song starts over under the new ones.
    if (!History->Fits(HistoryTiming())) Rewind();
    const bool bandLimited = Time.Mode == RenderMode::BandLimited;
    const std::uint64_t here = OutputSamples;
    if (Seq.HasEnded() && here <= target) return true;  // nothing more to pass
    const bool fromHere = !Seq.HasEnded() && here <= target;

    if (!bandLimited) {
        const PlaybackState& kept = History->Before(target);
        if (!fromHere || kept.OutputSamples > here) {
            if (&kept == &History->Start()) {
                Rewind();
            } else {
                RestoreState(kept);
            }
        }
        PassSilently(target - OutputSamples);
        return true;
    }

    // The band-limited output follows the chip only through its own samples: time passes
    // silently up to a run-in before the target, which is rendered so that the steps and the
    // high-pass settle where an uninterrupted render has them. Close ahead, rendering is all.
    const auto runIn = static_cast<std::uint64_t>(BandLimitedSettleSeconds * BandLimitedRate);
    if (fromHere && target - here <= runIn) {
        RenderAndDrop(target - here);
        return true;
    }
    const std::uint64_t quietEnd = target > runIn ? target - runIn : 0;
    const PlaybackState& kept = History->Before(quietEnd);
    const bool keepHere = fromHere && here <= quietEnd && here >= kept.OutputSamples;
    if (!keepHere) {
        if (&kept == &History->Start()) {
            Rewind();  // the start's output is silence, as rendered
        } else {
            RestoreState(kept);
            SilenceBandLimited();
        }
    }
    if (OutputSamples < quietEnd) {
        PassSilently(quietEnd - OutputSamples);
        SilenceBandLimited();
    }
    RenderAndDrop(target - OutputSamples);
    return true;
}
