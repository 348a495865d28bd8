// Hand-driven time for tests: a clock that moves only when told, a scheduler
// whose tasks run when the test advances it, and a poster whose calls run
// when the test says so.
#pragma once

#include "brisel/support/clock.hpp"
#include "brisel/support/main_thread.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace test_support {

class ManualClock final : public brisel::Clock {
public:
    explicit ManualClock(double start = 1000.0,
                         std::chrono::system_clock::time_point wall = std::chrono::system_clock::time_point{})
        : now_(start), wall_(wall) {}
    double monotonic() const override { return now_; }
    std::chrono::system_clock::time_point now() const override {
        return wall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           std::chrono::duration<double>(now_ - start_));
    }
    void advance(double seconds) { now_ += seconds; }
    void set_wall(std::chrono::system_clock::time_point wall) {
        wall_ = wall;
        start_ = now_;
    }

private:
    double now_;
    double start_ = now_;
    std::chrono::system_clock::time_point wall_;
};

// Tasks run in due order when `advance` passes their time; a task scheduled by
// a running task runs in the same `advance` if it falls due within it.
class ManualScheduler final : public brisel::Scheduler {
public:
    explicit ManualScheduler(ManualClock* clock = nullptr) : clock_(clock) {}

    TaskId call_later(double seconds, std::function<void()> task) override {
        const TaskId id = next_id_++;
        tasks_.emplace(id, Pending{now_ + seconds, std::move(task)});
        return id;
    }
    void cancel(TaskId id) override { tasks_.erase(id); }

    void advance(double seconds) {
        const double until = now_ + seconds;
        for (;;) {
            auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const auto& a, const auto& b) {
                return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
            });
            if (next == tasks_.end() || next->second.due > until) break;
            if (clock_) clock_->advance(next->second.due - now_);
            now_ = next->second.due;
            auto task = std::move(next->second.task);
            tasks_.erase(next);
            task();
        }
        if (clock_) clock_->advance(until - now_);
        now_ = until;
    }

    std::size_t pending() const { return tasks_.size(); }
    // Delays of the pending tasks from now, soonest first.
    std::vector<double> pending_delays() const {
        std::vector<double> delays;
        for (const auto& [id, task] : tasks_) delays.push_back(task.due - now_);
        std::sort(delays.begin(), delays.end());
        return delays;
    }

private:
    struct Pending {
        double due;
        std::function<void()> task;
    };
    ManualClock* clock_;
    double now_ = 0.0;
    TaskId next_id_ = 1;
    std::map<TaskId, Pending> tasks_;
};

// Collects posted calls from any thread; `run_all` runs them on the caller's thread.
class QueuedPoster final : public brisel::MainThreadPoster {
public:
    void post(std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::size_t run_all() {
        std::size_t ran = 0;
        for (;;) {
            std::vector<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex_);
                batch.swap(calls_);
            }
            if (batch.empty()) return ran;
            for (auto& call : batch) call();
            ran += batch.size();
        }
    }
    std::size_t queued() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> calls_;
};

}  // namespace test_support
