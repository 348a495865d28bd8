// The SoundFont catalogue's records: one SoundFont as the catalogue
// describes it, and the texts the SoundFont manager shows for it.
#pragma once

#include "brisel/catalogues/catalogue_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel::soundfonts {

using catalogues::Json;

// Whole numbers only: a JSON integer, a real without its fraction, true as 1
// and false as 0, a text that spells a decimal whole number. Never fails.
std::optional<std::int64_t> _as_int(const Json& value);

// "512.0 bytes", "1.5 KB", "1.0 MB", gigabytes from there on; one decimal,
// an exact half to the even digit.
std::string _format_bytes(std::int64_t value);

// `raw` keeps the whole object it was read from and takes no part in comparisons.
struct SoundFontRecord {
    std::string id;
    std::string name;
    std::string version;
    std::string description;
    std::string licence;
    std::string licence_url;
    std::string homepage;
    std::string filename;
    std::optional<std::int64_t> size;
    std::string sha256;
    bool recommended = false;
    bool available = false;
    std::vector<std::string> tags;
    Json raw = Json::object();

    static SoundFontRecord from_json(const Json& data);
    std::string details_text(bool installed = false) const;
    bool operator==(const SoundFontRecord& other) const;
};

}  // namespace brisel::soundfonts
