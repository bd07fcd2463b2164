/*
 * Checks how a worker count is chosen, how a machine's threads are divided among jobs, and how the
 * pool runs, reports and drains its tasks. Submitted tasks hand results and exceptions back
 * through futures, while enqueued ones have no future and their exceptions go to the log. The log
 * tests read the process-wide logger through a scoped collector, which is declared before the pool
 * so that it outlives it.
 */
#include "engine/runtime/logger.h"
#include "engine/runtime/thread_pool.h"
#include "engine/runtime/worker_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemo {
namespace {

using namespace std::chrono_literals;

// Collects the "pool" lines of the process-wide logger, at every level, while it lives.
class PoolLog {
public:
    struct Line {
        LogLevel level;
        std::string message;
    };

    // The old level is saved before it is lowered to 0, so the destructor can put it back for
    // later tests. The sink holds its own reference to the shared state and does not depend on
    // this object's address.
    PoolLog() : saved_min_level_(Logger::instance().min_level) {
        Logger::instance().min_level = 0;
        Logger::instance().set_sink(
            [state = state_](LogLevel level, std::string_view category, std::string_view text) {
                if (category != "pool")
                    return;
                std::lock_guard lock(state->mutex);
                state->lines.push_back({level, std::string(text)});
            });
    }
    ~PoolLog() {
        // Flushed first, so that lines still pending reach this collector before the sink is taken
        // away.
        Logger::instance().flush();
        Logger::instance().set_sink({});
        Logger::instance().min_level = saved_min_level_;
    }
    // A copy would reset the sink and the level a second time.
    PoolLog(const PoolLog&) = delete;
    PoolLog& operator=(const PoolLog&) = delete;

    std::vector<Line> lines() const {
        // Lines may not have reached the sink yet, so they are flushed before the copy is taken.
        // The flush comes before the lock because the sink takes the same mutex.
        Logger::instance().flush();
        std::lock_guard lock(state_->mutex);
        return state_->lines;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Line& line : lines())
            out.push_back(line.message);
        return out;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<Line> lines;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
    int saved_min_level_;
};

// True when `n` tasks on the pool all run at the same time: each waits until all have started.
bool n_tasks_run_at_once(ThreadPool& pool, unsigned n) {
    // The tasks refer to these locals, so the function must wait for every future before it
    // returns.
    std::mutex mutex;
    std::condition_variable arrived_cv;
    unsigned arrived = 0;
    std::vector<std::future<bool>> results;
    for (unsigned i = 0; i < n; ++i)
        results.push_back(pool.submit([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            arrived_cv.notify_all();
            // Waiting releases the mutex, which lets the other tasks count themselves in. With 3
            // workers and n = 4, the first three wait for a fourth that cannot start; after 5 s
            // one gives up and returns false, so the pool fails the check instead of hanging.
            return arrived_cv.wait_for(lock, 5s, [&] { return arrived == n; });
        }));
    bool all = true;
    // get() stands before && so that it is called on every future, even after one has returned
    // false.
    for (auto& result : results)
        all = result.get() && all;
    return all;
}

// A hardware count of 0 means unknown and gives 4; anything above 64 is cut to 64.
TEST(DefaultWorkerCount, ClampsTheHardwareThreadCount) {
    const struct {
        unsigned hardware;
        unsigned expected;
    } cases[] = {{0, 4}, {1, 1}, {6, 6}, {64, 64}, {65, 64}, {128, 64}};
    for (const auto& c : cases)
        EXPECT_EQ(default_worker_count(c.hardware), c.expected) << c.hardware;
    // The result without an argument depends on the machine, so only its bounds can be checked.
    const unsigned here = default_worker_count();
    EXPECT_GE(here, 1u);
    EXPECT_LE(here, 64u);
}

TEST(DivideThreads, WorkersCoverTheWholeMachine) {
    // threads, jobs, worker limit (0: none) -> workers, reported figure, each job's share
    const struct {
        // In the first case, 3 jobs under a limit of 8 need 3 workers. 16 / 3 is reported as 5,
        // rounded down, while each job gets 6, rounded up, so that no thread is left idle.
        unsigned threads;
        std::size_t jobs;
        unsigned limit;
        ThreadDivision expected;
    } cases[] = {
        {16, 3, 8, {3, 5, 6}},   // 15 of 16 threads with the reported 5 each
        {4, 10, 2, {2, 2, 2}},   // divides evenly
        {2, 1, 4, {1, 2, 2}},    // one job, the whole machine
        {15, 8, 0, {8, 1, 2}},   // 1 each would leave 7 of 15 threads idle
        {15, 1, 0, {1, 15, 15}}, // one job on 15 threads
        {15, 60, 0, {15, 1, 1}}, // many short jobs
        {4, 3, 32, {3, 1, 2}},   // a limit above the job count
        {4, 0, 0, {1, 4, 4}},    // no job still names one worker
        {8, 20, 16, {16, 1, 1}}  // more workers than threads: never 0 threads
    };
    for (const auto& c : cases) {
        const ThreadDivision d = divide_threads(c.threads, c.jobs, c.limit);
        const std::string label = std::to_string(c.threads) + " threads, " +
                                  std::to_string(c.jobs) + " jobs, limit " +
                                  std::to_string(c.limit);
        EXPECT_EQ(d.workers, c.expected.workers) << label;
        EXPECT_EQ(d.threads_each, c.expected.threads_each) << label;
        EXPECT_EQ(d.job_threads, c.expected.job_threads) << label;
        // Every thread of the machine has a worker's share, with less than one thread over per
        // worker.
        EXPECT_GE(d.workers * d.job_threads, std::min(c.threads, d.workers * c.threads)) << label;
        // For 16 threads and 3 workers, 3 * 6 = 18 covers the 16, and one thread less per worker,
        // 5 * 3 = 15, would not. The larger of threads and workers is the bound because workers
        // may outnumber threads.
        EXPECT_LT((d.job_threads - 1) * d.workers, std::max(c.threads, d.workers)) << label;
    }
}

TEST(ThreadPool, CountZeroStartsTheDefaultNumberOfWorkers) {
    {
        // The second argument stands in for the hardware query, so the expected size does not
        // depend on the machine.
        ThreadPool pool(0, [] { return 0u; });
        EXPECT_EQ(pool.size(), 4u);
        EXPECT_TRUE(n_tasks_run_at_once(pool, 4));
    }
    {
        ThreadPool pool(0, [] { return 128u; });
        EXPECT_EQ(pool.size(), 64u);
        EXPECT_TRUE(n_tasks_run_at_once(pool, 64));
    }
    ThreadPool explicit_count(3, [] {
        ADD_FAILURE() << "the hardware count is only asked for a count of 0";
        return 0u;
    });
    EXPECT_EQ(explicit_count.size(), 3u);
}

TEST(ThreadPool, LogsTheWorkerCountAtDebugLevelOnly) {
    PoolLog log;
    { ThreadPool pool(3); }
    // Raising the level drops the second pool's debug line, so the one line left must name 3
    // workers and not 2.
    Logger::instance().min_level = static_cast<int>(LogLevel::info);
    { ThreadPool pool(2); }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::debug);
    EXPECT_EQ(lines[0].message, "started 3 worker(s)");
}

