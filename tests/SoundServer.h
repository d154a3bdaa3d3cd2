#pragma once
// The sound server of the real-device tests: a private PulseAudio with a null sink "vx_null",
// started by scripts/pulse-null-sink.sh (or found running), and an address that reaches nothing.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/Pcm.h"
#include "testsupport/Waiting.h"

extern char** environ;

namespace soundtest {

// The server's address for PULSE_SERVER, or empty when none could be started. With a folder, a
// server of the test's own is started there (its pid in privateDir/runtime/pulse/pid), for a test
// that stops it; otherwise the shared one.
inline std::string StartPulse(const std::filesystem::path& privateDir = {}) {
    std::string command = std::string(VX_SOURCE_DIR) + "/scripts/pulse-null-sink.sh";
    if (!privateDir.empty()) command = "VX_PULSE_DIR='" + privateDir.string() + "' " + command;
    std::FILE* out = popen(command.c_str(), "r");
    char line[512] = {};
    const bool got = out && std::fgets(line, sizeof line, out) != nullptr;
    const int status = out ? pclose(out) : -1;
    if (!got || status != 0) return {};
    std::string server(line);
    while (!server.empty() && (server.back() == '\n' || server.back() == '\r')) server.pop_back();
    return server;
}

// An address for PULSE_SERVER where no server answers.
inline std::string NoServer() {
    return "unix:" + (std::filesystem::temp_directory_path() / "vx-no-sound-server" / "native").string();
}

// A recorder of the null sink's monitor, as raw 16-bit stereo at 44,100 Hz.
class MonitorRecorder {
public:
    MonitorRecorder(const std::string& server, const std::filesystem::path& file) : file_(file) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string serverArg = "--server=" + server;
        std::vector<std::string> args = {"parec",          serverArg,          "--device=vx_null.monitor",
                                         "--format=s16le", "--rate=44100",     "--channels=2",
                                         "--raw",          "--latency-msec=20"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), ::environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~MonitorRecorder() { Finish(); }
    bool Started() const { return pid_ > 0; }
    void Finish() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Waits until the recording has begun (the monitor delivers silence from the start).
    bool WaitUntilRecording(std::chrono::milliseconds timeout) {
        const bool began = vxtest::WaitFor([this] { return Recorded() > 0; }, timeout, std::chrono::milliseconds(10));
        // Where the recording's first sample lies in time, from how much it holds already.
        began_ = std::chrono::steady_clock::now() -
                 std::chrono::microseconds(Recorded() * 1000000 / BytesPerSecond);
        return began;
    }
    // Waits until the recording reaches the given moment: the recorder may fall behind on a busy
    // machine, and what it has not written yet is not heard. Needs WaitUntilRecording first.
    bool WaitUntilRecorded(std::chrono::steady_clock::time_point until, std::chrono::milliseconds timeout) const {
        const auto wanted = std::chrono::duration_cast<std::chrono::microseconds>(until - began_).count();
        const auto bytes = static_cast<std::uintmax_t>(std::max<std::int64_t>(wanted, 0)) * BytesPerSecond / 1000000;
        return vxtest::WaitFor([&] { return Recorded() >= bytes; }, timeout, std::chrono::milliseconds(10));
    }
    // Left and right averaged.
    std::vector<float> Mono() const {
        std::ifstream in(file_, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return vxtest::MonoOf(bytes);
    }

private:
    static constexpr std::uintmax_t BytesPerSecond = 44100 * 4;  // 16-bit stereo
    std::uintmax_t Recorded() const {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file_, error);
        return error ? 0 : size;
    }

    std::filesystem::path file_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point began_{};
};

}  // namespace soundtest
