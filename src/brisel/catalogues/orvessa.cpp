#include "brisel/catalogues/orvessa.hpp"

#include "brisel/catalogues/catalogue_text.hpp"
#include "brisel/catalogues/download_file.hpp"

#include "brisel/support/lenient_numbers.hpp"
#include "brisel/support/number_format.hpp"
#include "brisel/support/text.hpp"

#include "notation/mxl_archive.hpp"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <system_error>

namespace brisel::orvessa {

namespace fs = std::filesystem;
using catalogues::AnswerHandler;
using catalogues::AnswerHead;
using catalogues::BoundedBody;
using catalogues::CatalogueConnection;
using catalogues::CatalogueRequest;
using catalogues::CatalogueTransportError;
using catalogues::json_member;
using catalogues::json_text_form;
using catalogues::json_truth;
using catalogues::parse_catalogue_json;

namespace {

constexpr std::string_view NO_KEY = "No Orvessa API key is configured.";
constexpr std::string_view INVALID_RESPONSE = "Orvessa returned an invalid response.";
constexpr std::string_view UNEXPECTED_RESPONSE = "Orvessa returned an unexpected response.";
constexpr std::string_view TOO_LARGE = "The Orvessa response was unexpectedly large.";
constexpr std::string_view SCORE_TOO_LARGE = "The downloaded score file is too large.";
constexpr std::string_view NOT_A_SCORE = "The downloaded file is not a MusicXML score.";
constexpr std::string_view SCORE_DAMAGED = "The downloaded score is incomplete or damaged.";
constexpr std::string_view NO_SCORE_IN_ARCHIVE = "The downloaded MXL archive contains no MusicXML score.";
constexpr std::array<std::string_view, 3> MUSIC_EXTENSIONS = {".xml", ".musicxml", ".mxl"};

using catalogues::is_success_status;

bool is_music_extension(std::string_view extension) {
    return std::find(MUSIC_EXTENSIONS.begin(), MUSIC_EXTENSIONS.end(), extension) != MUSIC_EXTENSIONS.end();
}

// The last extension, lower-cased: from the last dot, unless the name starts with it.
std::string last_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return to_lower(name.substr(dot));
}

std::string_view http_status_wording(long status, std::string& buffer) {
    switch (status) {
        case 401:
            return "The Orvessa API key was not supplied.";
        case 403:
            return "The Orvessa API key was rejected.";
        case 404:
            return "The requested Orvessa score was not found.";
        default:
            buffer = "Orvessa returned HTTP " + std::to_string(status) + ".";
            return buffer;
    }
}

// A true "message" as text: a JSON text as itself, anything else as its JSON
// text; shown and spoken, so cleaned and cut like every catalogue text.
std::string message_text(const Json& message) {
    return catalogues::shown_text(message.is_string() ? message.get<std::string>() : message.dump());
}

// "Content-Length" as a byte count: nullopt when absent or empty; throws
// OrvessaError when it is no whole number.
std::optional<std::uint64_t> declared_length(const AnswerHead& head) {
    const auto value = head.header("Content-Length");
    if (!value || trim(*value).empty()) return std::nullopt;
    const auto number = parse_integer(*value);
    if (!number || *number < 0) throw OrvessaError(std::string(INVALID_RESPONSE));
    return static_cast<std::uint64_t>(*number);
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Throws unless `bytes` are a whole, well-formed MusicXML score: an HTML page
// or a cut file starts with "<" too, and once kept it would be served from
// the folder for good.
void check_score_text(std::string_view bytes, std::string_view not_a_score) {
    pugi::xml_document document;
    // No DTD is read and no external entity resolved (see the score reader).
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    // What was read before a parse error stays in the tree, so a cut score
    // still shows its root.
    const std::string_view root = document.document_element().name();
    if (root != "score-partwise" && root != "score-timewise") throw OrvessaError(std::string(not_a_score));
    if (!parsed) throw OrvessaError(std::string(SCORE_DAMAGED));
}

std::string read_whole_file(const fs::path& path) {
    if (fs::file_size(path) > MAX_SCORE_FILE_BYTES) throw OrvessaError(std::string(SCORE_TOO_LARGE));
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad() || !file.is_open())
        throw fs::filesystem_error("Could not read the downloaded score", path, std::make_error_code(std::errc::io_error));
    return bytes;
}

// The archive's container must name a member that is a score.
void check_archive_score(const fs::path& path) {
    std::string score;
    try {
        score = notation::mxl::extract_score(read_whole_file(path), MAX_MXL_UNPACKED_BYTES);
    } catch (const notation::mxl::ArchiveError& error) {
        using Problem = notation::mxl::ArchiveProblem;
        if (error.problem() == Problem::too_large) throw OrvessaError("The downloaded MXL archive is too large to check.");
        if (error.problem() == Problem::damaged) throw OrvessaError(std::string(SCORE_DAMAGED));
        throw OrvessaError(std::string(NO_SCORE_IN_ARCHIVE));
    }
    check_score_text(score, NO_SCORE_IN_ARCHIVE);
}

void validate_archive(const fs::path& path) {
    int error_code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &error_code));
    if (!archive) throw OrvessaError("The downloaded MXL score is not a valid archive.");
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::uint64_t unpacked = 0;
    std::vector<char> chunk(65536);
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* stored_name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(index), 0);
        const std::string name = stored_name ? stored_name : "";
        const auto damaged = [&]() { return OrvessaError("The downloaded MXL archive is damaged near " + name + "."); };
        std::unique_ptr<zip_file_t, ZipFileCloser> member(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
        if (!member) {
            const int problem = zip_error_code_zip(zip_get_error(archive.get()));
            // A member that is encrypted or packed in a way libzip cannot
            // unpack is not damaged: that failure passes on in its own words.
            if (problem == ZIP_ER_NOPASSWD || problem == ZIP_ER_WRONGPASSWD || problem == ZIP_ER_ENCRNOTSUPP ||
                problem == ZIP_ER_COMPNOTSUPP)
                throw std::runtime_error(zip_strerror(archive.get()));
            throw damaged();
        }
        while (true) {
            const zip_int64_t read = zip_fread(member.get(), chunk.data(), chunk.size());
            if (read == 0) break;
            if (read < 0) {
                const int problem = zip_error_code_zip(zip_file_get_error(member.get()));
                if (problem == ZIP_ER_CRC || problem == ZIP_ER_INCONS) throw damaged();
                throw std::runtime_error(zip_file_strerror(member.get()));
            }
            unpacked += static_cast<std::uint64_t>(read);
            if (unpacked > MAX_MXL_UNPACKED_BYTES) throw OrvessaError("The downloaded MXL archive is too large to check.");
        }
    }
    check_archive_score(path);
}

