// The program's main-thread poster and scheduler, over the window toolkit's
// deferred calls and one-shot timers.
#pragma once

#include "brisel/support/clock.hpp"
#include "brisel/support/main_thread.hpp"

#include <wx/timer.h>

#include <map>
#include <memory>

namespace brisel {

class WxMainThreadPoster final : public MainThreadPoster {
public:
    void post(std::function<void()> call) override;
    // From here on every post of every poster is dropped: called on the main
    // thread before the application object goes, so that a worker posting
    // late never reaches it. Returns once no post is under way.
    static void close_all();
};

// Tasks run on the main thread; must be created and used there.
class WxScheduler final : public Scheduler {
public:
    WxScheduler();
    ~WxScheduler() override;
    WxScheduler(const WxScheduler&) = delete;
    WxScheduler& operator=(const WxScheduler&) = delete;
    TaskId call_later(double seconds, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    class Task;
    std::map<TaskId, std::unique_ptr<Task>> tasks_;
    TaskId next_id_ = 1;
};

}  // namespace brisel
