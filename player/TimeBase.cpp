// Switching between stepping the chip tick by tick and once per output sample.

#include "chip/ChipTurn.h"
#include "player/CYmPlayer.h"

void CYmEngine::SetChipTimeBase(bool chipTicks) {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (chipTicks == ChipTimeBase) return;
    if (!chipTicks && Mode == RenderMode::BandLimited) return;  // band-limited steps are placed by the tick
    ChipTimeBase = chipTicks;
    const double ticksPerSecond = static_cast<double>(ChipClock / 8);
    const double samplesPerSecond = static_cast<double>(SampleRate);
    // An open frame and the effect timers keep their length in time, now counted in the new unit.
    const double divisor = chipTicks ? samplesPerSecond : ticksPerSecond;
    const double multiplier = chipTicks ? ticksPerSecond : samplesPerSecond;
    for (int v = 0; v < 2; ++v) {
        Sequencer.FxPeriod[v] = Sequencer.FxPeriod[v] / divisor * multiplier;
        Sequencer.FxElapsed[v] = Sequencer.FxElapsed[v] / divisor * multiplier;
    }
    Sequencer.FrameElapsed = Sequencer.FrameElapsed / divisor * multiplier;
    CYmGlobals::RescaleCountdown(divisor, multiplier);
    SelectRenderer();
}

void CYmEngine::SelectRenderer() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::SampleRenderer = Mode == RenderMode::BandLimited
                                     ? CYmGlobals::BandLimitedRendererFor(BitsPerSample, Channels)
                                     : CYmGlobals::RendererFor(ChipTimeBase, BitsPerSample, Channels);
}
