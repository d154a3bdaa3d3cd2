// The fade before the output's end.

#include "player/OutputEnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "player/Rounding.h"

namespace {

// Gain of the sample `remaining` samples before the end of a fade of `length`: a raised cosine,
// flat where the fade starts and where it reaches silence, so neither end is heard as a step.
double FadeGain(std::uint64_t remaining, std::uint64_t length) {
    const double x = static_cast<double>(remaining) / static_cast<double>(length);
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

// Scales `count` samples of `channels` values each by the fade, the first `remaining` samples
// before its end.
template <std::size_t Bytes>
void Fade(std::uint8_t* value, std::uint64_t count, std::size_t channels, std::uint64_t remaining,
          std::uint64_t length) {
    for (; count != 0; --count, --remaining) {
        const double gain = FadeGain(remaining, length);
        for (std::size_t c = 0; c < channels; ++c, value += Bytes) {
            if constexpr (Bytes == 1) {
                *value = static_cast<std::uint8_t>(128 + RoundHalfAway((*value - 128) * gain));
            } else if constexpr (Bytes == 2) {
                std::int16_t v;
                std::memcpy(&v, value, 2);
                v = static_cast<std::int16_t>(RoundHalfAway(v * gain));
                std::memcpy(value, &v, 2);
            } else {
                std::uint32_t u = 0;
                for (std::size_t b = 0; b < Bytes; ++b) u |= std::uint32_t{value[b]} << (8 * b);
                constexpr int unused = 32 - 8 * static_cast<int>(Bytes);
                const auto v = static_cast<std::int32_t>(u << unused) >> unused;
                const auto faded = static_cast<std::uint32_t>(RoundHalfAway(v * gain));
                for (std::size_t b = 0; b < Bytes; ++b) value[b] = static_cast<std::uint8_t>(faded >> (8 * b));
            }
        }
    }
}

}  // namespace

void FadeBeforeEnd(const OutputBlock& b, std::uint64_t end, std::uint64_t fadeLength) {
    const std::uint64_t from = std::max(b.First, end - fadeLength);
    if (from >= b.First + b.Samples) return;
    std::uint8_t* at = b.Data + (from - b.First) * b.Channels * b.ValueBytes;
    const std::uint64_t count = b.First + b.Samples - from;
    // A loop made for each value width, so that a value costs a few instructions.
    switch (b.ValueBytes) {
    case 1: Fade<1>(at, count, b.Channels, end - from, fadeLength); break;
    case 2: Fade<2>(at, count, b.Channels, end - from, fadeLength); break;
    case 3: Fade<3>(at, count, b.Channels, end - from, fadeLength); break;
    default: break;  // the renderers write 8, 16 and 24 bits only
    }
}
