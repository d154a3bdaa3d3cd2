#pragma once
// The band-limited step: how a unit step of the mix spreads over the output samples around it.
// Worked out once, when the program is built, and compiled into the renderers as constant data.

namespace CYmGlobals {

// A step reaches this many samples. The windowed sinc spans Taps - 1 samples; starting at any
// fraction of a sample it touches Taps of them.
inline constexpr int StepTaps = 32;
// Table rows per sample; a step between two rows reads both and interpolates linearly.
inline constexpr int StepPhases = 512;
inline constexpr double StepHalfWidth = (StepTaps - 1) / 2.0;

struct StepTable {
    // Row r, entry j: what a unit step starting r / StepPhases into a sample adds to the j-th
    // sample from there on. Each row sums to 1.
    alignas(64) float Value[StepPhases + 1][StepTaps];
    alignas(64) float Slope[StepPhases][StepTaps];  // Value[r + 1] - Value[r]
};

// Works the table out from the Kaiser-windowed sinc.
void BuildStepTable(StepTable& table);

// The table the renderers read, as the build worked it out.
extern const StepTable BandLimitedSteps;

}  // namespace CYmGlobals
