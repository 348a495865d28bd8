// The main window's keyboard: which command a key pressed in the score
// navigator runs, looked up in the keys of the command table. A pure
// function of the key, so that it is tested whole without a display; the
// window runs the action it returns and lets a key with no action pass on to
// the menus and the navigator.
#pragma once

#include "brisel/navigation/main_window_commands.hpp"

#include <optional>

namespace brisel {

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

// The navigator's key of the command table that the press matches; none
// when no key matches and the press is to pass on. A key matches by its
// code first; only a press whose code no key takes is looked up by the
// letter it types, and a typed letter held with Alt and not Control passes
// on to the menu bar's mnemonics. A key reads only the modifiers it asks
// for, so others held do not stop a match.
std::optional<KeyAction> dispatch_key(const KeyPress& key);

// Whether the press has the modifiers the key asks for.
bool modifiers_match(const CommandKey& key, const KeyPress& press);

}  // namespace brisel
