// Linked into the tests of window code: GTK, fontconfig and friends keep
// allocations until exit by design, which LeakSanitizer would report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
