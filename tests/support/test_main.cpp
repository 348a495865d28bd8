// The main() of every test program: the environment a test starts from never
// points at the user's real folders, daemons or sound card.
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

// BrlAPI keeps a locale from an entry into terminal mode until its process
// ends; taking the display again after giving it back makes one more.
// Weak: a test program with suppressions of its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:brlapi__enterTtyModeWithPath\n"; }

int main(int argc, char** argv) {
    const std::filesystem::path home = std::filesystem::path(LIROVEL_TEST_BINARY_DIR) / "home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME", "SPEECHD_ADDRESS", "BRLAPI_HOST",
                             "FLUIDSYNTH_BIN"})
        unsetenv(name);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to wait for under the virtual display
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
