// Moving through a list by typing: what was typed within the last second
// picks the first entry that starts with it, without regard to case, so
// "mid" reaches "MIDI devices and teacher mode". The same letter typed again
// and again moves on to the next entry that starts with it, round to the
// first. A pause longer than a second starts the typing afresh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

class TypeAhead {
public:
    static constexpr double PAUSE_SECONDS = 1.0;

    explicit TypeAhead(std::vector<std::string> entries);

    // `typed` (one character, UTF-8) was typed at `now` (seconds on a
    // monotonic clock) while row `current` was selected (-1: none). Returns
    // the row to select, or nullopt when no entry matches (the selection
    // stays, and what was typed is kept for the next character).
    std::optional<int> type(std::string_view typed, double now, int current);

    // Whether a blank is typing now: a blank continues a typed text ("Choose
    // local") but, typed first, is left to the list.
    bool typing(double now) const;

private:
    std::vector<std::string> folded_;
    std::string typed_;  // case-folded
    double last_ = 0.0;
    bool started_ = false;
};

}  // namespace brisel
