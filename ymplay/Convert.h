#pragma once
// Converting: a prepared song rendered through the engine's own render path into an audio file.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "player/CYmPlayer.h"
#include "ymplay/OutputPlan.h"
#include "ymplay/Options.h"
#include "ymplay/SongFile.h"

namespace ymplay {

enum class RenderEnd { SongEnded, LimitReached, Interrupted, WriteFailed };

// Receives each buffer's values as they come; returns false to abort (a write failed).
using SampleSink = std::function<bool(const void* values, std::size_t count)>;

// The engine's own render path: ResetChip, a seek to the span's start (nothing before it is
// rendered), then the engine renders into a 65,280-byte buffer again and again, each buffer's
// values handed on as they come, until the song ends or the span does. stop, when set by a
// signal, ends the render early.
RenderEnd RenderSong(CYmEngine& engine, const OutputSpan& span, const SampleSink& sink,
                     const std::atomic<bool>* stop = nullptr);

// Refused: the song or its output name cannot be used as given. Failed: the system could not
// store the output (a full disk, a folder that cannot be made, a worker that died). PipeClosed: the
// reader of standard output went away, which ends ymplay quietly.
enum class Outcome : char {
    Written = 'W',
    Skipped = 'S',
    Refused = 'R',
    Failed = 'F',
    Interrupted = 'I',
    PipeClosed = 'P'
};

struct Conversion {
    explicit Conversion(Outcome result = Outcome::Refused, std::string reason = {}, bool lost = false)
        : Result(result), Reason(std::move(reason)), Lost(lost) {}

    Outcome Result;
    std::string Reason;                 // why it was skipped, refused or failed
    bool Lost;                          // skipped although its output was not written before this run
    std::vector<std::string> Warnings;  // about a song written
};

// Prepares and renders one song into output (made with the folders it needs), or into standard
// output when the plan says so; stop ends it early, leaving nothing behind. For standard output
// the caller ignores SIGPIPE (ConvertAll does), so a reader that goes away reads as PipeClosed.
Conversion ConvertSong(const std::string& input, const std::filesystem::path& output, const OutputPlan& plan,
                       const Options& opts, const std::atomic<bool>* stop);

}  // namespace ymplay
