// What the score and SoundFont downloads share on the way to disk: a bounded
// buffer for a body held in memory, the exclusive temporary ".part" file that
// goes again when the download fails, and the writer that streams a body into
// it in fixed pieces, counting the bytes against a size cap.
#pragma once

#include "brisel/catalogues/catalogue_transport.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::catalogues {

// Collects at most `limit` bytes of a body and then stops reading.
struct BoundedBody {
    std::string bytes;
    std::uint64_t limit = 0;
    // False once the limit is reached: read no further.
    bool append(std::string_view piece);
};

// The temporary file of a download: "<name_prefix><unique>.part", made
// exclusively in the folder (so it never reuses or clobbers another file),
// and removed when the download fails anywhere before `move_to`.
class PartFile {
public:
    // Throws std::filesystem::filesystem_error when it cannot be made.
    PartFile(const std::filesystem::path& directory, std::string_view name_prefix);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void write(std::string_view bytes);
    // Closes the file; a failed close is a failed write.
    void finish();
    // Renames the file onto `destination` in one step; from then on it is kept.
    void move_to(const std::filesystem::path& destination);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
    bool kept_ = false;
};

// Bytes written so far, and the total the server declared when it did.
using WrittenProgress = std::function<void(std::uint64_t written, std::optional<std::int64_t> total)>;

// Streams a body into a part file in pieces of `piece_bytes` (only the last
// may be shorter) and reports the count after each piece is written. A body
// that grows past `limit` bytes throws OrvessaError(`too_large`) before any of
// it past the limit is written, so a broken or hostile answer cannot fill the disk.
class PieceWriter {
public:
    PieceWriter(PartFile& file, std::size_t piece_bytes, std::uint64_t limit, std::string too_large,
                WrittenProgress progress = {}, std::optional<std::int64_t> total = std::nullopt);
    void append(std::string_view bytes);
    // Writes what is left and closes the file.
    void finish();
    std::uint64_t written() const { return written_; }

private:
    void write_piece(std::string_view piece);

    PartFile& file_;
    std::size_t piece_bytes_;
    std::uint64_t limit_;
    std::string too_large_;
    WrittenProgress progress_;
    std::optional<std::int64_t> total_;
    std::string pending_;
    std::uint64_t written_ = 0;
};

// A file download: where it goes, how it is written and bounded, and how a
// failure to reach the service is worded.
struct FileRequest {
    CatalogueRequest request;
    std::string part_prefix;      // of the temporary file's name
    std::size_t piece_bytes = 0;  // written and reported at a time
    std::uint64_t limit = 0;      // the most bytes accepted, declared or counted
    std::string too_large;        // the OrvessaError message past the limit
    std::string unreachable;      // put before the transport's words when the service cannot be reached
};

// The total a success answer's head declares (absent when it declares none);
// it may throw to refuse the answer before anything is written.
using HeadReader = std::function<std::optional<std::int64_t>(const AnswerHead&)>;

// Runs `store`, the part of a download that reaches the disk. A file-system
// failure there is written to the log with its detail (the path, the
// system's words) and thrown as OrvessaError in the user's words: "<what>
// could not be saved: the disk is full."
std::filesystem::path saving_in_words(std::string_view what, const std::function<std::filesystem::path()>& store);

// Fetches the file into a new part file in `directory` and returns it closed,
// for the caller to check and move into place; on any failure the part file is
// gone. An error answer becomes OrvessaError with `_http_error_message` (also
// when its body broke off), an unreachable service OrvessaError(`unreachable`
// + the transport's words); other transport failures pass on unchanged.
std::unique_ptr<PartFile> fetch_to_part(const FileRequest& file, const std::filesystem::path& directory,
                                        const HeadReader& read_head, const WrittenProgress& progress);

}  // namespace brisel::catalogues
