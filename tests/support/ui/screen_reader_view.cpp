#include "support/ui/screen_reader_view.hpp"

#include "support/accessibility_bus.hpp"
#include "support/test_support.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace test_support {
namespace {

struct ReaderState {
    std::unique_ptr<PrivateAccessibilityBus> bus;
    std::string display;
    TempDir answers;
};

ReaderState& state() {
    static ReaderState reader;
    return reader;
}

// One answer of the query tool about this process.
nlohmann::json query_once(const std::vector<std::string>& what) {
    ReaderState& reader = state();
    const auto answer = reader.answers / "answer.json";
    std::filesystem::remove(answer);
    std::vector<std::string> arguments{LIROVEL_ATSPI_QUERY, std::to_string(getpid())};
    arguments.insert(arguments.end(), what.begin(), what.end());
    ChildProcess query(arguments, {{"DBUS_SESSION_BUS_ADDRESS", reader.bus->address()}, {"DISPLAY", reader.display}},
                       answer);
    // The query asks this process, which answers from its event loop.
    if (!run_events_until([&] { return !query.running(); }, std::chrono::seconds(60))) return nullptr;
    if (!std::filesystem::exists(answer)) return nullptr;
    std::istringstream lines(read_file(answer));
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    return nlohmann::json::parse(last, nullptr, false);
}

}  // namespace

void read_windows_over_atspi(const std::string& display) {
    ReaderState& reader = state();
    reader.display = display;
    reader.bus = std::make_unique<PrivateAccessibilityBus>(display);
    for (const auto& [variable, value] : reader.bus->program_environment()) {
        if (value) {
            setenv(variable.c_str(), value->c_str(), 1);
        } else {
            unsetenv(variable.c_str());
        }
    }
}

namespace {

nlohmann::json query_until(const std::vector<std::string>& what, const std::function<bool(const nlohmann::json&)>& wanted,
                           std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    nlohmann::json found;
    do {
        found = query_once(what);
        if (found.is_object() && wanted(found)) return found;
        run_events_until([] { return false; }, std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return found;
}

}  // namespace

nlohmann::json read_table(const std::string& name, const std::function<bool(const nlohmann::json&)>& wanted,
                          std::chrono::milliseconds limit) {
    return query_until({"--table", name}, wanted, limit);
}

nlohmann::json read_object(const std::string& role, const std::string& name, std::chrono::milliseconds limit) {
    return query_until({role, name}, [](const nlohmann::json&) { return true; }, limit);
}

}  // namespace test_support
