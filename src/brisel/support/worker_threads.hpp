// The owner of background threads: every thread it starts can be asked to
// stop and is joined by it, with a bounded wait, so that no worker outlives
// what the program tears down after it (the window toolkit, static objects).
// A worker's body receives its stop token, also installed for
// notation::stop_point, which the long reading and analysis steps call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace brisel {

class WorkerThreads {
public:
    // How long the destructor waits for running workers.
    static constexpr std::chrono::seconds DEFAULT_WAIT{10};

    WorkerThreads();
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `body` on a thread named `name` (guarded for the crash log) and
    // returns what asks this one worker to stop. Joins the workers that have
    // ended meanwhile.
    std::stop_source start(std::string name, std::function<void(std::stop_token)> body);
    // Asks every worker to stop, waits up to `limit` for all of them to end
    // and joins those that did; true when none is left running. One that
    // still runs is let go (detached): nothing else can be done with it.
    bool stop_and_join(std::chrono::milliseconds limit);
    // Workers started and not yet joined.
    std::size_t unjoined() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
    };
    struct Worker {
        std::thread thread;
        std::stop_source stop;
        std::shared_ptr<bool> done;  // read and written under Shared::mutex
    };
    void join_ended();

    std::shared_ptr<Shared> shared_;
    mutable std::mutex workers_mutex_;
    std::list<Worker> workers_;
};

// The program's one owner of the threads that outlive the request that
// started them (loading, exports, dialogs' requests, engraving): stopped and
// joined before the window toolkit is cleaned up.
WorkerThreads& background_workers();

}  // namespace brisel
