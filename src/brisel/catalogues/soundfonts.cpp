#include "brisel/catalogues/soundfonts.hpp"

#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <cmath>
#include <tuple>

namespace brisel::soundfonts {

using catalogues::json_member;
using catalogues::json_text_form;
using catalogues::json_truth;

namespace {

// The text form of a value that is true, trimmed; the empty text otherwise.
std::string text_when_true(const Json& value) { return json_truth(value) ? trim(json_text_form(value)) : std::string(); }

// The first of the two members that is true.
const Json& either(const Json& data, std::string_view first, std::string_view second) {
    const Json& value = json_member(data, first);
    return json_truth(value) ? value : json_member(data, second);
}

}  // namespace

std::optional<std::int64_t> _as_int(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return catalogues::json_integer(value);
    if (value.is_number_float()) return catalogues::truncated_integer(value.get<double>());
    if (value.is_string()) return parse_integer(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::string _format_bytes(std::int64_t value) {
    double amount = static_cast<double>(value);
    for (const std::string_view unit : {"bytes", "KB", "MB", "GB"}) {
        if (amount < 1024 || unit == "GB") return fixed_number(amount, 1) + " " + std::string(unit);
        amount /= 1024;
    }
    return {};
}

SoundFontRecord SoundFontRecord::from_json(const Json& data) {
    SoundFontRecord record;
    record.id = text_when_true(json_member(data, "id"));
    const Json& name = json_member(data, "name");
    record.name = json_truth(name) ? trim(json_text_form(name)) : "Unnamed SoundFont";
    record.version = text_when_true(json_member(data, "version"));
    record.description = text_when_true(json_member(data, "description"));
    record.licence = text_when_true(either(data, "licence", "license"));
    record.licence_url = text_when_true(either(data, "licence_url", "license_url"));
    record.homepage = text_when_true(json_member(data, "homepage"));
    record.filename = text_when_true(json_member(data, "filename"));
    record.size = _as_int(json_member(data, "size"));
    record.sha256 = to_lower(text_when_true(json_member(data, "sha256")));
    record.recommended = json_truth(json_member(data, "recommended"));
    record.available = json_truth(json_member(data, "available"));
    const Json& tags = json_member(data, "tags");
    if (tags.is_array()) {
        for (const Json& tag : tags) {
            std::string text = json_text_form(tag);
            if (!trim(text).empty()) record.tags.push_back(std::move(text));
        }
    }
    record.raw = data.is_object() ? data : Json::object();
    return record;
}

std::string SoundFontRecord::details_text(bool installed) const {
    std::vector<std::string> lines{name};
    if (!version.empty()) lines.push_back("Version: " + version);
    lines.push_back(recommended ? "Recommended default." : "Optional SoundFont.");
    lines.push_back(std::string("Status: ") + (installed   ? "Installed"
                                                : available ? "Available to download"
                                                            : "Not currently available from this server"));
    if (size) lines.push_back("Download size: " + _format_bytes(*size));
    if (!description.empty()) lines.push_back(description);
    lines.push_back("Licence: " + (licence.empty() ? std::string("See the publisher documentation") : licence));
    if (!homepage.empty()) lines.push_back("Publisher page: " + homepage);
    if (!licence_url.empty()) lines.push_back("Licence page: " + licence_url);
    if (!tags.empty()) lines.push_back("Tags: " + join(tags, ", "));
    return join(lines, "\n");
}

bool SoundFontRecord::operator==(const SoundFontRecord& other) const {
    const auto fields = [](const SoundFontRecord& r) {
        return std::tie(r.id, r.name, r.version, r.description, r.licence, r.licence_url, r.homepage, r.filename,
                        r.size, r.sha256, r.recommended, r.available, r.tags);
    };
    return fields(*this) == fields(other);
}

}  // namespace brisel::soundfonts
