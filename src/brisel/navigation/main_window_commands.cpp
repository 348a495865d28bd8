#include "brisel/navigation/main_window_commands.hpp"

namespace brisel {

std::string_view command_name(Command command) {
    switch (command) {
        case Command::open: return "on_open";
        case Command::exit: return "Close";
        case Command::command_palette: return "on_command_palette";
        case Command::show_commands: return "on_show_commands";
        case Command::move_along_current_line: return "_move_along_current_line";
        case Command::move_to_line_boundary: return "_move_to_line_boundary";
        case Command::move_measure: return "_move_measure";
        case Command::switch_staff: return "_switch_staff";
        case Command::move_within_chord: return "_move_within_chord";
        case Command::play_current_note_or_chord: return "_play_current_note_or_chord";
        case Command::play_from_current: return "_play_from_current";
        case Command::play_measure: return "_play_measure";
        case Command::announce_information: return "_announce_information";
        case Command::stop_playback: return "on_stop_playback";
        case Command::toggle_solo: return "on_toggle_solo";
        case Command::toggle_mute: return "on_toggle_mute";
        case Command::loop_measure: return "on_loop_measure";
        case Command::set_playback_speed: return "on_set_playback_speed";
        case Command::toggle_play_on_navigation: return "on_toggle_play_on_navigation";
        case Command::flip_play_on_navigation: return "flip play_on_navigation_item, on_toggle_play_on_navigation";
        case Command::midi_devices: return "on_midi_devices";
        case Command::start_practice_session: return "on_start_practice_session";
        case Command::stop_practice_session: return "on_stop_practice_session";
        case Command::repeat_practice_prompt: return "on_repeat_practice_prompt";
        case Command::record_attempt: return "on_record_attempt";
        case Command::record_mistake: return "on_record_mistake";
        case Command::toggle_rehearsal: return "on_toggle_rehearsal";
        case Command::next_rehearsal: return "on_next_rehearsal";
        case Command::practice_report: return "on_practice_report";
        case Command::refresh_live_braille: return "braille_keep_alive.refresh_now";
        case Command::music_dictionary: return "on_music_dictionary";
        case Command::show_history: return "on_show_history";
        case Command::repeat_announcement: return "on_repeat_announcement";
        case Command::find: return "on_find";
        case Command::find_next: return "on_find_next";
        case Command::toggle_bookmark: return "on_toggle_bookmark";
        case Command::next_bookmark: return "on_next_bookmark";
        case Command::score_summary: return "on_score_summary";
        case Command::score_statistics: return "on_score_statistics";
        case Command::export_brf: return "on_export_brf";
        case Command::focused_braille: return "on_focused_braille";
        case Command::toggle_live_braille: return "on_toggle_live_braille";
        case Command::live_braille_settings: return "on_live_braille_settings";
        case Command::set_navigation_verbosity: return "on_set_navigation_verbosity";
        case Command::cycle_navigation_verbosity: return "on_cycle_navigation_verbosity";
        case Command::where_am_i: return "on_where_am_i";
        case Command::explain_this: return "on_explain_this";
        case Command::context_mode: return "on_context_mode";
        case Command::recognise_harmony: return "on_recognise_harmony";
        case Command::curiosity: return "on_curiosity";
        case Command::find_similar: return "on_find_similar";
        case Command::open_orvessa: return "on_open_orvessa";
        case Command::manage_soundfonts: return "on_manage_soundfonts";
        case Command::choose_soundfont: return "on_choose_soundfont";
        case Command::storage_manager: return "on_storage_manager";
        case Command::system_diagnostics: return "on_system_diagnostics";
    }
    return "unknown command";
}

}  // namespace brisel
