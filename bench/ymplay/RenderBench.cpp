// Rendering speed of ymplay's render path, as audio time per CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "SongKinds.h"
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

// Real songs of every kind, 10 seconds of each looped, band-limited against the exact tick-base
// render of the same song: the embedded song, the test songs of every format and, when
// YM_CORPUS names a folder, each YM file in it. Each pair's time ratio is the band-limited
// mode's cost over the exact one's, measured in the same run.
void RegisterSongs() {
    struct Song {
        std::string Name;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<Song> songs;
    std::string reason;
    std::vector<std::uint8_t> bytes;
    if (ymplay::ReadInputFile(VX_SOURCE_DIR "/resources/flydream.lzh", bytes, reason))
        songs.push_back({"embedded", bytes});
    for (const auto& kind : songkinds::AllKinds()) songs.push_back({kind.Name, songkinds::BuildSong(kind, 500)});
    if (const char* folder = std::getenv("YM_CORPUS")) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".ym") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            if (ymplay::ReadInputFile(file.string(), bytes, reason)) songs.push_back({file.stem().stem().string(), bytes});
    }
    for (const Song& song : songs) {
        for (const bool exact : {true, false}) {
            ymplay::Options opts;
            opts.Exact = exact;
            opts.Loop = true;
            opts.SampleLimit = 10ull * opts.SampleRate;
            opts.FadeSamples = 0;
            const std::string name = std::string(exact ? "BM_SongExact/" : "BM_SongBandLimited/") + song.Name;
            benchmark::RegisterBenchmark(name.c_str(), [bytes = song.Bytes, opts](benchmark::State& state) {
                RenderRepeatedly(state, bytes, opts);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterSongs();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
