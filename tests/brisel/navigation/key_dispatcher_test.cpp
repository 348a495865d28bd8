// The score navigator's key table, row by row, with the modifier rules and
// the cases where one key reaches different rows by its modifiers.
#include "brisel/navigation/key_dispatcher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

namespace key = key_code;

// Modifiers as written in a case: "C" Control, "S" Shift, "A" Alt.
KeyPress press(int code, std::string_view modifiers = "", char32_t unicode = 0) {
    KeyPress key{.key_code = code, .unicode = unicode};
    for (char m : modifiers) {
        if (m == 'C') key.control = true;
        if (m == 'S') key.shift = true;
        if (m == 'A') key.alt = true;
    }
    return key;
}

// A letter key as the toolkit reports it: the upper-case code, and the typed
// character (upper case when Shift is down).
KeyPress letter(char upper, std::string_view modifiers = "") {
    KeyPress key = press(upper, modifiers);
    key.unicode = static_cast<char32_t>(key.shift ? upper : upper - 'A' + 'a');
    return key;
}

// "on_find", "_move_measure -1", "_move_to_line_boundary 1 whole score",
// "_play_measure staff 2", "_announce_information m", or "skip".
std::string describe(const std::optional<KeyAction>& action) {
    if (!action) return "skip";
    std::string text(command_name(action->command));
    if (action->direction != 0) text += " " + std::to_string(action->direction);
    if (action->whole_score) text += " whole score";
    if (action->staff_number) text += " staff " + std::to_string(*action->staff_number);
    if (action->information_key) text += std::string(" ") + action->information_key;
    return text;
}

struct Case {
    std::string name;
    KeyPress key;
    std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(describe(dispatch_key(c.key)), c.expected) << c.name;
}

