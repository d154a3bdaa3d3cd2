#pragma once
// What the effect voices' code shares: the kinds as stored, the chip's mixer and volume writes by
// channel, and the arithmetic of a timer step, which every path must do the same way.

#include <cstdint>
#include <cstring>

#include "chip/CYmGlobals.h"
#include "player/SongRecords.h"

namespace EffectSteps {

constexpr auto FxSid = static_cast<std::uint8_t>(YmEffectKind::Sid);
constexpr auto FxDigiDrum = static_cast<std::uint8_t>(YmEffectKind::DigiDrum);
constexpr auto FxSinusSid = static_cast<std::uint8_t>(YmEffectKind::SinusSid);
constexpr auto FxSyncBuzzer = static_cast<std::uint8_t>(YmEffectKind::SyncBuzzer);

// Tone and noise bits of channel 1..3 (A, B, C) in the mixer.
constexpr std::uint8_t MixerMask[4] = {0, 0x09, 0x12, 0x24};

// A step of the effect timers as the 32.32 countdown adds it, rounded to nearest (ties to even)
// as std::nearbyint rounds it. Steps are at most a frame, so their units stay far below 2^51:
// adding 1.5 * 2^52 leaves the rounded value in the low bits of the double, without a call that
// would make the quiet steps keep their timers in memory.
inline std::uint64_t StepUnits(double step) {
    const double shifted = step * 4294967296.0 + 6755399441055744.0;
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return bits - 0x4338000000000000u;
}

// A step never passes a running voice's next event.
inline double UpToEvent(double step, double elapsed, double period) {
    const double untilEvent = period - elapsed;
    return untilEvent < step ? untilEvent : step;
}

// A voice's timer after a step: it comes round to 0 once it reaches the period.
inline double TimerAfter(double elapsed, double step, double period) {
    elapsed += step;
    return elapsed >= period ? 0.0 : elapsed;
}

// Channels are numbered 1..3 (A..C) here, as the frames name them.
inline void WriteVolume(int channel, std::uint8_t value) { CYmGlobals::WriteVol(channel - 1, value); }

inline void SetFixedVolume(int channel) { *CYmGlobals::FixedVol[channel - 1] = true; }

}  // namespace EffectSteps
