/*
 * Takes the score text out of a ZIP archive held in memory. extract_score opens the archive, reads
 * META-INF/container.xml, takes the score's path from it and reads the member at that path. Both
 * reads draw on one Budget, so what the container unpacks to leaves less for the score. Failures
 * are thrown as ArchiveError with a problem code and a readable message, and the unique_ptr
 * handles release the libzip objects on those paths too.
 */
#include "notation/mxl_archive.hpp"

#include <pugixml.hpp>
#include <zip.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace notation::mxl {

namespace {

struct ArchiveCloser {
    // Discarding frees the archive without writing anything back, which suits one opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// What may still be unpacked, out of the whole allowance.
struct Budget {
    // Stays unchanged so that the error message can quote the whole allowance; read_member lowers
    // only `left`.
    std::uint64_t limit;
    std::uint64_t left;
};

// The zero passed to zip_source_buffer_create means libzip neither copies nor frees the buffer, so
// `bytes` must outlive the returned Archive.
Archive open_archive(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw ArchiveError(ArchiveProblem::not_an_archive, "the compressed file could not be opened");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // The text belongs to `error`, so it is copied before zip_error_fini releases it.
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        // A successful open takes over the source; after a failed one it is still ours to free.
        zip_source_free(source);
        throw ArchiveError(ArchiveProblem::not_an_archive, "it is not a valid compressed MusicXML file (" + reason + ")");
    }
    zip_error_fini(&error);
    return Archive(archive);
}

// The member's bytes, or nullopt when the archive has no such member. Reading
// stops as soon as it would pass the budget, whatever the archive claims.
std::optional<std::string> read_member(zip_t* archive, const std::string& name, Budget& budget) {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0) return std::nullopt;
    const auto too_large = [&]() {
        return ArchiveError(ArchiveProblem::too_large, "the score inside the compressed file unpacks to more than " +
                                                           size_text(budget.limit) + ", more than a score can reasonably hold");
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The declared size only allows an early refusal before unpacking. If it is absent or too
    // small, the reading loop still enforces the budget.
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > budget.left)
        throw too_large();
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        throw ArchiveError(ArchiveProblem::damaged,
                           "the file " + name + " inside it could not be unpacked (" + zip_strerror(archive) + ")");
    }
    std::string bytes;
    char chunk[65536];
    while (true) {
        const zip_int64_t count = zip_fread(file.get(), chunk, sizeof chunk);
        if (count < 0) {
            throw ArchiveError(ArchiveProblem::damaged,
                               "the compressed file is damaged (" + std::string(zip_file_strerror(file.get())) + ")");
        }
        if (count == 0) break;
        // The subtraction cannot wrap, since this check keeps bytes.size() at or below
        // budget.left. With 100 bytes left and 90 read, a chunk of 10 is accepted and one of 11 is
        // refused before it is appended.
        if (static_cast<std::uint64_t>(count) > budget.left - bytes.size()) throw too_large();
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    budget.left -= bytes.size();
    return bytes;
}

// The full-path of the first element, in document order, whose name ends in
// "rootfile" and that names a path.
std::string rootfile_path(const std::string& container) {
    pugi::xml_document document;
    if (!document.load_buffer(container.data(), container.size(), pugi::parse_default, pugi::encoding_auto))
        throw ArchiveError(ArchiveProblem::container_not_xml, "its META-INF/container.xml is not well-formed XML");
    struct Finder : pugi::xml_tree_walker {
        std::string found;
        bool for_each(pugi::xml_node& node) override {
            // Matching the ending accepts a namespace prefix, as in "c:rootfile", but not the
            // plural "rootfiles". A missing attribute reads as an empty string in pugixml, so the
            // dereference holds and the element is passed over.
            if (node.type() == pugi::node_element && std::string_view(node.name()).ends_with("rootfile") &&
                *node.attribute("full-path").value() != '\0') {
                found = node.attribute("full-path").value();
                // Returning false ends the traversal, so later matches cannot replace this one.
                return false;
            }
            return true;
        }
    } finder;
    document.traverse(finder);
    if (finder.found.empty()) throw ArchiveError(ArchiveProblem::no_rootfile, "its META-INF/container.xml names no score");
    return finder.found;
}

}  // namespace

// Shifting rounds down to whole units of 1024: 1536 bytes gives "1 KB", and 1048575 gives "1023
// KB".
std::string size_text(std::uint64_t bytes) {
    if (bytes >= (std::uint64_t{1} << 20)) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::string extract_score(std::string_view archive_bytes, std::uint64_t max_unpacked_bytes) {
    const Archive archive = open_archive(archive_bytes);
    Budget budget{max_unpacked_bytes, max_unpacked_bytes};
    const std::optional<std::string> container = read_member(archive.get(), "META-INF/container.xml", budget);
    if (!container)
        throw ArchiveError(ArchiveProblem::missing_container,
                           "it is a ZIP archive without META-INF/container.xml, so not compressed MusicXML");
    const std::string path = rootfile_path(*container);
    std::optional<std::string> score = read_member(archive.get(), path, budget);
    if (!score)
        throw ArchiveError(ArchiveProblem::missing_score,
                           "its META-INF/container.xml names " + path + ", which is not in the archive");
    // Moving out of the optional avoids copying the whole score text.
    return std::move(*score);
}

}  // namespace notation::mxl
