#include "ymplay/Batch.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <set>

#include "platform/AudioFile.h"
#include "ymplay/SongFile.h"
#include "ymplay/Text.h"
#include "ymplay/WorkerPool.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

std::string Shown(const std::string& name) { return DisplayName(name, LocaleIsUtf8()); }

Conversion Refused(std::string reason) { return {Outcome::Refused, std::move(reason)}; }

// The song's texts as UTF-8 tags; padding is dropped and empty texts are left out.
AudioFile::Tags SongTags(const SongFacts& facts) {
    auto text = [](const std::string& bytes) {
        std::string shown = ReadableText(bytes, true);
        const auto first = shown.find_first_not_of(' ');
        return first == std::string::npos ? std::string()
                                          : shown.substr(first, shown.find_last_not_of(' ') - first + 1);
    };
    return {text(facts.Title), text(facts.Author), text(facts.Comment), "ymplay"};
}

// The folder the output goes in is made here; it must not lead outside the output folder
// through a symbolic link.
std::string MakeFolderFor(const fs::path& output, const OutputPlan& plan) {
    std::error_code ec;
    const fs::path folder = output.parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec || (!folder.empty() && !fs::is_directory(folder)))
        return "cannot make the folder " + Shown(folder.string()) + (ec ? ": " + ec.message() : "");
    if (plan.Where == OutputPlan::Kind::Folder) {
        fs::path realFolder = fs::canonical(folder, ec), realTarget = fs::canonical(plan.Target, ec);
        if (ec || !(realFolder == realTarget || IsInside(realFolder, realTarget)))
            return "the folder " + Shown(folder.string()) + " leads outside the output folder; nothing written";
    }
    return {};
}

struct Progress {
    bool Shown = false;
    bool Active = false;
    std::size_t Width = 80;

    void Show(std::size_t k, std::size_t n, const std::string& name) {
        if (!Active) return;
        // The last column stays free so the cursor never wraps; the name's folders give way first.
        const std::string count = std::to_string(k) + " of " + std::to_string(n) + "  ";
        const std::size_t room = Width > count.size() + 1 ? Width - count.size() - 1 : 0;
        std::string line = count + FitPath(ymplay::Shown(name), room, LocaleIsUtf8());
        if (Width > 1) line = CutToCharacters(line, Width - 1);
        std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
        std::fflush(stderr);
        Shown = true;
    }
    // Before any other line is printed.
    void Clear() {
        if (!Shown) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        Shown = false;
    }
};

struct Task {
    std::size_t Index;  // in the songs given, which is the order of reporting
    fs::path Output;
};

// The worker's answer: the outcome's letter, then the reason.
std::string Answer(const Conversion& c) { return static_cast<char>(c.Result) + c.Reason; }

Conversion FromWorker(const WorkerResult& result, bool stopping) {
    if (result.Answer && !result.Answer->empty())
        return {static_cast<Outcome>(result.Answer->front()), result.Answer->substr(1)};
    if (!result.StartError.empty()) return Refused("cannot start a worker: " + result.StartError);
    if (stopping) return {Outcome::Interrupted, {}};
    if (result.Signal) return Refused("the worker rendering it ended on signal " + std::to_string(result.Signal));
    return Refused("the worker rendering it ended without an answer");
}

}  // namespace

Conversion ConvertSong(const std::string& input, const fs::path& output, const OutputPlan& plan, const Options& opts,
                       const std::atomic<bool>* stop) {
    std::vector<std::uint8_t> data;
    std::string reason;
    if (!ReadInputFile(input, data, reason)) return Refused(reason);
    CYmEngine engine;
    if (!LoadInto(engine, input, data, reason, opts.Strict)) return Refused(reason);
    const SongFacts facts = engine.Facts();
    const std::string warning = LoadWarning(facts);
    const OutputSpan span = ApplyOptions(engine, opts);
    if (!Playable(span, reason)) return Refused(reason);
    // Each file sounds the same whether it is rendered alone or in a batch, and every render of
    // it is identical.
    engine.RestartNoise();

    const bool toStdout = plan.Where == OutputPlan::Kind::Stdout;
    // Standard output gets the finished file, made in the temporary folder first: a WAV file's
    // sizes are known only at its end, and a pipe cannot be rewound to put them in.
    const fs::path file =
        toStdout ? fs::temp_directory_path() / (std::string("ymplay-stdout") + FileTypeEnding(plan.Type)) : output;
    if (!toStdout)
        if (std::string problem = MakeFolderFor(output, plan); !problem.empty()) return Refused(problem);

    AudioFile::Format format{plan.Type, opts.Bits, opts.Channels, static_cast<int>(opts.SampleRate)};
    format.MaxFrames = span.SamplesAtMost;
    AudioFile::Writer writer;
    std::string error;
    if (!writer.Open(file.string(), format, error, SongTags(facts))) return Refused(error);
    RenderEnd end = RenderSong(
        engine, span, [&](const void* values, std::size_t count) { return writer.Write(values, count, error); }, stop);
    if (end == RenderEnd::Interrupted) {
        writer.Discard();
        return {Outcome::Interrupted, {}};
    }
    if (end == RenderEnd::WriteFailed) return Refused(error);
    if (!(toStdout ? writer.CommitTo(STDOUT_FILENO, error) : writer.Commit(error, opts.Force))) return Refused(error);
    return {Outcome::Written, warning};
}

