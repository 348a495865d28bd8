// Which handler runs each command, for the menus, the command palette and the
// key dispatcher alike. Each part of the window binds its own commands in its
// own file; here they are all bound once, before the menus are built.
#include "brisel/ui/main_frame.hpp"

namespace brisel {

void MainFrame::_bind_commands() {
    _bind_window_commands();
    _bind_loading_commands();
    _bind_palette_commands();
    _bind_cursor_commands();
    _bind_playback_commands();
    _bind_reading_commands();
    _bind_braille_commands();
    _bind_music_reference_commands();
    _bind_catalogue_commands();
    _bind_housekeeping_commands();
    _bind_midi_commands();
    _bind_practice_commands();
}

}  // namespace brisel
