#pragma once

#include <chrono>
#include <string>

namespace brisel {

// UTC time as ISO 8601 extended text with microseconds and the offset
// "+00:00"; the point and the fraction are left out when the microseconds are
// zero: "2026-12-17T11:00:08.123456+00:00", "2026-12-17T11:00:08+00:00".
std::string iso_utc(std::chrono::system_clock::time_point when);

}  // namespace brisel
