#include "ymplay/Run.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "platform/WaveOut.h"
#include "ymplay/Batch.h"
#include "ymplay/Collection.h"
#include "ymplay/Options.h"
#include "ymplay/Playback.h"
#include "ymplay/SongFile.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// Lock-free, so the signal handler may set it; the render and playback loops poll it.
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The first Ctrl-C asks for a clean stop; the handler then resets itself, so a second one
// ends the program at once should the stop ever stall.
extern "C" void OnStopSignal(int) { StopRequested.store(true); }

class StopSignals {
public:
    StopSignals() {
        StopRequested.store(false);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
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

// File names are printed as they are, except control bytes, which could drive the terminal.
std::string Printable(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

void Refuse(const std::string& what) { std::fprintf(stderr, "ymplay: %s\n", what.c_str()); }

void FileFailed(const std::string& path, const std::string& reason) { Refuse(Printable(path) + ": " + reason); }

// Whether the default sound output can be opened at all, asked after playing failed: a missing
// sound server deserves one plain line rather than the device layer's message.
bool SoundOutputPresent() {
    WaveOut::WaveOutCaps caps{};
    return WaveOut::GetDevCaps(WaveOut::WAVE_MAPPER, &caps, sizeof caps) == WaveOut::MMSYSERR_NOERROR;
}

int UsageError(const std::string& message) {
    Refuse(message);
    std::fprintf(stderr, "Try 'ymplay --help'.\n");
    return 2;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    ParseResult parsed = ParseOptions(args);
    if (parsed.Help) {
        std::fputs(UsageText().c_str(), stdout);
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
        int converted = ConvertAll(collected.Songs, plan, opts, &StopRequested);
        if (converted == 130) Refuse("interrupted");
        return converted == 0 ? status : converted;
    }

    for (const SongInput& song : collected.Songs) {
        const std::string& path = song.Path;
        if (StopRequested) break;
        std::vector<std::uint8_t> data;
        std::string reason;
        if (!ReadInputFile(path, data, reason)) {
            FileFailed(path, reason);
            status = 1;
            continue;
        }
        CYmEngine engine;
        if (!LoadInto(engine, path, data, reason, opts.Strict)) {
            FileFailed(path, reason);
            status = 1;
            continue;
        }
        if (const std::string warning = LoadWarning(engine); !warning.empty())
            std::fprintf(stderr, "ymplay: %s: %s\n", Printable(path).c_str(), warning.c_str());
        if (opts.Info) {
            std::fputs(DescribeSong(engine, path, utf8, opts).c_str(), stdout);
            continue;
        }
        ApplyOptions(engine, opts);
        // Each file sounds the same alone or in a batch.
        engine.RestartNoise();

        std::string error;
        PlayEnd end = PlayOnDevice(engine, opts, path, style, stdout, &StopRequested, error);
        if (end == PlayEnd::DeviceFailed) {
            // The device, not the file, failed: the next files would fail the same way.
            if (SoundOutputPresent())
                FileFailed(path, "sound device: " + error);
            else
                Refuse("no sound output could be opened; is PulseAudio or PipeWire running?");
            status = 1;
            break;
        }
    }

    if (StopRequested) {
        Refuse("interrupted");
        return 130;
    }
    return status;
}

}  // namespace ymplay
