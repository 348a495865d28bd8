#include "brisel/support/timer_thread.hpp"

#include "crash_log.hpp"

#include <algorithm>
#include <cmath>

namespace brisel {

TimerThread::TimerThread(std::string name) : name_(std::move(name)) {}

TimerThread::~TimerThread() { stop(); }

Scheduler::TaskId TimerThread::call_later(double seconds, std::function<void()> task) {
    // Beyond a day or not a number: a day is as good as never for a timer and
    // keeps the time arithmetic finite.
    const double delay = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86400.0) : (seconds > 0 ? 86400.0 : 0.0);
    const auto due = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(delay));
    std::lock_guard lock(mutex_);
    const TaskId id = next_id_++;
    tasks_.emplace(id, Pending{due, std::move(task)});
    if (!thread_.joinable()) thread_ = crash_log::start_thread(name_, [this, generation = generation_] { run(generation); });
    wake_.notify_all();
    return id;
}

void TimerThread::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    tasks_.erase(id);
    wake_.notify_all();
}

void TimerThread::stop() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        ++generation_;  // the running thread ends, even if a new one starts meanwhile
        tasks_.clear();
        finished = std::move(thread_);
        wake_.notify_all();
    }
    if (finished.joinable()) finished.join();
}

std::size_t TimerThread::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool TimerThread::running() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable();
}

void TimerThread::run(std::uint64_t generation) {
    std::unique_lock lock(mutex_);
    while (generation == generation_) {
        if (tasks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const auto& a, const auto& b) {
            return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
        });
        if (const TimePoint due = next->second.due; std::chrono::steady_clock::now() < due) {
            wake_.wait_until(lock, due);  // a copy: the task may be cancelled meanwhile
            continue;  // woken early, or the earliest task changed
        }
        auto task = std::move(next->second.task);
        tasks_.erase(next);
        lock.unlock();
        crash_log::run_guarded(name_, task);
        lock.lock();
    }
}

}  // namespace brisel
