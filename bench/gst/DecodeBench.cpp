// The element's decode rate against ymplay's raw render of the same songs in the same format
// (band-limited, S16LE stereo at 44,100 Hz): audio seconds per CPU second of the whole process
// (the pipeline decodes on threads of its own), and their ratio, printed at the end of the run.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gst/Plugin.h"
#include "player/CYmPlayer.h"
#include "testsupport/YmFileBuilder.h"
#include "ymplay/Convert.h"
#include "ymplay/SongFile.h"

namespace {

constexpr int Frames = 1500;  // 30 seconds at 50 Hz
// One iteration decodes 1500 / 50.0 = 30 audio seconds. Both x_realtime counters scale by this, so
// a change in song length must go through Frames.
constexpr double Seconds = Frames / 50.0;

// The songs: a YM6! song with a SID voice, a DigiDrum and three tones, and a plain YM3! song of moving
// tones, noise and envelope restarts.
std::vector<std::uint8_t> Song(int which) {
    ymtest::YmFileSpec spec;
    if (which == 0) {
        spec.Magic = "YM6!";
        spec.Frames.assign(Frames, ymtest::EffectsFrame());
        spec.Drums.push_back(ymtest::Ramp(4000));
    } else {
        // The plain song leaves spec.Magic at its default, and each frame depends on its index, so
        // the registers keep changing.
        for (int i = 0; i < Frames; ++i) spec.Frames.push_back(ymtest::MovingFrame(i));
    }
    return ymtest::BuildYmFile(spec);
}

const char* const SongNames[] = {"effects", "plain"};

// Writes the song on the first call and returns the same path afterwards. The process id in the
// name keeps runs going on at the same time from sharing a file.
std::string SongFile(int which) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vx_gst_bench_" + std::to_string(::getpid()) + "_" + SongNames[which] + ".ym");
    if (!std::filesystem::exists(path)) {
        const auto bytes = Song(which);
        // The temporary stream is closed at the end of this statement, so the data are flushed
        // before a pipeline opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return path.string();
}

void BM_ElementDecode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // The caps filter pins the output format, and fakesink drops the buffers without waiting on
    // the clock, so decoding runs at full speed.
    const std::string description = "filesrc location=\"" + SongFile(which) +
                                    "\" ! ymdec ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! fakesink";
    for (auto _ : state) {
        // Building and tearing down the pipeline is inside the timed loop, so its cost counts
        // towards the element's rate.
        GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        // Playing happens on other threads; this blocks with no timeout until the stream ends or
        // fails.
        GstMessage* m = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) state.SkipWithError("the pipeline failed");
        if (m) gst_message_unref(m);
        gst_object_unref(bus);
        // An element must be back in the NULL state before its last reference goes.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
    // kIsRate divides by the measured CPU time: 10 iterations in 1.5 CPU seconds give 300 / 1.5 =
    // 200.
    state.counters["x_realtime"] = benchmark::Counter(Seconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
// The argument picks the song. MeasureProcessCPUTime counts the pipeline's threads too, and adds
// the "/process_time" that main looks up.
BENCHMARK(BM_ElementDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_YmplayRender(benchmark::State& state) {
    const auto song = Song(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh engine each time puts loading inside the measurement, as it is for the pipeline.
        CYmEngine engine;
        std::string reason;
        if (!ymplay::LoadInto(engine, "bench.ym", song, reason)) state.SkipWithError(reason.c_str());
        const ymplay::OutputSpan span = ymplay::ApplyOptions(engine, ymplay::Options{});
        ymplay::RenderSong(engine, span, [&](const void* data, std::size_t) {
            benchmark::DoNotOptimize(data);
            return true;
        });
    }
    state.counters["x_realtime"] = benchmark::Counter(Seconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YmplayRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Keeps each run's rate, so that the element's can be set against ymplay's of the same song.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("x_realtime");
            // Aggregates such as means are left out; a repeated run of the same name overwrites
            // the earlier rate.
            if (rate != run.counters.end() && run.run_type == Run::RT_Iteration)
                Rates[run.benchmark_name()] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Rates;
};

}  // namespace

int main(int argc, char** argv) {
    // GStreamer takes its own options out of argv first, and must be initialised before the plugin
    // is registered.
    gst_init(&argc, &argv);
    ymgst::RegisterStatically();
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int which = 0; which < 2; ++which) {
        char elementName[64], ymplayName[64];
        // Must equal the library's run name exactly, such as "BM_ElementDecode/0/process_time";
        // another setting that extends the name would silently drop the ratio.
        std::snprintf(elementName, sizeof elementName, "BM_ElementDecode/%d/process_time", which);
        std::snprintf(ymplayName, sizeof ymplayName, "BM_YmplayRender/%d/process_time", which);
        const auto element = reporter.Rates.find(elementName);
        const auto ymplay = reporter.Rates.find(ymplayName);
        // A benchmark filter can leave out either side, and then no ratio is printed. Rates of 150
        // and 200 print 0.750.
        if (element != reporter.Rates.end() && ymplay != reporter.Rates.end() && ymplay->second > 0)
            std::printf("%s song: the element decodes at %.3f of ymplay's rate\n", SongNames[which],
                        element->second / ymplay->second);
        std::filesystem::remove(SongFile(which));
    }
    return 0;
}
