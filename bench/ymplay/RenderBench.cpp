// Rendering speed of ymplay's render path, as audio time per CPU time.
#include <benchmark/benchmark.h>

#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"
#include "ymplay/Convert.h"
#include "ymplay/SongFile.h"

namespace {

// Renders a song again and again through ymplay's render path with the given options.
void RenderRepeatedly(benchmark::State& state, const std::vector<std::uint8_t>& song, const ymplay::Options& opts) {
    CYmEngine engine;
    std::string reason;
    if (!ymplay::LoadInto(engine, "bench.ym", song, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, opts);

    std::size_t values = 0;
    for (auto _ : state) {
        ymplay::RenderSong(engine, span, [&](const void* data, std::size_t count) {
            benchmark::DoNotOptimize(data);
            values += count;
            return true;
        });
    }
    const double audioSeconds = static_cast<double>(values) / opts.Channels / opts.SampleRate;
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

// A YM6! song of 10 seconds with a SID voice, a DigiDrum and three tones.
std::vector<std::uint8_t> EffectsSong() {
    ymtest::YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Frames.assign(500, ymtest::EffectsFrame());
    spec.Drums.push_back(ymtest::Ramp(4000));
    return ymtest::BuildYmFile(spec);
}

// The effects song, 16-bit stereo at 44,100 Hz: the exact output (tick base), then the
// band-limited one.
void BM_RenderYm6Effects(benchmark::State& state) {
    ymplay::Options opts;
    opts.Exact = true;
    RenderRepeatedly(state, EffectsSong(), opts);
}
BENCHMARK(BM_RenderYm6Effects)->Unit(benchmark::kMillisecond);

void BM_RenderBandLimited(benchmark::State& state) { RenderRepeatedly(state, EffectsSong(), ymplay::Options{}); }
BENCHMARK(BM_RenderBandLimited)->Unit(benchmark::kMillisecond);

// About as many level changes as the chip can make: noise at period 0 on all three channels (tones
// off), all three following the envelope at period 1 (a saw), band-limited, 10 seconds.
void BM_RenderBandLimitedWorstCase(benchmark::State& state) {
    ymtest::YmFileSpec spec;
    spec.Magic = "YM6!";
    ymtest::Frame frame{};
    frame[6] = 0;                            // noise period 0
    frame[7] = 0x07;                         // noise on every channel, tones off
    frame[8] = frame[9] = frame[10] = 0x10;  // all three follow the envelope
    frame[11] = 1;                           // envelope period 1
    frame[12] = 0;
    frame[13] = 8;  // saw down, restarted every frame
    spec.Frames.assign(500, frame);
    RenderRepeatedly(state, ymtest::BuildYmFile(spec), ymplay::Options{});
}
BENCHMARK(BM_RenderBandLimitedWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
