// The MusicXML text of a compressed MusicXML (.mxl) archive: the score
// reader and the engraved view both read archives through this.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace notation::mxl {

// What was wrong with an archive, for callers that word it their own way.
enum class ArchiveProblem {
    not_an_archive,     // not a ZIP archive at all
    missing_container,  // no META-INF/container.xml
    container_not_xml,  // the container is not well-formed XML
    no_rootfile,        // the container names no score
    missing_score,      // the member the container names is not in the archive
    too_large,          // unpacking would pass the allowance
    damaged,            // a member could not be unpacked
};

// what() is a reason written for the user, to follow "Could not read NAME: ".
class ArchiveError : public std::runtime_error {
public:
    ArchiveError(ArchiveProblem problem, const std::string& reason) : std::runtime_error(reason), problem_(problem) {}
    ArchiveProblem problem() const { return problem_; }

private:
    ArchiveProblem problem_;
};

// The bytes of the score that META-INF/container.xml names: the first
// element, in document order, whose name ends in "rootfile" (so prefixed
// names count) and whose full-path is not empty. Everything unpacked counts
// against `max_unpacked_bytes`, whatever sizes the archive claims. Throws
// ArchiveError.
std::string extract_score(std::string_view archive_bytes, std::uint64_t max_unpacked_bytes);

// "12 MB", "3 KB", "100 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace notation::mxl
