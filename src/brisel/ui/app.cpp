#include "brisel/ui/app.hpp"

#include "brisel/foundations/console_interrupt.hpp"
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "brisel/ui/wx_main_thread.hpp"
#include "brisel/support/worker_threads.hpp"
#include "crash_log.hpp"

#include <wx/log.h>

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

void app::main() {
    // Normally installed by the process entry before any library started a thread.
    console_interrupt::install();

    static char program_name[] = "lirovel";
    static char* arguments[] = {program_name, nullptr};
    int argument_count = 1;

    auto* application = new BriselApp();
    wxApp::SetInstance(application);
    if (!wxEntryStart(argument_count, arguments)) {
        throw std::runtime_error("The window system could not be started; is a display available?");
    }
    // Ctrl+C asks the event loop to end; a deferred call wakes the loop even
    // when the window is idle. The watcher posts to the application object:
    // it stops before that goes.
    ConsoleInterruptWatcher interrupts([] {
        if (wxTheApp) wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    });
    struct Cleanup {
        ConsoleInterruptWatcher& interrupts;
        ~Cleanup() {
            interrupts.stop();
            // No worker may run on, or post to the application, while the toolkit goes.
            WxMainThreadPoster::close_all();
            background_workers().stop_and_join(WorkerThreads::DEFAULT_WAIT);
            wxEntryCleanup();
        }
    } cleanup{interrupts};

    if (!wxTheApp->CallOnInit()) {
        if (auto failure = application->start_failure()) std::rethrow_exception(failure);
        throw std::runtime_error("The application could not start.");
    }
    // Ctrl+C while the window was being built: it is not shown running.
    if (!console_interrupt::received()) wxTheApp->OnRun();
    wxTheApp->OnExit();
    if (console_interrupt::received()) throw ConsoleInterrupt();
}

}  // namespace brisel
