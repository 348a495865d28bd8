#include "support/window_manager.hpp"

#include "support/x11_windows.hpp"

#include <signal.h>

#include <stdexcept>

namespace test_support {

WindowManager::WindowManager(const std::string& display) {
    // A home of its own, so no user's openbox settings or menus apply; with
    // no --config-file openbox reads the system's defaults.
    std::filesystem::create_directories(folder_ / "home" / ".config");
    manager_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"openbox", "--sm-disable"},
        std::map<std::string, std::optional<std::string>>{{"DISPLAY", display},
                                                          {"HOME", (folder_ / "home").string()},
                                                          {"XDG_CONFIG_HOME", (folder_ / "home" / ".config").string()},
                                                          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}},
        folder_ / "openbox.txt");
    if (!eventually([&] { return !manager_->running() || window_manager_runs(display); }) || !manager_->running())
        throw std::runtime_error("openbox did not start on " + display + ": " + output());
}

WindowManager::~WindowManager() {
    manager_->send_signal(SIGTERM);
    if (!manager_->wait_for(std::chrono::seconds(10))) manager_->send_signal(SIGKILL);
}

std::string WindowManager::output() const {
    try {
        return read_file(folder_ / "openbox.txt");
    } catch (const std::exception&) {
        return "<no output>";
    }
}

}  // namespace test_support
