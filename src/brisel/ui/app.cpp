#include "brisel/ui/app.hpp"

#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "crash_log.hpp"

#include <wx/log.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace brisel {

bool BriselApp::OnInit() {
    // Toolkit messages go to standard error, never to a window of their own.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    platform_accessibility::mend_defunct_state_sets();
    platform_accessibility::name_message_boxes_by_title();
    try {
        auto* frame = new MainFrame(program_services());
        frame->Show();
        SetTopWindow(frame);
        return true;
    } catch (...) {
        start_failure_ = std::current_exception();
        return false;
    }
}

bool BriselApp::OnExceptionInMainLoop() {
    // An error that escaped an event handler is logged and the program runs on.
    crash_log::log_current_exception();
    return true;
}

void BriselApp::OnUnhandledException() { crash_log::log_current_exception(); }

void BriselApp::ProcessPendingEvents() {
    // wxGTK runs deferred calls from its idle handler without the guard it
    // puts around event handlers, so an exception escaping one would end the
    // event loop. Each failing call is taken off the queue before it runs, so
    // going on after it handles the rest.
    for (;;) {
        try {
            wxApp::ProcessPendingEvents();
            return;
        } catch (...) {
            if (!OnExceptionInMainLoop()) throw;
        }
    }
}

namespace {

// Ctrl+C from the console: SIGINT is blocked in every thread and taken by one
// watcher thread with sigwait, which asks the event loop to end.
class InterruptWatcher {
public:
    InterruptWatcher() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    }

    void start() {
        thread_ = crash_log::start_thread("console interrupt", [this] {
            for (;;) {
                int received = 0;
                if (sigwait(&signals_, &received) != 0 || stopping_.load()) return;
                interrupted_.store(true);
                if (wxTheApp) wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
            }
        });
    }

    ~InterruptWatcher() { stop(); }

    // Ends the watcher; it must be gone before the application object is.
    void stop() {
        stopping_.store(true);
        if (thread_.joinable()) {
            pthread_kill(thread_.native_handle(), SIGINT);
            thread_.join();
        }
    }

    bool interrupted() const { return interrupted_.load(); }

private:
    sigset_t signals_{};
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> interrupted_{false};
};

}  // namespace

void app::main() {
    InterruptWatcher interrupts;  // blocks SIGINT before the toolkit starts any thread

    static char program_name[] = "lirovel";
    static char* arguments[] = {program_name, nullptr};
    int argument_count = 1;

    auto* application = new BriselApp();
    wxApp::SetInstance(application);
    if (!wxEntryStart(argument_count, arguments)) {
        throw std::runtime_error("The window system could not be started; is a display available?");
    }
    // The watcher posts to the application object: stop it before that goes.
    struct Cleanup {
        InterruptWatcher& interrupts;
        ~Cleanup() {
            interrupts.stop();
            wxEntryCleanup();
        }
    } cleanup{interrupts};
    interrupts.start();

    if (!wxTheApp->CallOnInit()) {
        if (auto failure = application->start_failure()) std::rethrow_exception(failure);
        throw std::runtime_error("The application could not start.");
    }
    if (!interrupts.interrupted()) wxTheApp->OnRun();
    wxTheApp->OnExit();
    if (interrupts.interrupted()) throw ConsoleInterrupt();
}

}  // namespace brisel
