// The band-limited step table, from an integrated Kaiser-windowed sinc.

#include <cmath>
#include <numbers>
#include <vector>

#include "chip/StepTable.h"

namespace CYmGlobals {

namespace {

// Passes 15 kHz at 44.1 kHz, and everything from 24.1 kHz up, which would fold back to below
// 20 kHz, is at least 90 dB down.
constexpr double Cutoff = 0.44;  // of the sample rate
constexpr double KaiserBeta = 9.0;

double BesselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > 1e-17 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// The Kaiser-windowed sinc, unnormalised.
double Impulse(double t) {
    const double u = t / StepHalfWidth;
    if (u <= -1.0 || u >= 1.0) return 0.0;
    const double x = 2.0 * Cutoff * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return 2.0 * Cutoff * sinc * BesselI0(KaiserBeta * std::sqrt(1.0 - u * u));
}

}  // namespace

void BuildStepTable(StepTable& table) {
    constexpr int Taps = StepTaps;
    constexpr int Phases = StepPhases;
    constexpr double HalfWidth = StepHalfWidth;
    // The band-limited step H on a grid of Phases points per sample from -HalfWidth to
    // HalfWidth, by Simpson's rule, scaled to end at exactly 1 so that a held level keeps its value.
    const int points = static_cast<int>(2 * HalfWidth * Phases);
    const double dx = 1.0 / Phases;
    // The impulse at every point and midpoint of the grid, each worked out once. It is even (the
    // sine and every product in it change sign exactly), so the left half mirrors the right.
    const int halves = 2 * points;
    std::vector<double> impulse(halves + 1);
    for (int k = points; k <= halves; ++k) impulse[k] = Impulse(-HalfWidth + k * (dx / 2));
    for (int k = 0; k < points; ++k) impulse[k] = impulse[halves - k];
    std::vector<double> step(points + 1, 0.0);
    for (int m = 1; m <= points; ++m)
        step[m] = step[m - 1] + (impulse[2 * m - 2] + 4.0 * impulse[2 * m - 1] + impulse[2 * m]) * dx / 6.0;
    const double total = step[points];
    auto at = [&](int m) { return m <= 0 ? 0.0 : m >= points ? 1.0 : step[m] / total; };
    // A step at fraction f of sample i makes output sample i + j equal H(j - f - HalfWidth + 1);
    // entry j is the rise from sample i + j - 1 to i + j.
    for (int r = 0; r <= Phases; ++r) {
        float sum = 0.0f;
        int largest = 0;
        for (int j = 0; j < Taps; ++j) {
            table.Value[r][j] = static_cast<float>(at((j + 1) * Phases - r) - at(j * Phases - r));
            sum += table.Value[r][j];
            if (table.Value[r][j] > table.Value[r][largest]) largest = j;
        }
        table.Value[r][largest] += 1.0f - sum;
    }
    for (int r = 0; r < Phases; ++r)
        for (int j = 0; j < Taps; ++j) table.Slope[r][j] = table.Value[r + 1][j] - table.Value[r][j];
}

}  // namespace CYmGlobals
