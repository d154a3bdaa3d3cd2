#include "ymplay/Terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

namespace ymplay {
namespace {

// The settings to put back, readable from a signal handler: written before Saved is set. The
// quiet settings go back in place when a suspended ymplay is continued in the foreground.
termios SavedSettings{};
termios QuietSettings{};
volatile std::sig_atomic_t Saved = 0;

// Time spent suspended (Ctrl-Z until continued), for the player's clock; lock-free, so the
// handlers may touch it.
std::atomic<std::int64_t> StoppedAtNs{0};
std::atomic<std::int64_t> SuspendedNs{0};
// The terminal a live view is on (-1: none), and the lines it takes from the cursor down.
std::atomic<int> ViewFd{-1};
std::atomic<std::size_t> ViewLines{0};
struct sigaction OldStop {
}, OldContinue{};

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Ctrl-Z: the shell gets its terminal back as it was, then ymplay stops until continued.
void OnStop(int) {
    const int error = errno;
    StoppedAtNs.store(MonotonicNs());
    // The view stays as it was drawn, and the shell's lines come below it: the cursor, at the
    // view's first line, moves past its last (scrolling the screen where the view ends at its
    // bottom). The line wrap is on again, should the stop have come in the middle of a redraw.
    if (const int fd = ViewFd.load(); fd >= 0) {
        static const char below[] = "\033[?7h\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n";
        const std::size_t wrapOn = 5, lines = std::min(ViewLines.load(), sizeof below - 1 - wrapOn);
        [[maybe_unused]] const ssize_t written = write(fd, below, wrapOn + lines);
    }
    if (Saved) tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
    kill(getpid(), SIGSTOP);
    errno = error;
}

// Continued: keys work again at once when ymplay is back in the foreground (in the background,
// touching the terminal would stop it again; a later fg continues it once more).
void OnContinue(int) {
    const int error = errno;
    if (const std::int64_t stoppedAt = StoppedAtNs.exchange(0); stoppedAt != 0)
        SuspendedNs.fetch_add(MonotonicNs() - stoppedAt);
    if (Saved && InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &QuietSettings);
    errno = error;
}

}  // namespace

KeyInput::KeyInput() {
    // A background job that touched the terminal would be stopped by SIGTTOU.
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    termios settings{};
    if (tcgetattr(STDIN_FILENO, &settings) != 0) return;
    SavedSettings = settings;
    Saved = 1;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    QuietSettings = settings;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) {
        RestoreTerminalNow();
        return;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = OnStop;
    sigaction(SIGTSTP, &action, &OldStop);
    action.sa_handler = OnContinue;
    sigaction(SIGCONT, &action, &OldContinue);
    Handlers_ = true;
    Active_ = true;
}

KeyInput::~KeyInput() {
    if (Handlers_) {
        sigaction(SIGTSTP, &OldStop, nullptr);
        sigaction(SIGCONT, &OldContinue, nullptr);
    }
    RestoreTerminalNow();
}

std::vector<Key> KeyInput::Wait(int timeoutMs) {
    if (!Active_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return {};
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, timeoutMs) > 0 && (input.revents & POLLIN)) {
        // Everything typed so far is taken at once (reads do not wait: VMIN and VTIME are 0).
        char bytes[256];
        std::size_t taken = 0;
        while (taken < 4096) {
            const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
            if (count <= 0) break;
            Pending.append(bytes, static_cast<std::size_t>(count));
            taken += static_cast<std::size_t>(count);
        }
        if (taken == 0) Active_ = false;  // readable yet nothing to read: the terminal hung up
    } else if (input.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The terminal went away: stop asking it, and keep the pace.
        Active_ = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    }
    return TakeKeys(Pending);
}

void SetViewTerminal(int fd, std::size_t lines) {
    ViewLines.store(lines);
    ViewFd.store(fd);
}

std::chrono::nanoseconds TakeSuspendedTime() { return std::chrono::nanoseconds(SuspendedNs.exchange(0)); }

void RestoreTerminalNow() {
    if (!Saved) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedSettings);
    Saved = 0;
}

}  // namespace ymplay
