#include "ymplay/Batch.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>

#include "ymplay/Convert.h"
#include "ymplay/Text.h"
#include "ymplay/WorkerPool.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// What happens to each song given, in that order; a song has a result once it is decided.
struct Batch {
    const std::vector<SongInput>& Songs;
    std::vector<fs::path> Outputs;
    std::vector<std::optional<Conversion>> Results;
    std::vector<std::size_t> ToRender;  // the songs left to render, by index
};

// Every output is decided before anything is written, so a run decides the same whatever order
// its workers finish in.
Batch NameOutputs(const std::vector<SongInput>& songs, const OutputPlan& plan, const Options& opts) {
    Batch batch{songs, std::vector<fs::path>(songs.size()), std::vector<std::optional<Conversion>>(songs.size()), {}};
    std::set<fs::path> taken;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        std::error_code ec;
        const fs::path& output = batch.Outputs[i] = OutputFor(plan, songs[i]);
        std::optional<Conversion>& result = batch.Results[i];
        if (!songs[i].Unreadable.empty()) {
            result = Conversion(Outcome::Refused, songs[i].Unreadable);
            continue;
        }
        if (plan.Where == OutputPlan::Kind::Stdout) {
            batch.ToRender.push_back(i);
            continue;
        }
        if (output.empty()) {
            result = Conversion(Outcome::Refused, "no safe output name can be made from this name");
            continue;
        }
        for (const fs::path& file : OutputFiles(output, opts)) {
            const std::string shown = Shown(file.string());
            if (!taken.insert(fs::absolute(file, ec).lexically_normal()).second) {
                result = Conversion(Outcome::Skipped, "output " + shown + " is written for an earlier input; skipped", true);
            } else if (fs::exists(file, ec) && fs::equivalent(songs[i].Path, file, ec)) {
                result = Conversion(Outcome::Refused, "refusing to overwrite the input with the output");
            } else if (!opts.Force && fs::exists(fs::symlink_status(file, ec))) {
                // A folder's outputs that exist are kept on purpose, so a collection can be
                // converted again for what is new; a file named on the command line is what
                // the user asked for, and an older one left under its name would mislead.
                result = plan.Where == OutputPlan::Kind::Folder
                             ? Conversion(Outcome::Skipped, "output " + shown + " exists; skipped (--force overwrites)")
                             : Conversion(Outcome::Refused, "output " + shown + " exists; not overwritten (--force overwrites)");
            }
            if (result) break;
        }
        if (!result) batch.ToRender.push_back(i);
    }
    return batch;
}

// The worker's answer: the outcome's letter and the reason, then a line for each warning.
std::string Answer(const Conversion& c) {
    std::string answer = static_cast<char>(c.Result) + c.Reason;
    for (const std::string& warning : c.Warnings) answer += '\n' + warning;
    return answer;
}

Conversion FromAnswer(const std::string& answer) {
    Conversion c(static_cast<Outcome>(answer.front()));
    std::size_t line = answer.find('\n');
    c.Reason = answer.substr(1, line == std::string::npos ? std::string::npos : line - 1);
    while (line != std::string::npos) {
        const std::size_t next = answer.find('\n', line + 1);
        c.Warnings.push_back(answer.substr(line + 1, next == std::string::npos ? std::string::npos : next - line - 1));
        line = next;
    }
    return c;
}

Conversion FromWorker(const WorkerResult& result, bool stopping) {
    if (result.Answer && !result.Answer->empty()) return FromAnswer(*result.Answer);
    if (!result.StartError.empty()) return Conversion(Outcome::Failed, "cannot start a worker: " + result.StartError);
    if (stopping) return Conversion(Outcome::Interrupted);
    if (result.Signal)
        return Conversion(Outcome::Failed, "the worker rendering it ended on signal " + std::to_string(result.Signal));
    return Conversion(Outcome::Failed, "the worker rendering it ended without an answer");
}

// Tells the results decided so far in the order the songs were given, and counts them.
class Tally {
public:
    Tally(const Batch& batch, const Options& opts, bool showWritten, Reporter& reporter)
        : Songs(batch), Opts(opts), ShowWritten(showWritten), Out(reporter) {}

