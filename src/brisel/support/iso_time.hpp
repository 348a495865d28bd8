#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// UTC time as ISO 8601 extended text with microseconds and the offset
// "+00:00"; the point and the fraction are left out when the microseconds are
// zero: "2026-12-17T11:00:08.123456+00:00", "2026-12-17T11:00:08+00:00".
std::string iso_utc(std::chrono::system_clock::time_point when);

// Reads ISO 8601 extended date and time text back: "YYYY-MM-DDTHH:MM:SS",
// an optional fraction (digits beyond the sixth are dropped), then "+HH:MM", "-HH:MM", "Z" or no
// offset (read as UTC). Nullopt for any other text or an impossible date.
std::optional<std::chrono::system_clock::time_point> parse_iso_time(std::string_view text);

}  // namespace brisel
