// The main window's commands, named once for the three places that invoke
// them: the menus, the command palette and the score navigator's keys. The
// window binds each to its handler; the tables here stay free of the window
// toolkit, so that each is tested whole without a display.
#pragma once

#include <cstddef>

namespace brisel {

enum class Command {
    // Opening and leaving
    open,
    exit,
    // Finding commands
    command_palette,
    show_commands,
    // Navigation moves and play operations that only keys reach
    move_along_current_line,
    move_to_line_boundary,
    move_measure,
    switch_staff,
    move_within_chord,
    play_current_note_or_chord,
    play_from_current,
    play_measure,
    announce_information,
    // Playback, MIDI and practice
    stop_playback,
    toggle_solo,
    toggle_mute,
    loop_measure,
    set_playback_speed,
    toggle_play_on_navigation,
    // Ctrl+Alt+Enter: flips the check mark of the play-while-navigating item,
    // then runs toggle_play_on_navigation, which reads the new mark.
    flip_play_on_navigation,
    midi_devices,
    start_practice_session,
    stop_practice_session,
    repeat_practice_prompt,
    record_attempt,
    record_mistake,
    toggle_rehearsal,
    next_rehearsal,
    practice_report,
    // Reading, braille, search and analysis
    refresh_live_braille,
    music_dictionary,
    show_history,
    repeat_announcement,
    find,
    find_next,
    toggle_bookmark,
    next_bookmark,
    score_summary,
    score_statistics,
    export_brf,
    focused_braille,
    toggle_live_braille,
    live_braille_settings,
    set_navigation_verbosity,
    cycle_navigation_verbosity,
    where_am_i,
    explain_this,
    context_mode,
    recognise_harmony,
    curiosity,
    find_similar,
    open_orvessa,
    manage_soundfonts,
    choose_soundfont,
    storage_manager,
    system_diagnostics,  // the last: a command added after it moves COMMAND_COUNT along
};

// How many commands there are; the window binds every one.
inline constexpr std::size_t COMMAND_COUNT = static_cast<std::size_t>(Command::system_diagnostics) + 1;

}  // namespace brisel
