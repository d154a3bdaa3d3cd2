#pragma once
// A stand-in for the sample renderer that keeps the renderer's countdown contract (whole units of
// FrameDue, FrameDone, FramePending, a full buffer) but writes one value per unit and records the
// R0 value that was playing, so that tests can see which frame filled which unit.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "chip/CYmGlobals.h"
#include "EngineParts.h"
#include "player/CYmPlayer.h"

namespace CountingRenderer {

inline std::vector<int> Units;      // R0 at every rendered unit
inline std::uint32_t Capacity = 0;  // units in a buffer

inline void Render() {
    using namespace CYmGlobals;
    const auto due = [] { return static_cast<std::uint32_t>(FrameDue >> 32); };
    for (;;) {
        Units.push_back(Regs[0]);
        SamplesInBuffer += 1;
        FrameDone += 1;
        if (SamplesInBuffer == BufferCapacity) {
            if (FrameDone < due()) {
                FramePending = true;
                return;
            }
            break;
        }
        if (FrameDone >= due()) break;
    }
    FrameDue &= 0xFFFFFFFFu;
    FrameDone = 0;
}

// Installs the stand-in with a buffer of `capacity` values, and puts back what was there. The
// engine is switched to 16-bit mono first, so that one unit is one value of two bytes.
class Scope {
public:
    Scope(TestEngine& engine, std::uint32_t capacity) {
        engine.Renderer().SetOutputFormat(16, 1);
        savedRenderer_ = CYmGlobals::SampleRenderer;
        savedCapacity_ = CYmGlobals::BufferCapacity;
        Units.clear();
        Capacity = capacity;
        CYmGlobals::SampleRenderer = &Render;
        CYmGlobals::BufferCapacity = capacity;
    }
    ~Scope() {
        CYmGlobals::SampleRenderer = savedRenderer_;
        CYmGlobals::BufferCapacity = savedCapacity_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    CYmGlobals::Routine savedRenderer_;
    std::uint32_t savedCapacity_;
};

// One render of a buffer of Capacity units; the R0 values of the units it rendered.
inline std::vector<int> Fill(TestEngine& e) {
    Units.clear();
    std::vector<std::uint8_t> buffer(2 * std::size_t{Capacity});
    const std::size_t bytes = e.RenderInto(buffer);
    EXPECT_EQ(bytes, 2 * Units.size());
    return Units;
}

}  // namespace CountingRenderer
