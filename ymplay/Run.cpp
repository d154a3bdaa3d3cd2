/*
 * Turns the command line into an exit status: options are parsed, the songs collected, and the
 * whole list then handed to one of converting, describing or playing. A refused command line
 * returns 2 before any song is processed, while refused inputs are reported and the remaining
 * songs go on.
 */
#include "ymplay/Run.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ymplay/Batch.h"
#include "ymplay/Collection.h"
#include "ymplay/OutputPlan.h"
#include "ymplay/Options.h"
#include "ymplay/Playback.h"
#include "ymplay/Report.h"
#include "ymplay/Reporter.h"
#include "ymplay/StopSignals.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

namespace fs = std::filesystem;

// What the songs found ask of the output, or the message that refuses the command line.
std::optional<std::string> CheckConversion(const std::vector<SongInput>& songs, const OutputPlan& plan) {
    if (plan.Where == OutputPlan::Kind::Stdout && songs.size() != 1)
        return "-o - writes one song to standard output, but " + std::to_string(songs.size()) + " are given";
    return std::nullopt;
}

}  // namespace

int Run(const std::vector<std::string>& args) {
    const ParseResult parsed = ParseOptions(args, ReadDefaults(DefaultsPath()));
    // Tested before parsed.Error, so a request for help or the version returns 0 even if an error
    // was recorded too.
    if (parsed.Help || parsed.Version) {
        std::fputs((parsed.Help ? UsageText() : VersionText()).c_str(), stdout);
        return 0;
    }
    const Options& opts = parsed.Opts;
    Reporter reporter(opts.Quiet);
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

    // Lives until the return, since stop refers to the flag it hands out and How and Status are
    // read at the end.
    StopSignals signals;
    const std::atomic<bool>& stop = signals.Requested();
    const CollectResult collected = CollectSongs(opts.Files);
    for (const InputProblem& problem : collected.Problems) reporter.Refused(problem.Path, problem.Reason);
    const int collectStatus = collected.Problems.empty() ? 0 : 1;

    int status = 0;
    if (converting) {
        // Standard output needs exactly one song found, however many inputs were named, so this
        // waits for the collected list; 0 songs are refused as well.
        if (const auto problem = CheckConversion(collected.Songs, plan)) {
            reporter.UsageError(*problem);
            return 2;
        }
        // An output folder that cannot be made is a failure of the run, as a file is, not a
        // fault of the command line.
        if (plan.Where == OutputPlan::Kind::Folder)
            if (const auto problem = MakeFolder(plan.Target, "the output folder")) {
                reporter.Problem(*problem);
                return 1;
            }
        status = ConvertAll(collected.Songs, plan, opts, reporter, &stop);
    } else if (opts.Info) {
        status = DescribeAll(collected.Songs, opts, reporter, stop);
    } else {
        status = PlayAll(collected.Songs, opts, reporter, stop);
    }
    // A stop outranks the results of the songs, so its status is returned even when some were
    // refused.
    if (stop) {
        reporter.Problem(signals.How());
        return signals.Status();
    }
    // With one input refused and every song done, status is 0 and collectStatus 1, so the run
    // returns 1.
    return status == 0 ? collectStatus : status;
}

}  // namespace ymplay
