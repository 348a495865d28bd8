#include "support/accessibility_bus.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>

#include <sstream>
#include <stdexcept>

namespace test_support {

PrivateAccessibilityBus::PrivateAccessibilityBus(const std::string& display) : display_(display) {
    const auto output = folder_ / "bus.txt";
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
    // The AT-SPI bus launcher, started by this bus when a program first asks
    // for it, inherits this environment: its socket goes in our runtime folder.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        std::map<std::string, std::optional<std::string>>{{"HOME", folder_.path().string()},
                                                          {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
                                                          {"DISPLAY", display}},
        output);
    const bool up = eventually([&] {
        if (!std::filesystem::exists(output)) return !daemon_->running();
        std::istringstream lines(read_file(output));
        std::string first;
        std::getline(lines, first);
        if (first.starts_with("unix:")) address_ = first;
        return !address_.empty() || !daemon_->running();
    });
    if (!up || address_.empty())
        throw std::runtime_error("dbus-daemon did not start: " +
                                 (std::filesystem::exists(output) ? read_file(output) : std::string()));
}

PrivateAccessibilityBus::~PrivateAccessibilityBus() {
    daemon_->send_signal(SIGTERM);
    daemon_->wait_for(std::chrono::seconds(10));
}

std::map<std::string, std::optional<std::string>> PrivateAccessibilityBus::program_environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", address_},
            {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
            {"NO_AT_BRIDGE", std::nullopt},
            {"GTK_A11Y", std::nullopt}};
}

std::optional<PrivateAccessibilityBus::Found> PrivateAccessibilityBus::find(pid_t pid, const std::string& role,
                                                                            const std::optional<std::string>& name) const {
    std::vector<std::string> arguments{LIROVEL_ATSPI_QUERY, std::to_string(pid), role};
    if (name) arguments.push_back(*name);
    return query(std::move(arguments));
}

std::optional<PrivateAccessibilityBus::Found> PrivateAccessibilityBus::find_focused(pid_t pid,
                                                                                    const std::string& role) const {
    return query({LIROVEL_ATSPI_QUERY, std::to_string(pid), role, "--focused"});
}

std::optional<int> PrivateAccessibilityBus::query_every_state(pid_t pid) const {
    const auto found = last_answer({LIROVEL_ATSPI_QUERY, std::to_string(pid), "--states"}, std::chrono::seconds(60));
    if (!found.is_number_integer()) return std::nullopt;
    return found.get<int>();
}

std::optional<PrivateAccessibilityBus::Found> PrivateAccessibilityBus::query(std::vector<std::string> arguments) const {
    const auto found = last_answer(arguments, std::chrono::seconds(60));
    if (!found.is_object()) return std::nullopt;
    return Found{found["name"], found["description"], found["role"], found["text"], found["focused"]};
}

nlohmann::json PrivateAccessibilityBus::last_answer(const std::vector<std::string>& arguments,
                                                    std::chrono::seconds limit) const {
    const auto answer = folder_ / "answer.json";
    std::filesystem::remove(answer);
    ChildProcess query(arguments, {{"DBUS_SESSION_BUS_ADDRESS", address_}, {"DISPLAY", display_}}, answer);
    const auto status = query.wait_for(limit);
    if (!status || !std::filesystem::exists(answer)) return nullptr;
    // The last line is the answer; libatspi may warn on the lines before.
    std::istringstream lines(read_file(answer));
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return nlohmann::json::parse(last, nullptr, false);
}

}  // namespace test_support
