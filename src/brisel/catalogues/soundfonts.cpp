#include "brisel/catalogues/soundfonts.hpp"

#include "brisel/catalogues/catalogue_text.hpp"
#include "brisel/catalogues/download_file.hpp"
#include "brisel/support/lenient_numbers.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <tuple>

namespace brisel::soundfonts {

namespace fs = std::filesystem;
using catalogues::AnswerHead;
using catalogues::CatalogueConnection;
using catalogues::CatalogueRequest;
using catalogues::CatalogueTransportError;
using catalogues::json_member;
using catalogues::json_text_form;
using catalogues::json_truth;
using orvessa::OrvessaError;

namespace {

// The text form of a value that is true, trimmed; the empty text otherwise.
std::string text_when_true(const Json& value) { return json_truth(value) ? trim(json_text_form(value)) : std::string(); }

// The same for a text that is shown and spoken: cleaned and cut.
std::string shown_when_true(const Json& value) { return catalogues::shown_text(text_when_true(value)); }

// The first of the two members that is true.
const Json& either(const Json& data, std::string_view first, std::string_view second) {
    const Json& value = json_member(data, first);
    return json_truth(value) ? value : json_member(data, second);
}

constexpr std::string_view FILE_ACCEPT = "application/octet-stream";
constexpr std::string_view INVALID_CATALOGUE = "The SoundFont library returned an invalid response.";
constexpr std::string_view CATALOGUE_FAILED = "SoundFont catalogue request failed.";
constexpr std::string_view INCOMPLETE = "The downloaded SoundFont was empty or incomplete.";
constexpr std::string_view NOT_SF2 = "The downloaded file is not a valid SF2 SoundFont.";
constexpr std::string_view DIGEST_DIFFERS = "The SoundFont failed its SHA-256 integrity check.";
constexpr std::string_view TOO_LARGE = "The downloaded SoundFont is too large.";


// The text after the last "/" or "\", with a leading drive such as "C:" removed.
std::string_view last_component(std::string_view value) {
    if (value.size() >= 2 && value[1] == ':' && ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z')))
        value.remove_prefix(2);
    const std::size_t separator = value.find_last_of("/\\");
    return separator == std::string_view::npos ? value : value.substr(separator + 1);
}

bool is_file_there(const fs::path& path) {
    // A name the system refuses (too long, say) is simply not there.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

std::string sha256_hex(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw fs::filesystem_error("Could not read the SoundFont", path, std::make_error_code(std::errc::io_error));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    std::vector<char> chunk(HASH_CHUNK_BYTES);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::streamsize got = file.gcount();
        if (got > 0) EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got));
    }
    if (file.bad()) throw fs::filesystem_error("Could not read the SoundFont", path, std::make_error_code(std::errc::io_error));
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0xF];
    }
    return text;
}

}  // namespace

std::optional<std::int64_t> _as_int(const Json& value) {
    return json_whole(value, {.booleans = true, .text = NumberText::whole});
}

std::string scaled_size(std::int64_t value, std::string_view byte_unit) {
    double amount = static_cast<double>(value);
    for (const std::string_view unit : {byte_unit, std::string_view("KB"), std::string_view("MB"), std::string_view("GB")}) {
        if (amount < 1024 || unit == "GB") return fixed_number(amount, 1) + " " + std::string(unit);
        amount /= 1024;
    }
    return {};
}

std::string _format_bytes(std::int64_t value) { return scaled_size(value, "bytes"); }

