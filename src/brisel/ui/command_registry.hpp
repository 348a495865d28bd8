// The main window's commands of the command table and what runs each. Every
// part of the window binds its own commands in one place; the menus, the
// command palette and the key dispatcher all run them through here. Main
// thread only.
#pragma once

#include "brisel/navigation/key_dispatcher.hpp"
#include "brisel/navigation/main_window_commands.hpp"

#include <array>
#include <cstddef>
#include <functional>

class wxEvent;

namespace brisel {

class CommandRegistry {
public:
    // What a command runs, given the menu, palette or key event that asked
    // for it and the key's action (its direction, staff or letter); a menu
    // or palette choice gives the bare command.
    using Handler = std::function<void(wxEvent& event, const KeyAction& key)>;

    // Binds the command's handler; a command bound twice is a fault of the
    // window's building and throws std::logic_error.
    void bind(Command command, Handler handler);
    void bind(Command command, std::function<void(wxEvent& event)> handler);
    void bind(Command command, std::function<void(const KeyAction& key)> handler);
    void bind(Command command, std::function<void()> handler);

    bool bound(Command command) const;
    // Runs the command's handler; throws std::logic_error for a command
    // that was never bound.
    void run(Command command, wxEvent& event) const;
    void run(const KeyAction& key, wxEvent& event) const;

private:
    std::array<Handler, COMMAND_COUNT> handlers_;
};

}  // namespace brisel
