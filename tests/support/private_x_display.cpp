/*
 * Runs Xvfb as a child process on a display number it picks itself, learns that number by polling
 * its output file, and proves the display usable by connecting to it before construction ends.
 */
#include "support/private_x_display.hpp"

#include <X11/Xlib.h>

#include <signal.h>

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// The display number Xvfb wrote on a line of its own, or "".
std::string announced_number(const std::string& output) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // Other output is skipped: "7" gives "7", while "display 7" or an empty line does not
        // count.
        if (!line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }))
            return line;
    }
    return {};
}

}  // namespace

PrivateXDisplay::PrivateXDisplay() {
    const auto output = folder_ / "xvfb.txt";
    // -displayfd 1: Xvfb picks a free number and writes it to its output.
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                 "-noreset"},
        std::map<std::string, std::optional<std::string>>{}, output);
    std::string number;
    const bool up = eventually([&] {
        number = std::filesystem::exists(output) ? announced_number(read_file(output)) : "";
        return !number.empty() || !server_->running();
    });
    // The wait also ends when Xvfb exits, so the number is checked too. A throw here skips the
    // destructor, leaving cleanup to the members.
    if (!up || number.empty())
        throw std::runtime_error("Xvfb did not start: " + (std::filesystem::exists(output) ? read_file(output) : ""));
    name_ = ":" + number;
    const bool accepts = eventually([&] {
        Display* display = XOpenDisplay(name_.c_str());
        // Closing this probe may leave no clients; -noreset keeps the server from resetting then.
        if (display) XCloseDisplay(display);
        return display != nullptr;
    });
    if (!accepts) throw std::runtime_error("Xvfb on " + name_ + " takes no connection: " + read_file(output));
}

PrivateXDisplay::~PrivateXDisplay() {
    server_->send_signal(SIGTERM);
    server_->wait_for(std::chrono::seconds(10));
}

}  // namespace test_support
