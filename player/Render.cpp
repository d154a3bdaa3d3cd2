// The one render operation callers use: the song's fill routine run on the caller's buffer, the
// values it wrote counted as bytes.

#include <algorithm>

#include "chip/ChipTurn.h"
#include "player/Snapshot.h"

std::size_t SongRenderer::RenderInto(std::span<std::uint8_t> out) noexcept {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (!Seq.HasSong() || Seq.HasEnded()) return 0;
    const std::size_t valueBytes = BitsPerSample / 8u;
    const std::size_t sampleBytes = valueBytes * static_cast<std::size_t>(Time.Channels);
    // The renderers stop at the capacity after a whole sample, so it counts whole samples only.
    const std::size_t bytes = std::min<std::size_t>(out.size(), BufferBytes) / sampleBytes * sampleBytes;
    if (bytes == 0) return 0;
    CYmGlobals::OutPtr = out.data();
    CYmGlobals::BufferCapacity = static_cast<std::uint32_t>(bytes / valueBytes);
    Seq.Fill(OutputSamples);
    const std::size_t written = EndOutput(out.data(), std::size_t{CYmGlobals::SamplesInBuffer} * valueBytes);
    KeepState();
    return written;
}
