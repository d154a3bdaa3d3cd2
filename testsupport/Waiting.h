#pragma once
// Waiting for what another thread or process does: always with a bound, so that a fault fails
// the test instead of hanging it.

#include <chrono>
#include <functional>
#include <thread>

namespace vxtest {

// Asks `condition` every `interval` until it holds; false when `timeout` passes first.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                    std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace vxtest
