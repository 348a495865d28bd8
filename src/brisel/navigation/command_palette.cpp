/*
 * Builds the palette's list and the keyboard help from the command table, each once, on first use,
 * and hands out references to the kept result. Later changes to the table would not show in
 * either.
 */
#include "brisel/navigation/command_palette.hpp"

#include "brisel/support/text.hpp"

#include <algorithm>

namespace brisel {

const std::vector<PaletteEntry>& command_palette_entries() {
    static const std::vector<PaletteEntry> entries = [] {
        std::vector<std::pair<int, PaletteEntry>> placed;
        for (const CommandDefinition& definition : main_window_command_table())
            if (definition.palette)
                placed.push_back({definition.palette->position, {definition.palette->label, definition.command}});
        // Stable, so commands with equal positions keep their order in the table.
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<PaletteEntry> ordered;
        for (const auto& [position, entry] : placed) ordered.push_back(entry);
        return ordered;
    }();
    return entries;
}

// Bound during static initialisation; an initialiser in another source file should call the
// function instead, as this reference may not be bound yet.
const std::vector<PaletteEntry>& COMMAND_PALETTE_ENTRIES = command_palette_entries();

const std::vector<std::string>& keyboard_help_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> made;
        for (const CommandDefinition& definition : main_window_command_table())
            for (const HelpText& part : definition.help) {
                // The very first part has no line to join, so it starts one even when marked
                // same_line.
                if (part.same_line && !made.empty())
                    made.back() += "; " + std::string(part.text);
                else
                    made.emplace_back(part.text);
            }
        return made;
    }();
    return lines;
}

std::string keyboard_help_text() { return join(keyboard_help_lines(), "\n"); }

}  // namespace brisel
