// Render speed of the two time bases: one minute of 16-bit stereo at 44,100 Hz from a chip at
// 2 MHz, with a tone on each channel, noise on B and the envelope running on C, frame by frame
// through the real renderers and the frame countdown. x_realtime is audio seconds per CPU second.

#include <benchmark/benchmark.h>

#include <vector>

#include "ReferenceRenderers.h"
#include "chip/CYmGlobals.h"
#include "player/Renderer.h"

namespace {

using namespace CYmGlobals;

constexpr int Seconds = 60;
constexpr int FramesPerSecond = 50;

void SetUpSong(SongRenderer& renderer, bool chipTicks) {
    renderer.SetChipClock(2000000);
    renderer.SetChipTimeBase(chipTicks);
    renderer.ResetChip();
    SeedNoise(1);
    const std::uint8_t regs[] = {0x1C, 0x01, 0x7B, 0x01, 0x38, 0x02, 12, 0, 0, 0, 0, 0x80, 0x00};
    for (int r = 0; r <= 12; ++r) Regs[r] = regs[r];
    WriteMixer(0x28);  // tones on A, B, C; noise on B only
    WriteVolA(13);
    WriteVolB(11);
    WriteVolC(0x10);  // C follows the envelope
    WriteEnvShape(14);
}

// Two buffers the renderers fill in turn, as the streaming's are.
struct BufferPair {
    std::vector<std::uint8_t> First = std::vector<std::uint8_t>(SongRenderer::BufferBytes);
    std::vector<std::uint8_t> Second = std::vector<std::uint8_t>(SongRenderer::BufferBytes);
    void* Other(void* current) { return current == First.data() ? Second.data() : First.data(); }
};

// One minute, frame after frame, switching buffers as the streaming does when one is full.
template <typename Render>
std::uint64_t RenderMinute(bool chipTicks, BufferPair& buffers, Render render) {
    std::uint64_t values = 0;
    // A 50 Hz frame at 2 MHz: 5,000 chip ticks, or 882 samples at 44,100 Hz.
    const std::uint32_t frameLength = chipTicks ? 5000 : 882;
    OutPtr = buffers.First.data();
    for (int frame = 0; frame < Seconds * FramesPerSecond; ++frame) {
        FrameDue = (std::uint64_t{frameLength} << 32) | (FrameDue & 0xFFFFFFFFu);
        render();
        while (FramePending) {
            values += SamplesInBuffer;
            OutPtr = buffers.Other(OutPtr);
            SamplesInBuffer = 0;
            FramePending = false;
            render();
        }
        if (SamplesInBuffer == BufferCapacity) {
            values += SamplesInBuffer;
            OutPtr = buffers.Other(OutPtr);
            SamplesInBuffer = 0;
        }
    }
    return values + SamplesInBuffer;
}

template <typename Render>
void RunBench(benchmark::State& state, bool chipTicks, Render render) {
    // The renderer the engine renders with, set to the output format and level tables it starts with.
    CYmSong song;
    SongRenderer renderer(song);
    renderer.SetDefaults();
    BufferPair buffers;
    std::uint64_t values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SetUpSong(renderer, chipTicks);
        SamplesInBuffer = 0;
        state.ResumeTiming();
        values = RenderMinute(chipTicks, buffers, render);
        benchmark::DoNotOptimize(buffers.First[0]);
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(Seconds) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["stereo_samples"] = static_cast<double>(values / 2);
}

void BM_RenderTickBase(benchmark::State& state) {
    RunBench(state, true, [] { SampleRenderer(); });
}

void BM_RenderSampleBase(benchmark::State& state) {
    RunBench(state, false, [] { SampleRenderer(); });
}

// The same minute through the plain definition, one TickChip and one mix per tick.
void BM_RenderTickBasePlain(benchmark::State& state) {
    RunBench(state, true, [] { Reference::RenderTicks(true, true); });
}

void BM_RenderSampleBasePlain(benchmark::State& state) {
    RunBench(state, false, [] { Reference::RenderSamples(true, true); });
}

BENCHMARK(BM_RenderTickBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSampleBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderTickBasePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSampleBasePlain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
