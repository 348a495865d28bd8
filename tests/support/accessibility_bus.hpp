// What a screen reader sees of another program: a private D-Bus session bus
// (its own runtime folder, so tests run side by side) on which the AT-SPI bus
// is started on demand, and a reader of the accessible objects that a program
// on that bus and display exposes, through libatspi, as Orca reads them.
#pragma once

#include "support/test_support.hpp"

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class PrivateAccessibilityBus {
public:
    // Starts the session bus for the X display `display` (the AT-SPI bus
    // announces itself on that display). Throws std::runtime_error when it
    // does not come up.
    explicit PrivateAccessibilityBus(const std::string& display);
    ~PrivateAccessibilityBus();
    PrivateAccessibilityBus(const PrivateAccessibilityBus&) = delete;
    PrivateAccessibilityBus& operator=(const PrivateAccessibilityBus&) = delete;

    // For $DBUS_SESSION_BUS_ADDRESS of the program and of this process.
    const std::string& address() const { return address_; }
    // The environment of a program that is to be read: the bus, the runtime
    // folder, and the accessibility bridge switched on.
    std::map<std::string, std::optional<std::string>> program_environment() const;

    // One accessible object of process `pid`, found by its role name ("status
    // bar", "frame") and, when given, its name; the first in tree order.
    // Asked by a process of its own (tests/support/tools/atspi_query.cpp).
    struct Found {
        std::string name;
        std::string description;
        std::string role;
        std::string text;  // of an object that holds text, such as a text control
        bool focused = false;
    };
    std::optional<Found> find(pid_t pid, const std::string& role, const std::optional<std::string>& name = {}) const;
    // The object of that role that has the keyboard focus, such as the text
    // entry being typed into.
    std::optional<Found> find_focused(pid_t pid, const std::string& role) const;
    // Asks every accessible object of process `pid` for its states, as a
    // screen reader reading the window does; how many answered.
    std::optional<int> query_every_state(pid_t pid) const;

private:
    std::optional<Found> query(std::vector<std::string> arguments) const;
    // The JSON of the last line the query tool printed with `arguments`.
    nlohmann::json last_answer(const std::vector<std::string>& arguments, std::chrono::seconds limit) const;

    TempDir folder_;
    std::string display_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace test_support
