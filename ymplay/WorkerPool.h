#pragma once
// Tasks run each in a worker process of its own, a set number at once (the emulated chip exists
// once per process). A worker's answer comes back whole or not at all.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ymplay {

// How a task ended, as the parent sees it.
struct WorkerResult {
    std::size_t Task = 0;
    std::optional<std::string> Answer;  // what the work returned; none when the worker gave no whole answer
    std::string StartError;             // the worker could not be started: the system's reason
    int Signal = 0;                     // the signal that ended a worker that gave no answer
};

class WorkerPool {
public:
    // Runs in the worker process; stop is set when the worker is asked to stop. What it returns is
    // the task's answer.
    using Work = std::function<std::string(std::size_t task, const std::atomic<bool>& stop)>;

    struct Events {
        std::function<void(std::size_t task)> Started;
        std::function<void(const WorkerResult&)> Finished;
        std::function<void()> Waited;  // after the answers of one wait are handed on
    };

    WorkerPool(std::size_t jobs, Work work) : Jobs(jobs < 1 ? 1 : jobs), Task(std::move(work)) {}

    // Runs the tasks in the order given. Once stop is set no task starts any more and the running
    // workers are asked to stop; Run returns when the last of them has ended. Tasks never started
    // get no event.
    void Run(const std::vector<std::size_t>& tasks, const std::atomic<bool>* stop, const Events& events);

    // The tasks running now, in the order they started.
    std::vector<std::size_t> Running() const;

private:
    struct Worker {
        int Pid = -1;
        int Pipe = -1;
        std::size_t Task = 0;
        std::string Received;
    };

    std::size_t Jobs;
    Work Task;
    std::vector<Worker> Workers;

    std::optional<WorkerResult> Start(std::size_t task, const std::atomic<bool>* stop);
    WorkerResult Reap(Worker& worker);
};

}  // namespace ymplay