// A kept score that still reads as one; a file that cannot be read or
// checked counts as broken.
bool still_a_score(const fs::path& path) {
    try {
        _validate_music_file(path, last_extension(path.filename().string()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// --- Protocol ----------------------------------------------------------------

std::string _http_error_message(long status, std::string_view body) {
    if (body.size() > MAX_ERROR_BODY_BYTES) body = body.substr(0, MAX_ERROR_BODY_BYTES);
    if (const auto value = parse_catalogue_json(body)) {
        const Json& error = json_member(*value, "error");
        if (error.is_object()) {
            const Json& message = json_member(error, "message");
            if (json_truth(message) && !message_text(message).empty()) return message_text(message);
        }
    }
    std::string buffer;
    return std::string(http_status_wording(status, buffer));
}

bool usable_api_key(std::string_view key) { return !key.empty() && !has_control_character(key); }

std::string form_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '_' || c == '.' || c == '-' || c == '~') {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0xF];
        }
    }
    return encoded;
}

OrvessaClient::OrvessaClient(std::string_view api_key, double timeout)
    : OrvessaClient(api_key, timeout, CatalogueConnection{std::string(DEFAULT_API_URL)}) {}

OrvessaClient::OrvessaClient(std::string_view api_key, double timeout, CatalogueConnection connection)
    : api_key_(trim(api_key)), timeout_(timeout), connection_(std::move(connection)) {}

