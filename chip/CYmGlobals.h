#pragma once
// The one emulated AY-3-8910/YM2149 chip and its renderer state. Everything lives here, in one
// place, as module-level state: the sequencer writes registers, the renderers advance the
// generators and mix, and the engine resets and configures it. Nothing here knows of songs.

#include <cstdint>

namespace CYmGlobals {

using Routine = void (*)();

// ---- The chip's state ----------------------------------------------------------------------
//
// Every variable of the chip is listed once, here, as X(type, name, extent, start value); its
// declaration and definition, the snapshot of it and the snapshot's save and restore are all made
// from these lists. VX_CHIP_STATE is what a render moves on; VX_CHIP_SETTINGS are the settings and
// the buffer cursor, which a snapshot leaves out.

#define VX_CHIP_STATE(X)                                                                                  \
    X(std::uint8_t, Regs, [14], {})      /* R0..R13 as the writer gave them */                            \
    X(std::uint32_t, ToneCount, [3], {}) /* 16.16: ticks since channel A, B, C last flipped */            \
    X(std::uint8_t, ToneOut, [3], {})    /* 0 or 1 */                                                     \
    X(std::uint32_t, NoiseCount, , 0)    /* 16.16 */                                                      \
    X(std::uint16_t, NoiseOut, , 0)      /* 0 or 1 */                                                     \
    X(std::uint64_t, EnvCount, , 0)      /* 32.32 */                                                      \
    X(std::int16_t, EnvPos, , 0)         /* 0..31 (-1 or 32 only between a restart and its first step) */ \
    X(bool, EnvFlag, , false)                                                                             \
    X(CYmGlobals::Routine, EnvStep, , EnvDownHoldLow) /* shape 0 until the first WriteEnvShape */         \
    X(bool, ToneOnA, , false)                                                                             \
    X(bool, ToneOnB, , false)                                                                             \
    X(bool, ToneOnC, , false)                                                                             \
    X(bool, NoiseOnA, , false)                                                                            \
    X(bool, NoiseOnB, , false)                                                                            \
    X(bool, NoiseOnC, , false)                                                                            \
    X(bool, FixedVolA, , false)                                                                           \
    X(bool, FixedVolB, , false)                                                                           \
    X(bool, FixedVolC, , false)                                                                           \
    X(std::int32_t, SumLeft, , 0) /* levels summed over the sample so far */                              \
    X(std::int32_t, SumRight, , 0)                                                                        \
    X(std::uint8_t, TicksInSample, , 0)                                                                   \
    X(std::uint32_t, SampleClock, , 0) /* 16.16 */                                                        \
    X(std::uint64_t, FrameDue, , 0)    /* 32.32 */                                                        \
    X(std::uint32_t, FrameDone, , 0)                                                                      \
    X(bool, FramePending, , false)

#define VX_CHIP_SETTINGS(X)                                                        \
    X(std::uint32_t, TicksPerSample, , 0) /* 16.16 chip ticks per output sample */ \
    X(CYmGlobals::Routine, SampleRenderer, , nullptr)                              \
    X(void*, OutPtr, , nullptr)            /* the buffer being filled */           \
    X(std::uint16_t, SamplesInBuffer, , 0) /* values written so far */             \
    X(std::uint32_t, BufferCapacity, , 0)  /* values that make a full buffer */

#define VX_CHIP_DECLARE(type, name, extent, start) extern type name extent;
VX_CHIP_STATE(VX_CHIP_DECLARE)
VX_CHIP_SETTINGS(VX_CHIP_DECLARE)
#undef VX_CHIP_DECLARE

// The per-voice flags by voice: 0 for channel A, 1 for B, 2 for C.
inline bool* const ToneOn[3] = {&ToneOnA, &ToneOnB, &ToneOnC};
inline bool* const NoiseOn[3] = {&NoiseOnA, &NoiseOnB, &NoiseOnC};
inline bool* const FixedVol[3] = {&FixedVolA, &FixedVolB, &FixedVolC};

// ---- Registers and generators ------------------------------------------------------------

void WriteMixer(std::uint8_t value);
void WriteVolA(std::uint8_t value);
void WriteVolB(std::uint8_t value);
void WriteVolC(std::uint8_t value);
// The volume write of a voice (0..2): WriteVolA, WriteVolB or WriteVolC.
void WriteVol(int voice, std::uint8_t value);
void WriteEnvShape(std::uint8_t value);

void EnvDownHoldLow();
void EnvUpHoldLow();
void EnvSawDown();
void EnvTriangleDown();
void EnvDownHoldHigh();
void EnvSawUp();
void EnvUpHoldHigh();
void EnvTriangleUp();

void TickChip();
void AdvanceChip();

// Start state of the registers: R0..R12 zero, shape 0, mixer 0, fixed volumes 0, and the
// envelope parked at level index 0 so that its routine no longer moves it.
void ResetRegisters();

// The noise bit: a fast uniform generator; tests seed it to repeat a run.
std::uint16_t NoiseBit();
// Takes the next `draws` noise bits (at least one) as that many NoiseBit calls would, and returns
// the last; whole words of bits that nobody hears are skipped at once.
std::uint16_t SkipNoiseBits(std::uint32_t draws);
void SeedNoise(std::uint64_t seed);

// ---- Renderers and the frame countdown -----------------------------------------------------

void RenderTick16Stereo();
void RenderTick8Stereo();
void RenderTick16Mono();
void RenderTick8Mono();
void RenderSample16Stereo();
void RenderSample8Stereo();
void RenderSample16Mono();
void RenderSample8Mono();

// The renderer for a time base and output format: 8 bits only for 8 (16 otherwise), stereo only
// for 2 channels (mono otherwise).
Routine RendererFor(bool chipTicks, std::uint8_t bitsPerSample, std::int32_t channels);

// Counters, outputs, frame countdown and tick accumulation back to their start; the cursor to
// firstBuffer, SampleClock to TicksPerSample, and the band-limited output to silence.
void ClearGenerators(void* firstBuffer);

// Rescales the open frame for a change of time unit: x becomes x / divisor * multiplier,
// rounded to nearest (ties to even), FrameDone as it is and FrameDue as one 64-bit number.
void RescaleCountdown(double divisor, double multiplier);

// ---- Band-limited renderers ---------------------------------------------------------------
//
// The same chip, generators and mix as the chip-tick renderers, but each change of the mix is
// placed at its exact chip tick as a band-limited step, and the sum passes a DC-blocking
// high-pass. Time is counted in chip ticks (FrameDue and FrameDone as in the chip-tick base);
// samples come out at BandLimitedRate. The output lags the chip by a fixed BandLimitedDelay
// samples and starts from silence.

// A level change at time t (in output samples) is heard as a step that crosses half its height at
// t + BandLimitedDelay: the middle of the step's span, less the sample in which it starts.
inline constexpr double BandLimitedDelay = 14.5;

void RenderBandLimited8Stereo();
void RenderBandLimited16Stereo();
void RenderBandLimited24Stereo();
void RenderBandLimited8Mono();
void RenderBandLimited16Mono();
void RenderBandLimited24Mono();

// The band-limited renderer for an output format: 8, 16 (any other value) or 24 bits, stereo
// only for 2 channels. 24-bit values are stored as three bytes, little-endian. The step table they
// read is worked out when the program is built, so no run spends time on it.
Routine BandLimitedRendererFor(std::uint8_t bitsPerSample, std::int32_t channels);

// Tick-to-sample timing of the band-limited renderers: chip ticks run at chipClock / 8 per
// second, samples at sampleRate.
void SetBandLimitedTiming(std::uint32_t chipClock, std::uint32_t sampleRate);

// Silence: the pending steps, the running level and the high-pass start from zero.
void ClearBandLimited();

// Silences the band-limited output (pending steps, running level, high-pass) and keeps its place
// in the current sample, so that rendering goes on in time.
void SilenceBandLimited();

// Time the band-limited output needs to forget where it started: after it, what the high-pass
// remembers of a start from silence lies far below the rounding of a double, so output rendered
// from there matches an uninterrupted render but for a rare difference in the last bit.
inline constexpr double BandLimitedSettleSeconds = 1.5;

// ---- Saved state and renderers that make no sound ---------------------------------------

// The noise bits drawn ahead and the generator behind them.
struct NoiseSource {
    std::uint64_t State = 0;
    std::uint64_t Bits = 0;
    unsigned BitsLeft = 0;
    bool operator==(const NoiseSource&) const = default;
};
NoiseSource SaveNoise();
void RestoreNoise(const NoiseSource& source);

// Everything a render moves on: registers and the flags they set, generators, noise bits, the
// frame countdown, the tick accumulation and the band-limited renderer's place in its sample. Not
// the settings, and not the band-limited output, which a silent render cannot follow.
struct ChipSnapshot {
#define VX_CHIP_FIELD(type, name, extent, start) type name extent = {};
    VX_CHIP_STATE(VX_CHIP_FIELD)
#undef VX_CHIP_FIELD
    NoiseSource Noise;
    std::uint64_t BandLimitedPhase = 0;
    bool operator==(const ChipSnapshot&) const = default;
};
void SaveChipSnapshot(ChipSnapshot& state);
void RestoreChipSnapshot(const ChipSnapshot& state);

// The settings and the buffer cursor, which a snapshot leaves out.
struct ChipSettings {
#define VX_CHIP_FIELD(type, name, extent, start) type name extent = {};
    VX_CHIP_SETTINGS(VX_CHIP_FIELD)
#undef VX_CHIP_FIELD
};
void SaveChipSettings(ChipSettings& settings);
void RestoreChipSettings(const ChipSettings& settings);

// The band-limited renderer's whole state (pending steps, level, high-pass, timing), copied aside
// and back for engines that take turns on the chip. New makes one holding the state of silence.
struct BandLimitedSaved;
BandLimitedSaved* NewBandLimitedSaved();
void DeleteBandLimitedSaved(BandLimitedSaved* saved);
void SaveBandLimited(BandLimitedSaved& saved);
void RestoreBandLimited(const BandLimitedSaved& saved);

// Renderers that write nothing: each moves the chip through the ticks (or samples) of a call
// exactly as the sounding renderer of its time base would, and counts in SamplesInBuffer the
// samples it would have written, one per sample whatever the format, up to BufferCapacity.
void SilentTicks();
void SilentSamples();
void SilentBandLimited();
Routine SilentRendererFor(bool chipTicks, bool bandLimited);
// How far the silent renderer of a time base can move the chip from here without filling the
// buffer: calls that together take fewer ticks (samples in the per-sample base) than this leave
// room, and so behave as one call of their total. 0 when that cannot be told cheaply.
std::uint32_t SilentReach(bool chipTicks, bool bandLimited);

// ---- Level tables ------------------------------------------------------------------------

enum LevelTableIndex { ALeft, ARight, BLeft, BRight, CLeft, CRight };

struct LevelTableSet {
    std::int32_t Table[6][32];  // indexed by LevelTableIndex, then level index 0..31
};

// Hands a finished set to the renderers as a whole; a renderer on another thread sees either the
// previous set or this one, never a mix.
void PublishLevelTables(const LevelTableSet& tables);
// The set most recently published (a copy, for tests and for the engine).
LevelTableSet CurrentLevelTables();
// For the renderers: the current set, held for reading until the next call. Call it once per
// render call on the one thread that renders.
const LevelTableSet& AcquireLevelTables();
// Which publication the set AcquireLevelTables returned last is: a set with the same number has
// the same values.
std::uint64_t HeldLevelTablesSerial();

}  // namespace CYmGlobals
