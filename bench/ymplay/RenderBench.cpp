// Rendering speed of ymplay's render path, as audio time per CPU time.
#include <benchmark/benchmark.h>

#include "YmFileBuilder.h"
#include "player/CYmPlayer.h"
#include "ymplay/SongFile.h"

namespace {

// A YM6! song of 10 seconds with a SID voice, a DigiDrum and three tones, 16-bit stereo, tick base.
void BM_RenderYm6Effects(benchmark::State& state) {
    ymtest::YmSpec spec;
    spec.Magic = "YM6!";
    spec.Frames.assign(500, ymtest::EffectsFrame());
    spec.Drums.push_back(ymtest::Ramp(4000));
    const auto song = ymtest::BuildYm(spec);

    CYmEngine engine;
    std::string reason;
    if (!ymplay::LoadInto(engine, "bench.ym", song, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    ymplay::Options opts;  // 16-bit stereo, tick base
    const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, opts);

    std::size_t values = 0;
    for (auto _ : state) {
        ymplay::RenderSong(engine, span, [&](const void* data, std::size_t count) {
            benchmark::DoNotOptimize(data);
            values += count;
            return true;
        });
    }
    const double audioSeconds = static_cast<double>(values) / 2 / ymplay::OutputRate;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderYm6Effects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
