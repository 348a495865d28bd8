// The window toolkit's application object and the run of its event loop.
#pragma once

#include <wx/app.h>

#include <exception>
#include <stdexcept>

namespace brisel {

// Raised out of `app::main` when Ctrl+C from the console ended the run.
struct ConsoleInterrupt : std::runtime_error {
    ConsoleInterrupt() : std::runtime_error("The run was interrupted from the console.") {}
};

class BriselApp : public wxApp {
public:
    bool OnInit() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;
    // Runs the deferred calls (CallAfter, queued events) with the same
    // protection as event handlers.
    void ProcessPendingEvents() override;

    // What made OnInit fail, handed back to the process entry to be logged.
    std::exception_ptr start_failure() const { return start_failure_; }

private:
    std::exception_ptr start_failure_;
};

namespace app {
// Creates the application, shows the main window and runs the event loop until
// the main window closes. Throws what made the start fail, and ConsoleInterrupt
// after Ctrl+C.
void main();
}  // namespace app

}  // namespace brisel
