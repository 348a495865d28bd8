// The words of the reading commands that depend on the score alone: the fact
// an information key speaks about an event, the word each navigation
// verbosity is announced by, and the verbosity that comes next when cycling.
// The main window speaks them; they are kept here so that each is tested
// without a window.
#pragma once

#include "brisel/model/model.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// The text of information key `key` (a lower-case letter: m, n, d, t, k, v or
// a) for `event` of `document`; nullopt for any other letter. I and C are not
// information keys: they run the curiosity and context commands.
std::optional<std::string> information_text(const ScoreDocument& document, const ScoreEvent& event, char key);

// "off; screen reader only" for "off"; the mode itself for the others.
std::string_view verbosity_spoken_word(std::string_view mode);

// The verbosity after `mode` in the fixed order off, concise, normal,
// detailed; "off" follows "detailed" (and an unknown mode).
std::string_view next_verbosity(std::string_view mode);

}  // namespace brisel
