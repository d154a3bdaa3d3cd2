#include "ymplay/StopSignals.h"

#include <csignal>

#include "ymplay/Terminal.h"

namespace ymplay {
namespace {

// The signal that asked for a stop (SIGINT or SIGTERM), 0 while none has. Lock-free, so the
// signal handler may set it; the render and playback loops poll it.
std::atomic<int> StopSignal{0};
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct sigaction OldInt {}, OldTerm{};

// The first Ctrl-C or SIGTERM asks for a clean stop. A second one, should the stop ever stall,
// gives the terminal its settings back and ends the program at once by the signal itself.
extern "C" void OnStopSignal(int signal) {
    if (StopSignal.exchange(signal) != 0) {
        RestoreTerminalNow();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    StopRequested.store(true);
}

}  // namespace

StopSignals::StopSignals() {
    StopSignal.store(0);
    StopRequested.store(false);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaction(SIGINT, &action, &OldInt);
    sigaction(SIGTERM, &action, &OldTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &OldInt, nullptr);
    sigaction(SIGTERM, &OldTerm, nullptr);
}

const std::atomic<bool>& StopSignals::Requested() const { return StopRequested; }

const char* StopSignals::How() const { return StopSignal.load() == SIGTERM ? "terminated" : "interrupted"; }

int StopSignals::Status() const { return StopSignal.load() == SIGTERM ? 128 + SIGTERM : 128 + SIGINT; }

}  // namespace ymplay