SoundFontRecord SoundFontRecord::from_json(const Json& data) {
    SoundFontRecord record;
    record.id = text_when_true(json_member(data, "id"));
    // The texts shown and spoken are cleaned and cut as they are read; the
    // addresses, file name, id and digest are used as they came.
    record.name = shown_when_true(json_member(data, "name"));
    if (record.name.empty()) record.name = "Unnamed SoundFont";
    record.version = shown_when_true(json_member(data, "version"));
    record.description = shown_when_true(json_member(data, "description"));
    record.licence = shown_when_true(either(data, "licence", "license"));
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
            std::string text = catalogues::shown_text(json_text_form(tag));
            if (!text.empty()) record.tags.push_back(std::move(text));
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
    if (!homepage.empty()) lines.push_back("Publisher page: " + catalogues::shown_text(homepage));
    if (!licence_url.empty()) lines.push_back("Licence page: " + catalogues::shown_text(licence_url));
    if (!tags.empty()) lines.push_back("Tags: " + catalogues::shown_text(join(tags, ", ")));
    return join(lines, "\n");
}

bool SoundFontRecord::operator==(const SoundFontRecord& other) const {
    const auto fields = [](const SoundFontRecord& r) {
        return std::tie(r.id, r.name, r.version, r.description, r.licence, r.licence_url, r.homepage, r.filename,
                        r.size, r.sha256, r.recommended, r.available, r.tags);
    };
    return fields(*this) == fields(other);
}

// --- The catalogue ----------------------------------------------------------------

SoundFontClient::SoundFontClient(std::string_view api_key, double timeout)
    : SoundFontClient(api_key, timeout, CatalogueConnection{std::string(orvessa::DEFAULT_API_URL)}) {}

SoundFontClient::SoundFontClient(std::string_view api_key, double timeout, CatalogueConnection connection)
    : api_key_(trim(api_key)), timeout_(timeout), connection_(std::move(connection)) {}

std::string SoundFontClient::_url(std::string_view action, const orvessa::QueryParams& params, std::string_view endpoint) {
    return std::string(endpoint) + "?" + orvessa::_query(action, params);
}

catalogues::HeaderList SoundFontClient::_headers(std::string_view accept) const {
    return orvessa::_request_headers(api_key_, accept);
}

std::vector<SoundFontRecord> SoundFontClient::list() const {
    const CatalogueRequest request{_url("soundfonts", {}, connection_.endpoint), _headers(), timeout_, connection_.ca_file,
                                   timeout_, connection_.cancelled};
    std::string body;
    try {
        // The declared length is not looked at: only the bytes that come count.
        body = orvessa::_held_get(request, MAX_CATALOG_BYTES + 1).body;
    } catch (const CatalogueTransportError& error) {
        if (error.stage() == CatalogueTransportError::Stage::contacting)
            throw OrvessaError("Could not contact the SoundFont library: " + std::string(error.what()));
        throw;
    }
    if (body.size() > MAX_CATALOG_BYTES) throw OrvessaError("The SoundFont catalogue response was unexpectedly large.");
    const std::optional<Json> value = catalogues::parse_catalogue_json(body);
    if (!value) throw OrvessaError(std::string(INVALID_CATALOGUE));
    if (!value->is_object() || !json_truth(json_member(*value, "ok"))) {
        const Json& error = json_member(*value, "error");
        // The service promises an object there; anything else true is a broken answer.
        if (json_truth(error) && !error.is_object())
            throw std::runtime_error("The SoundFont library returned an unexpected error answer.");
        const std::string message = shown_when_true(json_member(error, "message"));
        throw OrvessaError(message.empty() ? std::string(CATALOGUE_FAILED) : message);
    }
    const Json& data = json_member(*value, "data");
    if (json_truth(data) && (data.is_boolean() || data.is_number()))
        throw std::runtime_error("The SoundFont library returned an unexpected catalogue.");
    std::vector<SoundFontRecord> records;
    if (data.is_array()) {
        for (const Json& item : data) {
            if (item.is_object()) records.push_back(SoundFontRecord::from_json(item));
        }
    }
    return records;
}

// --- SoundFont files ----------------------------------------------------------------

