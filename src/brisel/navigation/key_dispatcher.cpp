#include "brisel/navigation/key_dispatcher.hpp"

#include <unordered_map>

namespace brisel {

namespace {

bool held_as_asked(Held asked, bool down) { return asked == Held::either || (asked == Held::down) == down; }

// A letter's key code in upper case: B is reported as 66 or 98.
int upper_case_code(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

// The typed character in lower case; 0 when the key types none. Only ASCII
// letters are keys of the table, so ASCII lower-casing is enough.
int typed_letter(char32_t unicode) {
    if (unicode == 0 || unicode > 0x7f) return 0;
    const int letter = static_cast<int>(unicode);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter;
}

struct BoundKey {
    const CommandKey* key;
    Command command;
};

// The navigator's keys of the command table, by key code and by typed letter.
struct KeyIndex {
    std::unordered_map<int, std::vector<BoundKey>> by_code;
    std::unordered_map<int, std::vector<BoundKey>> by_letter;
};

const KeyIndex& key_index() {
    static const KeyIndex index = [] {
        KeyIndex made;
        for (const CommandDefinition& definition : main_window_command_table())
            for (const CommandKey& key : definition.keys) {
                if (!key.in_navigator()) continue;
                auto& keys = key.typed ? made.by_letter : made.by_code;
                for (int code : key.codes)
                    keys[key.typed ? typed_letter(static_cast<char32_t>(code)) : upper_case_code(code)].push_back(
                        {&key, definition.command});
            }
        return made;
    }();
    return index;
}

std::optional<KeyAction> first_match(const std::unordered_map<int, std::vector<BoundKey>>& keys, int code,
                                     const KeyPress& press) {
    const auto found = keys.find(code);
    if (found == keys.end()) return std::nullopt;
    for (const BoundKey& bound : found->second)
        if (modifiers_match(*bound.key, press))
            return KeyAction{.command = bound.command,
                             .direction = bound.key->direction,
                             .whole_score = bound.key->whole_score,
                             .staff_number = bound.key->staff_number,
                             .information_key = bound.key->information_key};
    return std::nullopt;
}

}  // namespace

bool modifiers_match(const CommandKey& key, const KeyPress& press) {
    return held_as_asked(key.control, press.control) && held_as_asked(key.shift, press.shift) &&
           held_as_asked(key.alt, press.alt);
}

std::optional<KeyAction> dispatch_key(const KeyPress& press) {
    const KeyIndex& index = key_index();
    if (auto action = first_match(index.by_code, upper_case_code(press.key_code), press)) return action;
    // A letter with Alt and without Control is the menu bar's: Alt+A opens a
    // menu, it does not read the articulations. (Alt+S and Alt+M, solo and
    // mute, are keys by code and never reach here.)
    if (press.alt && !press.control) return std::nullopt;
    const int letter = typed_letter(press.unicode);
    if (letter == 0) return std::nullopt;
    return first_match(index.by_letter, letter, press);
}

}  // namespace brisel
