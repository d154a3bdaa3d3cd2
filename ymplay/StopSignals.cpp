#include "ymplay/StopSignals.h"

#include <csignal>
#include <iterator>

#include "ymplay/Terminal.h"

namespace ymplay {
namespace {

// The signal that asked for a stop, 0 while none has. Lock-free, so the
// signal handler may set it; the render and playback loops poll it.
std::atomic<int> StopSignal{0};
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct sigaction Old[std::size(StopSignalNumbers)] = {}, OldFileSize{};

// The first stop signal asks for a clean stop. A second one, should the stop ever stall,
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
    for (int signal : StopSignalNumbers) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(StopSignalNumbers); ++i) sigaction(StopSignalNumbers[i], &action, &Old[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &OldFileSize);
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(StopSignalNumbers); ++i) sigaction(StopSignalNumbers[i], &Old[i], nullptr);
    sigaction(SIGXFSZ, &OldFileSize, nullptr);
}

const std::atomic<bool>& StopSignals::Requested() const { return StopRequested; }

const char* StopSignals::How() const {
    switch (StopSignal.load()) {
    case SIGTERM: return "terminated";
    case SIGHUP: return "hung up";
    case SIGQUIT: return "quit";
    default: return "interrupted";
    }
}

int StopSignals::Status() const { return 128 + (StopSignal.load() ? StopSignal.load() : SIGINT); }

}  // namespace ymplay
