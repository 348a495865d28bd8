// The window toolkit in a test process: started once before the first test
// (with the program's own application class, so its error handling is the
// real one), and helpers to let pending events run.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace test_support {

// Runs once this test program's display is up, before the toolkit starts.
// Does nothing unless the test program defines it (screen_reader_view.hpp).
void before_toolkit_starts(const std::string& display);

// Runs pending events and timers until `condition` holds or `limit` passes.
bool run_events_until(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs what is pending now (events, deferred calls, idle handlers).
void run_pending_events();

}  // namespace test_support
