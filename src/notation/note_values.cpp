/*
 * Turns an exact length in quarter notes back into written notes by trying note types from longest
 * to shortest against note_type_duration. note_value_of wants one note that matches exactly, while
 * split_into_note_values keeps subtracting the largest note that still fits.
 */
#include "notation/note_values.hpp"

#include "notation/marks.hpp"

#include <array>
#include <string_view>

namespace notation {

namespace {

constexpr std::array<std::string_view, 14> types_longest_first = {
    "maxima", "long", "breve", "whole", "half", "quarter", "eighth",
    "16th", "32nd", "64th", "128th", "256th", "512th", "1024th",
};

}  // namespace

std::optional<NoteValue> note_value_of(Rational length, int max_dots) {
    if (length <= Rational()) return std::nullopt;
    for (const std::string_view type : types_longest_first) {
        for (int dots = 0; dots <= max_dots; ++dots) {
            if (note_type_duration(type, dots) == length) return NoteValue{std::string(type), dots};
        }
    }
    return std::nullopt;
}

std::vector<NoteValuePiece> split_into_note_values(Rational length) {
    std::vector<NoteValuePiece> pieces;
    Rational left = length;
    while (left > Rational()) {
        bool found = false;
        for (const std::string_view type : types_longest_first) {
            // The dotted form is longer, so it goes first: 7/2 takes a dotted half (3) and leaves
            // 1/2, an eighth.
            for (const int dots : {1, 0}) {
                const Rational value = *note_type_duration(type, dots);
                if (value <= left) {
                    pieces.push_back({NoteValue{std::string(type), dots}, value});
                    left -= value;
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        // The rest is shorter than a 1024th (1/256 of a quarter); keeping it untyped makes the
        // pieces still add up to `length`.
        if (!found) {
            pieces.push_back({NoteValue{}, left});
            break;
        }
    }
    return pieces;
}

}  // namespace notation
