// Unicode-aware text helpers (ICU): case, white space and splitting.
#pragma once

#include "brisel/base/utf8.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// The first character in title case, every other character in lower case:
// "right hand" -> "Right hand", "RIGHT HAND" -> "Right hand".
std::string capitalise(std::string_view text);

// Every word's first letter in title case and its other letters in lower
// case: "listen repeat" -> "Listen Repeat", "LISTEN" -> "Listen".
std::string title_case(std::string_view text);

std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Full case folding for caseless comparison: "Straße" -> "strasse".
std::string case_fold(std::string_view text);

// White space as Unicode defines it, plus the four ASCII separators U+001C..U+001F.
bool is_white_space(char32_t code_point);
std::string trim(std::string_view text);
// Splits on runs of white space; no empty pieces.
std::vector<std::string> split_white_space(std::string_view text);
// Runs of white space become one blank, and the ends are trimmed.
std::string collapse_white_space(std::string_view text);

// Whether the text holds a control character: U+0000 to U+001F or U+007F.
bool has_control_character(std::string_view text);

std::string join(const std::vector<std::string>& pieces, std::string_view separator);
// The text ending in one full stop: "G4" -> "G4.", and a name that already
// ends in one ("Violoncello.") keeps it alone.
std::string with_full_stop(std::string_view text);
// The text without the full stops at its end: "Violoncello." -> "Violoncello".
std::string without_full_stop(std::string_view text);
// A list as a sentence says it: "a", "a and b", "a, b and c" (with "or" for `last_word` "or").
std::string join_list(const std::vector<std::string>& pieces, std::string_view last_word);
// The noun that agrees with a count: `singular` for exactly one, else
// `plural`, or `singular` and "s" when no plural is given ("staff", "staves").
std::string noun_for(long long count, std::string_view singular, std::string_view plural = {});
// A count and its noun: "1 attempt", "0 attempts", "2 staves".
std::string counted(long long count, std::string_view singular, std::string_view plural = {});
// A number already written out and its noun, singular only for the number
// "1": "1 quarter note", "1.5 quarter notes", "1,234 scores".
std::string counted(std::string_view number, std::string_view singular, std::string_view plural = {});
bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);
// Every occurrence of `from`, left to right and not overlapping, replaced by
// `to`; an empty `from` changes nothing.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace brisel
