// Seeks in a 30-minute song with every effect voice busy, as seconds of song passed per second
// of CPU; beside them, the cost of rendering 10 s, which a seek back must stay under.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "SongKinds.h"
#include "player/CYmPlayer.h"

namespace {

constexpr int Frames = 30 * 60 * 50;

const std::vector<std::uint8_t>& LongSong() {
    static const std::vector<std::uint8_t> song = songkinds::BuildSong(songkinds::AllKinds().back(), Frames);
    return song;
}

void Prepare(CYmEngine& engine, RenderMode mode) {
    engine.LoadSongFromMemory("LONG.YM", LongSong().data(), LongSong().size());
    RenderSettings settings;
    settings.Mode = mode;
    engine.Configure(settings);
}

// From the start to a minute before the end. Each seek starts from a freshly loaded song: the states
// a seek keeps on the way would otherwise let the next one start a minute before its target.
void SeekForward(benchmark::State& state) {
    CYmEngine engine;
    Prepare(engine, static_cast<RenderMode>(state.range(0)));
    const std::uint64_t target = std::uint64_t{engine.OutputRate()} * (Frames / 50 - 60);
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(engine, static_cast<RenderMode>(state.range(0)));
        state.ResumeTiming();
        engine.Seek(target);
        if (engine.Position() != target) state.SkipWithError("the seek did not reach its target");
    }
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()) * target /
                                                           engine.OutputRate(),
                                                       benchmark::Counter::kIsRate);
}

// Back and forth over the whole song once it has been passed.
void SeekBack(benchmark::State& state) {
    CYmEngine engine;
    Prepare(engine, static_cast<RenderMode>(state.range(0)));
    const std::uint64_t rate = engine.OutputRate();
    const std::uint64_t end = rate * (Frames / 50 - 1);
    engine.Seek(end);
    std::uint64_t seed = 1;
    for (auto _ : state) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        engine.Seek(end);
        engine.Seek((seed >> 33) % end);
    }
}

void Render10Seconds(benchmark::State& state) {
    CYmEngine engine;
    Prepare(engine, static_cast<RenderMode>(state.range(0)));
    std::vector<std::uint8_t> buffer(CYmEngine::BufferBytes);
    const std::uint64_t want = std::uint64_t{engine.OutputRate()} * 10 * 4;
    for (auto _ : state) {
        engine.Seek(0);
        std::uint64_t got = 0;
        while (got < want) got += engine.RenderInto(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

constexpr auto Exact = static_cast<int>(RenderMode::Exact);
constexpr auto BandLimited = static_cast<int>(RenderMode::BandLimited);

}  // namespace

BENCHMARK(SeekForward)->Arg(Exact)->Arg(BandLimited)->Unit(benchmark::kMillisecond);
BENCHMARK(SeekBack)->Arg(Exact)->Arg(BandLimited)->Unit(benchmark::kMillisecond);
BENCHMARK(Render10Seconds)->Arg(Exact)->Arg(BandLimited)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
