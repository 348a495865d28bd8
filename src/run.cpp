// The process entry: installs the crash log, runs the application and turns
// the way the run ended into the exit code (0 closed, 130 Ctrl+C, 1 failed).
#include "brisel/ui/app.hpp"
#include "crash_log.hpp"

#include <cstdlib>

namespace {

constexpr const char* START_FAILURE_TITLE = "Lirovel failed to start.";

int run() {
    try {
        crash_log::install();
    } catch (...) {
        return 1;  // nothing can be logged without the log folder
    }
    try {
        brisel::app::main();
        return 0;
    } catch (const brisel::ConsoleInterrupt&) {
        return 130;
    } catch (...) {
        crash_log::log_current_exception(START_FAILURE_TITLE);
        return 1;
    }
}

}  // namespace

int main() { return run(); }
