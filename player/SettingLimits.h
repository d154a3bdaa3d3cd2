#pragma once
// The ranges of the engine's settings, in one place: the engine ignores a value outside them,
// and callers check what they are given against them before it reaches the engine.

#include <cstdint>

namespace SettingLimits {

template <typename T>
struct Range {
    T Low;
    T High;
    constexpr bool Holds(std::int64_t value) const { return value >= Low && value <= High; }
};

inline constexpr Range<std::int32_t> ChipClock{1000000, 3000000};        // Hz
inline constexpr Range<std::uint32_t> FrameRateMilli{10000, 1000000};    // mHz: 10..1000 Hz
inline constexpr Range<std::uint32_t> BandLimitedRate{8000, 192000};     // samples per second
inline constexpr std::uint32_t ExactRate = 44100;                        // the exact mode's only rate
inline constexpr Range<std::uint8_t> StereoLayout{0, 6};
inline constexpr Range<std::uint8_t> StereoWidth{0, 100};  // percent: 0 mono, 100 the layout as it is
// What a song plays at when neither the caller nor the song states a usable clock or frame rate.
inline constexpr std::int32_t FallbackClock = 2000000;             // Hz
inline constexpr std::uint32_t FallbackFrameRateMilli = 50000;     // mHz
inline constexpr Range<std::uint8_t> Volume{0, 255};

}  // namespace SettingLimits
