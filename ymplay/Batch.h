#pragma once
// Converting the songs of a command line: every output named first, then one song in this
// process or many, each in a worker process of its own (the emulated chip exists once per
// process), with progress and a summary.

#include <atomic>
#include <vector>

#include "ymplay/OutputPlan.h"
#include "ymplay/Options.h"
#include "ymplay/Reporter.h"

namespace ymplay {

// Renders every song the plan gives an output. Songs whose output exists already are skipped
// unless --force, as are later songs whose output an earlier one of the same run takes. A folder
// output is converted by opts.Jobs worker processes, with progress on a terminal and a summary.
// Returns the exit status: 0, 1 (something refused or lost to a clash) or 130.
int ConvertAll(const std::vector<SongInput>& songs, const OutputPlan& plan, const Options& opts, Reporter& reporter,
               const std::atomic<bool>* stop);

}  // namespace ymplay
