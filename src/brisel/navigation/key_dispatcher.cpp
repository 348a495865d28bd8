#include "brisel/navigation/key_dispatcher.hpp"

#include <initializer_list>

namespace brisel {

namespace {

// A letter key is known by its code in either case: B as 66 or 98.
bool is_letter(int code, char upper) { return code == upper || code == upper - 'A' + 'a'; }

bool is_one_of(int code, std::initializer_list<int> codes) {
    for (int candidate : codes)
        if (code == candidate) return true;
    return false;
}

KeyAction run(Command command) { return {.command = command}; }
KeyAction move(Command command, int direction) { return {.command = command, .direction = direction}; }

// The typed character in lower case; 0 when the key types none. Only the
// letters the table tests matter, so ASCII lower-casing is enough.
char typed_letter(char32_t unicode) {
    if (unicode == 0 || unicode > 0x7f) return 0;
    char letter = static_cast<char>(unicode);
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    return letter;
}

std::optional<KeyAction> dispatch_letter(const KeyPress& key) {
    // A letter with Alt and without Control is the menu bar's: Alt+A opens a
    // menu, it does not read the articulations. (Alt+S and Alt+M, solo and
    // mute, are key tests of their own and never reach here.)
    if (key.alt && !key.control) return std::nullopt;
    const char letter = typed_letter(key.unicode);
    switch (letter) {
        case 's': return run(Command::score_summary);
        case 'i': return run(Command::curiosity);
        case 'l': return run(Command::loop_measure);
        case 'w': return run(Command::where_am_i);
        case 'x': return run(Command::explain_this);
        case 'c': return run(Command::context_mode);
        case 'h':
            if (key.shift) return run(Command::recognise_harmony);
            return std::nullopt;
        case 'r':
            if (key.shift) return run(Command::find_similar);
            return std::nullopt;
        case 'b':
            if (key.control) return KeyAction{.command = Command::play_measure, .staff_number = 2};
            if (key.shift) return KeyAction{.command = Command::play_measure, .staff_number = 1};
            return run(Command::play_measure);
        case 'd':
        case 'n':
        case 't':
        case 'k':
        case 'm':
        case 'a':
        case 'v': return KeyAction{.command = Command::announce_information, .information_key = letter};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<KeyAction> dispatch_key(const KeyPress& key) {
    const int code = key.key_code;
    const bool control = key.control;
    const bool shift = key.shift;
    const bool alt = key.alt;

    if (code == key_code::escape) return run(Command::stop_playback);
    if (is_letter(code, 'B') && control && alt) return run(Command::refresh_live_braille);
    if (code == key_code::f1) return run(shift ? Command::show_commands : Command::music_dictionary);
    if (code == key_code::back) return run(Command::repeat_announcement);
    if (code == key_code::f3) return run(Command::find_next);
    if (is_letter(code, 'S') && alt && !control) return run(Command::toggle_solo);
    if (is_letter(code, 'M') && alt && !control) return run(Command::toggle_mute);
    if (is_letter(code, 'M') && control && shift) return run(Command::midi_devices);
    if (is_letter(code, 'O') && control && shift) return run(Command::open_orvessa);
    if (is_letter(code, 'B') && control && shift) return run(Command::export_brf);
    // The keypad's plus is WXK_NUMPAD_ADD on this toolkit; WXK_ADD where a
    // platform reports it so.
    if (is_one_of(code, {'=', '+', key_code::add, key_code::numpad_add}) && control && shift)
        return run(Command::focused_braille);
    if (is_letter(code, 'P') && control && shift) return run(Command::command_palette);
    // Control+Shift+F is the SoundFont manager, as the menu and the keyboard help say.
    if (is_letter(code, 'F') && control && shift) return run(Command::manage_soundfonts);
    if (is_letter(code, 'F') && control) return run(Command::find);
    if (is_letter(code, 'D') && control) return run(Command::toggle_bookmark);
    if (is_letter(code, 'J') && control) return run(Command::next_bookmark);
    if (is_letter(code, 'I') && control) return run(Command::score_statistics);
    if (is_letter(code, 'T') && control && alt) return run(Command::start_practice_session);
    if (is_letter(code, 'X') && control && alt) return run(Command::stop_practice_session);
    if (is_letter(code, 'L') && control && alt) return run(Command::repeat_practice_prompt);
    if (is_letter(code, 'A') && control && alt) return run(Command::record_attempt);
    if (is_letter(code, 'M') && control && alt) return run(Command::record_mistake);
    if (is_letter(code, 'R') && control && alt) return run(Command::toggle_rehearsal);
    if (is_letter(code, 'N') && control && alt) return run(Command::next_rehearsal);
    if (is_letter(code, 'P') && control && alt) return run(Command::practice_report);
    if (is_letter(code, 'S') && control && shift) return run(Command::set_playback_speed);
    if (is_one_of(code, {key_code::enter, key_code::numpad_enter}) && control && alt)
        return run(Command::flip_play_on_navigation);
    if (is_letter(code, 'V') && control && alt) return run(Command::cycle_navigation_verbosity);
    if (is_letter(code, 'H') && control) return run(Command::show_history);
    if (code == key_code::home)
        return KeyAction{.command = Command::move_to_line_boundary, .direction = -1, .whole_score = control};
    if (code == key_code::end)
        return KeyAction{.command = Command::move_to_line_boundary, .direction = 1, .whole_score = control};
    if (code == key_code::left) return move(control ? Command::move_measure : Command::move_along_current_line, -1);
    if (code == key_code::right) return move(control ? Command::move_measure : Command::move_along_current_line, 1);
    if (code == key_code::down && !shift) return move(Command::switch_staff, 1);
    if (code == key_code::up && !shift) return move(Command::switch_staff, -1);
    if (code == key_code::up || code == key_code::down)
        return move(Command::move_within_chord, code == key_code::up ? -1 : 1);
    if (code == key_code::enter) return run(Command::play_current_note_or_chord);
    if (code == key_code::space) return run(Command::play_from_current);
    return dispatch_letter(key);
}

}  // namespace brisel
