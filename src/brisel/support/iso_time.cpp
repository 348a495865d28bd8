#include "brisel/support/iso_time.hpp"

#include <cstdio>
#include <ctime>

namespace brisel {

std::string iso_utc(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros_since_epoch = duration_cast<microseconds>(when.time_since_epoch()).count();
    std::int64_t seconds = micros_since_epoch / 1'000'000;
    std::int64_t micros = micros_since_epoch % 1'000'000;
    if (micros < 0) {
        micros += 1'000'000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string result(text);
    if (micros != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        result += fraction;
    }
    return result + "+00:00";
}

}  // namespace brisel