int ConvertAll(const std::vector<SongInput>& songs, const OutputPlan& plan, const Options& opts,
               const std::atomic<bool>* stop) {
    const auto started = std::chrono::steady_clock::now();
    const bool batch = plan.Where == OutputPlan::Kind::Folder;
    const std::size_t n = songs.size();
    std::vector<std::optional<Conversion>> results(n);
    std::vector<fs::path> outputs(n);
    std::vector<Task> tasks;

    // Every output is decided before anything is written, so a run decides the same whatever
    // order its workers finish in.
    std::set<fs::path> taken;
    for (std::size_t i = 0; i < n; ++i) {
        std::error_code ec;
        outputs[i] = OutputFor(plan, songs[i]);
        if (plan.Where == OutputPlan::Kind::Stdout) {
            tasks.push_back({i, outputs[i]});
        } else if (outputs[i].empty()) {
            results[i] = Refused("no safe output name can be made from this name");
        } else if (!taken.insert(fs::absolute(outputs[i], ec).lexically_normal()).second) {
            results[i] = {Outcome::Skipped,
                          "output " + Shown(outputs[i].string()) + " is written for an earlier input; skipped", true};
        } else if (fs::exists(outputs[i], ec) && fs::equivalent(songs[i].Path, outputs[i], ec)) {
            results[i] = Refused("refusing to overwrite the input with the output");
        } else if (!opts.Force && fs::exists(fs::symlink_status(outputs[i], ec))) {
            results[i] = {Outcome::Skipped,
                          "output " + Shown(outputs[i].string()) + " exists; skipped (--force overwrites)"};
        } else {
            tasks.push_back({i, outputs[i]});
        }
    }

    Progress progress;
    progress.Active = batch && !opts.Quiet && isatty(STDERR_FILENO);
    if (winsize size{}; progress.Active && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        progress.Width = size.ws_col;

    std::size_t written = 0, skipped = 0, refused = 0, reported = 0;
    bool lostToClash = false;
    auto report = [&] {
        for (; reported < n && results[reported]; ++reported) {
            const Conversion& c = *results[reported];
            const std::string& input = songs[reported].Path;
            if (c.Result == Outcome::Interrupted) continue;
            progress.Clear();
            if (c.Result == Outcome::Written) {
                ++written;
                if (!c.Reason.empty()) std::fprintf(stderr, "ymplay: %s: %s\n", Shown(input).c_str(), c.Reason.c_str());
                if (!opts.Quiet && plan.Where != OutputPlan::Kind::Stdout) {
                    std::printf("%s -> %s\n", Shown(input).c_str(), Shown(outputs[reported].string()).c_str());
                    std::fflush(stdout);
                }
                continue;
            }
            (c.Result == Outcome::Skipped ? skipped : refused) += 1;
            lostToClash |= c.Lost;
            std::fprintf(stderr, "ymplay: %s: %s\n", Shown(input).c_str(), c.Reason.c_str());
        }
    };

    if (plan.Where == OutputPlan::Kind::Stdout) {
        // A reader that goes away is a failed write, not the end of ymplay with a file left behind.
        std::signal(SIGPIPE, SIG_IGN);
    }
    if (!batch) {
        // One song: no worker needed.
        for (const Task& task : tasks)
            results[task.Index] = ConvertSong(songs[task.Index].Path, task.Output, plan, opts, stop);
        report();
    } else {
        // The longest songs first (the file size tells), so no worker is left with a long song
        // at the end while the others idle.
        std::stable_sort(tasks.begin(), tasks.end(),
                         [&](const Task& a, const Task& b) { return songs[a.Index].Bytes > songs[b.Index].Bytes; });
        const std::size_t jobs = opts.Jobs.value_or(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        WorkerPool pool(jobs, [&](std::size_t index, const std::atomic<bool>& workerStop) {
            return Answer(ConvertSong(songs[index].Path, outputs[index], plan, opts, &workerStop));
        });
        std::vector<std::size_t> order;
        for (const Task& task : tasks) order.push_back(task.Index);
        std::size_t startedCount = 0;

        report();
        pool.Run(
            order, stop,
            {.Started = [&](std::size_t index) { progress.Show(++startedCount, tasks.size(), songs[index].Path); },
             .Finished = [&](const WorkerResult& result) { results[result.Task] = FromWorker(result, stop && *stop); },
             .Waited =
                 [&] {
                     report();
                     const std::vector<std::size_t> running = pool.Running();
                     if (!running.empty() && !progress.Shown)
                         progress.Show(startedCount, tasks.size(), songs[running.back()].Path);
                 }});
        // Songs never started after a Ctrl-C.
        for (auto& result : results)
            if (!result) result = Conversion{Outcome::Interrupted, {}};
        report();
    }
    progress.Clear();

    const bool interrupted = stop && *stop;
    if (batch && !opts.Quiet) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "ymplay: %zu written, %zu skipped, %zu refused in %.1f s%s\n", written, skipped, refused,
                     seconds, interrupted ? " (interrupted)" : "");
    }
    if (interrupted) return 130;
    return refused || lostToClash ? 1 : 0;
}

}  // namespace ymplay
