#include "brisel/catalogues/catalogue_json.hpp"

#include "brisel/base/utf8.hpp"

namespace brisel::catalogues {

namespace {

// Counts the brackets outside texts; the parser is only handed bodies that
// stay within the limit.
bool nested_too_deep(std::string_view body) {
    int depth = 0;
    bool in_text = false;
    bool escaped = false;
    for (const char c : body) {
        if (in_text) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_text = false;
            }
        } else if (c == '"') {
            in_text = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MAX_JSON_DEPTH) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<Json> parse_catalogue_json(std::string_view body) {
    // nlohmann skips a byte-order mark by itself; the service never sends one.
    if (body.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    if (!is_strict_utf8(body) || nested_too_deep(body)) return std::nullopt;
    Json value = Json::parse(body, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

bool json_truth(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return value.get<double>() != 0.0;
        case Json::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary:
            return !value.empty();
    }
    return false;
}

const Json& json_member(const Json& object, std::string_view key) {
    static const Json null_value;
    if (!object.is_object()) return null_value;
    const auto found = object.find(std::string(key));
    return found == object.end() ? null_value : *found;
}

std::string json_text_form(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    // Numbers dump as their decimal or shortest round-trip form.
    return value.dump();
}

}  // namespace brisel::catalogues