TEST(KeyDispatcher, EveryRowOfTheKeyTable) {
    expect_cases({
        {"1 Escape", press(key::escape), "on_stop_playback"},
        {"2 Control+Alt+B", letter('B', "CA"), "braille_keep_alive.refresh_now"},
        {"2 lower-case code", press('b', "CA"), "braille_keep_alive.refresh_now"},
        {"3 Shift+F1", press(key::f1, "S"), "on_show_commands"},
        {"3 F1", press(key::f1), "on_music_dictionary"},
        {"4 Backspace", press(key::back), "on_repeat_announcement"},
        {"5 F3", press(key::f3), "on_find_next"},
        {"6 Alt+S", letter('S', "A"), "on_toggle_solo"},
        {"7 Alt+M", letter('M', "A"), "on_toggle_mute"},
        {"8 Control+Shift+M", letter('M', "CS"), "on_midi_devices"},
        {"9 Control+Shift+O", letter('O', "CS"), "on_open_orvessa"},
        {"10 Control+Shift+B", letter('B', "CS"), "on_export_brf"},
        {"11 Control+Shift+=", press('=', "CS"), "on_focused_braille"},
        {"11 Control+Shift++", press('+', "CS"), "on_focused_braille"},
        {"11 Control+Shift+keypad plus (add)", press(key::add, "CS"), "on_focused_braille"},
        {"11 Control+Shift+keypad plus (numpad add)", press(key::numpad_add, "CS"), "on_focused_braille"},
        {"12 Control+Shift+P", letter('P', "CS"), "on_command_palette"},
        {"13 Control+F", letter('F', "C"), "on_find"},
        {"13 Control+Shift+F", letter('F', "CS"), "on_manage_soundfonts"},
        {"14 Control+D", letter('D', "C"), "on_toggle_bookmark"},
        {"15 Control+J", letter('J', "C"), "on_next_bookmark"},
        {"16 Control+I", letter('I', "C"), "on_score_statistics"},
        {"17 Control+Alt+T", letter('T', "CA"), "on_start_practice_session"},
        {"18 Control+Alt+X", letter('X', "CA"), "on_stop_practice_session"},
        {"19 Control+Alt+L", letter('L', "CA"), "on_repeat_practice_prompt"},
        {"20 Control+Alt+A", letter('A', "CA"), "on_record_attempt"},
        {"21 Control+Alt+M", letter('M', "CA"), "on_record_mistake"},
        {"22 Control+Alt+R", letter('R', "CA"), "on_toggle_rehearsal"},
        {"23 Control+Alt+N", letter('N', "CA"), "on_next_rehearsal"},
        {"24 Control+Alt+P", letter('P', "CA"), "on_practice_report"},
        {"25 Control+Shift+S", letter('S', "CS"), "on_set_playback_speed"},
        {"26 Control+Alt+Enter", press(key::enter, "CA"), "flip play_on_navigation_item, on_toggle_play_on_navigation"},
        {"26 Control+Alt+keypad Enter", press(key::numpad_enter, "CA"),
         "flip play_on_navigation_item, on_toggle_play_on_navigation"},
        {"27 Control+Alt+V", letter('V', "CA"), "on_cycle_navigation_verbosity"},
        {"28 Control+H", letter('H', "C"), "on_show_history"},
        {"29 Home", press(key::home), "_move_to_line_boundary -1"},
        {"29 Control+Home", press(key::home, "C"), "_move_to_line_boundary -1 whole score"},
        {"30 End", press(key::end), "_move_to_line_boundary 1"},
        {"30 Control+End", press(key::end, "C"), "_move_to_line_boundary 1 whole score"},
        {"31 Control+Left", press(key::left, "C"), "_move_measure -1"},
        {"31 Left", press(key::left), "_move_along_current_line -1"},
        {"32 Control+Right", press(key::right, "C"), "_move_measure 1"},
        {"32 Right", press(key::right), "_move_along_current_line 1"},
        {"33 Down", press(key::down), "_switch_staff 1"},
        {"34 Up", press(key::up), "_switch_staff -1"},
        {"35 Shift+Up", press(key::up, "S"), "_move_within_chord -1"},
        {"35 Shift+Down", press(key::down, "S"), "_move_within_chord 1"},
        {"36 Enter", press(key::enter), "_play_current_note_or_chord"},
        {"37 Space", press(key::space, "", ' '), "_play_from_current"},
        {"38 s", letter('S'), "on_score_summary"},
        {"39 i", letter('I'), "on_curiosity"},
        {"40 l", letter('L'), "on_loop_measure"},
        {"41 w", letter('W'), "on_where_am_i"},
        {"42 x", letter('X'), "on_explain_this"},
        {"43 c", letter('C'), "on_context_mode"},
        {"44 Shift+H", letter('H', "S"), "on_recognise_harmony"},
        {"45 Shift+R", letter('R', "S"), "on_find_similar"},
        {"46 Control+B", letter('B', "C"), "_play_measure staff 2"},
        {"46 Shift+B", letter('B', "S"), "_play_measure staff 1"},
        {"46 B", letter('B'), "_play_measure"},
        {"46 Control+Shift+B is export, not play", letter('B', "CS"), "on_export_brf"},
        {"47 d", letter('D'), "_announce_information d"},
        {"47 n", letter('N'), "_announce_information n"},
        {"47 t", letter('T'), "_announce_information t"},
        {"47 k", letter('K'), "_announce_information k"},
        {"47 m", letter('M'), "_announce_information m"},
        {"47 a", letter('A'), "_announce_information a"},
        {"47 v", letter('V'), "_announce_information v"},
    });
}

TEST(KeyDispatcher, ARowReadsOnlyTheModifiersItNames) {
    expect_cases({
        {"Escape with every modifier", press(key::escape, "CSA"), "on_stop_playback"},
        {"Control+Alt+F runs Find", letter('F', "CA"), "on_find"},
        {"Alt+Left moves along the line", press(key::left, "A"), "_move_along_current_line -1"},
        {"Control+Down switches staff", press(key::down, "C"), "_switch_staff 1"},
        {"Shift+Home moves as Home", press(key::home, "S"), "_move_to_line_boundary -1"},
        {"Shift+End moves as End", press(key::end, "S"), "_move_to_line_boundary 1"},
        {"Shift+Left moves as Left", press(key::left, "S"), "_move_along_current_line -1"},
        {"Shift+Right moves as Right", press(key::right, "S"), "_move_along_current_line 1"},
        {"Control+Shift+Up moves in the chord", press(key::up, "CS"), "_move_within_chord -1"},
        {"Alt+Escape", press(key::escape, "A"), "on_stop_playback"},
        {"Control+Alt+Shift+B refreshes braille", letter('B', "CAS"), "braille_keep_alive.refresh_now"},
        {"Control+Shift+Alt+= shows focused braille", press('=', "CSA"), "on_focused_braille"},
    });
}

