// Which handler of the frame runs each command, for the menus, the command
// palette and the key dispatcher alike. A command whose handler is not built
// yet has none: its menu item is disabled, its palette entry left out and its
// key passed on. Each command added to the frame adds its line here.
#include "brisel/ui/main_frame.hpp"

#include <wx/menuitem.h>

namespace brisel {

MainFrame::CommandHandler MainFrame::_command_handler(Command command) {
    switch (command) {
        case Command::open:
            return [this](wxEvent&) {
                wxCommandEvent unused;
                on_open(unused);
            };
        // Leaving goes through the same close handling as the close button.
        case Command::exit: return [this](wxEvent&) { Close(); };
        case Command::command_palette: return [this](wxEvent& event) { on_command_palette(event); };
        case Command::show_commands: return [this](wxEvent& event) { on_show_commands(event); };
        case Command::refresh_live_braille: return [this](wxEvent&) { _refresh_live_braille(); };
        case Command::toggle_live_braille:
            return [this](wxEvent&) { _set_live_braille_enabled(live_braille_item->IsChecked()); };
        // Reading commands (main_frame_reading.cpp).
        case Command::show_history: return [this](wxEvent& event) { on_show_history(event); };
        case Command::repeat_announcement: return [this](wxEvent& event) { on_repeat_announcement(event); };
        case Command::cycle_navigation_verbosity:
            return [this](wxEvent& event) { on_cycle_navigation_verbosity(event); };
        case Command::where_am_i: return [this](wxEvent& event) { on_where_am_i(event); };
        case Command::explain_this: return [this](wxEvent& event) { on_explain_this(event); };
        case Command::context_mode: return [this](wxEvent& event) { on_context_mode(event); };
        case Command::recognise_harmony: return [this](wxEvent& event) { on_recognise_harmony(event); };
        case Command::curiosity: return [this](wxEvent& event) { on_curiosity(event); };
        case Command::find_similar: return [this](wxEvent& event) { on_find_similar(event); };
        case Command::score_summary: return [this](wxEvent& event) { on_score_summary(event); };
        case Command::score_statistics: return [this](wxEvent& event) { on_score_statistics(event); };
        case Command::find: return [this](wxEvent& event) { on_find(event); };
        case Command::find_next: return [this](wxEvent& event) { on_find_next(event); };
        case Command::toggle_bookmark: return [this](wxEvent& event) { on_toggle_bookmark(event); };
        case Command::next_bookmark: return [this](wxEvent& event) { on_next_bookmark(event); };
        // Playback commands, solo and mute, SoundFont choice (main_frame_playback.cpp)
        case Command::stop_playback: return [this](wxEvent& event) { on_stop_playback(event); };
        case Command::loop_measure: return [this](wxEvent& event) { on_loop_measure(event); };
        case Command::set_playback_speed: return [this](wxEvent& event) { on_set_playback_speed(event); };
        case Command::toggle_play_on_navigation: return [this](wxEvent& event) { on_toggle_play_on_navigation(event); };
        case Command::toggle_solo: return [this](wxEvent& event) { on_toggle_solo(event); };
        case Command::toggle_mute: return [this](wxEvent& event) { on_toggle_mute(event); };
        case Command::choose_soundfont: return [this](wxEvent& event) { on_choose_soundfont(event); };
        // MIDI keyboard (main_frame_midi.cpp).
        case Command::midi_devices: return [this](wxEvent& event) { on_midi_devices(event); };
        // Practice records and guided sessions (main_frame_practice.cpp).
        case Command::start_practice_session: return [this](wxEvent& event) { on_start_practice_session(event); };
        case Command::stop_practice_session: return [this](wxEvent& event) { on_stop_practice_session(event); };
        case Command::repeat_practice_prompt: return [this](wxEvent& event) { on_repeat_practice_prompt(event); };
        case Command::record_attempt: return [this](wxEvent& event) { on_record_attempt(event); };
        case Command::record_mistake: return [this](wxEvent& event) { on_record_mistake(event); };
        case Command::toggle_rehearsal: return [this](wxEvent& event) { on_toggle_rehearsal(event); };
        case Command::next_rehearsal: return [this](wxEvent& event) { on_next_rehearsal(event); };
        case Command::practice_report: return [this](wxEvent& event) { on_practice_report(event); };
        // Braille commands (main_frame_braille_commands.cpp) and the music reference window.
        case Command::export_brf: return [this](wxEvent& event) { on_export_brf(event); };
        case Command::focused_braille: return [this](wxEvent& event) { on_focused_braille(event); };
        case Command::live_braille_settings: return [this](wxEvent& event) { on_live_braille_settings(event); };
        case Command::music_dictionary: return [this](wxEvent& event) { on_music_dictionary(event); };
        case Command::open_orvessa: return [this](wxEvent& event) { on_open_orvessa(event); };
        case Command::manage_soundfonts: return [this](wxEvent& event) { on_manage_soundfonts(event); };
        // Storage manager and diagnostics (main_frame_housekeeping.cpp).
        case Command::storage_manager: return [this](wxEvent& event) { on_storage_manager(event); };
        case Command::system_diagnostics: return [this](wxEvent& event) { on_system_diagnostics(event); };
        default: return {};
    }
}

}  // namespace brisel
