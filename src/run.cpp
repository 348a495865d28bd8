// The process entry: installs the crash log, runs the application and turns
// the way the run ended into the exit code (0 closed, 130 Ctrl+C, 1 failed).
#include "brisel/foundations/console_interrupt.hpp"
#include "brisel/ui/app.hpp"
#include "crash_log.hpp"

#include <cstdlib>

namespace {

// Ctrl+C is taken before the constructors of the shared libraries run: some
// start threads then (WebKit's allocator does), and a thread made before the
// handler would end the program at Ctrl+C without its exit code, or, when the
// program was started with SIGINT ignored, swallow it. The executable's
// pre-initialisers run before any library's.
void take_console_interrupts(int, char**, char**) { brisel::console_interrupt::install(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*take_console_interrupts_first)(int, char**, char**) =
    take_console_interrupts;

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

int main() {
    // A JACK client (the synthesizer's JACK output, tried when PulseAudio and
    // PipeWire fail, and the MIDI input's JACK fallback) must never start a
    // JACK server of its own, which would take the sound card from every other
    // program. Set before any thread starts; a user's own setting is kept.
    setenv("JACK_NO_START_SERVER", "1", 0);
    return run();
}
