/*
 * Prints to standard output or standard error while keeping a progress line on the terminal from
 * mixing with other text. The printing methods call ClearProgress first, directly or through
 * ErrorLine, so ProgressShown_ must be true exactly while such a line stands. EnableProgress has
 * to run before Progress can draw.
 */
#include "ymplay/Reporter.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "ymplay/Text.h"

namespace ymplay {

Reporter::Reporter(bool quiet) : Quiet(quiet), Utf8_(LocaleIsUtf8()) {}

void Reporter::Result(const std::string& text) {
    ClearProgress();
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void Reporter::Written(const std::string& input, const std::string& output) {
    if (Quiet) return;
    ClearProgress();
    std::printf("%s -> %s\n", Shown(input).c_str(), Shown(output).c_str());
    std::fflush(stdout);
}

void Reporter::ErrorLine(const std::string& line) {
    ClearProgress();
    std::fprintf(stderr, "ymplay: %s\n", line.c_str());
}

void Reporter::Problem(const std::string& message) { ErrorLine(message); }

void Reporter::Refused(const std::string& path, const std::string& reason) { ErrorLine(Shown(path) + ": " + reason); }

void Reporter::Warning(const std::string& path, const std::string& warning) {
    ErrorLine(Shown(path) + ": warning: " + warning);
}

void Reporter::UsageError(const std::string& message) {
    ErrorLine(message);
    std::fputs("Try 'ymplay --help'.\n", stderr);
}

void Reporter::EnableProgress() {
    // Standard error is tested because the progress line goes there; when it is redirected to a
    // file, Progress returns at once.
    ProgressOn = !Quiet && isatty(STDERR_FILENO);
    // A failed size query, or a reported width of 0, leaves Width at 80.
    if (winsize size{}; ProgressOn && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        Width = size.ws_col;
}

void Reporter::Progress(std::size_t k, std::size_t n, const std::string& name) {
    if (!ProgressOn) return;
    // The last column stays free so the cursor never wraps; the name's folders give way first.
    const std::string count = std::to_string(k) + " of " + std::to_string(n) + "  ";
    // For 3 of 12 the count takes 9 characters, so a width of 80 leaves 70 for the name. The
    // comparison comes first because the unsigned subtraction would wrap to a huge value on a
    // narrow terminal.
    const std::size_t room = Width > count.size() + 1 ? Width - count.size() - 1 : 0;
    std::string line = count + FitPath(Shown(name), room, Utf8_);
    if (Width > 1) line = CutToCharacters(line, Width - 1);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    ProgressShown_ = true;
}

void Reporter::ClearProgress() {
    if (!ProgressShown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    ProgressShown_ = false;
}

void Reporter::Summary(const Counts& counts, double seconds, bool interrupted) {
    if (Quiet) return;
    char line[200];
    std::snprintf(line, sizeof line, "%zu written, %zu skipped, %zu refused", counts.Written, counts.Skipped,
                  counts.Refused);
    // Copied out because line is reused for the time below.
    std::string summary = line;
    if (counts.Failed > 0) summary += ", " + std::to_string(counts.Failed) + " failed";
    std::snprintf(line, sizeof line, " in %.1f s%s", seconds, interrupted ? " (interrupted)" : "");
    ErrorLine(summary + line);
}

}  // namespace ymplay
