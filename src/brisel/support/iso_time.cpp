#include "brisel/support/iso_time.hpp"

#include <cctype>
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

namespace {

// Reads exactly `count` ASCII digits at `position`, moving past them.
std::optional<int> read_digits(std::string_view text, std::size_t& position, std::size_t count) {
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool expect(std::string_view text, std::size_t& position, char wanted) {
    if (position >= text.size() || text[position] != wanted) return false;
    ++position;
    return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_iso_time(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    const auto y = read_digits(text, at, 4);
    if (!y || !expect(text, at, '-')) return std::nullopt;
    const auto mo = read_digits(text, at, 2);
    if (!mo || !expect(text, at, '-')) return std::nullopt;
    const auto d = read_digits(text, at, 2);
    if (!d || !(expect(text, at, 'T') || expect(text, at, ' '))) return std::nullopt;
    const auto h = read_digits(text, at, 2);
    if (!h || !expect(text, at, ':')) return std::nullopt;
    const auto mi = read_digits(text, at, 2);
    if (!mi || !expect(text, at, ':')) return std::nullopt;
    const auto s = read_digits(text, at, 2);
    if (!s) return std::nullopt;

    long long micros = 0;
    if (expect(text, at, '.')) {
        int digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            if (digits < 6) micros = micros * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        for (; digits < 6; ++digits) micros *= 10;
    }

    int offset_minutes = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto oh = read_digits(text, at, 2);
        if (!oh || !expect(text, at, ':')) return std::nullopt;
        const auto om = read_digits(text, at, 2);
        if (!om || *oh > 23 || *om > 59) return std::nullopt;
        offset_minutes = sign * (*oh * 60 + *om);
    } else if (at < text.size() && text[at] == 'Z') {
        ++at;
    }
    if (at != text.size()) return std::nullopt;

    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
    const auto local = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s} + microseconds{micros};
    return time_point_cast<system_clock::duration>(local - minutes{offset_minutes});
}

}  // namespace brisel
