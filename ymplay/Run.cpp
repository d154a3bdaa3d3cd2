#include "ymplay/Run.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ymplay/Batch.h"
#include "ymplay/Collection.h"
#include "ymplay/Options.h"
#include "ymplay/Playback.h"
#include "ymplay/Report.h"
#include "ymplay/Reporter.h"
#include "ymplay/StopSignals.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// Where -o sends the renders, or the message that refuses the command line.
std::optional<std::string> PlanConversion(const Options& opts, OutputPlan& plan) {
    const bool anyFolder = std::any_of(opts.Files.begin(), opts.Files.end(), [](const std::string& input) {
        std::error_code ec;
        return fs::is_directory(input, ec);
    });
    if (std::string problem = PlanOutput(opts, anyFolder, plan); !problem.empty()) return problem;
    if (plan.Where == OutputPlan::Kind::Stdout && isatty(STDOUT_FILENO))
        return "-o - writes audio to standard output, which is a terminal; redirect it to a file or pipe";
    return std::nullopt;
}

// What the songs found ask of the output, or the message that refuses the command line.
std::optional<std::string> CheckConversion(const std::vector<SongInput>& songs, const Options& opts,
                                           const OutputPlan& plan, const Reporter& reporter) {
    if (plan.Where == OutputPlan::Kind::Stdout && songs.size() != 1)
        return "-o - writes one song to standard output, but " + std::to_string(songs.size()) + " are given";
    if (plan.Where == OutputPlan::Kind::Folder) {
        std::error_code ec;
        if (auto file = FileInTheWay(plan.Target))
            return "cannot make the output folder " + reporter.Shown(opts.Output) + ": " + reporter.Shown(file->string()) +
                   " is a file, not a folder";
        fs::create_directories(plan.Target, ec);
        if (ec || !fs::is_directory(plan.Target))
            return "cannot make the output folder " + reporter.Shown(opts.Output) + (ec ? ": " + ec.message() : "");
    }
    return std::nullopt;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args, ReadDefaults(DefaultsPath()));
    if (parsed.Help || parsed.Version) {
        std::fputs((parsed.Help ? UsageText() : VersionText()).c_str(), stdout);
        return 0;
    }
    const Options& opts = parsed.Opts;
    Reporter reporter(opts.Quiet, LocaleIsUtf8());
    if (!parsed.Error.empty()) {
        reporter.UsageError(parsed.Error);
        return 2;
    }
    const bool converting = !opts.Output.empty();
    OutputPlan plan;
    if (converting)
        if (const auto problem = PlanConversion(opts, plan)) {
            reporter.UsageError(*problem);
            return 2;
        }

    StopSignals signals;
    const std::atomic<bool>& stop = signals.Requested();
    const CollectResult collected = CollectSongs(opts.Files);
    for (const std::string& problem : collected.Problems) reporter.Problem(problem);
    const int collectStatus = collected.Problems.empty() ? 0 : 1;

    int status = 0;
    if (converting) {
        if (const auto problem = CheckConversion(collected.Songs, opts, plan, reporter)) {
            reporter.UsageError(*problem);
            return 2;
        }
        status = ConvertAll(collected.Songs, plan, opts, reporter, &stop);
    } else if (opts.Info) {
        status = DescribeAll(collected.Songs, opts, reporter, stop);
    } else {
        status = PlayAll(collected.Songs, opts, reporter, stop);
    }
    if (stop) {
        reporter.Problem(signals.How());
        return signals.Status();
    }
    return status == 0 ? collectStatus : status;
}

}  // namespace ymplay
