#pragma once
// ymplay run as from the command line in a child process, on the virtual sound device, with or
// without a pseudo-terminal for its standard streams; the tests type keys and read the screen.

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "YmplayTestSupport.h"
#include "testsupport/VirtualWaveOut.h"
#include "ymplay/Run.h"

namespace ymtest {

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// A song of `seconds` at 50 Hz whose tone changes every frame; YM3! songs carry no title, so
// the progress line shows the file name.
inline std::vector<std::uint8_t> LongSong(int seconds, const std::string& magic = "YM3!", const std::string& title = "") {
    YmFileSpec spec;
    spec.Magic = magic;
    spec.Title = title;
    for (int i = 0; i < seconds * 50; ++i) spec.Frames.push_back(ToneFrame(static_cast<std::uint16_t>(100 + i % 500)));
    return BuildYmFile(spec);
}

// The songs of a test in a scratch folder of their own: each added is written under its name, and
// its path given back for ymplay's command line. The children's own files go in the folder too.
struct SongFolder {
    explicit SongFolder(const std::string& name) : Dir(ScratchDir(name)) {}
    std::string Add(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        WriteFile(Dir / name, bytes);
        return (Dir / name).string();
    }
    std::filesystem::path Dir;
};

// Runs ymplay's code in a child process on the virtual sound device, as if from the command line.
// With a terminal, the child's standard streams are the slave of a pseudo-terminal the parent
// drives through `master`; without, stdin is /dev/null and stdout and stderr go to files.
class Child {
public:
    Child(std::vector<std::string> args, const std::filesystem::path& dir, bool terminal, bool failDevice = false,
          unsigned short columns = 100, unsigned short rows = 24) {
        setenv("LC_ALL", "C.UTF-8", 1);
        if (terminal) {
            winsize size{};
            size.ws_col = columns;
            size.ws_row = rows;
            EXPECT_EQ(openpty(&Master, &Slave, nullptr, nullptr, &size), 0);
        }
        const std::filesystem::path out = dir / "child-out.txt", err = dir / "child-err.txt";
        SetUpSignalStateBeforeFork();
        // What the test process has buffered would otherwise be written by the child as well.
        std::fflush(stdout);
        std::fflush(stderr);
        Pid = fork();
        if (Pid == 0) {
            if (terminal) {
                close(Master);
                login_tty(Slave);
            } else {
                int in = open("/dev/null", O_RDONLY);
                dup2(in, 0);
                int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(o, 1);
                int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(e, 2);
            }
            // No defaults file of the user's changes what the test asked for.
            setenv("XDG_CONFIG_HOME", (dir / "no-config").c_str(), 1);
            WaveOut::SelectBackend(WaveOut::Backend::Virtual);
            WaveOut::Virtual::Restore();
            WaveOut::Virtual::SetPace(WaveOut::Virtual::Pace::RealTime);
            if (failDevice) WaveOut::Virtual::FailCall(WaveOut::Virtual::Call::Open, WaveOut::MMSYSERR_ALLOCATED);
            const int status = ymplay::Run(args);
            std::fflush(nullptr);  // _exit leaves stdio alone
            _exit(status);
        }
        OutPath = out;
        ErrPath = err;
    }
    ~Child() {
        if (Pid > 0 && !Reaped) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Master >= 0) close(Master);
        if (Slave >= 0) close(Slave);
    }

    // Reads what the terminal shows until `text` appears or the time is up.
    bool WaitFor(const std::string& text, int timeoutMs = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Screen.find(text, Seen) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p{Master, POLLIN, 0};
            if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                char bytes[4096];
                ssize_t n = read(Master, bytes, sizeof bytes);
                if (n > 0) Screen.append(bytes, static_cast<std::size_t>(n));
            }
        }
        Seen = Screen.find(text, Seen) + text.size();
        return true;
    }
    // Resizes the terminal as a window would; the child gets SIGWINCH.
    void Resize(unsigned short columns, unsigned short rows) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ASSERT_EQ(ioctl(Master, TIOCSWINSZ, &size), 0);
    }
    // What the terminal got since the last WaitFor found its text.
    std::string Unread() const { return Screen.substr(Seen); }
    void Type(const std::string& keys) { ASSERT_EQ(write(Master, keys.data(), keys.size()), (ssize_t)keys.size()); }
    termios Settings() const {
        termios t{};
        tcgetattr(Slave, &t);
        return t;
    }
    int Wait(int timeoutMs = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(Pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) return -1;
            if (Master >= 0) WaitFor("\x01never", 20);  // keep the terminal drained
        }
        Reaped = true;
        // What the child wrote just before it ended may still wait in the terminal: read it too.
        if (Master >= 0) WaitFor("\x01never", 100);
        return ExitStatus(status);
    }
    std::string Out() const { return Slurp(OutPath); }
    std::string Err() const { return Slurp(ErrPath); }

    pid_t Pid = -1;
    std::string Screen;

private:
    int Master = -1, Slave = -1;
    std::size_t Seen = 0;
    bool Reaped = false;
    std::filesystem::path OutPath, ErrPath;
};

inline bool Quiet(const termios& t) { return !(t.c_lflag & ECHO) && !(t.c_lflag & ICANON) && (t.c_lflag & ISIG); }
inline bool Restored(const termios& t) { return (t.c_lflag & ECHO) && (t.c_lflag & ICANON) && (t.c_lflag & ISIG); }

}  // namespace ymtest
