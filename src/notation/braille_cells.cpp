#include "notation/braille_cells.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace notation::braille {

namespace {

constexpr std::array<char32_t, 10> upper_digit_cells = {dots("245"), dots("1"),   dots("12"),  dots("14"),
                                                        dots("145"), dots("15"),  dots("124"), dots("1245"),
                                                        dots("125"), dots("24")};
constexpr std::array<char32_t, 10> lower_digit_cells = {dots("356"), dots("2"),   dots("23"),  dots("25"),
                                                        dots("256"), dots("26"),  dots("235"), dots("2356"),
                                                        dots("236"), dots("35")};

Cells digits(std::uint64_t number, const std::array<char32_t, 10>& cells) {
    const std::string text = std::to_string(number);
    Cells result;
    for (const char digit : text) result += cells[static_cast<std::size_t>(digit - '0')];
    return result;
}

// The eighth-note cells of C to B; the other classes add dot 6 (quarter),
// dot 3 (half) or both (whole).
char32_t eighth_cell(char step) {
    switch (step) {
        case 'C': return dots("145");
        case 'D': return dots("15");
        case 'E': return dots("124");
        case 'F': return dots("1245");
        case 'G': return dots("125");
        case 'A': return dots("24");
        default: return dots("245");
    }
}

// The value class of a level: 0 whole, 1 half, 2 quarter, 3 eighth.
int value_class(int level) { return level < 0 ? 0 : level % 4; }

std::string ordinal(int number) {
    static constexpr std::array<const char*, 8> words = {"", "first", "second", "third", "fourth",
                                                         "fifth", "sixth", "seventh"};
    return words[static_cast<std::size_t>(number)];
}

std::string count_words(int count, const std::string& singular) {
    return number_words(count) + " " + singular + (count == 1 ? "" : "s");
}

// Up to three signs repeated, from four on the number sign, the count and one sign.
Cells repeated_sign(int count, char32_t sign) {
    if (count <= 0) return {};
    if (count <= 3) return Cells(static_cast<std::size_t>(count), sign);
    return numeral(static_cast<std::uint64_t>(count)) + sign;
}

// How many accidentals the new key drops of the old one: all of them when the
// kind changes, else the difference.
int cancelled(int previous_fifths, int fifths) {
    if (previous_fifths == 0) return 0;
    if ((previous_fifths > 0) != (fifths > 0) || fifths == 0) return std::abs(previous_fifths);
    return std::max(0, std::abs(previous_fifths) - std::abs(fifths));
}

}  // namespace

std::string number_words(int number) {
    static constexpr std::array<const char*, 13> words = {"no",    "one",   "two",  "three", "four",   "five",  "six",
                                                          "seven", "eight", "nine", "ten",   "eleven", "twelve"};
    return number >= 0 && number < 13 ? words[static_cast<std::size_t>(number)] : std::to_string(number);
}

bool is_braille_cell(char32_t character) { return character >= 0x2800 && character <= 0x28FF; }

bool has_lower_dots(char32_t cell) { return is_braille_cell(cell) && ((cell - blank_cell) & 0x07) != 0; }

Cells upper_digits(std::uint64_t number) { return digits(number, upper_digit_cells); }
Cells lower_digits(std::uint64_t number) { return digits(number, lower_digit_cells); }
Cells numeral(std::uint64_t number) { return number_sign + upper_digits(number); }

char32_t letter_cell(char letter) {
    static constexpr std::array<char32_t, 26> letters = {
        dots("1"),    dots("12"),   dots("14"),  dots("145"),  dots("15"),   dots("124"),  dots("1245"),
        dots("125"),  dots("24"),   dots("245"), dots("13"),   dots("123"),  dots("134"),  dots("1345"),
        dots("135"),  dots("1234"), dots("12345"), dots("1235"), dots("234"), dots("2345"), dots("136"),
        dots("1236"), dots("2456"), dots("1346"), dots("13456"), dots("1356")};
    if (letter >= 'a' && letter <= 'z') return letters[static_cast<std::size_t>(letter - 'a')];
    if (letter >= 'A' && letter <= 'Z') return letters[static_cast<std::size_t>(letter - 'A')];
    return 0;
}

