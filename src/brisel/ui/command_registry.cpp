#include "brisel/ui/command_registry.hpp"

#include <stdexcept>
#include <string>

namespace brisel {

namespace {

std::size_t slot(Command command) {
    const auto position = static_cast<std::size_t>(command);
    if (position >= COMMAND_COUNT) throw std::logic_error("a command beyond the command count");
    return position;
}

std::string name_of(Command command) { return std::string(command_definition(command).name); }

}  // namespace

void CommandRegistry::bind(Command command, Handler handler) {
    Handler& bound_handler = handlers_[slot(command)];
    if (bound_handler)
        throw std::logic_error("command " + name_of(command) + " is bound twice");
    bound_handler = std::move(handler);
}

void CommandRegistry::bind(Command command, std::function<void(wxEvent& event)> handler) {
    bind(command, Handler([handler = std::move(handler)](wxEvent& event, const KeyAction&) { handler(event); }));
}

void CommandRegistry::bind(Command command, std::function<void(const KeyAction& key)> handler) {
    bind(command, Handler([handler = std::move(handler)](wxEvent&, const KeyAction& key) { handler(key); }));
}

void CommandRegistry::bind(Command command, std::function<void()> handler) {
    bind(command, Handler([handler = std::move(handler)](wxEvent&, const KeyAction&) { handler(); }));
}

bool CommandRegistry::bound(Command command) const { return static_cast<bool>(handlers_[slot(command)]); }

void CommandRegistry::run(Command command, wxEvent& event) const { run(KeyAction{.command = command}, event); }

void CommandRegistry::run(const KeyAction& key, wxEvent& event) const {
    const Handler& handler = handlers_[slot(key.command)];
    if (!handler)
        throw std::logic_error("command " + name_of(key.command) + " is not bound");
    handler(event, key);
}

}  // namespace brisel
