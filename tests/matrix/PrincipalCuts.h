#pragma once
// The matrix of principal cuts computed on its own, by exact rational Gauss-Jordan elimination:
// used to check what the stepper arrives at.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace PrincipalCuts {

struct Fraction {
    std::int64_t n = 0, d = 1;

    static Fraction Make(std::int64_t n, std::int64_t d) {
        if (d < 0) n = -n, d = -d;
        const std::int64_t g = std::gcd(n < 0 ? -n : n, d);
        return g > 1 ? Fraction{n / g, d / g} : Fraction{n, d};
    }
    Fraction operator-(const Fraction& o) const { return Make(n * o.d - o.n * d, d * o.d); }
    Fraction operator*(const Fraction& o) const { return Make(n * o.n, d * o.d); }
    Fraction operator/(const Fraction& o) const { return Make(n * o.d, d * o.n); }
    bool IsZero() const { return n == 0; }
};

// rows: the five node rows with the columns in the order given. Returns the reduced form when
// the first five columns are independent (they then become the identity), nothing otherwise.
inline std::optional<std::array<std::array<int, 8>, 5>> Compute(const std::array<std::array<int, 8>, 5>& rows) {
    std::array<std::array<Fraction, 8>, 5> m{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j) m[i][j] = Fraction{rows[i][j], 1};
    for (int c = 0; c < 5; ++c) {
        int p = c;
        while (p < 5 && m[p][c].IsZero()) ++p;
        if (p == 5) return std::nullopt;
        std::swap(m[p], m[c]);
        const Fraction pivot = m[c][c];
        for (int j = 0; j < 8; ++j) m[c][j] = m[c][j] / pivot;
        for (int i = 0; i < 5; ++i) {
            if (i == c || m[i][c].IsZero()) continue;
            const Fraction f = m[i][c];
            for (int j = 0; j < 8; ++j) m[i][j] = m[i][j] - f * m[c][j];
        }
    }
    std::array<std::array<int, 8>, 5> out{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j) {
            if (m[i][j].d != 1) return std::nullopt;  // a structural matrix never gives fractions
            out[i][j] = static_cast<int>(m[i][j].n);
        }
    return out;
}

}  // namespace PrincipalCuts
