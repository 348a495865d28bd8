// The two helps to finding the main window's commands: the command palette's
// list (label and command, in the order shown) and the keyboard help's text.
#pragma once

#include "brisel/navigation/main_window_commands.hpp"

#include <array>
#include <string>
#include <string_view>

namespace brisel {

struct PaletteEntry {
    std::string_view label;
    Command command;
};

// The palette's 35 commands, in the order it lists them.
extern const std::array<PaletteEntry, 35> COMMAND_PALETTE_ENTRIES;

inline constexpr std::string_view COMMAND_PALETTE_TITLE = "Command palette";
inline constexpr std::string_view COMMAND_PALETTE_PROMPT = "Choose a command. Type letters to move through the list.";
inline constexpr std::string_view COMMAND_PALETTE_FIELD_LABEL = "Available commands";
inline constexpr std::string_view COMMAND_PALETTE_CONTROL_NAME = "Command palette commands";

// The keyboard help: 37 lines, shown unchanged. What the keys do is the key
// dispatcher's table; this is what the reader is told.
extern const std::array<std::string_view, 37> KEYBOARD_HELP_LINES;
inline constexpr std::string_view KEYBOARD_HELP_CAPTION = "Keyboard commands";
// The lines joined by single line breaks.
std::string keyboard_help_text();

}  // namespace brisel