std::string _query(std::string_view action, const QueryParams& params) {
    std::string query = "action=" + form_encode(action);
    for (const auto& [name, value] : params) {
        std::string text;
        if (const auto* words = std::get_if<std::string>(&value)) {
            text = *words;
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            text = std::to_string(*number);
        }
        if (text.empty()) continue;
        query += "&" + form_encode(name) + "=" + form_encode(text);
    }
    return query;
}

HeaderList _request_headers(std::string_view api_key, std::string_view accept) {
    // A key with a control character could not be sent as it is and is no
    // key the service gave: it counts as none.
    if (!usable_api_key(api_key)) throw OrvessaError(std::string(NO_KEY));
    return {
        {"Authorization", "Bearer " + std::string(api_key)},
        {"X-API-Key", std::string(api_key)},
        {"Accept", std::string(accept)},
        {"User-Agent", std::string(USER_AGENT)},
    };
}

std::string OrvessaClient::_url(std::string_view action, const QueryParams& params) const {
    const std::string& base = connection_.endpoint;
    return base + (base.find('?') != std::string::npos ? "&" : "?") + _query(action, params);
}

HeaderList OrvessaClient::_headers() const { return _request_headers(api_key_, "application/json"); }

HeldAnswer _held_get(const CatalogueRequest& request, std::uint64_t limit,
                     const std::function<void(const AnswerHead&)>& check_head) {
    HeldAnswer answer;
    BoundedBody body;
    const AnswerHandler handler{
        [&](const AnswerHead& head) {
            answer.status = head.status;
            if (!is_success_status(answer.status)) {
                body.limit = MAX_ERROR_BODY_BYTES;
                return true;
            }
            body.limit = limit;
            if (check_head) check_head(head);
            return true;
        },
        [&](std::string_view piece) { return body.append(piece); },
    };
    try {
        catalogues::fetch(request, handler);
    } catch (const CatalogueTransportError& error) {
        // An error answer whose body broke off is worded by its status.
        const bool error_answer =
            error.stage() == CatalogueTransportError::Stage::reading_body && !is_success_status(answer.status);
        if (!error_answer) throw;
    }
    answer.body = std::move(body.bytes);
    if (!is_success_status(answer.status)) throw OrvessaError(_http_error_message(answer.status, answer.body));
    return answer;
}

Json OrvessaClient::_json(std::string_view action, const QueryParams& params) const {
    const CatalogueRequest request{_url(action, params), _headers(), timeout_, connection_.ca_file, timeout_,
                                   connection_.cancelled};
    HeldAnswer answer;
    try {
        answer = _held_get(request, MAX_RESPONSE_BYTES + 1, [](const AnswerHead& head) {
            const auto length = declared_length(head);
            if (length && *length > MAX_RESPONSE_BYTES) throw OrvessaError(std::string(TOO_LARGE));
        });
    } catch (const CatalogueTransportError& error) {
        using Stage = CatalogueTransportError::Stage;
        if (error.stage() == Stage::contacting) throw OrvessaError("Could not contact Orvessa: " + std::string(error.what()));
        if (error.timed_out()) throw OrvessaError("The Orvessa request timed out.");
        // curl refuses a head whose length is no whole number before we see it.
        if (error.stage() == Stage::awaiting_answer && error.malformed_answer())
            throw OrvessaError(std::string(INVALID_RESPONSE));
        throw;
    }
    const std::string& body = answer.body;
    if (body.size() > MAX_RESPONSE_BYTES) throw OrvessaError(std::string(TOO_LARGE));
    std::optional<Json> value = parse_catalogue_json(body);
    if (!value) throw OrvessaError(std::string(INVALID_RESPONSE));
    if (!value->is_object()) throw OrvessaError(std::string(UNEXPECTED_RESPONSE));
    if (json_truth(json_member(*value, "ok"))) return std::move(*value);
    const Json& error = json_member(*value, "error");
    if (json_truth(error) && !error.is_object()) throw OrvessaError(std::string(INVALID_RESPONSE));
    const Json& message = json_member(error, "message");
    if (json_truth(message) && !message_text(message).empty()) throw OrvessaError(message_text(message));
    throw OrvessaError("Orvessa request failed.");
}

