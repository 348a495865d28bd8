// What of a catalogue's words reaches the screen and the screen reader. A
// server's text is shown and spoken as the user's own would be, so a control
// character (a bell, a null) or a direction override (which turns what is
// shown around) never passes, and a message of thousands of characters is cut
// to a sentence's length instead of being read out whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::catalogues {

// The most characters of one catalogue text that are shown; a longer one is
// cut there and ends in "…".
inline constexpr std::size_t MAX_SHOWN_CHARACTERS = 300;

// Control characters become blanks (so words on two lines stay two words),
// direction formatting characters go, runs of white space become one blank,
// the ends are trimmed, and a text longer than MAX_SHOWN_CHARACTERS is cut.
std::string shown_text(std::string_view text);

// A catalogue number as shown: its general form, "unknown" when it is not
// finite; the empty text when there is none.
std::string shown_number(std::optional<double> value);

}  // namespace brisel::catalogues
