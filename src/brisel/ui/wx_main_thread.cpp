#include "brisel/ui/wx_main_thread.hpp"

#include <wx/app.h>

#include <cmath>
#include <mutex>

namespace brisel {

namespace {

// Guards the application object against the main thread's tear-down while a
// worker hands it a call.
std::mutex posting;
bool closed = false;

}  // namespace

void WxMainThreadPoster::post(std::function<void()> call) {
    std::lock_guard lock(posting);
    if (!closed && wxTheApp) wxTheApp->CallAfter(std::move(call));
}

void WxMainThreadPoster::close_all() {
    std::lock_guard lock(posting);
    closed = true;
}

class WxScheduler::Task final : public wxTimer {
public:
    Task(WxScheduler& owner, TaskId id, std::function<void()> body) : owner_(owner), id_(id), body_(std::move(body)) {
        // Through the timer event rather than an override of Notify: the
        // toolkit guards event handlers, so an exception escaping the body is
        // logged by the application and the program runs on.
        Bind(wxEVT_TIMER, &Task::run, this);
    }

private:
    void run(wxTimerEvent&) {
        // Forget the task before running it, so the body may schedule or cancel freely.
        auto body = std::move(body_);
        auto self = std::move(owner_.tasks_.at(id_));
        owner_.tasks_.erase(id_);
        wxTheApp->CallAfter([self = std::shared_ptr<Task>(std::move(self))] {});  // destroyed once its event is done
        body();
    }

    WxScheduler& owner_;
    TaskId id_;
    std::function<void()> body_;
};

WxScheduler::WxScheduler() = default;

WxScheduler::~WxScheduler() {
    for (auto& [id, task] : tasks_) task->Stop();
}

Scheduler::TaskId WxScheduler::call_later(double seconds, std::function<void()> task) {
    const TaskId id = next_id_++;
    auto timer = std::make_unique<Task>(*this, id, std::move(task));
    const int milliseconds = std::max(1, static_cast<int>(std::lround(seconds * 1000.0)));
    timer->StartOnce(milliseconds);
    tasks_.emplace(id, std::move(timer));
    return id;
}

void WxScheduler::cancel(TaskId id) {
    if (auto found = tasks_.find(id); found != tasks_.end()) {
        found->second->Stop();
        tasks_.erase(found);
    }
}

}  // namespace brisel
