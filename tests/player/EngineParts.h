#pragma once
// The engine as its own tests see it: the same engine, handing out its parts (the song, the
// renderer with its sequencer, the device player), which the tests then use through their own
// operations. Programs that use the engine have only its public operations.

#include <cassert>

#include "player/CYmPlayer.h"
#include "player/DevicePlayer.h"
#include "player/Renderer.h"
#include "player/Song.h"
#include "player/SongLoader.h"

class TestEngine : public CYmEngine {
public:
    using CYmEngine::SongPart;
    SongRenderer& Renderer() { return RendererPart(); }
    SongSequencer& Sequencer() { return RendererPart().Sequencer(); }
    // Where the song is and what the effect voices do.
    SequencerState& Course() { return Sequencer().State; }
    const RenderTiming& Timing() { return RendererPart().Timing(); }
    // A timing of the test's own for the sequencer, starting as the renderer's: frame lengths and
    // timer clocks that no setting makes.
    RenderTiming& OwnTiming() {
        if (!Own) {
            Own = true;
            Custom = Timing();
            Sequencer().UseTiming(Custom);
        }
        return Custom;
    }
    // The device player, which the first Play makes.
    DevicePlayer& Device() {
        assert(DevicePart() != nullptr);
        return static_cast<DevicePlayer&>(*DevicePart());
    }
    bool HasDevice() { return DevicePart() != nullptr; }

private:
    bool Own = false;
    RenderTiming Custom;
};
