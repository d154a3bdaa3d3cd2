// Level tables rebuilt without pause on one thread while another renders: every rendered sample
// must come from one complete published set, never from a set half built or half scaled.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "EngineParts.h"
#include "chip/CYmGlobals.h"
#include "player/CYmPlayer.h"

namespace {

using namespace CYmGlobals;

TEST(LevelTablesHandOverTest, RendererSeesOnlyWholeSets) {
    TestEngine engine;
    engine.SetChipClock(2000000);
    const std::uint8_t volumes[] = {255, 200, 128, 77, 31, 1};

    // With tone and noise off and fixed levels, a sample is the sum of three entries of one set.
    auto sampleOf = [](const LevelTableSet& t) {
        const std::int16_t left =
            static_cast<std::int16_t>(t.Table[ALeft][31] + t.Table[BLeft][23] + t.Table[CLeft][15]);
        const std::int16_t right =
            static_cast<std::int16_t>(t.Table[ARight][31] + t.Table[BRight][23] + t.Table[CRight][15]);
        return std::make_pair(left, right);
    };
    std::set<std::pair<std::int16_t, std::int16_t>> published;
    for (std::uint8_t v : volumes) {
        engine.SetVolume(v);
        published.insert(sampleOf(CurrentLevelTables()));
    }
    ASSERT_EQ(published.size(), std::size(volumes));

    // Each renderer keeps going until it has heard every published set, which proves that sets
    // were handed over while it rendered, however the two threads happen to be scheduled. The
    // deadline only ends a renderer that never sees a new set.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::atomic<bool> rendering{true};
    std::vector<std::size_t> setsHeard;
    std::size_t strangers = 0;
    std::thread renderer([&] {
        // The chip and the cursor belong to this thread from here on.
        for (bool chipTicks : {false, true}) {
            std::set<std::pair<std::int16_t, std::int16_t>> heard;
            ResetRegisters();
            WriteMixer(63);
            WriteVolA(15);
            WriteVolB(11);
            WriteVolC(7);
            ClearGenerators(engine.Renderer().ScratchBuffer());
            SampleRenderer = RendererFor(chipTicks, 16, 2);
            BufferCapacity = 2 * 256;
            for (int call = 0;
                 call < 400 || (heard.size() < published.size() && std::chrono::steady_clock::now() < deadline);
                 ++call) {
                // A frame longer than the buffer: each call fills the buffer from a sample boundary.
                FrameDue = std::uint64_t{0xFFFFFFF} << 32;
                FrameDone = 0;
                FramePending = false;
                SamplesInBuffer = 0;
                SampleRenderer();
                for (std::size_t i = 0; i < SamplesInBuffer; i += 2) {
                    std::int16_t pair[2];
                    std::memcpy(pair, engine.Renderer().ScratchBuffer() + 2 * i, sizeof pair);
                    const auto sample = std::make_pair(pair[0], pair[1]);
                    if (published.count(sample))
                        heard.insert(sample);
                    else
                        ++strangers;
                }
            }
            setsHeard.push_back(heard.size());
        }
        rendering.store(false);
    });
    std::size_t builds = 0;
    while (rendering.load()) {
        engine.SetVolume(volumes[builds % std::size(volumes)]);
        ++builds;
    }
    renderer.join();
    EXPECT_EQ(strangers, 0u);
    EXPECT_EQ(setsHeard, std::vector<std::size_t>(2, published.size())) << builds << " sets built";
}

}  // namespace
