#pragma once
// Ctrl-C and SIGTERM while ymplay runs: the first asks for a clean stop, which the loops poll.

#include <atomic>

namespace ymplay {

class StopSignals {
public:
    // Installs the handlers; the destructor puts the previous ones back.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first stop signal.
    const std::atomic<bool>& Requested() const;
    // How the run was stopped ("interrupted" or "terminated"), and the shell's status for it:
    // 128 plus the signal.
    const char* How() const;
    int Status() const;
};

}  // namespace ymplay
