#pragma once
// Rounding to the nearest integer, halves away from zero, as the C library's lround does, but
// inline: a fade rounds every value it scales.

#include <cstdint>

// For |x| < 2^62. The truncated value t shares the leading bits of x (from |x| >= 1, |x| / 2 <= |t|
// <= |x|; below, t is 0), so x - t is exact and says on which side of the half x lies.
inline std::int64_t RoundHalfAway(double x) {
    const auto t = static_cast<std::int64_t>(x);
    const double rest = x - static_cast<double>(t);
    return t + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}
