// The -j worker pool on its own: tasks in, each worker's whole answer (or why there is none) out.
#include <gtest/gtest.h>

#include <unistd.h>
#include <csignal>
#include <map>
#include <thread>

#include "YmplayTestSupport.h"
#include "ymplay/WorkerPool.h"

using ymplay::WorkerPool;
using ymplay::WorkerResult;

namespace {

struct Recorded {
    std::vector<std::size_t> Started;
    // Keyed by task, since workers may finish in another order than they started.
    std::map<std::size_t, WorkerResult> Finished;
    // Sampled at each start, the moment the number of workers can grow.
    std::size_t MostAtOnce = 0;
};

// Runs the tasks to the end and returns what the callbacks saw. onStart is called from inside the
// start callback, so a test can act in the middle of a run.
Recorded RunAll(WorkerPool& pool, const std::vector<std::size_t>& tasks, const std::atomic<bool>* stop = nullptr,
                const std::function<void(std::size_t)>& onStart = {}) {
    Recorded r;
    pool.Run(tasks, stop,
             {.Started =
                  [&](std::size_t task) {
                      r.Started.push_back(task);
                      r.MostAtOnce = std::max(r.MostAtOnce, pool.Running().size());
                      if (onStart) onStart(task);
                  },
              .Finished = [&](const WorkerResult& result) { r.Finished[result.Task] = result; },
              .Waited = {}});
    return r;
}

}  // namespace

TEST(YmplayWorkerPool, EveryTaskAnswersWholeAtMostJobsAtOnce) {
    // Answers of every size, the empty one and ones far beyond what a pipe holds at once.
    const std::vector<std::size_t> sizes{0, 1, 5000, 70000, 1 << 20, 3};
    auto answer = [&](std::size_t task) {
        std::string text(sizes[task], 'a');
        // The letters depend on both position and task, so mixed-up answers show: task 2 begins c,
        // j, q.
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + task) % 26);
        return text;
    };
    WorkerPool pool(2, [&](std::size_t task, const std::atomic<bool>&) { return answer(task); });
    // Out of numeric order, so that a pool sorting its tasks would fail.
    const std::vector<std::size_t> order{3, 0, 5, 1, 4, 2};
    Recorded r = RunAll(pool, order);
    EXPECT_EQ(r.Started, order);
    EXPECT_LE(r.MostAtOnce, 2u);
    EXPECT_GE(r.MostAtOnce, 1u);
    ASSERT_EQ(r.Finished.size(), sizes.size());
    for (std::size_t task = 0; task < sizes.size(); ++task) {
        SCOPED_TRACE(task);
        const WorkerResult& result = r.Finished[task];
        // Task 0 answers with an empty string, which must still count as an answer and differ from
        // none.
        ASSERT_TRUE(result.Answer.has_value());
        EXPECT_EQ(*result.Answer, answer(task));
        EXPECT_EQ(result.Signal, 0);
        EXPECT_EQ(result.StartError, "");
    }
    EXPECT_TRUE(pool.Running().empty());
}

TEST(YmplayWorkerPool, AWorkerThatEndsWithoutAWholeAnswerGivesNone) {
    // Each task runs in a process of its own, so the kill and the early exit end that worker
    // alone. Signal tells the two apart: SIGKILL for the first, 0 for the second, whose clean exit
    // status still does not make an answer.
    WorkerPool pool(3, [](std::size_t task, const std::atomic<bool>&) -> std::string {
        if (task == 1) raise(SIGKILL);
        if (task == 2) _exit(0);  // ends before it answers
        return "fine";
    });
    Recorded r = RunAll(pool, {0, 1, 2});
    ASSERT_EQ(r.Finished.size(), 3u);
    EXPECT_EQ(r.Finished[0].Answer, "fine");
    EXPECT_FALSE(r.Finished[1].Answer);
    EXPECT_EQ(r.Finished[1].Signal, SIGKILL);
    EXPECT_FALSE(r.Finished[2].Answer);
    EXPECT_EQ(r.Finished[2].Signal, 0);
}

// Once stop is set, no task starts, and the running workers are told to stop and still answer.
TEST(YmplayWorkerPool, AStopStartsNothingMoreAndAsksTheRunningWorkersToStop) {
    std::atomic<bool> stop{false};
    WorkerPool pool(2, [](std::size_t, const std::atomic<bool>& told) -> std::string {
        // Gives up after 3000 naps of 10 ms, about 30 seconds, so a worker that is never told
        // fails the test instead of hanging it.
        for (int i = 0; i < 3000 && !told; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return told ? "stopped" : "ran out";
    });
    ymtest::SetUpSignalStateBeforeFork();
    Recorded r = RunAll(pool, {0, 1, 2, 3, 4}, &stop, [&](std::size_t task) {
        // Set as the second task starts, when both jobs are taken and tasks 2 to 4 still wait.
        if (task == 1) stop = true;
    });
    EXPECT_EQ(r.Started, (std::vector<std::size_t>{0, 1}));
    // Tasks that never started get no result at all, not one without an answer.
    ASSERT_EQ(r.Finished.size(), 2u);
    for (std::size_t task : {0u, 1u}) EXPECT_EQ(r.Finished[task].Answer, "stopped") << task;
}
