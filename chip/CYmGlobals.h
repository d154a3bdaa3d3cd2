#pragma once
// The one emulated AY-3-8910/YM2149 chip and its renderer state. Everything lives here, in one
// place, as module-level state: the sequencer writes registers, the renderers advance the
// generators and mix, and the engine resets and configures it. Nothing here knows of songs.

#include <cstdint>

namespace CYmGlobals {

using Routine = void (*)();

// ---- Registers and generators ------------------------------------------------------------

extern std::uint8_t Regs[14];  // R0..R13 as the writer gave them

extern std::uint32_t ToneCount[3];  // 16.16: ticks since channel A, B, C last flipped
extern std::uint8_t ToneOut[3];     // 0 or 1
extern std::uint32_t NoiseCount;    // 16.16
extern std::uint16_t NoiseOut;      // 0 or 1
extern std::uint64_t EnvCount;      // 32.32
extern std::int16_t EnvPos;         // 0..31 (-1 or 32 only between a restart and its first step)
extern bool EnvFlag;
extern Routine EnvStep;  // the routine of shape 0 until the first WriteEnvShape

extern bool ToneOnA, ToneOnB, ToneOnC;
extern bool NoiseOnA, NoiseOnB, NoiseOnC;
extern bool FixedVolA, FixedVolB, FixedVolC;

extern std::uint32_t TicksPerSample;  // 16.16 chip ticks per output sample

void WriteMixer(std::uint8_t value);
void WriteVolA(std::uint8_t value);
void WriteVolB(std::uint8_t value);
void WriteVolC(std::uint8_t value);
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

// ---- Renderers, buffer cursor and frame countdown ----------------------------------------

extern Routine SampleRenderer;

extern void* OutPtr;                   // the buffer being filled
extern std::uint16_t SamplesInBuffer;  // values written so far
extern std::uint32_t BufferCapacity;   // values that make a full buffer

extern std::int32_t SumLeft;
extern std::int32_t SumRight;
extern std::uint8_t TicksInSample;
extern std::uint32_t SampleClock;  // 16.16

extern std::uint64_t FrameDue;  // 32.32
extern std::uint32_t FrameDone;
extern bool FramePending;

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
// only for 2 channels. 24-bit values are stored as three bytes, little-endian. The first call
// builds the step table (a few milliseconds), so that no render call ever does.
Routine BandLimitedRendererFor(std::uint8_t bitsPerSample, std::int32_t channels);

// Tick-to-sample timing of the band-limited renderers: chip ticks run at chipClock / 8 per
// second, samples at sampleRate.
void SetBandLimitedTiming(std::uint32_t chipClock, std::uint32_t sampleRate);

// Silence: the pending steps, the running level and the high-pass start from zero.
void ClearBandLimited();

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

}  // namespace CYmGlobals
