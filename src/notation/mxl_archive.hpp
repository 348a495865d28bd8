// Inside of the reader (not for other callers): the MusicXML text of a
// compressed MusicXML archive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace notation::mxl {

// The bytes of the score that META-INF/container.xml names (its first
// rootfile with a non-empty full-path). Everything unpacked counts against
// `max_unpacked_bytes`. Raises std::runtime_error with a reason written for
// the user ("the compressed file is damaged", …).
std::string extract_score(std::string_view archive_bytes, std::uint64_t max_unpacked_bytes);

// "12 MB", "3 KB", "100 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace notation::mxl
