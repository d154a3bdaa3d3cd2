#pragma once
// Rendering songs to files: one song in this process, or many, each in a worker process of its
// own (the emulated chip exists once per process), with progress and a summary.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "ymplay/Collection.h"
#include "ymplay/Options.h"

namespace ymplay {

enum class Outcome : char { Written = 'W', Skipped = 'S', Refused = 'R', Interrupted = 'I' };

struct Conversion {
    Outcome Result = Outcome::Refused;
    std::string Reason;  // why it was skipped or refused; for a song written, a warning about it or nothing
    bool Lost = false;   // skipped although its output was not written before this run
};

// Reads, loads and renders one song into output (made with the folders it needs); stop ends it
// early, leaving nothing behind.
Conversion ConvertSong(const std::string& input, const std::filesystem::path& output, const OutputPlan& plan,
                       const Options& opts, const std::atomic<bool>* stop);

// Renders every song the plan gives an output. Songs whose output exists already are skipped
// unless --force, as are later songs whose output an earlier one of the same run takes. A folder
// output is converted by opts.Jobs worker processes, with progress on a terminal and a summary
// on stderr. Returns the exit status: 0, 1 (something refused or lost to a clash) or 130.
int ConvertAll(const std::vector<SongInput>& songs, const OutputPlan& plan, const Options& opts,
               const std::atomic<bool>* stop);

}  // namespace ymplay