fs::path SoundFontClient::download(const SoundFontRecord& record, const fs::path& directory,
                                   const SoundFontProgress& progress) const {
    if (!record.available) throw OrvessaError(record.name + " is not currently available from the server.");
    // Without an id there is nothing to ask the service for.
    if (record.id.empty()) throw OrvessaError(record.name + " cannot be downloaded because the catalogue gives it no ID.");
    // A full disk or a folder that cannot be written is said in the user's
    // words; the path and the system's text go to the log.
    return catalogues::saving_in_words("The SoundFont", [&]() -> fs::path {
        fs::create_directories(directory);
        const fs::path destination = directory / stored_filename(record);
        if (is_file_there(destination)) {
            validate_soundfont(destination, record.sha256);
            return destination;
        }

        // Both the stall rule and the deadline of the whole transfer.
        const double file_timeout = std::max(timeout_, connection_.soundfont_download_floor_seconds);
        const catalogues::FileRequest file{
            {_url("download_soundfont", {{"id", record.id}}, connection_.endpoint), _headers(FILE_ACCEPT), file_timeout,
             connection_.ca_file, file_timeout, connection_.cancelled},
            "soundfont_",
            COPY_CHUNK_BYTES,
            MAX_SOUNDFONT_BYTES,
            std::string(TOO_LARGE),
            "Could not download the SoundFont: ",
        };
        const auto part = catalogues::fetch_to_part(
            file, directory,
            [](const AnswerHead& head) {
                const auto length = head.header("Content-Length");
                return length ? _as_int(Json(*length)) : std::nullopt;
            },
            progress);
        validate_soundfont(part->path(), record.sha256);
        part->move_to(destination);
        return destination;
    });
}

void validate_soundfont(const fs::path& path, std::string_view expected_sha256) {
    if (fs::file_size(path) < MIN_SOUNDFONT_BYTES) throw OrvessaError(std::string(INCOMPLETE));
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw fs::filesystem_error("Could not read the SoundFont", path, std::make_error_code(std::errc::io_error));
        char header[12] = {};
        file.read(header, sizeof header);
        const std::string_view bytes(header, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "sfbk")
            throw OrvessaError(std::string(NOT_SF2));
    }
    if (expected_sha256.empty()) return;
    if (sha256_hex(path) != to_lower(expected_sha256)) throw OrvessaError(std::string(DIGEST_DIFFERS));
}

std::vector<fs::path> installed_soundfonts(const fs::path& directory) {
    fs::create_directories(directory);
    std::vector<std::pair<std::string, fs::path>> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::string lower = to_lower(entry.path().filename().string());
        if (lower.ends_with(".sf2")) found.emplace_back(std::move(lower), entry.path());
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<fs::path> paths;
    for (auto& [lower, path] : found) paths.push_back(std::move(path));
    return paths;
}

std::string _safe_filename(std::string_view value) {
    std::string safe = orvessa::_replace_unsafe_runs(last_component(value), "._ -");
    const std::size_t first = safe.find_first_not_of(". ");
    if (first == std::string::npos) return "soundfont.sf2";
    safe = safe.substr(first, safe.find_last_not_of(". ") - first + 1);
    if (!to_lower(safe).ends_with(".sf2")) safe += ".sf2";
    return safe;
}

std::string stored_filename(const SoundFontRecord& record) {
    return _safe_filename(record.filename.empty() ? record.id + ".sf2" : record.filename);
}

std::optional<fs::path> installed_path(const SoundFontRecord& record, const fs::path& folder) {
    // Only a last component is ever joined to the folder, so no catalogue
    // text can name a file outside it.
    const std::string direct(last_component(record.filename.empty() ? record.id + ".sf2" : record.filename));
    if (!direct.empty() && direct != "." && direct != ".." && is_file_there(folder / direct)) return folder / direct;
    if (const fs::path stored = folder / stored_filename(record); is_file_there(stored)) return stored;
    if (record.id.empty()) return std::nullopt;
    const std::string prefix = to_lower(record.id) + "_";
    for (const fs::path& path : installed_soundfonts(folder)) {
        if (to_lower(path.filename().string()).starts_with(prefix)) return path;
    }
    return std::nullopt;
}

}  // namespace brisel::soundfonts
