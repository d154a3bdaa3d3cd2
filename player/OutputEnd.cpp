// The fade before the output's end.

#include "player/OutputEnd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Gain of the sample `remaining` samples before the end of a fade of `length`: a raised cosine,
// flat where the fade starts and where it reaches silence, so neither end is heard as a step.
double FadeGain(std::uint64_t remaining, std::uint64_t length) {
    const double x = static_cast<double>(remaining) / static_cast<double>(length);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

}  // namespace

void FadeBeforeEnd(const OutputBlock& b, std::uint64_t end, std::uint64_t fadeLength) {
    const std::size_t valueBytes = b.ValueBytes;
    for (std::uint64_t s = std::max(b.First, end - fadeLength); s < b.First + b.Samples; ++s) {
        const double gain = FadeGain(end - s, fadeLength);
        std::uint8_t* value = b.Data + (s - b.First) * b.Channels * valueBytes;
        for (std::size_t c = 0; c < b.Channels; ++c, value += valueBytes) {
            if (valueBytes == 1) {
                *value = static_cast<std::uint8_t>(128 + std::lround((*value - 128) * gain));
            } else {
                std::int32_t v = 0;
                for (std::size_t i = 0; i < valueBytes; ++i) v |= std::int32_t{value[i]} << (8 * i);
                const int unused = 32 - 8 * static_cast<int>(valueBytes);
                v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << unused) >> unused;
                v = static_cast<std::int32_t>(std::lround(v * gain));
                for (std::size_t i = 0; i < valueBytes; ++i) value[i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
    }
}
