// An X display of the test's own (Xvfb with a free display number), for tests
// that type real keys: on the shared display other tests' windows could take
// the keyboard focus, or the keys, while they run.
#pragma once

#include "support/test_support.hpp"

#include <memory>
#include <string>

namespace test_support {

class PrivateXDisplay {
public:
    // Starts the server and waits until it takes connections; throws
    // std::runtime_error with the server's output when it does not come up.
    PrivateXDisplay();
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    TempDir folder_;
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

}  // namespace test_support
