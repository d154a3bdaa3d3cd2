#pragma once
// Everything ymplay tells the user goes through one reporter, which decides the stream: what the
// user asked for (a report, the lines of files written, the playing line) goes to standard
// output; refusals, warnings, the batch progress and the summary go to standard error.

#include <cstddef>
#include <cstdio>
#include <string>

namespace ymplay {

class Reporter {
public:
    // quiet: no line per file written and no summary or batch progress; refusals and warnings
    // are still told.
    explicit Reporter(bool quiet);

    // Whether the user's locale shows characters outside ASCII. Every name is told in its
    // display form for it (Text.h's Shown).
    bool Utf8() const { return Utf8_; }

    // ---- standard output ----
    // A report or document, as it is.
    void Result(const std::string& text);
    // A song rendered into a file.
    void Written(const std::string& input, const std::string& output);
    // The stream the playing song's line is drawn on.
    std::FILE* PlayingLine() const { return stdout; }

    // ---- standard error ----
    // "ymplay: message"
    void Problem(const std::string& message);
    // "ymplay: name: reason", the name in its display form: a song, or an input given that
    // yields none, refused.
    void Refused(const std::string& path, const std::string& reason);
    void Warning(const std::string& path, const std::string& warning);
    // A refused command line, with the pointer to --help.
    void UsageError(const std::string& message);

    // The batch progress ("k of n  name"), updated in place on a terminal only; any other line
    // clears it first.
    void EnableProgress();
    void Progress(std::size_t k, std::size_t n, const std::string& name);
    bool ProgressShown() const { return ProgressShown_; }
    void ClearProgress();
    // The closing line of a batch. Failures (outputs the system could not store) are named only
    // when there are some.
    struct Counts {
        std::size_t Written = 0, Skipped = 0, Refused = 0, Failed = 0;
    };
    void Summary(const Counts& counts, double seconds, bool interrupted);

private:
    bool Quiet;
    bool Utf8_;
    bool ProgressOn = false;
    bool ProgressShown_ = false;
    std::size_t Width = 80;

    void ErrorLine(const std::string& line);
};

}  // namespace ymplay
