#include "brisel/support/worker_threads.hpp"

#include "notation/stop_point.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// A gate a worker waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool open = false;
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

TEST(WorkerThreadsTest, StoppingAsksEveryWorkerToStopAndJoinsIt) {
    WorkerThreads workers;
    Gate never;
    std::atomic<int> stopped = 0;
    // One waits on its token; one works through stop points, as the score reader does.
    workers.start("waiting", [&](std::stop_token stop) {
        std::unique_lock lock(never.mutex);
        never.changed.wait(lock, stop, [&] { return never.open; });
        ++stopped;
    });
    workers.start("reading", [&](std::stop_token) {
        for (;;) notation::stop_point();
    });
    EXPECT_EQ(workers.unjoined(), 2u);
    EXPECT_TRUE(workers.stop_and_join(30s));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(workers.unjoined(), 0u);
}

TEST(WorkerThreadsTest, AWorkerThatWillNotStopIsLetGoAfterTheWaitAndStillEndsSafely) {
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<Gate>();
    {
        WorkerThreads workers;
        workers.start("stubborn", [gate, ended](std::stop_token) {
            {
                std::unique_lock lock(gate->mutex);
                gate->changed.wait(lock, [&] { return gate->open; });
            }
            ended->release();
        });
        EXPECT_FALSE(workers.stop_and_join(10ms));
        EXPECT_EQ(workers.unjoined(), 0u);
    }
    // The owner is gone; the worker ends afterwards without touching it.
    gate->release();
    std::unique_lock lock(ended->mutex);
    EXPECT_TRUE(ended->changed.wait_for(lock, 30s, [&] { return ended->open; }));
}

TEST(WorkerThreadsTest, StartingJoinsTheWorkersThatHaveEnded) {
    WorkerThreads workers;
    workers.start("quick", [](std::stop_token) {});
    // Each start joins what ended before it, so the count settles at the one just started.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (workers.unjoined() != 1 && std::chrono::steady_clock::now() < deadline)
        workers.start("quick", [](std::stop_token) {});
    EXPECT_EQ(workers.unjoined(), 1u);
    EXPECT_TRUE(workers.stop_and_join(30s));
}

}  // namespace
}  // namespace brisel
