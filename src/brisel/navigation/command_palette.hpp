// The two helps to finding the main window's commands: the command palette's
// list (label and command, in the order shown) and the keyboard help's text,
// both built from the command table.
#pragma once

#include "brisel/navigation/main_window_commands.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace brisel {

struct PaletteEntry {
    std::string_view label;
    Command command;
};

// The palette's commands, in the order it lists them.
const std::vector<PaletteEntry>& command_palette_entries();
extern const std::vector<PaletteEntry>& COMMAND_PALETTE_ENTRIES;

inline constexpr std::string_view COMMAND_PALETTE_TITLE = "Command palette";
inline constexpr std::string_view COMMAND_PALETTE_PROMPT = "Choose a command. Type letters to move through the list.";
inline constexpr std::string_view COMMAND_PALETTE_FIELD_LABEL = "Available commands";
inline constexpr std::string_view COMMAND_PALETTE_CONTROL_NAME = "Command palette commands";

// The keyboard help's lines, shown unchanged. What the keys do is the key
// dispatcher's; this is what the reader is told.
const std::vector<std::string>& keyboard_help_lines();
inline constexpr std::string_view KEYBOARD_HELP_CAPTION = "Keyboard commands";
// The lines joined by single line breaks.
std::string keyboard_help_text();

}  // namespace brisel