// --- Operations ----------------------------------------------------------------

Json OrvessaClient::health() const {
    const Json answer = _json("health");
    const Json& data = json_member(answer, "data");
    return json_truth(data) ? data : Json::object();
}

SearchPage OrvessaClient::search(const SearchRequest& wanted) const {
    const std::int64_t page_sent = std::max<std::int64_t>(1, wanted.page);
    const std::int64_t limit_sent = std::max<std::int64_t>(1, std::min<std::int64_t>(wanted.limit, 100));
    const Json answer = _json("search", {{"q", wanted.query},
                                         {"composer", wanted.composer},
                                         {"instrument", wanted.instrument},
                                         {"genre", wanted.genre},
                                         {"page", page_sent},
                                         {"limit", limit_sent}});
    const Json& data = json_member(answer, "data");
    const Json& meta = json_member(answer, "meta");
    // The service promises an array and an object there; a true value of
    // another kind that cannot hold them is a broken answer, not an empty page.
    if (json_truth(data) && (data.is_boolean() || data.is_number())) throw OrvessaError(std::string(UNEXPECTED_RESPONSE));
    if (json_truth(meta) && !meta.is_object()) throw OrvessaError(std::string(UNEXPECTED_RESPONSE));
    SearchPage result;
    if (data.is_array()) {
        for (const Json& item : data) {
            if (item.is_object()) result.items.push_back(ScoreRecord::from_json(item));
        }
    }
    const auto number = [&](std::string_view key, std::int64_t fallback) {
        const auto value = _as_int(json_member(meta, key));
        return value && *value != 0 ? *value : fallback;
    };
    result.page = number("page", wanted.page);
    result.pages = number("pages", 0);
    result.total = number("total", 0);
    result.limit = number("limit", wanted.limit);
    return result;
}

ScoreRecord OrvessaClient::score(std::int64_t score_id) const {
    const Json answer = _json("score", {{"id", score_id}});
    const Json& data = json_member(answer, "data");
    if (!data.is_object()) throw OrvessaError("Orvessa returned invalid score details.");
    return ScoreRecord::from_json(data);
}

fs::path OrvessaClient::download(const ScoreRecord& record, const fs::path& cache_directory,
                                 const DownloadProgress& progress) const {
    // Without an identifier there is nothing to ask for, and no kept file could be this score's.
    if (record.id <= 0) throw OrvessaError("This score has no Orvessa ID, so it cannot be downloaded.");
    // A full disk or a folder that cannot be written is said in the user's
    // words; the path and the system's text go to the log.
    return catalogues::saving_in_words("The score", [&]() -> fs::path {
        fs::create_directories(cache_directory);
        // A kept file that no longer reads as a score (cut, or replaced by
        // something else) goes, and the score is fetched again.
        for (auto cached = _existing_cached_score(cache_directory, record.id); cached;
             cached = _existing_cached_score(cache_directory, record.id)) {
            if (still_a_score(*cached)) return *cached;
            std::error_code error;
            if (!fs::remove(*cached, error)) break;
        }

        // Both the stall rule and the deadline of the whole transfer.
        const double download_timeout = std::max(timeout_, connection_.download_floor_seconds);
        const catalogues::FileRequest file{
            {_url("download", {{"id", record.id}}), _request_headers(api_key_, SCORE_DOWNLOAD_ACCEPT),
             download_timeout, connection_.ca_file, download_timeout, connection_.cancelled},
            "score_" + std::to_string(record.id) + "_",
            DOWNLOAD_PIECE_BYTES,
            MAX_SCORE_FILE_BYTES,
            std::string(SCORE_TOO_LARGE),
            "Could not download the score: ",
        };
        std::string extension;
        const auto part = catalogues::fetch_to_part(
            file, cache_directory,
            [&](const AnswerHead& head) {
                std::string name = _filename_from_disposition(head.header("Content-Disposition").value_or(""));
                if (name.empty()) name = "score_" + std::to_string(record.id) + ".mxl";
                extension = last_extension(name);
                if (!is_music_extension(extension)) extension = ".mxl";
                const auto length = head.header("Content-Length");
                return length ? _as_int(Json(*length)) : std::nullopt;
            },
            progress);
        _validate_music_file(part->path(), extension);
        const fs::path destination =
            cache_directory / (std::to_string(record.id) + "_" + _safe_filename(record.title) + extension);
        part->move_to(destination);
        return destination;
    });
}

