// A window manager on a test's own display (Debian's openbox), as a desktop
// has one: it activates a window when it is mapped or asked to by a client,
// keeps one window active at a time and gives the focus back to the window
// below when a modal one closes. Tests of what a screen reader reads follow
// window activation, which without a window manager is left to whichever
// client last set the X input focus.
#pragma once

#include "support/test_support.hpp"

#include <memory>
#include <string>

namespace test_support {

class WindowManager {
public:
    // Starts openbox on `display` and waits until it manages the screen;
    // throws std::runtime_error with its output when it does not.
    explicit WindowManager(const std::string& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // What openbox wrote (warnings, errors).
    std::string output() const;

private:
    TempDir folder_;
    std::unique_ptr<ChildProcess> manager_;
};

}  // namespace test_support
