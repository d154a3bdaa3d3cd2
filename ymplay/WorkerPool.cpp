#include "ymplay/WorkerPool.h"
#include "ymplay/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ymplay {
namespace {

// A worker stops on every stop signal however often they come, so it always gets to clean up
// (a render removes its temporary file); only the parent gives up on a second Ctrl-C.
std::atomic<bool> WorkerStop{false};
extern "C" void OnWorkerStop(int) { WorkerStop.store(true); }

void BecomeWorker(const std::atomic<bool>* parentStop, pid_t parent) {
    struct sigaction action {};
    action.sa_handler = OnWorkerStop;
    sigemptyset(&action.sa_mask);
    for (int signal : StopSignalNumbers) sigaction(signal, &action, nullptr);
    // Should the parent die, its workers stop too instead of working on unseen.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent || (parentStop && parentStop->load())) WorkerStop.store(true);
}

// An answer travels as its length, then its bytes, so one cut short is known as such.
using FrameLength = std::uint32_t;

void WriteAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

std::string Framed(const std::string& answer) {
    const auto length = static_cast<FrameLength>(answer.size());
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    return frame + answer;
}

std::optional<std::string> Unframed(const std::string& received) {
    FrameLength length = 0;
    if (received.size() < sizeof length) return std::nullopt;
    std::memcpy(&length, received.data(), sizeof length);
    if (received.size() != sizeof length + length) return std::nullopt;
    return received.substr(sizeof length);
}

}  // namespace

std::vector<std::size_t> WorkerPool::Running() const {
    std::vector<std::size_t> tasks;
    for (const Worker& worker : Workers) tasks.push_back(worker.Task);
    return tasks;
}

std::optional<WorkerResult> WorkerPool::Start(std::size_t task, const std::atomic<bool>* stop) {
    auto failed = [&] { return WorkerResult{task, std::nullopt, std::strerror(errno), 0}; };
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return failed();
    // Whatever waits in the parent's buffers must not be printed a second time by the worker.
    std::fflush(stdout);
    std::fflush(stderr);
    // A stop signal that comes while the worker is being born waits until the worker handles it.
    sigset_t stopSignals, before;
    sigemptyset(&stopSignals);
    for (int signal : StopSignalNumbers) sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        BecomeWorker(stop, parent);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        WriteAll(fds[1], Framed(Task(task, WorkerStop)));
        _exit(0);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(fds[1]);
    if (pid < 0) {
        const WorkerResult result = failed();
        close(fds[0]);
        return result;
    }
    Workers.push_back({pid, fds[0], task, {}});
    return std::nullopt;
}

WorkerResult WorkerPool::Reap(Worker& worker) {
    close(worker.Pipe);
    int status = 0;
    while (waitpid(worker.Pid, &status, 0) < 0 && errno == EINTR) {}
    WorkerResult result{worker.Task, Unframed(worker.Received), {}, 0};
    if (!result.Answer && WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    return result;
}

void WorkerPool::Run(const std::vector<std::size_t>& tasks, const std::atomic<bool>* stop, const Events& events) {
    const auto stopping = [&] { return stop && stop->load(); };
    std::size_t next = 0;
    bool forwarded = false;
    while (next < tasks.size() || !Workers.empty()) {
        while (!stopping() && Workers.size() < Jobs && next < tasks.size()) {
            const std::size_t task = tasks[next++];
            if (auto failure = Start(task, stop)) {
                events.Finished(*failure);
                continue;
            }
            events.Started(task);
        }
        if (Workers.empty()) break;

        if (stopping() && !forwarded) {
            for (const Worker& worker : Workers) kill(worker.Pid, SIGTERM);
            forwarded = true;
        }
        std::vector<pollfd> watch;
        for (const Worker& worker : Workers) watch.push_back({worker.Pipe, POLLIN, 0});
        // A short timeout: a Ctrl-C that lands just before poll is still seen at once.
        if (poll(watch.data(), watch.size(), 100) <= 0) continue;
        for (std::size_t i = Workers.size(); i-- > 0;) {
            if (!watch[i].revents) continue;
            Worker& worker = Workers[i];
            char chunk[4096];
            const ssize_t got = read(worker.Pipe, chunk, sizeof chunk);
            if (got > 0) {
                worker.Received.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            // The pipe's end: the worker is done.
            const WorkerResult result = Reap(worker);
            Workers.erase(Workers.begin() + static_cast<std::ptrdiff_t>(i));
            events.Finished(result);
        }
        if (events.Waited) events.Waited();
    }
}

}  // namespace ymplay