// --- The downloads folder -------------------------------------------------------

std::optional<fs::path> _existing_cached_score(const fs::path& directory, std::int64_t score_id) {
    const std::string prefix = std::to_string(score_id) + "_";
    std::error_code error;
    for (fs::directory_iterator entries(directory, error), end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix) || !is_music_extension(last_extension(name))) continue;
        std::error_code kind_error;
        if (entries->is_regular_file(kind_error)) return entries->path();
    }
    return std::nullopt;
}

std::string _filename_from_disposition(std::string_view value) {
    // The word is compared byte by byte, ASCII letters without regard to case.
    const auto is_word_at = [&](std::size_t at) {
        static constexpr std::string_view WORD = "filename";
        if (at + WORD.size() > value.size()) return false;
        for (std::size_t i = 0; i < WORD.size(); ++i) {
            char c = value[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != WORD[i]) return false;
        }
        return true;
    };
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (!is_word_at(at)) continue;
        std::size_t position = at + 8;
        if (position >= value.size() || value[position] != '=') continue;
        ++position;
        if (position < value.size() && value[position] == '"') ++position;
        const std::size_t start = position;
        while (position < value.size() && value[position] != '"' && value[position] != ';') ++position;
        if (position == start) continue;
        const std::string_view name = value.substr(start, position - start);
        const std::size_t slash = name.find_last_of("/\\");
        return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
    }
    return {};
}

std::string _replace_unsafe_runs(std::string_view value, std::string_view also_allowed) {
    std::string safe;
    bool in_run = false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && (std::isalnum(byte) || also_allowed.find(c) != std::string_view::npos)) {
            safe += c;
            in_run = false;
        } else if (!in_run) {
            safe += '_';
            in_run = true;
        }
    }
    return safe;
}

std::string _safe_filename(std::string_view value) {
    std::string safe = _replace_unsafe_runs(value, "._-");
    const std::size_t first = safe.find_first_not_of("._");
    if (first == std::string::npos) return "score";
    const std::size_t last = safe.find_last_not_of("._");
    safe = safe.substr(first, last - first + 1);
    return safe.substr(0, 100);
}

void _validate_music_file(const fs::path& path, std::string_view extension) {
    if (fs::file_size(path) < 16) throw OrvessaError("The downloaded score file was empty or incomplete.");
    if (extension == ".mxl") {
        validate_archive(path);
        return;
    }
    const std::string bytes = read_whole_file(path);
    const std::string_view start = std::string_view(bytes).substr(0, 512);
    const std::size_t first = start.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string::npos || start[first] != '<') throw OrvessaError("The downloaded score does not look like MusicXML.");
    check_score_text(bytes, NOT_A_SCORE);
}

// --- Search results ---------------------------------------------------------------

std::string search_result_message(const SearchPage& result) {
    const auto on_page = static_cast<std::int64_t>(result.items.size());
    const bool total_known = result.total >= on_page;
    // Every page holds at least one score, so none lies past the total.
    const std::int64_t most_pages = total_known ? std::max<std::int64_t>(result.total, 1) : 0;
    const bool page_known = result.page >= 1 && (!total_known || result.page <= most_pages);
    // A count of 0 (or none sent) stands for one page, as ever.
    const std::int64_t pages = std::max<std::int64_t>(result.pages, 1);
    const bool pages_known = page_known && total_known && pages >= result.page && pages <= most_pages;

    std::string message;
    if (total_known) {
        if (result.total == 0) return "No scores found.";
        message = counted(grouped_integer(result.total), "score") + " found.";
    } else {
        // Without a total that can be right, what the page holds is still true.
        if (on_page == 0) return "No scores found.";
        message = counted(on_page, "score") + " on this page.";
    }
    if (pages_known) {
        message += " Page " + std::to_string(result.page) + " of " + std::to_string(pages) + ".";
    } else if (page_known) {
        message += " Page " + std::to_string(result.page) + ".";
    }
    return message;
}

