// ymplay on the real default sound device: with a sound server the whole song is heard and
// nothing reaches stderr; without one, a single line says what is missing; a server that quits
// while a song plays, or while it is paused, ends ymplay at once with one line. And the live view
// on a terminal emulator that re-wraps its lines when the window is resized.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ToolRunner.h"
#include "YmplayTestSupport.h"
#include "tests/SoundServer.h"
#include "ymplay/View.h"

using namespace ymtest;

namespace {

// Sets PULSE_SERVER for the programs started meanwhile, and puts back what was there.
class PulseServerFor {
public:
    explicit PulseServerFor(const std::string& address) {
        if (const char* old = std::getenv("PULSE_SERVER")) old_ = old;
        setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~PulseServerFor() {
        if (old_)
            setenv("PULSE_SERVER", old_->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
    }

private:
    std::optional<std::string> old_;
};

// A song of one steady tone, of `frames` at 50 Hz (half a second unless told).
std::filesystem::path WriteSong(const std::filesystem::path& dir, const std::string& name, std::size_t frames = 25) {
    YmFileSpec spec;
    spec.Magic = "YM3!";
    spec.Frames = ToneFrames(frames);
    WriteFile(dir / name, BuildYmFile(spec));
    return dir / name;
}

// How long something above the threshold sounds, in seconds at 44.1 kHz, counted in steps of
// 10 ms: a gap where the sound server ran dry on a busy machine does not count.
double SoundingSeconds(const std::vector<float>& x, float threshold) {
    constexpr std::size_t step = 441;
    std::size_t sounding = 0;
    for (std::size_t at = 0; at < x.size(); at += step) {
        const auto end = x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), at + step));
        sounding += std::any_of(x.begin() + static_cast<std::ptrdiff_t>(at), end,
                                [&](float v) { return std::fabs(v) > threshold; });
    }
    return static_cast<double>(sounding) * step / 44100;
}

TEST(YmplaySoundOutput, PlaysThroughASoundServerToTheLastFrameWithNothingOnStderr) {
    const std::string server = soundtest::StartPulse();
    ASSERT_FALSE(server.empty()) << "could not start a PulseAudio server with a null sink";
    const auto dir = ScratchDir("sound-server");
    WriteSong(dir, "song.ym", 100);  // two seconds

    soundtest::MonitorRecorder recorder(server, dir / "heard.raw");
    ASSERT_TRUE(recorder.Started());
    ASSERT_TRUE(recorder.WaitUntilRecording(std::chrono::seconds(10)));
    PulseServerFor pulse(server);
    const tooltest::RunResult run = tooltest::RunTool({YMPLAY_EXE, (dir / "song.ym").string()});
    EXPECT_TRUE(recorder.WaitUntilRecorded(std::chrono::steady_clock::now() + std::chrono::milliseconds(300),
                                           std::chrono::seconds(10)));
    recorder.Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The end of the song is heard too: what the device still held when the song ended plays out.
    const double heardSeconds = SoundingSeconds(recorder.Mono(), 100.0f);
    EXPECT_GT(heardSeconds, 1.97);
    EXPECT_LT(heardSeconds, 2.1);
    std::filesystem::remove_all(dir);
}