    void TellDecided() {
        for (; Told < Songs.Results.size() && Songs.Results[Told]; ++Told) Tell(*Songs.Results[Told], Told);
    }
    int Status() const { return Refused || Failed || LostToClash ? 1 : 0; }
    void Summary(double seconds, bool interrupted) const {
        Out.Summary({Written, Skipped, Refused, Failed}, seconds, interrupted);
    }

private:
    const Batch& Songs;
    const Options& Opts;
    bool ShowWritten;
    Reporter& Out;
    std::size_t Told = 0, Written = 0, Skipped = 0, Refused = 0, Failed = 0;
    bool LostToClash = false;

    void Tell(const Conversion& c, std::size_t index) {
        const std::string& input = Songs.Songs[index].Path;
        switch (c.Result) {
        case Outcome::Interrupted:
        case Outcome::PipeClosed:
            return;
        case Outcome::Written:
            ++Written;
            for (const std::string& warning : c.Warnings) Out.Warning(input, warning);
            if (ShowWritten)
                for (const fs::path& file : OutputFiles(Songs.Outputs[index], Opts)) Out.Written(input, file.string());
            return;
        case Outcome::Skipped:
        case Outcome::Refused:
        case Outcome::Failed:
            (c.Result == Outcome::Skipped ? Skipped : c.Result == Outcome::Refused ? Refused : Failed) += 1;
            LostToClash |= c.Lost;
            Out.Refused(input, c.Reason);
            return;
        }
    }
};

// The songs of a folder output, each in a worker of its own, the longest first (the file size
// tells), so no worker is left with a long song at the end while the others idle.
void RenderInWorkers(Batch& batch, const OutputPlan& plan, const Options& opts, Reporter& reporter, Tally& tally,
                     const std::atomic<bool>* stop) {
    std::vector<std::size_t> order = batch.ToRender;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return batch.Songs[a].Bytes > batch.Songs[b].Bytes; });
    const std::size_t jobs = opts.Jobs.value_or(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    WorkerPool pool(jobs, [&](std::size_t index, const std::atomic<bool>& workerStop) {
        return Answer(ConvertSong(batch.Songs[index].Path, batch.Outputs[index], plan, opts, &workerStop));
    });
    std::size_t started = 0;
    reporter.EnableProgress();
    tally.TellDecided();
    pool.Run(order, stop,
             {.Started = [&](std::size_t index) { reporter.Progress(++started, order.size(), batch.Songs[index].Path); },
              .Finished =
                  [&](const WorkerResult& result) { batch.Results[result.Task] = FromWorker(result, stop && *stop); },
              .Waited =
                  [&] {
                      tally.TellDecided();
                      const std::vector<std::size_t> running = pool.Running();
                      if (!running.empty() && !reporter.ProgressShown())
                          reporter.Progress(started, order.size(), batch.Songs[running.back()].Path);
                  }});
    // Songs never started after a Ctrl-C.
    for (auto& result : batch.Results)
        if (!result) result = Conversion(Outcome::Interrupted);
}

}  // namespace

int ConvertAll(const std::vector<SongInput>& songs, const OutputPlan& plan, const Options& opts, Reporter& reporter,
               const std::atomic<bool>* stop) {
    const auto started = std::chrono::steady_clock::now();
    const bool toFolder = plan.Where == OutputPlan::Kind::Folder;
    const bool toStdout = plan.Where == OutputPlan::Kind::Stdout;
    Batch batch = NameOutputs(songs, plan, opts);
    Tally tally(batch, opts, !toStdout, reporter);

    // A reader that goes away is a failed write, not the end of ymplay with a file left behind.
    if (toStdout) std::signal(SIGPIPE, SIG_IGN);
    if (toFolder) {
        RenderInWorkers(batch, plan, opts, reporter, tally, stop);
    } else {
        // One song: no worker needed.
        for (std::size_t index : batch.ToRender)
            batch.Results[index] = ConvertSong(songs[index].Path, batch.Outputs[index], plan, opts, stop);
    }
    tally.TellDecided();
    reporter.ClearProgress();

    // Whoever read standard output wants no more: ymplay ends as other tools do, without a word.
    if (toStdout && !batch.Results.empty() && batch.Results[0] && batch.Results[0]->Result == Outcome::PipeClosed)
        return 128 + SIGPIPE;
    const bool interrupted = stop && *stop;
    if (toFolder)
        tally.Summary(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), interrupted);
    if (interrupted) return 130;
    return tally.Status();
}

}  // namespace ymplay