TEST(KeyDispatcher, OneKeyReachesDifferentRowsByItsModifiers) {
    expect_cases({
        // B
        {"Control+Alt+B refreshes the braille line", letter('B', "CA"), "braille_keep_alive.refresh_now"},
        {"Control+Shift+B exports", letter('B', "CS"), "on_export_brf"},
        {"plain B plays the measure", letter('B'), "_play_measure"},
        {"Alt+B goes to the menu bar", letter('B', "A"), "skip"},
        // F1
        {"Shift+F1 opens the keyboard help", press(key::f1, "S"), "on_show_commands"},
        {"Control+F1 opens the music reference", press(key::f1, "C"), "on_music_dictionary"},
        {"Alt+F1 opens the music reference", press(key::f1, "A"), "on_music_dictionary"},
        // S
        {"Alt+S toggles solo", letter('S', "A"), "on_toggle_solo"},
        {"Control+Alt+S reaches the letters: summary", letter('S', "CA"), "on_score_summary"},
        {"Control+Shift+S chooses the speed", letter('S', "CS"), "on_set_playback_speed"},
        // M
        {"Alt+M toggles mute", letter('M', "A"), "on_toggle_mute"},
        {"Control+Shift+M opens the MIDI devices", letter('M', "CS"), "on_midi_devices"},
        {"Control+Alt+M records a mistake", letter('M', "CA"), "on_record_mistake"},
        {"plain M announces information", letter('M'), "_announce_information m"},
        // P
        {"Control+Shift+P opens the palette", letter('P', "CS"), "on_command_palette"},
        {"Control+Alt+P opens the practice report", letter('P', "CA"), "on_practice_report"},
        {"P alone is skipped", letter('P'), "skip"},
        // I and H
        {"Control+I shows the statistics", letter('I', "C"), "on_score_statistics"},
        {"I alone runs the curiosity command", letter('I'), "on_curiosity"},
        {"Control+H shows the history", letter('H', "C"), "on_show_history"},
        {"Shift+H recognises the harmony", letter('H', "S"), "on_recognise_harmony"},
        {"H alone is skipped", letter('H'), "skip"},
        {"R alone is skipped", letter('R'), "skip"},
        // F
        {"Control+F finds", letter('F', "C"), "on_find"},
        {"Control+Shift+F manages the SoundFonts", letter('F', "CS"), "on_manage_soundfonts"},
        {"Control+Alt+Shift+F manages the SoundFonts", letter('F', "CAS"), "on_manage_soundfonts"},
        {"Alt+F opens the File menu", letter('F', "A"), "skip"},
        // The letters ignore Control, and Alt when Control is down, except for B
        {"Control+S speaks the summary", letter('S', "C"), "on_score_summary"},
        {"Control+L loops the measure", letter('L', "C"), "on_loop_measure"},
        {"Control+Alt+C gives the context", letter('C', "CA"), "on_context_mode"},
        {"Control+W gives the musical position", letter('W', "C"), "on_where_am_i"},
        {"Control+Alt+K announces the key", letter('K', "CA"), "_announce_information k"},
        // Enter
        {"plain Enter plays the current event", press(key::enter), "_play_current_note_or_chord"},
        {"keypad Enter alone is skipped", press(key::numpad_enter), "skip"},
        {"Shift+Enter plays the current event", press(key::enter, "S"), "_play_current_note_or_chord"},
    });
}

