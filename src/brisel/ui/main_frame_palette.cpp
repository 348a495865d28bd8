// The command palette, which lists the commands by name and runs the chosen
// one as the menus would, and the keyboard help.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/ui/labelled_dialogs.hpp"
#include "brisel/ui/main_frame.hpp"

namespace brisel {

void MainFrame::_bind_palette_commands() {
    commands_.bind(Command::command_palette, [this](wxEvent& event) { on_command_palette(event); });
    commands_.bind(Command::show_commands, [this](wxEvent& event) { on_show_commands(event); });
}

void MainFrame::on_command_palette(wxEvent& event) {
    std::vector<std::string> labels;
    for (const PaletteEntry& entry : COMMAND_PALETTE_ENTRIES) labels.emplace_back(entry.label);
    // No selection is given: the first command is selected when it opens.
    LabelledChoiceDialog palette(this, {.title = std::string(COMMAND_PALETTE_TITLE),
                                        .prompt = std::string(COMMAND_PALETTE_PROMPT),
                                        .field_label = std::string(COMMAND_PALETTE_FIELD_LABEL),
                                        .control_name = std::string(COMMAND_PALETTE_CONTROL_NAME),
                                        .choices = labels,
                                        .size = wxSize(680, 560),
                                        .clock = services_.clock});
    if (palette.ShowModal() != wxID_OK) return;
    const int row = palette.GetSelection();
    // The palette is closed but still exists while the command runs.
    if (row >= 0 && row < static_cast<int>(COMMAND_PALETTE_ENTRIES.size()))
        commands_.run(COMMAND_PALETTE_ENTRIES[static_cast<std::size_t>(row)].command, event);
}

void MainFrame::on_show_commands(wxEvent&) {
    // A text window, not a message box: a screen reader reads a box's text as
    // one run-on sentence, and in the text it moves from line to line.
    const std::string caption(KEYBOARD_HELP_CAPTION);
    _show_text_dialog(caption, keyboard_help_text(), caption);
}

}  // namespace brisel
