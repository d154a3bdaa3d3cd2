#pragma once
// The sound server of the real-device tests: a private PulseAudio with a null sink "vx_null",
// started by scripts/pulse-null-sink.sh (or found running), and an address that reaches nothing.

#include <cstdio>
#include <filesystem>
#include <string>

namespace soundtest {

// The server's address for PULSE_SERVER, or empty when none could be started.
inline std::string StartPulse() {
    const std::string command = std::string(VX_SOURCE_DIR) + "/scripts/pulse-null-sink.sh";
    std::FILE* out = popen(command.c_str(), "r");
    if (!out) return {};
    char line[512] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    const int status = pclose(out);
    if (!got || status != 0) return {};
    std::string server(line);
    while (!server.empty() && (server.back() == '\n' || server.back() == '\r')) server.pop_back();
    return server;
}

// An address for PULSE_SERVER where no server answers.
inline std::string NoServer() {
    return "unix:" + (std::filesystem::temp_directory_path() / "vx-no-sound-server" / "native").string();
}

}  // namespace soundtest
