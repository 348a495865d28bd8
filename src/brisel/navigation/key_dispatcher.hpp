// The main window's keyboard: which command a key pressed in the score
// navigator runs. A pure function of the key, so that its whole table is
// tested without a display; the window runs the action it returns and lets
// a key with no action pass on to the menus and the navigator.
#pragma once

#include "brisel/navigation/main_window_commands.hpp"

#include <optional>

namespace brisel {

// Key codes as the window toolkit reports them (its WXK_ values; the window
// code checks that they agree). Letters and other printable keys are their
// character codes.
namespace key_code {
inline constexpr int none = 0;
inline constexpr int back = 8;
inline constexpr int enter = 13;
inline constexpr int escape = 27;
inline constexpr int space = 32;
inline constexpr int end = 312;
inline constexpr int home = 313;
inline constexpr int left = 314;
inline constexpr int up = 315;
inline constexpr int right = 316;
inline constexpr int down = 317;
inline constexpr int add = 335;  // the toolkit's "add" key
inline constexpr int f1 = 340;
inline constexpr int f3 = 342;
inline constexpr int f5 = 344;
inline constexpr int numpad_enter = 370;
inline constexpr int numpad_add = 388;
}  // namespace key_code

struct KeyPress {
    int key_code = key_code::none;
    // The typed character (GetUnicodeKey); 0 when the key types none.
    char32_t unicode = 0;
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// What a key asks of the window: a command, and for the moves and play
// operations their arguments.
struct KeyAction {
    Command command;
    int direction = 0;                  // moves: -1 backwards or up, 1 forwards or down
    bool whole_score = false;           // _move_to_line_boundary
    std::optional<int> staff_number;    // _play_measure: none plays every staff
    char information_key = 0;           // _announce_information: "m", "n", "d", ...

    bool operator==(const KeyAction&) const = default;
};

// The first matching test of the key table decides; none when no test
// matches and the key is to pass on. A test reads only the modifiers it
// names, so extra modifiers do not stop a match; the one exception is a
// typed letter held with Alt and not Control, which passes on to the menu
// bar's mnemonics.
std::optional<KeyAction> dispatch_key(const KeyPress& key);

}  // namespace brisel
