#pragma once

#include <string_view>

namespace brisel {

// The package version: the window title, the diagnostics report and the
// crash-log header show it.
inline constexpr std::string_view VERSION = "1.0";

}  // namespace brisel
