#pragma once
// The engine's state as its own tests see it: references to every field, for tests that set up a
// chip or a sequencer state directly or check what an operation left behind. Programs that use
// the engine have only its operations.

#include "player/CYmPlayer.h"

#define VX_ENGINE_FIELDS(X)                                                                                          \
    X(LoadError)                                                                                                     \
    X(RegisterBytesMissing)                                                                                          \
    X(SongFinished) X(Starting) X(Views) X(Song) X(Decruncher) X(ChipTimeBase) X(Loaded) X(WaveOut) X(SampleRate)    \
        X(ChipClock) X(Playing) X(SongEnded) X(Buffer1) X(Buffer2) X(Header1) X(Header2) X(SongKind)                 \
            X(ChipTicksPerFrame) X(SamplesPerFrame) X(FrameRate) X(YmHeader) X(FrameCount) X(FrameData) X(LoopFrame) \
                X(LoopEnabled) X(PanAL) X(PanAR) X(PanBL) X(PanBR) X(PanCL) X(PanCR) X(BitsPerSample) X(Channels)    \
                    X(FramesTotal) X(Volume) X(VolumeMax) X(VoicesHeard) X(DigiDrums) X(FrameLenTicks)               \
                        X(FrameLenSamples) X(SinusTable) X(TimerClock) X(FillBuffer) X(QuietPass) X(OutputEnd)       \
                            X(FadeLength) X(OutputSamples) X(Mode) X(AppliedPlan) X(BandLimitedRate) X(Sequencer)
// The sequencer's fields, reached by their own names as well.
#define VX_SEQUENCER_FIELDS(X)                                                                             \
    X(FramePos)                                                                                            \
    X(FramesPlayed)                                                                                        \
    X(FrameElapsed) X(NextStep) X(FxChannel) X(FxPrescaler) X(FxKind) X(FxSamplePos) X(FxValue) X(FxPhase) \
        X(FxElapsed) X(FxPeriod) X(FxSinePos)

struct EngineInsides {
#define VX_ENGINE_REFERENCE(name) decltype(CYmEngine::name)& name;
    VX_ENGINE_FIELDS(VX_ENGINE_REFERENCE)
#undef VX_ENGINE_REFERENCE
#define VX_SEQUENCER_REFERENCE(name) decltype(SequencerState::name)& name;
    VX_SEQUENCER_FIELDS(VX_SEQUENCER_REFERENCE)
#undef VX_SEQUENCER_REFERENCE

    static EngineInsides Of(CYmEngine& e) {
#define VX_ENGINE_MEMBER(name) e.name,
#define VX_SEQUENCER_MEMBER(name) e.Sequencer.name,
        return {VX_ENGINE_FIELDS(VX_ENGINE_MEMBER) VX_SEQUENCER_FIELDS(VX_SEQUENCER_MEMBER)};
#undef VX_SEQUENCER_MEMBER
#undef VX_ENGINE_MEMBER
    }
};

#undef VX_SEQUENCER_FIELDS
#undef VX_ENGINE_FIELDS

inline EngineInsides Inside(CYmEngine& engine) { return EngineInsides::Of(engine); }
