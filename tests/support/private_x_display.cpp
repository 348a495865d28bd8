#include "support/private_x_display.hpp"

#include <X11/Xlib.h>

#include <algorithm>

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

// The display number Xvfb wrote on a line of its own, or "".
std::string announced_number(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && std::all_of(line.begin(), line.end(), [](unsigned char c) { return std::isdigit(c); }))
            return line;
    }
    return "";
}

bool accepts_connections(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display) XCloseDisplay(display);
    return display != nullptr;
}

}  // namespace

PrivateXDisplay::PrivateXDisplay() {
    const auto output = folder_ / "xvfb.txt";
    // -displayfd picks a free number and writes it to the descriptor given (here the output file).
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                                 "-noreset"},
        std::map<std::string, std::optional<std::string>>{}, output);
    std::string number;
    const bool started = eventually([&] {
        if (std::filesystem::exists(output)) number = announced_number(read_file(output));
        return !number.empty() || !server_->running();
    });
    if (!started || number.empty())
        throw std::runtime_error("Xvfb did not start: " + (std::filesystem::exists(output) ? read_file(output) : ""));
    name_ = ":" + number;
    if (!eventually([&] { return accepts_connections(name_); }))
        throw std::runtime_error("Xvfb at " + name_ + " takes no connections: " + read_file(output));
}

PrivateXDisplay::~PrivateXDisplay() = default;  // the server is ended with its ChildProcess

}  // namespace test_support