Rational level_length(int level, int dot_count) {
    const Rational base = level < 0 ? Rational(8) : Rational(4, std::int64_t{1} << level);
    Rational total = base;
    Rational added = base;
    for (int dot = 0; dot < dot_count; ++dot) {
        added *= Rational(1, 2);
        total += added;
    }
    return total;
}

std::string level_name(int level) {
    static constexpr std::array<const char*, 9> names = {"whole", "half", "quarter", "eighth", "16th",
                                                         "32nd",  "64th", "128th",   "256th"};
    if (level < 0) return "breve";
    return names[static_cast<std::size_t>(std::min(level, shortest_level))];
}

std::optional<int> level_of_type(std::string_view type) {
    if (type == "breve") return breve_level;
    for (int level = 0; level <= shortest_level; ++level)
        if (type == level_name(level)) return level;
    return std::nullopt;
}

char32_t note_cell(char step, int level) {
    static constexpr std::array<char32_t, 4> class_dots = {dots("36"), dots("3"), dots("6"), blank_cell};
    return eighth_cell(step) | class_dots[static_cast<std::size_t>(value_class(level))];
}

char32_t rest_cell(int level) {
    static constexpr std::array<char32_t, 4> rests = {dots("134"), dots("136"), dots("1236"), dots("1346")};
    return rests[static_cast<std::size_t>(value_class(level))];
}

Cells octave_mark(int octave) {
    static constexpr std::array<char32_t, 8> marks = {0,           dots("4"),  dots("45"), dots("456"),
                                                      dots("5"),   dots("46"), dots("56"), dots("6")};
    if (octave < 1) return Cells(2, marks[1]);
    if (octave > 7) return Cells(2, marks[7]);
    return Cells(1, marks[static_cast<std::size_t>(octave)]);
}

std::string octave_words(int octave) {
    if (octave < 1) return "the octave below the first";
    if (octave > 7) return "the octave above the seventh";
    return "the " + ordinal(octave) + " octave";
}

Cells accidental_sign(double alter, bool natural) {
    constexpr char32_t sharp = dots("146"), flat = dots("126"), natural_sign = dots("16");
    const long quarters = std::lround(alter * 2);
    if (quarters == 0) return natural ? Cells(1, natural_sign) : Cells();
    const char32_t sign = quarters > 0 ? sharp : flat;
    const long size = std::labs(quarters);
    // Whole semitones repeat the sign; a quarter tone takes ⠈, three quarters ⠸.
    Cells cells;
    if (size % 2 == 1) {
        cells += size == 1 ? dots("4") : dots("456");
        cells += sign;
        if (size > 3) cells += Cells(static_cast<std::size_t>((size - 3) / 2), sign);
        return cells;
    }
    return Cells(static_cast<std::size_t>(size / 2), sign);
}

std::string accidental_words(double alter) {
    const long quarters = std::lround(alter * 2);
    switch (quarters) {
        case 0: return "natural";
        case 1: return "quarter-tone sharp";
        case 2: return "sharp";
        case 3: return "three-quarter-tone sharp";
        case 4: return "double sharp";
        case -1: return "quarter-tone flat";
        case -2: return "flat";
        case -3: return "three-quarter-tone flat";
        case -4: return "double flat";
        default: return quarters > 0 ? "triple sharp" : "triple flat";
    }
}

char32_t interval_cell(int number) {
    switch (number) {
        case 2: return dots("34");
        case 3: return dots("346");
        case 4: return dots("3456");
        case 5: return dots("35");
        case 6: return dots("356");
        case 7: return dots("25");
        default: return dots("36");
    }
}

