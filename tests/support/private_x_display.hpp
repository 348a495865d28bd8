// An X display of a test's own (Xvfb on a free display number), for tests
// that type keys into the program: on the shared display another test's
// window could take the keyboard focus in between.
#pragma once

#include "support/test_support.hpp"

#include <memory>
#include <string>

namespace test_support {

class PrivateXDisplay {
public:
    // Starts Xvfb and waits until it takes connections; throws
    // std::runtime_error with the server's output when it does not come up.
    PrivateXDisplay();
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // ":N", for $DISPLAY.
    const std::string& name() const { return name_; }

private:
    TempDir folder_;
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

}  // namespace test_support
