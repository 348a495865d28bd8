// The real screen reader, Orca, for tests: started like the other daemons,
// with its own settings folder and home, on the test's display, D-Bus session
// bus (and so its AT-SPI bus) and speech-dispatcher, where it speaks as the
// client "orca". Braille and key echo are off, so what it speaks is what it
// presents of the programs it reads.
//
// Orca refuses to start while another Orca process of the same user runs on
// the machine (and its `--replace` would end that one, so it is never used):
// the tests that start Orca take turns through a lock, held until their Orca
// has ended.
#pragma once

#include "support/test_support.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace test_support {

class PrivateSpeechDispatcher;

class OrcaScreenReader {
public:
    // Waits for its turn, starts Orca and waits until it has said that it
    // is on; throws std::runtime_error with Orca's output when it does not
    // come up within `limit`.
    OrcaScreenReader(const std::string& display, const std::string& bus_address, const PrivateSpeechDispatcher& speech,
                     std::chrono::seconds limit = std::chrono::seconds(120));
    ~OrcaScreenReader();
    OrcaScreenReader(const OrcaScreenReader&) = delete;
    OrcaScreenReader& operator=(const OrcaScreenReader&) = delete;

    bool running() const;
    // What Orca wrote to its output (errors, warnings).
    std::string output() const;

private:
    TempDir folder_;
    int turn_ = -1;  // the lock file held while this Orca runs
    std::unique_ptr<ChildProcess> orca_;
};

}  // namespace test_support
