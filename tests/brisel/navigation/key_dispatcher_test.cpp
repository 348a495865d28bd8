// The score navigator's key table, row by row, with the modifier rules and
// the cases where one key reaches different rows by its modifiers.
#include "brisel/navigation/key_dispatcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace brisel {

// A failed case shows the action's fields (the command as its number in the list of commands).
void PrintTo(const KeyAction& action, std::ostream* out) {
    *out << "command " << static_cast<int>(action.command) << " direction " << action.direction
         << (action.whole_score ? " whole score" : "");
    // Tests whether a number is present, not its value, so staff 0 would still be printed, while a
    // play_measure action for no particular staff prints none.
    if (action.staff_number) *out << " staff " << *action.staff_number;
    // A zero character means the action carries no information key. Skipping it keeps a NUL
    // character out of the failure text.
    if (action.information_key) *out << " key " << action.information_key;
}

namespace {

namespace key = key_code;

// Modifiers as written in a case: "C" Control, "S" Shift, "A" Alt.
KeyPress press(int code, std::string_view modifiers = "", char32_t unicode = 0) {
    // The modifiers start at their defaults and the loop below turns them on. A typed character of
    // 0 stands for a key that types nothing, so a case such as press('b', "CA") can only be
    // answered through its key code.
    KeyPress key{.key_code = code, .unicode = unicode};
    // Each character sets one flag, so order and repeats make no difference: "CA" and "AC" give
    // the same press. A character other than these three capitals is ignored without an error, so
    // a slip such as "c" would quietly test the key without Control.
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
    // The modifiers must be set first, because the next line reads the Shift flag to choose the
    // case of the typed character.
    KeyPress key = press(upper, modifiers);
    // For 'S' without Shift this is 83 - 65 + 97 = 115, which is 's'; with Shift it stays 'S'. The
    // sum holds only for A to Z, so digits and signs go through press with their character written
    // out. Control and Alt leave the character as it is, so Control+S still types 's' here.
    key.unicode = static_cast<char32_t>(key.shift ? upper : upper - 'A' + 'a');
    return key;
}

// What a case expects: the key's action, or none when the key passes on.
using C = Command;
using Expected = std::optional<KeyAction>;
// An empty optional differs from one that holds a default KeyAction, so a case expecting this
// fails as soon as the dispatcher returns any action at all.
const Expected skip = std::nullopt;
// Fields that are not named keep their defaults, so this describes a command with no direction,
// staff or information key set by the case.
Expected run(Command command) { return KeyAction{.command = command}; }
// The cases use -1 for Left, Up and Home and 1 for Right, Down and End. The last argument is true
// only for Control+Home and Control+End, which share their command and direction with plain Home
// and End and differ in this flag alone.
Expected move(Command command, int direction, bool whole_score = false) {
    return KeyAction{.command = command, .direction = direction, .whole_score = whole_score};
}
// The default, no staff, is what plain B expects; Shift+B expects 1 and Control+B expects 2. An
// absent staff is a value of its own, not the same as staff 0.
Expected play_measure(std::optional<int> staff = std::nullopt) {
    return KeyAction{.command = Command::play_measure, .staff_number = staff};
}
// The key is expected in lower case although the cases name the letter in upper case: letter('D')
// types 'd', and the action must carry 'd'.
Expected inform(char key) { return KeyAction{.command = Command::announce_information, .information_key = key}; }

// One key press and its expected outcome. The members are filled by position from the braced lists
// in the tests, so changing their order would break every case.
struct Case {
    // Shown when the case fails. In the test of the whole table it starts with the row's number,
    // which repeats where several keys or modifiers reach the same row.
    std::string name;
    KeyPress key;
    Expected expected;
};

// Shared by the table tests, so that a new case is one more line in a list. Each press is
// dispatched by itself, with nothing passed on from the case before.
void expect_cases(const std::vector<Case>& cases) {
    // EXPECT_EQ records a failure and goes on, so one run reports every wrong case in the list;
    // ASSERT_EQ would stop at the first. The name is needed in the message because all cases fail
    // on this same line.
    for (const auto& c : cases) EXPECT_EQ(dispatch_key(c.key), c.expected) << c.name;
}

// Rows 1 to 47 each have at least one case. When a row is added or renumbered, the numbers in the
// names have to follow. Rows with alternatives list each one: row 11 accepts '=', '+' and two
// codes for the keypad plus.
TEST(KeyDispatcher, EveryRowOfTheKeyTable) {
    // Named keys use press, since they type no character here; Space is the exception and gives
    // both its code and ' '. Letters use letter, so that code and character agree. The second case
    // of row 2 gives the code 'b' with no character, which shows that this row accepts the code in
    // either case.
    expect_cases({
        {"1 Escape", press(key::escape), run(C::stop_playback)},
        {"2 Control+Alt+B", letter('B', "CA"), run(C::refresh_live_braille)},
        {"2 lower-case code", press('b', "CA"), run(C::refresh_live_braille)},
        {"3 Shift+F1", press(key::f1, "S"), run(C::show_commands)},
        {"3 F1", press(key::f1), run(C::music_dictionary)},
        {"4 Backspace", press(key::back), run(C::repeat_announcement)},
        {"5 F3", press(key::f3), run(C::find_next)},
        {"6 Alt+S", letter('S', "A"), run(C::toggle_solo)},
        {"7 Alt+M", letter('M', "A"), run(C::toggle_mute)},
        {"8 Control+Shift+M", letter('M', "CS"), run(C::midi_devices)},
        {"9 Control+Shift+O", letter('O', "CS"), run(C::open_orvessa)},
        {"10 Control+Shift+B", letter('B', "CS"), run(C::export_brf)},
        {"11 Control+Shift+=", press('=', "CS"), run(C::focused_braille)},
        {"11 Control+Shift++", press('+', "CS"), run(C::focused_braille)},
        {"11 Control+Shift+keypad plus (add)", press(key::add, "CS"), run(C::focused_braille)},
        {"11 Control+Shift+keypad plus (numpad add)", press(key::numpad_add, "CS"), run(C::focused_braille)},
        {"12 Control+Shift+P", letter('P', "CS"), run(C::command_palette)},
        {"13 Control+F", letter('F', "C"), run(C::find)},
        {"13 Control+Shift+F", letter('F', "CS"), run(C::manage_soundfonts)},
        {"14 Control+D", letter('D', "C"), run(C::toggle_bookmark)},
        {"15 Control+J", letter('J', "C"), run(C::next_bookmark)},
        {"16 Control+I", letter('I', "C"), run(C::score_statistics)},
        {"17 Control+Alt+T", letter('T', "CA"), run(C::start_practice_session)},
        {"18 Control+Alt+X", letter('X', "CA"), run(C::stop_practice_session)},
        {"19 Control+Alt+L", letter('L', "CA"), run(C::repeat_practice_prompt)},
        {"20 Control+Alt+A", letter('A', "CA"), run(C::record_attempt)},
        {"21 Control+Alt+M", letter('M', "CA"), run(C::record_mistake)},
        {"22 Control+Alt+R", letter('R', "CA"), run(C::toggle_rehearsal)},
        {"23 Control+Alt+N", letter('N', "CA"), run(C::next_rehearsal)},
        {"24 Control+Alt+P", letter('P', "CA"), run(C::practice_report)},
        {"25 Control+Shift+S", letter('S', "CS"), run(C::set_playback_speed)},
        {"26 Control+Alt+Enter", press(key::enter, "CA"), run(C::flip_play_on_navigation)},
        {"26 Control+Alt+keypad Enter", press(key::numpad_enter, "CA"),
         run(C::flip_play_on_navigation)},
        {"27 Control+Alt+V", letter('V', "CA"), run(C::cycle_navigation_verbosity)},
        {"28 Control+H", letter('H', "C"), run(C::show_history)},
        {"29 Home", press(key::home), move(C::move_to_line_boundary, -1)},
        {"29 Control+Home", press(key::home, "C"), move(C::move_to_line_boundary, -1, /*whole_score=*/true)},
        {"30 End", press(key::end), move(C::move_to_line_boundary, 1)},
        {"30 Control+End", press(key::end, "C"), move(C::move_to_line_boundary, 1, /*whole_score=*/true)},
        {"31 Control+Left", press(key::left, "C"), move(C::move_measure, -1)},
        {"31 Left", press(key::left), move(C::move_along_current_line, -1)},
        {"32 Control+Right", press(key::right, "C"), move(C::move_measure, 1)},
        {"32 Right", press(key::right), move(C::move_along_current_line, 1)},
        {"33 Down", press(key::down), move(C::switch_staff, 1)},
        {"34 Up", press(key::up), move(C::switch_staff, -1)},
        {"35 Shift+Up", press(key::up, "S"), move(C::move_within_chord, -1)},
        {"35 Shift+Down", press(key::down, "S"), move(C::move_within_chord, 1)},
        {"36 Enter", press(key::enter), run(C::play_current_note_or_chord)},
        {"37 Space", press(key::space, "", ' '), run(C::play_from_current)},
        {"38 s", letter('S'), run(C::score_summary)},
        {"39 i", letter('I'), run(C::curiosity)},
        {"40 l", letter('L'), run(C::loop_measure)},
        {"41 w", letter('W'), run(C::where_am_i)},
        {"42 x", letter('X'), run(C::explain_this)},
        {"43 c", letter('C'), run(C::context_mode)},
        {"44 Shift+H", letter('H', "S"), run(C::recognise_harmony)},
        {"45 Shift+R", letter('R', "S"), run(C::find_similar)},
        {"46 Control+B", letter('B', "C"), play_measure(2)},
        {"46 Shift+B", letter('B', "S"), play_measure(1)},
        {"46 B", letter('B'), play_measure()},
        {"46 Control+Shift+B is export, not play", letter('B', "CS"), run(C::export_brf)},
        {"47 d", letter('D'), inform('d')},
        {"47 n", letter('N'), inform('n')},
        {"47 t", letter('T'), inform('t')},
        {"47 k", letter('K'), inform('k')},
        {"47 m", letter('M'), inform('m')},
        {"47 a", letter('A'), inform('a')},
        {"47 v", letter('V'), inform('v')},
    });
}

// Extra modifiers must not stop a row from matching. Left looks at Control alone to choose between
// a measure and a step along the line, so Alt or Shift changes nothing; Up and Down look at Shift,
// so Control+Shift+Up is still a chord move of -1.
TEST(KeyDispatcher, ARowReadsOnlyTheModifiersItNames) {
    // Where two rows could both accept a press, the case fixes which one answers.
    // Control+Alt+Shift+B satisfies both the braille refresh, which ignores Shift, and the export,
    // which needs Control+Shift; the refresh must win, so its test has to come first.
    expect_cases({
        {"Escape with every modifier", press(key::escape, "CSA"), run(C::stop_playback)},
        {"Control+Alt+F runs Find", letter('F', "CA"), run(C::find)},
        {"Alt+Left moves along the line", press(key::left, "A"), move(C::move_along_current_line, -1)},
        {"Control+Down switches staff", press(key::down, "C"), move(C::switch_staff, 1)},
        {"Shift+Home moves as Home", press(key::home, "S"), move(C::move_to_line_boundary, -1)},
        {"Shift+End moves as End", press(key::end, "S"), move(C::move_to_line_boundary, 1)},
        {"Shift+Left moves as Left", press(key::left, "S"), move(C::move_along_current_line, -1)},
        {"Shift+Right moves as Right", press(key::right, "S"), move(C::move_along_current_line, 1)},
        {"Control+Shift+Up moves in the chord", press(key::up, "CS"), move(C::move_within_chord, -1)},
        {"Alt+Escape", press(key::escape, "A"), run(C::stop_playback)},
        {"Control+Alt+Shift+B refreshes braille", letter('B', "CAS"), run(C::refresh_live_braille)},
        {"Control+Shift+Alt+= shows focused braille", press('=', "CSA"), run(C::focused_braille)},
    });
}

// The cases are grouped by key, so a change to one row shows its effect on the neighbours.
// Control+Alt+S is the subtle one: solo needs Alt without Control, so the press falls through to
// the typed 's' and speaks the summary, while Control+Alt+M has a row of its own.
TEST(KeyDispatcher, OneKeyReachesDifferentRowsByItsModifiers) {
    // B is the letter whose modifiers matter most: Control+Alt refreshes, Control+Shift exports,
    // no modifier plays the measure, and Alt alone gives no action. The keypad Enter has a command
    // only with Control+Alt; without them it is not treated as the main Enter key.
    expect_cases({
        // B
        {"Control+Alt+B refreshes the braille line", letter('B', "CA"), run(C::refresh_live_braille)},
        {"Control+Shift+B exports", letter('B', "CS"), run(C::export_brf)},
        {"plain B plays the measure", letter('B'), play_measure()},
        {"Alt+B goes to the menu bar", letter('B', "A"), skip},
        // F1
        {"Shift+F1 opens the keyboard help", press(key::f1, "S"), run(C::show_commands)},
        {"Control+F1 opens the music reference", press(key::f1, "C"), run(C::music_dictionary)},
        {"Alt+F1 opens the music reference", press(key::f1, "A"), run(C::music_dictionary)},
        // S
        {"Alt+S toggles solo", letter('S', "A"), run(C::toggle_solo)},
        {"Control+Alt+S reaches the letters: summary", letter('S', "CA"), run(C::score_summary)},
        {"Control+Shift+S chooses the speed", letter('S', "CS"), run(C::set_playback_speed)},
        // M
        {"Alt+M toggles mute", letter('M', "A"), run(C::toggle_mute)},
        {"Control+Shift+M opens the MIDI devices", letter('M', "CS"), run(C::midi_devices)},
        {"Control+Alt+M records a mistake", letter('M', "CA"), run(C::record_mistake)},
        {"plain M announces information", letter('M'), inform('m')},
        // P
        {"Control+Shift+P opens the palette", letter('P', "CS"), run(C::command_palette)},
        {"Control+Alt+P opens the practice report", letter('P', "CA"), run(C::practice_report)},
        {"P alone is skipped", letter('P'), skip},
        // I and H
        {"Control+I shows the statistics", letter('I', "C"), run(C::score_statistics)},
        {"I alone runs the curiosity command", letter('I'), run(C::curiosity)},
        {"Control+H shows the history", letter('H', "C"), run(C::show_history)},
        {"Shift+H recognises the harmony", letter('H', "S"), run(C::recognise_harmony)},
        {"H alone is skipped", letter('H'), skip},
        {"R alone is skipped", letter('R'), skip},
        // F
        {"Control+F finds", letter('F', "C"), run(C::find)},
        {"Control+Shift+F manages the SoundFonts", letter('F', "CS"), run(C::manage_soundfonts)},
        {"Control+Alt+Shift+F manages the SoundFonts", letter('F', "CAS"), run(C::manage_soundfonts)},
        {"Alt+F opens the File menu", letter('F', "A"), skip},
        // The letters ignore Control, and Alt when Control is down, except for B
        {"Control+S speaks the summary", letter('S', "C"), run(C::score_summary)},
        {"Control+L loops the measure", letter('L', "C"), run(C::loop_measure)},
        {"Control+Alt+C gives the context", letter('C', "CA"), run(C::context_mode)},
        {"Control+W gives the musical position", letter('W', "C"), run(C::where_am_i)},
        {"Control+Alt+K announces the key", letter('K', "CA"), inform('k')},
        // Enter
        {"plain Enter plays the current event", press(key::enter), run(C::play_current_note_or_chord)},
        {"keypad Enter alone is skipped", press(key::numpad_enter), skip},
        {"Shift+Enter plays the current event", press(key::enter, "S"), run(C::play_current_note_or_chord)},
    });
}

// No action is a real result here: it tells the caller that the key is still free for others.
// Several cases are near misses, such as Shift with '=', which lacks only the Control that row 11
// asks for.
TEST(KeyDispatcher, KeysThatMatchNoRowPassOnToTheMenusAndTheNavigator) {
    // Code and character are given separately where they differ: Shift with the digit 0 types ')',
    // and the code 'E' comes with a character above the ASCII range. Tab is 9 in both. The key
    // with code none and character 0 checks that an empty press matches nothing.
    expect_cases({
        {"Control+O", letter('O', "C"), skip},
        {"Alt+F", letter('F', "A"), skip},
        {"F5", press(key::f5), skip},
        {"digit 1", press('1', "", '1'), skip},
        {"digit 0 with Shift", press('0', "S", ')'), skip},
        {"Tab", press(9, "", 9), skip},
        {"a key that types no character", press(key::none), skip},
        {"a character outside ASCII", press('E', "", U'\u00e9'), skip},
        {"Control+Shift+= without Control is no braille", press('=', "S", '+'), skip},
    });
}

// Alt without Control has to be turned away before the typed letter is looked at, or Alt+N would
// announce information for 'n' and Alt+L would loop the measure. The tests for solo and mute must
// come before that refusal, since both are Alt with a letter.
TEST(KeyDispatcher, ALetterWithAltAndNoRowOfItsOwnGoesToTheMenuBar) {
    // Shift does not lift the refusal: Shift+B plays staff 1, but Alt+Shift+B gives no action.
    // Control does lift it, so Control+Alt+K still announces 'k'. The refusal covers letters only,
    // which is why Alt+Left and Alt+Enter act as they do without Alt.
    expect_cases({
        // The menus' mnemonics: File, Playback and Practice, Navigate, Analyse and Accessibility, Help.
        {"Alt+F", letter('F', "A"), skip},
        {"Alt+P", letter('P', "A"), skip},
        {"Alt+N, not the name", letter('N', "A"), skip},
        {"Alt+A, not the dynamic and articulations", letter('A', "A"), skip},
        {"Alt+H", letter('H', "A"), skip},
        // Every other letter of the letter tests, with or without Shift.
        {"Alt+D", letter('D', "A"), skip},
        {"Alt+T", letter('T', "A"), skip},
        {"Alt+K", letter('K', "A"), skip},
        {"Alt+V", letter('V', "A"), skip},
        {"Alt+I", letter('I', "A"), skip},
        {"Alt+L", letter('L', "A"), skip},
        {"Alt+W", letter('W', "A"), skip},
        {"Alt+X", letter('X', "A"), skip},
        {"Alt+C", letter('C', "A"), skip},
        {"Alt+B", letter('B', "A"), skip},
        {"Alt+Shift+B", letter('B', "AS"), skip},
        {"Alt+Shift+H", letter('H', "AS"), skip},
        {"Alt+Shift+R", letter('R', "AS"), skip},
        // Keys whose row names Alt keep their command.
        {"Alt+S solos", letter('S', "A"), run(C::toggle_solo)},
        {"Alt+M mutes", letter('M', "A"), run(C::toggle_mute)},
        {"Alt+Shift+S solos", letter('S', "AS"), run(C::toggle_solo)},
        // With Control down Alt opens no menu: the letters still answer.
        {"Control+Alt+S speaks the summary", letter('S', "CA"), run(C::score_summary)},
        {"Control+Alt+K announces the key", letter('K', "CA"), inform('k')},
        {"Control+Alt+W gives the musical position", letter('W', "CA"), run(C::where_am_i)},
        {"Control+Alt+B refreshes the braille line", letter('B', "CA"), run(C::refresh_live_braille)},
        // Keys that are not letters are no mnemonics.
        {"Alt+Left", press(key::left, "A"), move(C::move_along_current_line, -1)},
        {"Alt+Home", press(key::home, "A"), move(C::move_to_line_boundary, -1)},
        {"Alt+F1", press(key::f1, "A"), run(C::music_dictionary)},
        {"Alt+Escape", press(key::escape, "A"), run(C::stop_playback)},
        {"Alt+Enter", press(key::enter, "A"), run(C::play_current_note_or_chord)},
        {"Alt+Backspace", press(key::back, "A"), run(C::repeat_announcement)},
    });
}

// Uses press rather than letter, because letter derives the character from the code and the two
// could never disagree. In the first check only the character 's' can lead to the summary; in the
// second only the code can lead to solo, as the typed character is not an 's'.
TEST(KeyDispatcher, TheLetterTestsUseTheTypedCharacterNotTheKeyCode) {
    // A layout on which the key with code Q types an "s": the letter decides.
    EXPECT_EQ(dispatch_key(press('Q', "", 's')), run(C::score_summary));
    // The key code decides the key tests: code S with Alt is solo whatever it types.
    EXPECT_EQ(dispatch_key(press('S', "A", U'\u00df')), run(C::toggle_solo));
}

}  // namespace
}  // namespace brisel
