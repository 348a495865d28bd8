#include "notation/key.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace notation {

namespace {

constexpr std::array<const char*, 9> mode_names = {"major",  "minor",      "ionian",  "dorian", "phrygian",
                                                   "lydian", "mixolydian", "aeolian", "locrian"};

// Where the tonic of each mode stands on the line of fifths relative to the
// major key of the same signature: C major, D dorian and A minor share no sharps.
int mode_shift(Mode mode) {
    switch (mode) {
        case Mode::lydian: return -1;
        case Mode::major:
        case Mode::ionian: return 0;
        case Mode::mixolydian: return 1;
        case Mode::dorian: return 2;
        case Mode::minor:
        case Mode::aeolian: return 3;
        case Mode::phrygian: return 4;
        case Mode::locrian: return 5;
    }
    return 0;
}

int floor_div7(int value) { return value >= 0 ? value / 7 : -((-value + 6) / 7); }

// The line of fifths F C G D A E B: F is -1, C is 0, B is 5; each sharp adds 7.
constexpr std::string_view fifths_letters = "FCGDAEB";

int letter_base(char step) { return static_cast<int>(fifths_letters.find(step)) - 1; }

Pitch pitch_at(int position) {
    const int shifted = position + 1;
    const int index = shifted - 7 * floor_div7(shifted);
    return Pitch{fifths_letters[static_cast<std::size_t>(index)], static_cast<double>(floor_div7(shifted)), 4};
}

int position_of(const Pitch& pitch) {
    if (pitch.alter != std::floor(pitch.alter) || std::fabs(pitch.alter) > 2)
        throw KeyError(pitch.name_in_words() + " cannot be the tonic of a key");
    return letter_base(pitch.step) + 7 * static_cast<int>(pitch.alter);
}

std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

}  // namespace

std::string mode_name(Mode mode) { return mode_names[static_cast<std::size_t>(mode)]; }

std::optional<Mode> parse_mode(std::string_view text) {
    const std::string word = lower(text);
    for (std::size_t i = 0; i < mode_names.size(); ++i)
        if (word == mode_names[i]) return static_cast<Mode>(i);
    return std::nullopt;
}

Key Key::from_signature(int fifths, Mode mode) {
    const auto unnamed = [&]() {
        return KeyError("a key signature of " + std::to_string(fifths) + " sharps has no usual name");
    };
    if (std::abs(fifths) > 30) throw unnamed();
    const Pitch tonic = pitch_at(fifths + mode_shift(mode));
    if (std::fabs(tonic.alter) > 2) throw unnamed();
    return Key{tonic, mode};
}

Key Key::parse(std::string_view text) {
    const auto refuse = [&]() { return KeyError("\"" + std::string(text) + "\" does not name a key"); };
    const std::vector<std::string> words = words_of(text);
    if (words.empty()) throw refuse();
    Pitch tonic;
    try {
        tonic = Pitch::parse(words[0]);
    } catch (const PitchError&) {
        throw refuse();
    }
    // A bare letter only: an octave number makes it a pitch, not a key.
    if (words[0].find_first_of("0123456789") != std::string::npos) throw refuse();
    std::size_t next = 1;
    const auto word_at = [&](std::size_t i) { return i < words.size() ? lower(words[i]) : std::string(); };
    if (tonic.alter == 0 && words[0].size() == 1) {
        double alter = 0;
        if (word_at(next) == "double" && (word_at(next + 1) == "sharp" || word_at(next + 1) == "flat")) {
            alter = word_at(next + 1) == "sharp" ? 2 : -2;
            next += 2;
        } else if (word_at(next) == "sharp") {
            alter = 1;
            ++next;
        } else if (word_at(next) == "flat") {
            alter = -1;
            ++next;
        } else if (word_at(next) == "natural") {
            ++next;
        }
        tonic.alter = alter;
    }
    Mode mode = Mode::major;
    if (next < words.size()) {
        const std::optional<Mode> stated = parse_mode(words[next]);
        if (!stated) throw refuse();
        mode = *stated;
        ++next;
    }
    if (next != words.size()) throw refuse();
    tonic.octave = 4;
    try {
        position_of(tonic);
    } catch (const KeyError&) {
        throw refuse();
    }
    return Key{tonic, mode};
}

int Key::fifths() const { return position_of(tonic) - mode_shift(mode); }

std::string Key::name() const { return tonic.name_in_words() + " " + mode_name(mode); }

int sounding_fifths(int written_fifths, int steps, int semitones) {
    static constexpr std::string_view letters = "CDEFGAB";
    static constexpr std::array<int, 7> natural_semitones = {0, 2, 4, 5, 7, 9, 11};
    const auto floor_div = [](std::int64_t value, std::int64_t divisor) {
        return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
    };
    const auto modulo = [&](std::int64_t value, std::int64_t divisor) {
        return value - divisor * floor_div(value, divisor);
    };
    // C moved by the shift, within one octave: its letter and alteration.
    const std::int64_t octaves = floor_div(steps, 7);
    const auto letter = static_cast<std::size_t>(steps - 7 * octaves);
    const std::int64_t within = std::int64_t{semitones} - 12 * octaves;
    const std::int64_t alter = within - natural_semitones[letter];
    std::int64_t shift = 0;
    if ((letter == 0 && modulo(within, 12) != 0) || alter < -2 || alter > 2) {
        // F, C, G, … B as -1 to 5, and the black keys as the nearer of their
        // sharp and flat spellings (C sharp 7 or D flat -5: -5).
        shift = modulo(modulo(within, 12) * 7 + 5, 12) - 5;
    } else {
        shift = letter_base(letters[letter]) + 7 * alter;
    }
    const std::int64_t result = std::int64_t{written_fifths} + shift;
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(result, lowest, highest));
}

Pitch Key::scale_degree(int degree) const {
    if (degree < 1 || degree > 7) throw KeyError("a scale has no degree " + std::to_string(degree));
    static constexpr std::string_view letters = "CDEFGAB";
    const int signature = fifths();
    const auto tonic_index = static_cast<int>(letters.find(tonic.step));
    const int index = (tonic_index + degree - 1) % 7;
    const char step = letters[static_cast<std::size_t>(index)];
    // The letter's alteration under this signature: the diatonic letters
    // stand at positions signature - 1 to signature + 5 on the line of fifths.
    const int alter = floor_div7(signature + 5 - letter_base(step));
    return Pitch{step, static_cast<double>(alter), index < tonic_index ? 5 : 4};
}

}  // namespace notation
