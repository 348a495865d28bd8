// The process environment and the user's home folder. Header-only, so that
// the crash log can use it without depending on the application package.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brisel {

// The variable's value; empty when it is unset (callers treat empty as unset).
inline std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The user's home folder: $HOME, else the password database, else the working folder.
inline std::filesystem::path home_directory() {
    if (auto home = environment_value("HOME"); !home.empty()) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return std::filesystem::current_path();
}

}  // namespace brisel
