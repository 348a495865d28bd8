// The Orvessa score library: the catalogue service's constants and error
// wording, the score records, and the client that searches the library,
// fetches a score's details and downloads score files into a folder.
#pragma once

#include "brisel/catalogues/catalogue_json.hpp"
#include "brisel/catalogues/catalogue_transport.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brisel::orvessa {

using catalogues::HeaderList;
using catalogues::Json;

inline constexpr std::string_view DEFAULT_API_URL = "https://api.bexmoor.com/products/software/lirovelapi.php";
inline constexpr std::string_view USER_AGENT = "Bexmoor-Lirovel/1.1.2";
inline constexpr std::uint64_t MAX_RESPONSE_BYTES = 8388608;
// The most of an HTTP error answer's body that is read for its message.
inline constexpr std::uint64_t MAX_ERROR_BODY_BYTES = 1048576;
// A score file larger than the score reader would read is refused, and so is
// an archive that unpacks to more than it would unpack.
inline constexpr std::uint64_t MAX_SCORE_FILE_BYTES = std::uint64_t{256} << 20;
inline constexpr std::uint64_t MAX_MXL_UNPACKED_BYTES = std::uint64_t{256} << 20;
inline constexpr std::size_t DOWNLOAD_PIECE_BYTES = 262144;
inline constexpr std::string_view SCORE_DOWNLOAD_ACCEPT = "application/vnd.recordare.musicxml, application/octet-stream";

// A user-readable Orvessa API or download failure: its message is final user text.
class OrvessaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The wording of an HTTP error answer: the service's own "error" "message"
// when its body carries one, else a text by status.
std::string _http_error_message(long status, std::string_view body);

// Whether a key can be sent at all: not empty and free of control characters.
bool usable_api_key(std::string_view key);

// Readers that never fail: a value of the wrong kind gives empty or absent.
std::string _as_text(const Json& value);
std::optional<double> _as_float(const Json& value);
std::optional<std::int64_t> _as_int(const Json& value);
std::optional<bool> _as_bool(const Json& value);

// One score of the library. `raw` keeps the whole object it was read from and
// takes no part in comparisons.
struct ScoreRecord {
    std::int64_t id = 0;
    std::string title;
    std::string composer;
    std::string subtitle;
    std::string tracks;
    std::string genres;
    std::optional<double> rating;
    std::optional<std::int64_t> rating_count;
    std::optional<double> complexity;
    std::optional<double> measures;
    std::optional<std::int64_t> notes;
    std::string license_name;
    std::optional<bool> has_lyrics;
    Json raw = Json::object();

    static ScoreRecord from_json(const Json& data);
    std::string display_title() const;
    std::string details_text() const;
    bool operator==(const ScoreRecord& other) const;
};

struct SearchPage {
    std::vector<ScoreRecord> items;
    std::int64_t page = 1;
    std::int64_t pages = 0;
    std::int64_t total = 0;
    std::int64_t limit = 50;
    bool operator==(const SearchPage&) const = default;
};

// What a search found, as shown and spoken: "1,234 scores found. Page 2 of
// 25.", "1 score found. Page 1 of 1." or "No scores found.". The page numbers
// are the service's, and a number that cannot be right is left out rather
// than read out: a total below the scores on the page (or below zero), a
// page below 1 or past the total, a page count below the page or above the
// total (and any page count beside a total that cannot be right).
std::string search_result_message(const SearchPage& result);

// A query value: absent and the empty text are left out of the URL.
using QueryValue = std::variant<std::monostate, std::string, std::int64_t>;
using QueryParams = std::vector<std::pair<std::string, QueryValue>>;

struct SearchRequest {
    std::string query;
    std::string composer;
    std::string instrument;
    std::string genre;
    std::int64_t page = 1;
    std::int64_t limit = 50;
};

// Bytes received so far, and the announced total when there is one.
using DownloadProgress = std::function<void(std::uint64_t received, std::optional<std::int64_t> total)>;

// Made afresh for each request and used on one background thread; it keeps
// nothing between calls.
class OrvessaClient {
public:
    explicit OrvessaClient(std::string_view api_key, double timeout = 45.0);
    // Tests only: another endpoint, certificate authority and download floor.
    OrvessaClient(std::string_view api_key, double timeout, catalogues::CatalogueConnection connection);

    const std::string& api_url() const { return connection_.endpoint; }
    const std::string& api_key() const { return api_key_; }
    double timeout() const { return timeout_; }

    std::string _url(std::string_view action, const QueryParams& params = {}) const;
    HeaderList _headers() const;
    Json _json(std::string_view action, const QueryParams& params = {}) const;

    Json health() const;
    SearchPage search(const SearchRequest& request = {}) const;
    ScoreRecord score(std::int64_t score_id) const;
    std::filesystem::path download(const ScoreRecord& record, const std::filesystem::path& cache_directory,
                                   const DownloadProgress& progress = {}) const;

private:
    std::string api_key_;
    double timeout_;
    catalogues::CatalogueConnection connection_;
};

// The query of a request: "action=ACTION", then each parameter in the given
// order, form-encoded, leaving out absent and empty values.
std::string _query(std::string_view action, const QueryParams& params = {});

// The four headers of every request, in their order: the key twice, the
// Accept value, the program's User-Agent. Throws OrvessaError "No Orvessa API
// key is configured." when the key is empty or holds a control character.
HeaderList _request_headers(std::string_view api_key, std::string_view accept);

// A success answer's body held in memory.
struct HeldAnswer {
    long status = 0;
    std::string body;
};

// One GET whose answer is held in memory: at most `limit` bytes of a success
// body (reading stops there), at most MAX_ERROR_BODY_BYTES of an error body.
// `check_head` sees a success answer's head before its body and may throw.
// An error answer becomes OrvessaError with `_http_error_message`, also when
// its body broke off; every other transport failure is thrown as it is.
HeldAnswer _held_get(const catalogues::CatalogueRequest& request, std::uint64_t limit,
                     const std::function<void(const catalogues::AnswerHead&)>& check_head = {});

// Form encoding of a query: letters, digits and _ . - ~ as they are, a space
// as "+", every other byte as %XX with upper-case digits.
std::string form_encode(std::string_view text);

// The downloads folder's names and checks.
std::optional<std::filesystem::path> _existing_cached_score(const std::filesystem::path& directory,
                                                            std::int64_t score_id);
std::string _filename_from_disposition(std::string_view value);
// Every run of characters other than ASCII letters, digits and `also_allowed` becomes one "_".
std::string _replace_unsafe_runs(std::string_view value, std::string_view also_allowed);
std::string _safe_filename(std::string_view value);
void _validate_music_file(const std::filesystem::path& path, std::string_view extension);

}  // namespace brisel::orvessa
