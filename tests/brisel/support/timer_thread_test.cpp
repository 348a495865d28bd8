// The scheduler that runs its tasks on a thread of its own.
#include "brisel/support/timer_thread.hpp"

#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace brisel {
namespace {

using test_support::eventually;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What the tasks did, written from the timer thread.
class Journal {
public:
    void note(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        threads_.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
    std::vector<std::thread::id> threads_;
};

TEST(TimerThread, RunsTasksInDueOrderOnItsOwnThread) {
    Journal journal;
    TimerThread timers("timer-test");
    EXPECT_FALSE(timers.running());
    timers.call_later(0.06, [&] { journal.note("third"); });
    timers.call_later(0.02, [&] { journal.note("first"); });
    timers.call_later(0.04, [&] {
        journal.note("second");
        timers.call_later(0.0, [&] { journal.note("scheduled by a task"); });
    });
    EXPECT_TRUE(timers.running());
    ASSERT_TRUE(eventually([&] { return journal.entries().size() == 4; }));
    // Due order; the task scheduled by "second" races only with "third".
    const auto entries = journal.entries();
    EXPECT_THAT(std::vector(entries.begin(), entries.begin() + 2), ElementsAre("first", "second"));
    EXPECT_THAT(entries, ::testing::UnorderedElementsAre("first", "second", "scheduled by a task", "third"));
    for (const auto& thread : journal.threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(TimerThread, ACancelledTaskNeverRuns) {
    Journal journal;
    TimerThread timers("timer-test");
    const auto cancelled = timers.call_later(0.02, [&] { journal.note("cancelled"); });
    timers.call_later(0.05, [&] { journal.note("kept"); });
    EXPECT_EQ(timers.pending(), 2u);
    timers.cancel(cancelled);
    timers.cancel(cancelled);  // twice does nothing
    EXPECT_EQ(timers.pending(), 1u);
    ASSERT_TRUE(eventually([&] { return !journal.entries().empty(); }));
    EXPECT_THAT(journal.entries(), ElementsAre("kept"));
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(TimerThread, StopDropsPendingTasksJoinsAndCanStartAgain) {
    Journal journal;
    TimerThread timers("timer-test");
    timers.call_later(30.0, [&] { journal.note("never"); });
    timers.stop();  // does not wait for the 30 s
    EXPECT_FALSE(timers.running());
    EXPECT_EQ(timers.pending(), 0u);
    timers.call_later(0.0, [&] { journal.note("after stop"); });
    ASSERT_TRUE(eventually([&] { return !journal.entries().empty(); }));
    EXPECT_THAT(journal.entries(), ElementsAre("after stop"));
}

TEST(TimerThread, StopWaitsForARunningTask) {
    Journal journal;
    TimerThread timers("timer-test");
    std::atomic<bool> started = false;
    timers.call_later(0.0, [&] {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        journal.note("finished");
    });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    timers.stop();
    EXPECT_THAT(journal.entries(), ElementsAre("finished"));
}

TEST(TimerThread, AFailingTaskIsLoggedAndLaterTasksStillRun) {
    test_support::TempDir folder;
    const test_support::ScopedEnv log_folder("LOCALAPPDATA", folder.path().string());
    Journal journal;
    TimerThread timers("timer-test");
    timers.call_later(0.0, [] { throw std::runtime_error("display gone"); });
    timers.call_later(0.02, [&] { journal.note("later"); });
    ASSERT_TRUE(eventually([&] { return !journal.entries().empty(); }));
    timers.stop();
    const std::string log = test_support::read_file(folder / "Bexmoor" / "Lirovel" / "logs" / "lirovel.log");
    EXPECT_THAT(log, HasSubstr("Unhandled exception in thread timer-test"));
    EXPECT_THAT(log, HasSubstr("display gone"));
}

}  // namespace
}  // namespace brisel