TEST(YmplaySoundOutput, WithoutASoundServerOneLineSaysWhatIsMissing) {
    const auto dir = ScratchDir("no-sound-server");
    const auto first = WriteSong(dir, "first.ym");
    const auto second = WriteSong(dir, "second.ym");
    PulseServerFor pulse(soundtest::NoServer());
    const tooltest::RunResult run = tooltest::RunTool({YMPLAY_EXE, first.string(), second.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ymplay: no sound output could be opened; is PulseAudio or PipeWire running?\n");
    std::filesystem::remove_all(dir);
}

// ymplay started with its output on pipes, for a test that acts while it plays; killed if the
// test leaves it running.
class RunningYmplay {
public:
    explicit RunningYmplay(const std::vector<std::string>& args) {
        if (pipe(out_) != 0 || pipe(err_) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_[1], 2);
        std::vector<std::string> all = {YMPLAY_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, YMPLAY_EXE, &actions, nullptr, argv.data(), ::environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out_[1]);
        close(err_[1]);
    }
    ~RunningYmplay() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_[0]);
        close(err_[0]);
    }
    bool Started() const { return pid_ > 0; }
    // Waits for the first line on stdout: the song is playing once ymplay shows it.
    bool WaitForFirstLine(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (char c = 0; c != '\n';) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{out_[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
            if (read(out_[0], &c, 1) != 1) return false;
        }
        return true;
    }
    // The exit status once it exits within the timeout, else nothing (and it is left running).
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        int status = 0;
        const bool exited = vxtest::WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout,
                                            std::chrono::milliseconds(10));
        if (!exited) return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() {
        std::string text;
        char chunk[4096];
        for (ssize_t n; (n = read(err_[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_[2] = {-1, -1};
    int err_[2] = {-1, -1};
};

// The private server of one test, stopped (if the test has not stopped it) when the test ends.
class PrivatePulse {
public:
    explicit PrivatePulse(const std::filesystem::path& dir)
        : address_(soundtest::StartPulse(dir)), pidFile_(dir / "runtime" / "pulse" / "pid") {}
    ~PrivatePulse() { Stop(SIGTERM); }
    const std::string& Address() const { return address_; }
    // Sends the signal to the server; whether it had one to send it to.
    bool Stop(int signal) {
        std::ifstream in(pidFile_);
        pid_t pid = 0;
        if (!(in >> pid) || pid <= 0) return false;
        in.close();
        std::filesystem::remove(pidFile_);
        return kill(pid, signal) == 0;
    }

private:
    std::string address_;
    std::filesystem::path pidFile_;
};

TEST(YmplaySoundOutput, ASoundServerThatQuitsMidSongEndsTheWholeListAtOnceWithOneLine) {
    // A server told to quit, and one that dies.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "server quits" : "server is killed");
        const auto dir = ScratchDir(signal == SIGTERM ? "server-quits" : "server-killed");
        WriteSong(dir, "long.ym", 1500);  // thirty seconds
        const auto next = WriteSong(dir, "next.ym");
        PrivatePulse server(dir / "pulse");
        ASSERT_FALSE(server.Address().empty()) << "could not start a PulseAudio server with a null sink";
        PulseServerFor pulse(server.Address());

        RunningYmplay ymplay({(dir / "long.ym").string(), next.string()});
        ASSERT_TRUE(ymplay.Started());
        ASSERT_TRUE(ymplay.WaitForFirstLine(std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(server.Stop(signal));
        // Noticed within a second; the bound leaves room for a busy machine, far short of the song.
        const std::optional<int> status = ymplay.WaitForExit(std::chrono::seconds(5));
        ASSERT_TRUE(status.has_value()) << "ymplay played on after its sound server was gone";
        EXPECT_EQ(*status, 1);
        const std::string err = ymplay.Stderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("ymplay: the sound device was lost (", 0), 0u) << err;
        EXPECT_GT(err.size(), std::string("ymplay: the sound device was lost ()\n").size()) << err;  // with a reason
        EXPECT_EQ(err.substr(err.size() - 2), ")\n") << err;
    }
}

// ymplay on a pseudo-terminal of its own, so that keys can pause it; killed if the test leaves
// it running.
class YmplayOnATerminal {
public:
    explicit YmplayOnATerminal(const std::string& song) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 24;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            execl(YMPLAY_EXE, YMPLAY_EXE, song.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~YmplayOnATerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool Started() const { return pid_ > 0; }
    void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Reads what the terminal shows until `text` appears or the time is up.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until) return false;
            ReadSome(50);
        }
        return true;
    }
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout) {
        int status = 0;
        const bool exited = vxtest::WaitFor(
            [&] {
                ReadSome(0);
                return waitpid(pid_, &status, WNOHANG) == pid_;
            },
            timeout, std::chrono::milliseconds(10));
        if (!exited) return std::nullopt;
        pid_ = -1;
        while (ReadSome(100)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Screen() const { return screen_; }

private:
    bool ReadSome(int waitMs) {
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, waitMs) != 1 || !(ready.revents & POLLIN)) return false;
        char chunk[4096];
        const ssize_t n = read(master_, chunk, sizeof chunk);
        if (n <= 0) return false;
        screen_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
};

TEST(YmplaySoundOutput, ASoundServerThatQuitsWhileTheSongIsPausedIsNoticedAtOnce) {
    const auto dir = ScratchDir("server-quits-paused");
    WriteSong(dir, "long.ym", 1500);  // thirty seconds
    PrivatePulse server(dir / "pulse");
    ASSERT_FALSE(server.Address().empty()) << "could not start a PulseAudio server with a null sink";
    PulseServerFor pulse(server.Address());

    YmplayOnATerminal ymplay((dir / "long.ym").string());
    ASSERT_TRUE(ymplay.Started());
    ASSERT_TRUE(ymplay.WaitFor("0:00 / 0:30", std::chrono::seconds(10))) << ymplay.Screen();
    ymplay.Type(" ");
    ASSERT_TRUE(ymplay.WaitFor("(paused)", std::chrono::seconds(5))) << ymplay.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(server.Stop(SIGTERM));
    // Noticed within a second; the bound leaves room for a busy machine, far short of waiting for
    // a key that never comes.
    const std::optional<int> status = ymplay.WaitForExit(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "ymplay stayed paused after its sound server was gone: " << ymplay.Screen();
    EXPECT_EQ(*status, 1);
    const std::string& screen = ymplay.Screen();
    EXPECT_NE(screen.find("ymplay: the sound device was lost ("), std::string::npos) << screen;
    EXPECT_EQ(screen.find("no sound output could be opened"), std::string::npos) << screen;
    std::filesystem::remove_all(dir);
}

// A terminal emulator of its own (tmux, on a private socket), which re-wraps its lines when its
// window is resized as most desktop terminals do; its sessions end with it.
class Tmux {
public:
    explicit Tmux(const std::filesystem::path& dir) : socket_((dir / "tmux.sock").string()) {
        std::ofstream(dir / "tmux.conf") << "set -g status off\nset -g history-limit 2000\n";
        config_ = (dir / "tmux.conf").string();
    }
    ~Tmux() { Do({"kill-server"}); }
    // Runs a tmux command; whether it succeeded (out receives what tmux said).
    bool Do(std::vector<std::string> command, std::string* out = nullptr) {
        std::vector<std::string> argv = {"tmux", "-u", "-f", config_, "-S", socket_};
        argv.insert(argv.end(), command.begin(), command.end());
        const tooltest::RunResult run = tooltest::RunTool(argv);
        if (out) *out = run.out + run.err;
        return run.exitCode == 0;
    }
    // The pane's lines, those scrolled into its history first.
    std::vector<std::string> Lines() {
        std::string text;
        Do({"capture-pane", "-p", "-S", "-", "-t", "view"}, &text);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    bool WaitForLine(const std::string& start, std::chrono::milliseconds timeout) {
        return vxtest::WaitFor(
            [&] {
                const std::vector<std::string> lines = Lines();
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(start, 0) == 0; });
            },
            timeout, std::chrono::milliseconds(50));
    }

private:
    std::string socket_, config_;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Plays a minute of tone with ymplay in a tmux window of 100x30 named "view", after the shell
// commands given, then says how ymplay ended and waits; false when tmux could not start (said
// receives why).
bool PlayInTmux(Tmux& tmux, const std::filesystem::path& dir, const std::string& before, std::string& said) {
    WriteSong(dir, "song.ym", 3000);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("TMUX");
    std::ofstream(dir / "run.sh") << before << "'" << YMPLAY_EXE << "' '" << (dir / "song.ym").string()
                                  << "'\necho \"ended $?\"\nsleep 60\n";
    return tmux.Do({"new-session", "-d", "-s", "view", "-x", "100", "-y", "30", "sh " + (dir / "run.sh").string()},
                   &said);
}

// Going from a wide window to a small one and back: a terminal that re-wraps turns each line of
// the old view into several; what stays on the screen and in its history is the shell's lines
// whole, then one view, and after q the song's last line.
TEST(YmplaySoundOutput, AViewResizedOnATerminalThatReWrapsLeavesNoFragments) {
    const auto dir = ScratchDir("rewrap");
    const std::string server = soundtest::StartPulse();
    ASSERT_FALSE(server.empty()) << "could not start a PulseAudio server with a null sink";
    PulseServerFor pulse(server);

    // The shell's lines before ymplay: one wider than the small window, so that it is re-wrapped too.
    const std::string wide = std::string(70, '=') + " wide";
    const std::vector<std::string> shell = {"$ ls", "song.ym", "$ echo " + wide, wide, "$ ymplay song.ym"};
    std::string before;
    for (const std::string& line : shell) before += "echo '" + line + "'\n";
    Tmux tmux(dir);
    std::string said;
    if (!PlayInTmux(tmux, dir, before, said)) GTEST_SKIP() << "tmux could not start: " << said;
    ASSERT_TRUE(tmux.WaitForLine("vol 100%  song.ym", std::chrono::seconds(10))) << Joined(tmux.Lines());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The view as it is wide and as it is again after the small window: the shell's lines, then
    // the view's six, nothing else.
    auto expectOneView = [&](const std::string& when) {
        std::vector<std::string> shown = tmux.Lines();
        shown.erase(std::remove(shown.begin(), shown.end(), std::string()), shown.end());
        const std::vector<std::string> starts = {"A  ", "B  ", "C  ", "noise ", "vol 100%  song.ym", "song.ym  0:"};
        ASSERT_EQ(shown.size(), shell.size() + starts.size()) << when << "\n" << Joined(shown);
        for (std::size_t i = 0; i < shell.size(); ++i) EXPECT_EQ(shown[i], shell[i]) << when << "\n" << Joined(shown);
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(shown[shell.size() + i].rfind(starts[i], 0), 0u) << when << "\n" << Joined(shown);
    };
    expectOneView("before the resize");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(tmux.Do({"resize-window", "-t", "view", "-x", "30", "-y", "6"}, &said)) << said;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_TRUE(tmux.Do({"resize-window", "-t", "view", "-x", "100", "-y", "30"}, &said)) << said;
        ASSERT_TRUE(tmux.WaitForLine("vol 100%  song.ym", std::chrono::seconds(10))) << Joined(tmux.Lines());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        expectOneView("after 30x6 and back");
    }

    ASSERT_TRUE(tmux.Do({"send-keys", "-t", "view", "q"}, &said)) << said;
    ASSERT_TRUE(tmux.WaitForLine("ended ", std::chrono::seconds(10))) << Joined(tmux.Lines());
    std::vector<std::string> shown = tmux.Lines();
    shown.erase(std::remove(shown.begin(), shown.end(), std::string()), shown.end());
    ASSERT_EQ(shown.size(), shell.size() + 2) << Joined(shown);
    for (std::size_t i = 0; i < shell.size(); ++i) EXPECT_EQ(shown[i], shell[i]) << Joined(shown);
    EXPECT_EQ(shown[shell.size()].rfind("song.ym  0:0", 0), 0u) << Joined(shown);
    EXPECT_EQ(shown.back(), "ended 0") << Joined(shown);
    std::filesystem::remove_all(dir);
}

// A view whose first line is the screen's first, as after a clear: tmux keeps what a clear of the
// whole screen takes in its history, so a redraw that cleared from there would leave a copy of
// the view in it every time. What the window holds is the view alone, and its history nothing.
TEST(YmplaySoundOutput, AViewAtTheTopOfTheScreenLeavesNoCopiesInTheHistory) {
    const auto dir = ScratchDir("top");
    const std::string server = soundtest::StartPulse();
    ASSERT_FALSE(server.empty()) << "could not start a PulseAudio server with a null sink";
    PulseServerFor pulse(server);
    Tmux tmux(dir);
    std::string said;
    if (!PlayInTmux(tmux, dir, "printf '\\033[H\\033[2J'\n", said)) GTEST_SKIP() << "tmux could not start: " << said;
    ASSERT_TRUE(tmux.WaitForLine("vol 100%  song.ym", std::chrono::seconds(10))) << Joined(tmux.Lines());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // about twenty redraws

    std::string history;
    ASSERT_TRUE(tmux.Do({"display-message", "-p", "-t", "view", "#{history_size}"}, &history)) << history;
    EXPECT_EQ(history, "0\n") << Joined(tmux.Lines());
    std::vector<std::string> shown = tmux.Lines();
    shown.erase(std::remove(shown.begin(), shown.end(), std::string()), shown.end());
    ASSERT_EQ(shown.size(), ymplay::ViewLineCount) << Joined(shown);
    EXPECT_EQ(shown.front().rfind("A  ", 0), 0u) << Joined(shown);
    EXPECT_EQ(shown.back().rfind("song.ym  0:0", 0), 0u) << Joined(shown);
    ASSERT_TRUE(tmux.Do({"send-keys", "-t", "view", "q"}, &said)) << said;
    ASSERT_TRUE(tmux.WaitForLine("ended 0", std::chrono::seconds(10))) << Joined(tmux.Lines());
}

}  // namespace
