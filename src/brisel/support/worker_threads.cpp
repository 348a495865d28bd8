#include "brisel/support/worker_threads.hpp"

#include "crash_log.hpp"
#include "notation/stop_point.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace brisel {

WorkerThreads::WorkerThreads() : shared_(std::make_shared<Shared>()) {}

WorkerThreads::~WorkerThreads() { stop_and_join(DEFAULT_WAIT); }

std::stop_source WorkerThreads::start(std::string name, std::function<void(std::stop_token)> body) {
    join_ended();
    std::stop_source stop;
    auto done = std::make_shared<bool>(false);
    // The thread holds the shared state, never this object, so one let go
    // after the wait still ends safely.
    std::thread thread = crash_log::start_thread(
        name, [shared = shared_, done, token = stop.get_token(), body = std::move(body)]() mutable {
            struct Ending {
                std::shared_ptr<Shared> shared;
                std::shared_ptr<bool> done;
                ~Ending() {
                    std::lock_guard lock(shared->mutex);
                    *done = true;
                    shared->ended.notify_all();
                }
            } ending{shared, done};
            notation::StopScope scope(token);
            try {
                body(token);
            } catch (const notation::Stopped&) {
                // Asked to stop: nothing is left to report.
            }
        });
    std::lock_guard lock(workers_mutex_);
    workers_.push_back({std::move(thread), stop, std::move(done)});
    return stop;
}

void WorkerThreads::join_ended() {
    std::list<Worker> ended;
    {
        std::lock_guard workers_lock(workers_mutex_);
        std::lock_guard lock(shared_->mutex);
        for (auto worker = workers_.begin(); worker != workers_.end();) {
            const auto next = std::next(worker);
            if (*worker->done) ended.splice(ended.end(), workers_, worker);
            worker = next;
        }
    }
    // An ended worker is past its last touch of the shared state, or about to be.
    for (Worker& worker : ended) worker.thread.join();
}

bool WorkerThreads::stop_and_join(std::chrono::milliseconds limit) {
    std::list<Worker> workers;
    {
        std::lock_guard lock(workers_mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers) worker.stop.request_stop();
    bool all_ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        all_ended = shared_->ended.wait_for(lock, limit, [&] {
            return std::all_of(workers.begin(), workers.end(), [](const Worker& worker) { return *worker.done; });
        });
    }
    for (Worker& worker : workers) {
        bool done = false;
        {
            std::lock_guard lock(shared_->mutex);
            done = *worker.done;
        }
        if (done) {
            worker.thread.join();
        } else {
            std::fputs("A background task did not stop in time and was left to end by itself.\n", stderr);
            worker.thread.detach();
        }
    }
    return all_ended;
}

std::size_t WorkerThreads::unjoined() const {
    std::lock_guard lock(workers_mutex_);
    return workers_.size();
}

WorkerThreads& background_workers() {
    static WorkerThreads workers;
    return workers;
}

}  // namespace brisel
