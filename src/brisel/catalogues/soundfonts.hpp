// The SoundFont catalogue: its records and the texts the SoundFont manager
// shows for them, the client that lists the catalogue and installs a
// SoundFont into a folder, and the checks and names of installed files.
#pragma once

#include "brisel/catalogues/catalogue_json.hpp"
#include "brisel/catalogues/catalogue_transport.hpp"
#include "brisel/catalogues/orvessa.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::soundfonts {

using catalogues::Json;

// Whole numbers only: a JSON integer, a real without its fraction, true as 1
// and false as 0, a text that spells a decimal whole number. Never fails.
std::optional<std::int64_t> _as_int(const Json& value);

// "512.0 bytes", "1.5 KB", "1.0 MB", gigabytes from there on; one decimal,
// an exact half to the even digit.
std::string _format_bytes(std::int64_t value);
// The same with another name for the bytes ("B" in the manager's size column).
std::string scaled_size(std::int64_t value, std::string_view byte_unit);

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

// The largest catalogue answer body accepted.
inline constexpr std::uint64_t MAX_CATALOG_BYTES = 2097152;
// A SoundFont larger than this is refused, on its declared length and on the
// count of bytes that arrive, so a broken or hostile answer cannot fill the disk.
inline constexpr std::uint64_t MAX_SOUNDFONT_BYTES = std::uint64_t{2} << 30;
inline constexpr std::size_t COPY_CHUNK_BYTES = 524288;
inline constexpr std::size_t HASH_CHUNK_BYTES = 1048576;
inline constexpr std::uint64_t MIN_SOUNDFONT_BYTES = 1024;

// Bytes written so far, and the total the server declared when it did.
using SoundFontProgress = std::function<void(std::uint64_t written, std::optional<std::int64_t> total)>;

// Made afresh for each request; it keeps nothing between calls, so it may be
// used from any thread.
class SoundFontClient {
public:
    explicit SoundFontClient(std::string_view api_key, double timeout = 45.0);
    // Tests only: another endpoint and certificate authority, and a shorter
    // floor for the file request's time-out.
    SoundFontClient(std::string_view api_key, double timeout, catalogues::CatalogueConnection connection);

    const std::string& api_key() const { return api_key_; }
    double timeout() const { return timeout_; }

    // "ENDPOINT?action=ACTION&NAME=VALUE..." with empty values left out.
    static std::string _url(std::string_view action, const orvessa::QueryParams& params = {},
                            std::string_view endpoint = orvessa::DEFAULT_API_URL);
    catalogues::HeaderList _headers(std::string_view accept = "application/json") const;

    std::vector<SoundFontRecord> list() const;
    // Installs the record's SoundFont into `directory` and returns its path;
    // a file already there is checked and returned without a request.
    std::filesystem::path download(const SoundFontRecord& record, const std::filesystem::path& directory,
                                   const SoundFontProgress& progress = {}) const;

private:
    std::string api_key_;
    double timeout_;
    catalogues::CatalogueConnection connection_;
};

// Throws OrvessaError when the file is shorter than 1024 bytes, lacks the
// SoundFont 2 RIFF header or (when a digest is given) has another SHA-256;
// a file that cannot be read fails with the file system's own error.
void validate_soundfont(const std::filesystem::path& path, std::string_view expected_sha256 = {});

// The ".sf2" entries directly in `directory` (created when missing), sorted
// by their lower-case names.
std::vector<std::filesystem::path> installed_soundfonts(const std::filesystem::path& directory);

// The local file name for a catalogue file name: its last component, safe
// characters only, ending in ".sf2"; "soundfont.sf2" when nothing is left.
std::string _safe_filename(std::string_view value);

// The file name a download of this record is stored under.
std::string stored_filename(const SoundFontRecord& record);

// The installed file of a catalogue record in `folder`, or nullopt: the
// catalogue's own file name (its last component only), then the name a
// download stores, then the first SoundFont whose lower-case name starts
// with the lower-case id and "_". Every result lies directly in `folder`.
std::optional<std::filesystem::path> installed_path(const SoundFontRecord& record,
                                                    const std::filesystem::path& folder);

}  // namespace brisel::soundfonts
