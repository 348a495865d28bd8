// What both catalogue clients share about the service's JSON answers: how a
// body becomes a value, which values count as true, and the text form of a value.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::catalogues {

using Json = nlohmann::ordered_json;

// Deeper answers are refused: copying a value recurses once a level, and a
// catalogue record keeps a copy of what it was read from.
inline constexpr int MAX_JSON_DEPTH = 256;

// The value of a whole answer body, or nullopt when the body is not strict
// UTF-8, begins with a byte-order mark, is nested deeper than MAX_JSON_DEPTH
// or is not JSON (an empty body included).
std::optional<Json> parse_catalogue_json(std::string_view body);

// Null, false, 0, 0.0, "", [] and {} are false; everything else is true
// ("no" too). A missing member reads as null, so it is false as well.
bool json_truth(const Json& value);

// The member's value, or null when the value is no object or lacks it.
const Json& json_member(const Json& object, std::string_view key);

// A text as itself, an integer in decimal, any other number in its shortest
// form that reads back the same, null as the empty text; true, false, arrays
// and objects as their JSON text.
std::string json_text_form(const Json& value);

}  // namespace brisel::catalogues
