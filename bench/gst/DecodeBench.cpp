// The element's decode rate against ymplay's raw render of the same song in the same format
// (band-limited, S16LE stereo at 44,100 Hz): audio seconds per CPU second of each; their ratio is
// the figure that counts.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <filesystem>
#include <fstream>

#include "gst/Plugin.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"
#include "ymplay/Convert.h"
#include "ymplay/SongFile.h"

namespace {

// A YM6! song of 10 seconds with a SID voice, a DigiDrum and three tones.
std::vector<std::uint8_t> Song() {
    ymtest::YmFileSpec spec;
    spec.Magic = "YM6!";
    spec.Frames.assign(500, ymtest::EffectsFrame());
    spec.Drums.push_back(ymtest::Ramp(4000));
    return ymtest::BuildYmFile(spec);
}

const std::string& SongFile() {
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "vx_gst_bench_song.ym";
        const auto bytes = Song();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }();
    return path;
}

void BM_ElementDecode(benchmark::State& state) {
    const std::string description = "filesrc location=\"" + SongFile() +
                                    "\" ! ymdec ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! fakesink";
    double seconds = 0;
    for (auto _ : state) {
        GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* m = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (m) gst_message_unref(m);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        seconds += 10.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
// The decode runs on the pipeline's own threads, so both are measured in real time.
BENCHMARK(BM_ElementDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YmplayRender(benchmark::State& state) {
    const auto song = Song();
    double seconds = 0;
    for (auto _ : state) {
        CYmEngine engine;
        std::string reason;
        ymplay::LoadInto(engine, "bench.ym", song, reason);
        const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, ymplay::Options{});
        ymplay::RenderSong(engine, span, [&](const void* data, std::size_t) {
            benchmark::DoNotOptimize(data);
            return true;
        });
        seconds += 10.0;
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YmplayRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    ymgst::RegisterStatically();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
