#pragma once
// Ctrl-C, Ctrl-\\, SIGTERM and SIGHUP (a closed terminal window, a dropped ssh link) while ymplay
// runs: the first asks for a clean stop, which the loops poll, so the terminal gets its settings
// back and no temporary output is left behind. A write past the file-size limit fails with the
// system's reason ("File too large") instead of ending ymplay by SIGXFSZ.

#include <atomic>
#include <csignal>

namespace ymplay {

// The signals that stop ymplay cleanly, in ymplay and in its workers.
inline constexpr int StopSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

class StopSignals {
public:
    // Installs the handlers; the destructor puts the previous ones back.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by the first stop signal.
    const std::atomic<bool>& Requested() const;
    // How the run was stopped ("interrupted", "terminated", "hung up" or "quit"), and the shell's
    // status for it: 128 plus the signal.
    const char* How() const;
    int Status() const;
};

}  // namespace ymplay
