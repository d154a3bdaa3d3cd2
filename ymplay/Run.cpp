#include "ymplay/Run.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>

#include "chip/CYmGlobals.h"
#include "platform/AudioFile.h"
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

int UsageError(const std::string& message) {
    Refuse(message);
    std::fprintf(stderr, "Try 'ymplay --help'.\n");
    return 2;
}

struct OutputPlan {
    bool Folder = false;
    FileType Type = FileType::Wav;
};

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
    if (!opts.Output.empty()) {
        std::error_code ec;
        plan.Folder = opts.Files.size() > 1 || fs::is_directory(opts.Output, ec) || opts.Output.back() == '/';
        if (plan.Folder) {
            plan.Type = opts.Format.value_or(FileType::Wav);
            fs::create_directories(opts.Output, ec);
            if (ec || !fs::is_directory(opts.Output))
                return UsageError("cannot make the output folder " + Printable(opts.Output) +
                                  (ec ? ": " + ec.message() : ""));
        } else {
            auto type = FileTypeForName(opts.Output);
            if (!type)
                return UsageError("-o " + Printable(opts.Output) +
                                  ": the name must end in .wav or .flac (or name a folder)");
            if (opts.Format && *opts.Format != *type)
                return UsageError("--format does not match the ending of " + Printable(opts.Output));
            plan.Type = *type;
        }
    }

    StopSignals signals;
    const bool utf8 = LocaleIsUtf8();
    ProgressStyle style;
    style.Terminal = isatty(STDOUT_FILENO);
    style.Utf8 = utf8;
    if (winsize size{}; style.Terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        style.Width = size.ws_col;

    int status = 0;
    std::set<fs::path> outputsUsed;
    for (const std::string& path : opts.Files) {
        if (StopRequested) break;
        std::vector<std::uint8_t> data;
        std::string reason;
        if (!ReadInputFile(path, data, reason)) {
            FileFailed(path, reason);
            status = 1;
            continue;
        }
        CYmEngine engine;
        if (!LoadInto(engine, path, data, reason)) {
            FileFailed(path, reason);
            status = 1;
            continue;
        }
        if (opts.Info) {
            std::fputs(DescribeSong(engine, path, utf8, opts).c_str(), stdout);
            continue;
        }
        ApplyOptions(engine, opts);
        // The noise generator runs on across songs; a fixed start makes each file sound the
        // same whether it is played alone or in a batch, and every render of it identical.
        CYmGlobals::SeedNoise(0);

        if (opts.Output.empty()) {
            std::string error;
            PlayEnd end = PlayOnDevice(engine, opts, path, style, stdout, &StopRequested, error);
            if (end == PlayEnd::DeviceFailed) {
                // The device, not the file, failed: the next files would fail the same way.
                FileFailed(path, "sound device: " + error);
                status = 1;
                break;
            }
            continue;
        }

        fs::path out = opts.Output;
        if (plan.Folder) out /= fs::path(path).stem().string() + FileTypeEnding(plan.Type);
        std::error_code ec;
        if (!outputsUsed.insert(fs::absolute(out, ec).lexically_normal()).second) {
            FileFailed(path,
                       "output " + Printable(out.string()) + " was already written for an earlier input; skipped");
            status = 1;
            continue;
        }
        if (fs::exists(out, ec) && fs::equivalent(path, out, ec)) {
            FileFailed(path, "refusing to overwrite the input with the output");
            status = 1;
            continue;
        }

        AudioFile::Writer writer;
        std::string error;
        const AudioFile::Format format{plan.Type, opts.Bits, opts.Channels, static_cast<int>(OutputRate)};
        if (!writer.Open(out.string(), format, error)) {
            FileFailed(path, error);
            status = 1;
            continue;
        }
        RenderEnd end = RenderSong(
            engine, opts.SampleLimit,
            [&](const void* values, std::size_t count) { return writer.Write(values, count, error); }, &StopRequested);
        if (end == RenderEnd::Interrupted) {
            writer.Discard();
            break;
        }
        if (end == RenderEnd::WriteFailed || !writer.Commit(error)) {
            FileFailed(path, error);
            status = 1;
            continue;
        }
        std::printf("%s -> %s\n", Printable(path).c_str(), Printable(out.string()).c_str());
        std::fflush(stdout);
    }

    if (StopRequested) {
        Refuse("interrupted");
        return 130;
    }
    return status;
}

}  // namespace ymplay
