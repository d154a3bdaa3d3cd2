#include "ymplay/Run.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/WaveOut.h"
#include "ymplay/Batch.h"
#include "ymplay/Collection.h"
#include "ymplay/Options.h"
#include "ymplay/Playback.h"
#include "ymplay/SongFile.h"
#include "ymplay/Terminal.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// The signal that asked for a stop (SIGINT or SIGTERM), 0 while none has. Lock-free, so the
// signal handler may set it; the render and playback loops poll it.
std::atomic<int> StopSignal{0};
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C or SIGTERM asks for a clean stop. A second one, should the stop ever stall,
// gives the terminal its settings back and ends the program at once by the signal itself.
extern "C" void OnStopSignal(int signal) {
    if (StopSignal.exchange(signal) != 0) {
        RestoreTerminalNow();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    StopRequested.store(true);
}

class StopSignals {
public:
    StopSignals() {
        StopSignal.store(0);
        StopRequested.store(false);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaction(SIGINT, &action, &OldInt);
        sigaction(SIGTERM, &action, &OldTerm);
    }
    ~StopSignals() {
        sigaction(SIGINT, &OldInt, nullptr);
        sigaction(SIGTERM, &OldTerm, nullptr);
    }

private:
    struct sigaction OldInt {
    }, OldTerm{};
};

// Every name that reaches the terminal goes through the one display form.
std::string Printable(const std::string& path) { return DisplayName(path, LocaleIsUtf8()); }

void Refuse(const std::string& what) { std::fprintf(stderr, "ymplay: %s\n", what.c_str()); }

void FileFailed(const std::string& path, const std::string& reason) { Refuse(Printable(path) + ": " + reason); }

// Whether the default sound output can be opened at all, asked after playing failed: a missing
// sound server deserves one plain line rather than the device layer's message.
bool SoundOutputPresent() {
    WaveOut::WaveOutCaps caps{};
    return WaveOut::GetDevCaps(WaveOut::WAVE_MAPPER, &caps, sizeof caps) == WaveOut::MMSYSERR_NOERROR;
}

// Says how the run was stopped and gives the shell's status for it: 128 plus the signal.
int StoppedBySignal() {
    const bool terminated = StopSignal.load() == SIGTERM;
    Refuse(terminated ? "terminated" : "interrupted");
    return terminated ? 128 + SIGTERM : 128 + SIGINT;
}

int UsageError(const std::string& message) {
    Refuse(message);
    std::fprintf(stderr, "Try 'ymplay --help'.\n");
    return 2;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    ParseResult parsed = ParseOptions(args, ReadDefaults(DefaultsPath()));
    if (parsed.Help || parsed.Version) {
        std::fputs((parsed.Help ? UsageText() : VersionText()).c_str(), stdout);
        return 0;
    }
    if (!parsed.Error.empty()) return UsageError(parsed.Error);
    const Options& opts = parsed.Opts;

    OutputPlan plan;
    const bool anyFolder = std::any_of(opts.Files.begin(), opts.Files.end(), [](const std::string& input) {
        std::error_code ec;
        return fs::is_directory(input, ec);
    });
    if (!opts.Output.empty()) {
        if (std::string problem = PlanOutput(opts, anyFolder, plan); !problem.empty()) return UsageError(problem);
        if (plan.Where == OutputPlan::Kind::Stdout && isatty(STDOUT_FILENO))
            return UsageError(
                "-o - writes audio to standard output, which is a terminal; redirect it to a file or pipe");
    }

    StopSignals signals;
    const bool utf8 = LocaleIsUtf8();
    ProgressStyle style;
    style.Terminal = isatty(STDOUT_FILENO);
    style.Utf8 = utf8;
    if (winsize size{}; style.Terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        style.Width = size.ws_col;

    // Keys are read only while songs play; the terminal gets its settings back on every way out.
    std::optional<KeyInput> keys;
    if (opts.Output.empty() && !opts.Info) keys.emplace();

    int status = 0;
    CollectResult collected = CollectSongs(opts.Files);
    for (const std::string& problem : collected.Problems) Refuse(problem);
    if (!collected.Problems.empty()) status = 1;

    if (!opts.Output.empty()) {
        if (plan.Where == OutputPlan::Kind::Stdout && collected.Songs.size() != 1)
            return UsageError("-o - writes one song to standard output, but " + std::to_string(collected.Songs.size()) +
                              " are given");
        if (plan.Where == OutputPlan::Kind::Folder) {
            std::error_code ec;
            fs::create_directories(plan.Target, ec);
            if (ec || !fs::is_directory(plan.Target))
                return UsageError("cannot make the output folder " + Printable(opts.Output) +
                                  (ec ? ": " + ec.message() : ""));
        }
        const int converted = ConvertAll(collected.Songs, plan, opts, &StopRequested);
        if (StopRequested) return StoppedBySignal();
        return converted == 0 ? status : converted;
    }

    std::vector<std::string> described;  // --info --json: one object per input, printed at the end
    for (const SongInput& song : collected.Songs) {
        const std::string& path = song.Path;
        if (StopRequested) break;
        std::vector<std::uint8_t> data;
        std::string reason;
        CYmEngine engine;
        if (!ReadInputFile(path, data, reason) || !LoadInto(engine, path, data, reason, opts.Strict)) {
            FileFailed(path, reason);
            if (opts.Json) described.push_back(RefusalJson(path, reason));
            status = 1;
            continue;
        }
        // The report gives the clock and frame rate the song would play at.
        if (opts.Info || opts.Json) engine.UseSongTiming(opts.Clock, opts.FrameRateMilli);
        const SongFacts facts = engine.Facts();
        if (opts.Json) {
            described.push_back(DescribeSongJson(facts, path));
            continue;
        }
        if (const std::string warning = LoadWarning(facts); !warning.empty())
            std::fprintf(stderr, "ymplay: %s: %s\n", Printable(path).c_str(), warning.c_str());
        if (opts.Info) {
            std::fputs(DescribeSong(facts, path, utf8, opts).c_str(), stdout);
            continue;
        }
        const OutputSpan span = ApplyOptions(engine, opts);
        if (!Playable(span, reason)) {
            FileFailed(path, reason);
            status = 1;
            continue;
        }
        // Each file sounds the same alone or in a batch.
        engine.RestartNoise();

        std::string error;
        PlayEnd end = PlayOnDevice(engine, opts, path, style, stdout, &StopRequested, error,
                                   [&](int timeoutMs) { return keys->Wait(timeoutMs); });
        if (end == PlayEnd::DeviceFailed) {
            // The device, not the file, failed: the next files would fail the same way.
            if (SoundOutputPresent())
                FileFailed(path, "sound device: " + error);
            else
                Refuse("no sound output could be opened; is PulseAudio or PipeWire running?");
            status = 1;
            break;
        }
        if (end == PlayEnd::Quit) break;
    }

    if (opts.Json) {
        std::string document = "{\"files\": [";
        for (std::size_t i = 0; i < described.size(); ++i) document += (i ? ",\n  " : "\n  ") + described[i];
        document += described.empty() ? "]}\n" : "\n]}\n";
        std::fputs(document.c_str(), stdout);
    }
    return StopRequested ? StoppedBySignal() : status;
}

}  // namespace ymplay