// --- Records ------------------------------------------------------------------------

std::string _as_text(const Json& value) { return trim(json_text_form(value)); }

std::optional<double> _as_float(const Json& value) { return json_real(value, {.text = NumberText::decimal}); }

// Whole numbers that do not fit in 64 bits are not numbers this program can use.
std::optional<std::int64_t> _as_int(const Json& value) { return json_whole(value, {.text = NumberText::decimal}); }

std::optional<bool> _as_bool(const Json& value) {
    const auto number = _as_int(value);
    if (!number) return std::nullopt;
    return *number != 0;
}

ScoreRecord ScoreRecord::from_json(const Json& data) {
    ScoreRecord record;
    record.id = _as_int(json_member(data, "id")).value_or(0);
    // Every text is shown and spoken, so each is cleaned and cut as it is read.
    const auto shown = [](const Json& value) { return catalogues::shown_text(_as_text(value)); };
    record.title = shown(json_member(data, "title"));
    if (record.title.empty()) record.title = "Untitled score";
    record.composer = shown(json_member(data, "composer"));
    record.subtitle = shown(json_member(data, "subtitle"));
    record.tracks = shown(json_member(data, "tracks"));
    const Json* genres = &json_member(data, "groups");
    for (const std::string_view key : {"genres", "tags", "groups"}) {
        if (json_truth(json_member(data, key))) {
            genres = &json_member(data, key);
            break;
        }
    }
    record.genres = shown(*genres);
    record.rating = _as_float(json_member(data, "rating"));
    record.rating_count = _as_int(json_member(data, "n_ratings"));
    record.complexity = _as_float(json_member(data, "complexity"));
    record.measures = _as_float(json_member(data, "song_length_bars"));
    record.notes = _as_int(json_member(data, "n_notes"));
    record.license_name = shown(json_member(data, "license"));
    record.has_lyrics = _as_bool(json_member(data, "has_lyrics"));
    record.raw = data.is_object() ? data : Json::object();
    return record;
}

std::string ScoreRecord::display_title() const {
    return composer.empty() ? title : title + " \u2014 " + composer;
}

std::string ScoreRecord::details_text() const {
    const auto or_else = [](const std::string& text, std::string_view fallback) {
        return text.empty() ? std::string(fallback) : text;
    };
    std::vector<std::string> lines{title};
    if (!subtitle.empty()) lines.push_back(subtitle);
    lines.push_back("Composer: " + or_else(composer, "Unknown"));
    lines.push_back("Instrumentation: " + or_else(tracks, "Not specified"));
    lines.push_back("Genre or tags: " + or_else(genres, "Not specified"));
    using catalogues::shown_number;
    if (measures) lines.push_back("Approximate measures: " + shown_number(measures));
    if (notes) lines.push_back("Notes: " + grouped_integer(*notes));
    if (complexity) lines.push_back("Dataset complexity: " + shown_number(complexity));
    if (rating) {
        std::string line = "Rating: " + shown_number(rating);
        if (rating_count && *rating_count != 0) line += " from " + counted(grouped_integer(*rating_count), "rating");
        lines.push_back(line);
    }
    if (has_lyrics) lines.push_back(*has_lyrics ? "Lyrics: yes" : "Lyrics: no");
    lines.push_back("Licence: " + or_else(license_name, "Not specified by catalogue"));
    lines.push_back("Orvessa score ID: " + std::to_string(id));
    return join(lines, "\n");
}

bool ScoreRecord::operator==(const ScoreRecord& other) const {
    const auto fields = [](const ScoreRecord& r) {
        return std::tie(r.id, r.title, r.composer, r.subtitle, r.tracks, r.genres, r.rating, r.rating_count,
                        r.complexity, r.measures, r.notes, r.license_name, r.has_lyrics);
    };
    return fields(*this) == fields(other);
}

}  // namespace brisel::orvessa