TEST(ThreadPool, SubmitDeliversResultsThroughFutures) {
    ThreadPool pool(4);
    std::vector<std::future<int>> squares;
    for (int i = 0; i < 100; ++i)
        squares.push_back(pool.submit([i] { return i * i; }));
    // Move-only callables and results travel too.
    auto owned = std::make_unique<std::string>("moved in");
    // The lambda must be mutable, since moving the captured pointer out changes it.
    auto moved = pool.submit([p = std::move(owned)]() mutable { return std::move(p); });
    std::atomic<int> side_effect{0};
    std::future<void> done = pool.submit([&] { side_effect = 5; });

    // Results are matched by index, so the order in which the four workers finish does not matter.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(squares[static_cast<std::size_t>(i)].get(), i * i);
    EXPECT_EQ(*moved.get(), "moved in");
    done.get();
    EXPECT_EQ(side_effect, 5);
}

TEST(ThreadPool, ExceptionOfASubmittedTaskArrivesThroughItsFutureAndIsNotLogged) {
    PoolLog log;
    ThreadPool pool(1);
    auto failing = pool.submit([]() -> int { throw std::runtime_error("conversion failed"); });
    // The pool has one worker, so this result also shows that the worker outlived the exception.
    auto next = pool.submit([] { return 7; });
    try {
        failing.get();
        ADD_FAILURE() << "get() did not rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "conversion failed");
    }
    EXPECT_EQ(next.get(), 7);
    for (const std::string& message : log.messages())
        EXPECT_EQ(message.find("unhandled"), std::string::npos) << message;
}

TEST(ThreadPool, ExceptionsEscapingEnqueuedTasksAreLoggedAndTheWorkerGoesOn) {
    PoolLog log;
    ThreadPool pool(1);
    pool.enqueue([] { throw std::runtime_error("x"); });
    pool.enqueue([] { throw 42; });
    // Calling an empty function throws std::bad_function_call, which makes this the third failure.
    pool.enqueue(std::function<void()>{});
    // Waiting for this last task on the single worker makes sure that the three before it have run
    // before the log is read.
    EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);

    const auto lines = log.lines();
    std::vector<std::string> failures;
    for (const auto& line : lines)
        if (line.level == LogLevel::error)
            failures.push_back(line.message);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0], "unhandled task exception: x");
    EXPECT_EQ(failures[1], "unhandled non-standard exception");
    // The text of what() differs between standard libraries, so it is asked for instead of spelled
    // out.
    EXPECT_EQ(failures[2],
              std::string("unhandled task exception: ") + std::bad_function_call().what());
}

TEST(ThreadPool, DestructorRunsEveryQueuedTaskBeforeItReturns) {
    std::atomic<int> ran{0};
    std::promise<void> open_gate;
    std::shared_future<void> gate = open_gate.get_future().share();
    // Opens the gate once the destructor below is (almost certainly) waiting.
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        open_gate.set_value();
    });
    {
        ThreadPool pool(2);
        // These two tasks hold both workers at the gate, so the 500 counting tasks are still
        // queued when the pool's destructor starts.
        for (int i = 0; i < 2; ++i)
            pool.enqueue([gate] { gate.wait(); });
        for (int i = 0; i < 500; ++i)
            pool.enqueue([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 500);
    // A thread that is still joinable when destroyed ends the program, so it is joined here.
    opener.join();
}

} // namespace
} // namespace vemo