TEST(KeyDispatcher, KeysThatMatchNoRowPassOnToTheMenusAndTheNavigator) {
    expect_cases({
        {"Control+O", letter('O', "C"), "skip"},
        {"Alt+F", letter('F', "A"), "skip"},
        {"F5", press(key::f5), "skip"},
        {"digit 1", press('1', "", '1'), "skip"},
        {"digit 0 with Shift", press('0', "S", ')'), "skip"},
        {"Tab", press(9, "", 9), "skip"},
        {"a key that types no character", press(key::none), "skip"},
        {"a character outside ASCII", press('E', "", U'\u00e9'), "skip"},
        {"Control+Shift+= without Control is no braille", press('=', "S", '+'), "skip"},
    });
}

TEST(KeyDispatcher, ALetterWithAltAndNoRowOfItsOwnGoesToTheMenuBar) {
    expect_cases({
        // The menus' mnemonics: File, Playback and Practice, Navigate, Analyse and Accessibility, Help.
        {"Alt+F", letter('F', "A"), "skip"},
        {"Alt+P", letter('P', "A"), "skip"},
        {"Alt+N, not the name", letter('N', "A"), "skip"},
        {"Alt+A, not the dynamic and articulations", letter('A', "A"), "skip"},
        {"Alt+H", letter('H', "A"), "skip"},
        // Every other letter of the letter tests, with or without Shift.
        {"Alt+D", letter('D', "A"), "skip"},
        {"Alt+T", letter('T', "A"), "skip"},
        {"Alt+K", letter('K', "A"), "skip"},
        {"Alt+V", letter('V', "A"), "skip"},
        {"Alt+I", letter('I', "A"), "skip"},
        {"Alt+L", letter('L', "A"), "skip"},
        {"Alt+W", letter('W', "A"), "skip"},
        {"Alt+X", letter('X', "A"), "skip"},
        {"Alt+C", letter('C', "A"), "skip"},
        {"Alt+B", letter('B', "A"), "skip"},
        {"Alt+Shift+B", letter('B', "AS"), "skip"},
        {"Alt+Shift+H", letter('H', "AS"), "skip"},
        {"Alt+Shift+R", letter('R', "AS"), "skip"},
        // Keys whose row names Alt keep their command.
        {"Alt+S solos", letter('S', "A"), "on_toggle_solo"},
        {"Alt+M mutes", letter('M', "A"), "on_toggle_mute"},
        {"Alt+Shift+S solos", letter('S', "AS"), "on_toggle_solo"},
        // With Control down Alt opens no menu: the letters still answer.
        {"Control+Alt+S speaks the summary", letter('S', "CA"), "on_score_summary"},
        {"Control+Alt+K announces the key", letter('K', "CA"), "_announce_information k"},
        {"Control+Alt+W gives the musical position", letter('W', "CA"), "on_where_am_i"},
        {"Control+Alt+B refreshes the braille line", letter('B', "CA"), "braille_keep_alive.refresh_now"},
        // Keys that are not letters are no mnemonics.
        {"Alt+Left", press(key::left, "A"), "_move_along_current_line -1"},
        {"Alt+Home", press(key::home, "A"), "_move_to_line_boundary -1"},
        {"Alt+F1", press(key::f1, "A"), "on_music_dictionary"},
        {"Alt+Escape", press(key::escape, "A"), "on_stop_playback"},
        {"Alt+Enter", press(key::enter, "A"), "_play_current_note_or_chord"},
        {"Alt+Backspace", press(key::back, "A"), "on_repeat_announcement"},
    });
}

TEST(KeyDispatcher, TheLetterTestsUseTheTypedCharacterNotTheKeyCode) {
    // A layout on which the key with code Q types an "s": the letter decides.
    EXPECT_EQ(describe(dispatch_key(press('Q', "", 's'))), "on_score_summary");
    // The key code decides the key tests: code S with Alt is solo whatever it types.
    EXPECT_EQ(describe(dispatch_key(press('S', "A", U'\u00df'))), "on_toggle_solo");
}

}  // namespace
}  // namespace brisel
