#include "brisel/navigation/command_palette.hpp"

#include "brisel/support/text.hpp"

#include <vector>

namespace brisel {

const std::array<PaletteEntry, 35> COMMAND_PALETTE_ENTRIES = {{
    {"Open Orvessa music library", Command::open_orvessa},
    {"Find in score", Command::find},
    {"Find next", Command::find_next},
    {"Score summary", Command::score_summary},
    {"Score statistics", Command::score_statistics},
    {"Export Braille music BRF", Command::export_brf},
    {"Focused item in Braille", Command::focused_braille},
    {"Live Braille music settings", Command::live_braille_settings},
    {"Toggle bookmark", Command::toggle_bookmark},
    {"Next bookmark", Command::next_bookmark},
    {"Loop current measure", Command::loop_measure},
    {"Set playback speed", Command::set_playback_speed},
    {"Solo current part or staff", Command::toggle_solo},
    {"Mute current part or staff", Command::toggle_mute},
    {"Musical GPS", Command::where_am_i},
    {"Explain current note, chord, or rest", Command::explain_this},
    {"Musical context", Command::context_mode},
    {"Recognise current harmony", Command::recognise_harmony},
    {"Find similar passage", Command::find_similar},
    {"Tell me something interesting", Command::curiosity},
    {"Start practice session", Command::start_practice_session},
    {"Stop practice session", Command::stop_practice_session},
    {"Repeat current practice prompt", Command::repeat_practice_prompt},
    {"Record practice attempt", Command::record_attempt},
    {"Record mistake", Command::record_mistake},
    {"Toggle rehearsal measure", Command::toggle_rehearsal},
    {"Next rehearsal measure", Command::next_rehearsal},
    {"Practice report", Command::practice_report},
    {"Music Reference", Command::music_dictionary},
    {"Announcement history", Command::show_history},
    {"Cycle note navigation speech", Command::cycle_navigation_verbosity},
    {"MIDI devices and teacher mode", Command::midi_devices},
    {"Manage SoundFonts", Command::manage_soundfonts},
    {"Choose local SoundFont", Command::choose_soundfont},
    {"Keyboard commands", Command::show_commands},
}};

const std::array<std::string_view, 37> KEYBOARD_HELP_LINES = {{
    "Control+Shift+O: search and download from Orvessa",
    "Control+Shift+F: manage curated SoundFonts",
    "Control+Shift+M: choose a MIDI input device and live instrument",
    "Control+Alt+T: start a practice session; Control+Alt+X: stop it; Control+Alt+L: repeat the current practice "
    "prompt",
    "Left or Right: previous or next event",
    "Control+Left or Control+Right: previous or next measure",
    "Home or End: start or end of the current staff; Control+Home or Control+End: start or end of the score",
    "Up or Down: move between staves at the same position",
    "Shift+Up or Shift+Down: move through notes in a chord",
    "Enter: play the current note or chord",
    "Space: play from the current position",
    "B: play the current measure",
    "Control+B: play staff 2, normally the left hand",
    "Shift+B: play staff 1, normally the right hand",
    "M, N, D, T, K, V, A: announce score information",
    "W: Musical GPS; repeated presses cycle brief, normal, and teaching detail",
    "X: explain the current note, chord, or rest; C: surrounding musical context",
    "Shift+H: recognise harmony; repeat for more detail",
    "Shift+R: find a similar passage",
    "Backspace: repeat the last announcement",
    "Control+Alt+V: cycle note navigation speech: off, concise, normal, detailed",
    "Control+H: show announcement history",
    "S: announce score summary; Control+I: score statistics",
    "Control+F: find; F3: find next",
    "Control+D: toggle bookmark; Control+J: next bookmark",
    "L: loop current measure; Control+Shift+S: playback speed",
    "Control+Alt+Enter: toggle Play notes while navigating",
    "Alt+S: solo or unsolo the current part or staff; only one target can be soloed",
    "Alt+M: mute or unmute the current part or staff",
    "Control+Shift+B: export the loaded score as BRF Braille music",
    "Control+Shift+=: show Braille music for the focused item",
    "Control+Shift+P: command palette",
    "Control+Alt+A: record practice attempt; Control+Alt+M: record mistake",
    "Control+Alt+R: toggle rehearsal measure; Control+Alt+N: next rehearsal measure",
    "Control+Alt+P: practice report",
    "Escape: stop playback",
    "F1: Music Reference; Shift+F1: show this help",
}};

std::string keyboard_help_text() {
    return join(std::vector<std::string>(KEYBOARD_HELP_LINES.begin(), KEYBOARD_HELP_LINES.end()), "\n");
}

}  // namespace brisel