std::string interval_words(int number) {
    static constexpr std::array<const char*, 9> words = {"unison", "unison", "second", "third", "fourth",
                                                         "fifth",  "sixth",  "seventh", "octave"};
    return words[static_cast<std::size_t>(std::clamp(number, 1, 8))];
}

namespace {

// The naturals before a new key: print cancels the old key's signs where the
// file says so (MusicXML's <cancel>, naming the key cancelled), and always on
// a change to no sharps or flats; never at the start.
int naturals_before(const KeySignature& key, const KeySignature* previous) {
    if (previous == nullptr) return 0;
    if (key.cancel) return cancelled(*key.cancel, key.fifths);
    const int before = previous->traditional() ? previous->fifths : 0;
    return key.fifths == 0 ? cancelled(before, key.fifths) : 0;
}

}  // namespace

Cells key_signature_sign(const KeySignature& key, const KeySignature* previous) {
    if (!key.traditional()) return {};
    Cells cells = repeated_sign(naturals_before(key, previous), dots("16"));
    if (key.fifths != 0) cells += repeated_sign(std::abs(key.fifths), key.fifths > 0 ? dots("146") : dots("126"));
    return cells;
}

std::string key_signature_words(const KeySignature& key, const KeySignature* previous) {
    const int naturals = naturals_before(key, previous);
    std::string text = "key signature: ";
    if (naturals > 0) text += count_words(naturals, "natural") + (key.fifths != 0 ? ", then " : "");
    if (key.fifths != 0) text += count_words(std::abs(key.fifths), key.fifths > 0 ? "sharp" : "flat");
    if (naturals == 0 && key.fifths == 0) text += "no sharps or flats";
    try {
        text += " (" + key.key_name() + ")";
    } catch (const KeyError&) {
        // A key too far out to name is still its count of signs.
    }
    return text;
}

Cells time_signature_sign(const TimeSignature& time) {
    if (time.senza_misura || time.components.empty()) return {};
    if (time.symbol == "common" && time.text() == "4/4") return {dots("46"), dots("14")};
    if (time.symbol == "cut" && time.text() == "2/2") return {dots("456"), dots("14")};
    Cells cells;
    for (const TimeComponent& component : time.components) {
        cells += number_sign;
        for (std::size_t i = 0; i < component.beats.size(); ++i) {
            if (i > 0) cells += dots("235");
            cells += upper_digits(static_cast<std::uint64_t>(component.beats[i]));
        }
        if (time.symbol != "single-number") cells += lower_digits(static_cast<std::uint64_t>(component.beat_type));
    }
    return cells;
}

std::string time_signature_words(const TimeSignature& time) {
    if (time.symbol == "common" && time.text() == "4/4") return "time signature: common time";
    if (time.symbol == "cut" && time.text() == "2/2") return "time signature: cut time";
    return "time signature: " + time.text();
}

Cells metronome_sign(const TempoMark& tempo) {
    if (!tempo.per_minute || *tempo.per_minute <= 0 || *tempo.per_minute > 1e6) return {};
    const std::optional<int> level = level_of_type(tempo.beat_unit);
    if (!level) return {};
    Cells cells(1, note_cell('C', *level));
    cells += Cells(static_cast<std::size_t>(std::clamp(tempo.beat_unit_dots, 0, 3)), dots("3"));
    cells += dots("2356");
    cells += numeral(static_cast<std::uint64_t>(std::llround(*tempo.per_minute)));
    return cells;
}

std::string metronome_words(const TempoMark& tempo) {
    std::string unit = level_name(level_of_type(tempo.beat_unit).value_or(2));
    if (tempo.beat_unit_dots == 1) unit = "dotted " + unit;
    if (tempo.beat_unit_dots >= 2) unit = "double dotted " + unit;
    const long number = tempo.per_minute ? std::lround(*tempo.per_minute) : 0;
    return "metronome: " + unit + " note = " + std::to_string(number);
}

}  // namespace notation::braille
