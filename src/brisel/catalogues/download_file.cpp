#include "brisel/catalogues/download_file.hpp"

#include "brisel/catalogues/orvessa.hpp"

#include "brisel/support/file_failure.hpp"
#include "crash_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <random>
#include <system_error>

namespace brisel::catalogues {

namespace fs = std::filesystem;

namespace {

fs::filesystem_error system_failure(const char* what, const fs::path& path) {
    return fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// A random part for a temporary file name: up to 16 lower-case hexadecimal digits.
std::string unique_part() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    const auto result = std::to_chars(text, text + 16, generator(), 16);
    return std::string(text, result.ptr);
}

}  // namespace

bool BoundedBody::append(std::string_view piece) {
    const std::uint64_t room = limit - bytes.size();
    bytes.append(piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(room, piece.size()))));
    return bytes.size() < limit;
}

PartFile::PartFile(const fs::path& directory, std::string_view name_prefix) {
    for (int attempt = 0;; ++attempt) {
        path_ = directory / (std::string(name_prefix) + unique_part() + ".part");
        descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (descriptor_ >= 0) return;
        if (errno != EEXIST || attempt >= 100) throw system_failure("Could not create a temporary file", path_);
    }
}

PartFile::~PartFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!kept_) {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
}

void PartFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw system_failure("Could not write the downloaded file", path_);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PartFile::finish() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (descriptor >= 0 && ::close(descriptor) != 0) throw system_failure("Could not write the downloaded file", path_);
}

void PartFile::move_to(const fs::path& destination) {
    fs::rename(path_, destination);
    kept_ = true;
}

PieceWriter::PieceWriter(PartFile& file, std::size_t piece_bytes, std::uint64_t limit, std::string too_large,
                         WrittenProgress progress, std::optional<std::int64_t> total)
    : file_(file),
      piece_bytes_(std::max<std::size_t>(piece_bytes, 1)),
      limit_(limit),
      too_large_(std::move(too_large)),
      progress_(std::move(progress)),
      total_(total) {}

void PieceWriter::append(std::string_view bytes) {
    if (written_ + pending_.size() + bytes.size() > limit_) throw orvessa::OrvessaError(too_large_);
    pending_.append(bytes);
    std::size_t start = 0;
    while (pending_.size() - start >= piece_bytes_) {
        write_piece(std::string_view(pending_).substr(start, piece_bytes_));
        start += piece_bytes_;
    }
    pending_.erase(0, start);
}

void PieceWriter::finish() {
    if (!pending_.empty()) write_piece(pending_);
    pending_.clear();
    file_.finish();
}

void PieceWriter::write_piece(std::string_view piece) {
    file_.write(piece);
    written_ += piece.size();
    if (progress_) progress_(written_, total_);
}

fs::path saving_in_words(std::string_view what, const std::function<fs::path()>& store) {
    try {
        return store();
    } catch (const fs::filesystem_error& error) {
        crash_log::write(crash_log::header("Download not saved") + error.what() + "\n");
        throw orvessa::OrvessaError(saving_failure_message(what, error.code()));
    }
}

std::unique_ptr<PartFile> fetch_to_part(const FileRequest& file, const fs::path& directory, const HeadReader& read_head,
                                        const WrittenProgress& progress) {
    long status = 0;
    BoundedBody error_body;
    std::unique_ptr<PartFile> part;
    std::unique_ptr<PieceWriter> writer;
    const AnswerHandler handler{
        [&](const AnswerHead& head) {
            status = head.status;
            if (!is_success_status(status)) {
                error_body.limit = orvessa::MAX_ERROR_BODY_BYTES;
                return true;
            }
            const std::optional<std::int64_t> total = read_head(head);
            if (total && *total > 0 && static_cast<std::uint64_t>(*total) > file.limit)
                throw orvessa::OrvessaError(file.too_large);
            part = std::make_unique<PartFile>(directory, file.part_prefix);
            writer = std::make_unique<PieceWriter>(*part, file.piece_bytes, file.limit, file.too_large, progress, total);
            return true;
        },
        [&](std::string_view piece) {
            if (!is_success_status(status)) return error_body.append(piece);
            writer->append(piece);
            return true;
        },
    };
    try {
        fetch(file.request, handler);
    } catch (const CatalogueTransportError& error) {
        if (error.stage() == CatalogueTransportError::Stage::contacting)
            throw orvessa::OrvessaError(file.unreachable + error.what());
        // An error answer whose body broke off is worded by its status.
        if (status == 0 || is_success_status(status)) throw;
    }
    if (!is_success_status(status)) throw orvessa::OrvessaError(orvessa::_http_error_message(status, error_body.bytes));
    writer->finish();
    return part;
}

}  // namespace brisel::catalogues
