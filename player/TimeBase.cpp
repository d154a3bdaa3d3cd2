// Switching between stepping the chip tick by tick and once per output sample.

#include "chip/ChipTurn.h"
#include "player/Renderer.h"

void SongRenderer::SetChipTimeBase(bool chipTicks) {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (chipTicks == Time.ChipTimeBase) return;
    if (!chipTicks && Time.Mode == RenderMode::BandLimited) return;  // band-limited steps are placed by the tick
    Time.ChipTimeBase = chipTicks;
    const double ticksPerSecond = static_cast<double>(Time.ChipClock / 8);
    const double samplesPerSecond = static_cast<double>(Time.SampleRate);
    // An open frame and the effect timers keep their length in time, now counted in the new unit.
    const double divisor = chipTicks ? samplesPerSecond : ticksPerSecond;
    const double multiplier = chipTicks ? ticksPerSecond : samplesPerSecond;
    Seq.RescaleTimers(divisor, multiplier);
    CYmGlobals::RescaleCountdown(divisor, multiplier);
    SelectRenderer();
}

void SongRenderer::SelectRenderer() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::SampleRenderer = Time.Mode == RenderMode::BandLimited
                                     ? CYmGlobals::BandLimitedRendererFor(BitsPerSample, Time.Channels)
                                     : CYmGlobals::RendererFor(Time.ChipTimeBase, BitsPerSample, Time.Channels);
}
