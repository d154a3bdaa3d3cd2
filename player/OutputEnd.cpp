// Where a song's output starts and ends when a player does not want all of it: the samples
// before the start are rendered and dropped, so the chip reaches them in exactly the state it
// would have had, and the output ends at a set sample after a smooth fade.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "player/Renderer.h"

namespace {

// Gain of the sample `remaining` samples before the end of a fade of `length`: a raised cosine,
// flat where the fade starts and where it reaches silence, so neither end is heard as a step.
double FadeGain(std::uint64_t remaining, std::uint64_t length) {
    const double x = static_cast<double>(remaining) / static_cast<double>(length);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

}  // namespace

void SongRenderer::SetOutputEnd(std::optional<std::uint64_t> end, std::uint64_t fade) {
    OutputEnd = end;
    FadeLength = end ? std::min(fade, *end) : 0;
}

std::uint64_t SongRenderer::CountOutput(std::uint64_t samples) {
    const std::uint64_t first = OutputSamples;
    if (OutputEnd && first + samples >= *OutputEnd) {
        samples = *OutputEnd > first ? *OutputEnd - first : 0;
        Seq.SetEnded(true);
    }
    OutputSamples = first + samples;
    return samples;
}

std::size_t SongRenderer::EndOutput(std::uint8_t* data, std::size_t bytes) {
    const std::size_t valueBytes = BitsPerSample / 8u;
    const std::size_t channels = static_cast<std::size_t>(Time.Channels);
    const std::uint64_t first = OutputSamples;
    const std::uint64_t samples = CountOutput(bytes / (valueBytes * channels));
    if (OutputEnd) {
        const std::uint64_t end = *OutputEnd;
        for (std::uint64_t s = std::max(first, end - FadeLength); s < first + samples; ++s) {
            const double gain = FadeGain(end - s, FadeLength);
            std::uint8_t* value = data + (s - first) * channels * valueBytes;
            for (std::size_t c = 0; c < channels; ++c, value += valueBytes) {
                // 8-bit values are unsigned around 128; wider ones are signed, little-endian.
                if (valueBytes == 1) {
                    *value = static_cast<std::uint8_t>(128 + std::lround((*value - 128) * gain));
                } else {
                    std::int32_t v = 0;
                    for (std::size_t b = 0; b < valueBytes; ++b) v |= std::int32_t{value[b]} << (8 * b);
                    const int unused = 32 - 8 * static_cast<int>(valueBytes);
                    v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << unused) >> unused;
                    v = static_cast<std::int32_t>(std::lround(v * gain));
                    for (std::size_t b = 0; b < valueBytes; ++b) value[b] = static_cast<std::uint8_t>(v >> (8 * b));
                }
            }
        }
    }
    return static_cast<std::size_t>(samples) * channels * valueBytes;
}
