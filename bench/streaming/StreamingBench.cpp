// How much of a buffer's play time its refill takes at the About window's settings (the callback
// must finish well within it), and how long Stop takes until the device is closed.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "player/CYmPlayer.h"
#include "testsupport/VirtualWaveOut.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this thread: what a refill costs, without the time other programs take the core.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The engine as the About window sets it up.
std::unique_ptr<CYmEngine> AboutEngine() {
    auto engine = std::make_unique<CYmEngine>();
    engine->SetLoop(true);
    engine->SetStereoLayout(1);
    engine->SetVolume(128);
    if (!engine->LoadSong("FLYDREAM.YM")) return nullptr;
    engine->SetChipClock(1773400);
    return engine;
}

// One refill as the callback makes it, timed against the buffer's play time.
void BM_RefillShareOfPlayTime(benchmark::State& state) {
    auto engine = AboutEngine();
    if (!engine) {
        state.SkipWithError("the embedded song did not load");
        return;
    }
    engine->Seek(0);
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    double busy = 0.0;
    double cpu = 0.0;
    double played = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = ThreadSeconds();
        const std::size_t bytes = engine->RenderInto(buffer);
        cpu += ThreadSeconds() - cpuStart;
        busy += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(buffer[0]);
        // Stereo 16-bit: four bytes a sample.
        played += bytes / 4.0 / engine->OutputRate();
    }
    state.counters["refill_percent_of_play_time"] = 100.0 * busy / played;
    state.counters["refill_cpu_percent_of_play_time"] = 100.0 * cpu / played;
    state.counters["buffer_seconds"] = played / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RefillShareOfPlayTime)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Stop on a device that plays in real time: from the call to the device closed.
void StopToClosed(benchmark::State& state, WaveOut::Backend backend) {
    WaveOut::SelectBackend(backend);
    WaveOut::Virtual::Restore();
    WaveOut::Virtual::SetPace(WaveOut::Virtual::Pace::RealTime);
    WaveOut::Virtual::SetRecording(false);
    WaveOut::WaveOutCaps caps;
    if (WaveOut::GetDevCaps(0, &caps, sizeof caps) != WaveOut::MMSYSERR_NOERROR) {
        state.SkipWithError("no output device");
        return;
    }
    auto engine = AboutEngine();
    if (!engine) {
        state.SkipWithError("the embedded song did not load");
        return;
    }
    double longest = 0.0;
    for (auto _ : state) {
        engine->Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = Clock::now();
        engine->Stop();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        longest = std::max(longest, took);
        state.SetIterationTime(took);
    }
    state.counters["longest_ms"] = longest * 1000.0;
    engine.reset();
    WaveOut::Virtual::Restore();
    WaveOut::SelectBackend(WaveOut::Backend::Virtual);
}

void BM_StopToClosedVirtualRealTime(benchmark::State& state) { StopToClosed(state, WaveOut::Backend::Virtual); }
void BM_StopToClosedDefaultDevice(benchmark::State& state) { StopToClosed(state, WaveOut::Backend::Alsa); }
BENCHMARK(BM_StopToClosedVirtualRealTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StopToClosedDefaultDevice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
