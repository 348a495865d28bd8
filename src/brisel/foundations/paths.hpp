// Where the program finds what it ships (the application folder) and where it
// keeps what it writes (the data folder). Nothing is cached: every call looks
// at the file system and the environment afresh and creates missing folders.
#pragma once

#include "brisel/base/environment.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brisel::paths {

inline constexpr std::string_view COMPANY_NAME = "Bexmoor";
inline constexpr std::string_view PRODUCT_NAME = "Lirovel";
inline constexpr std::string_view PORTABLE_MARKER = "portable.ini";

// The folder of the running executable, absolute, with links resolved.
std::filesystem::path application_directory();
// Tests point the application folder elsewhere; an empty path restores the real one.
void set_application_directory_for_testing(const std::filesystem::path& folder);

bool is_portable();
// "data" beside the executable when portable; otherwise $APPDATA/Bexmoor/Lirovel
// when APPDATA is set and not empty, else $XDG_DATA_HOME (when absolute) or
// ~/.local/share, then Bexmoor/Lirovel. Created with its parents.
std::filesystem::path data_directory();
std::filesystem::path preferences_path();
std::filesystem::path practice_path();
std::filesystem::path soundfont_directory();
std::filesystem::path orvessa_download_directory();
std::filesystem::path configure_path();

// Where the system's SoundFont packages install (Debian's
// "timgm6mb-soundfont", "fluid-soundfont-gm" and the like): the first
// "sounds/sf2" folder that exists among the system data folders
// ($XDG_DATA_DIRS, absolute entries only; "/usr/local/share:/usr/share" when
// it names none). None when there is no such folder. Creates nothing.
std::optional<std::filesystem::path> system_soundfont_directory();

// The catalogue access key from the "configure" file (lines NAME=value);
// empty when the file or the setting is missing, or when the key holds a
// control character. Never logged or shown.
std::string load_orvessa_api_key();

std::string deployment_summary();

// The user's home folder ($HOME, else the password database).
using brisel::home_directory;

}  // namespace brisel::paths
