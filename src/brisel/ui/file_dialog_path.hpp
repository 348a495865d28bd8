// A path as a file dialog hands it over, in the file system's own encoding,
// so that a name that is not valid UTF-8 still names its file.
#pragma once

#include <wx/string.h>

#include <filesystem>

namespace brisel {

inline std::filesystem::path file_dialog_path(const wxString& text) {
    return std::filesystem::path(static_cast<const char*>(text.fn_str()));
}

}  // namespace brisel
