#include "brisel/navigation/main_window_commands.hpp"

#include <array>
#include <stdexcept>
#include <string>

namespace brisel {

const CommandDefinition& command_definition(Command command) {
    // Each command's record by the command's number, found once.
    static const std::array<const CommandDefinition*, COMMAND_COUNT> by_command = [] {
        std::array<const CommandDefinition*, COMMAND_COUNT> found{};
        for (const CommandDefinition& definition : main_window_command_table()) {
            const auto slot = static_cast<std::size_t>(definition.command);
            if (slot < COMMAND_COUNT && found[slot] == nullptr) found[slot] = &definition;
        }
        return found;
    }();
    const auto slot = static_cast<std::size_t>(command);
    if (slot >= COMMAND_COUNT || by_command[slot] == nullptr)
        throw std::logic_error("command " + std::to_string(slot) + " has no record in the command table");
    return *by_command[slot];
}

}  // namespace brisel
