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

int main() {
    // A JACK client (the synthesizer's JACK output, tried when PulseAudio and
    // PipeWire fail, and the MIDI input's JACK fallback) must never start a
    // JACK server of its own, which would take the sound card from every other
    // program. Set before any thread starts; a user's own setting is kept.
    setenv("JACK_NO_START_SERVER", "1", 0);
    return run();
}
