/*
 * Converts pitches between letter with alteration and octave, MIDI number, and text. The fields of
 * a Pitch are open to change, so the range check runs again before the arithmetic or naming that
 * depends on it. transposed first tries to keep the letters it was asked for, and falls back on
 * midi() and from_midi() when they give no usable spelling.
 */
#include "notation/pitch.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace notation {

namespace {

// Semitones above C of each letter.
int step_semitones(char step) {
    switch (step) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: throw PitchError(std::string("\"") + step + "\" is not a note letter");
    }
}

// Pitches stay within what any score can mean, so that no arithmetic on them
// can overflow: alterations of at most four semitones, octaves -10 to 20.
void check_range(const Pitch& pitch) {
    // Called only for its throw: later code looks the letter up and uses the result as an index
    // without testing it.
    step_semitones(pitch.step);
    // NaN compares false with 4 and would pass the second test, so finiteness is tested first.
    if (!std::isfinite(pitch.alter) || std::fabs(pitch.alter) > 4)
        throw PitchError("an alteration of " + std::to_string(pitch.alter) + " semitones is out of range");
    if (pitch.octave < -10 || pitch.octave > 20)
        throw PitchError("octave " + std::to_string(pitch.octave) + " is out of range");
}

// The alteration in quarter-tones, rounded to the nearest.
int quarter_tones(const Pitch& pitch) { return static_cast<int>(std::lround(pitch.alter * 2)); }

}  // namespace

int Pitch::midi() const {
    check_range(*this);
    const double semitones = (octave + 1) * 12 + step_semitones(step) + alter;
    // Floor after adding a half sends halves upward on both sides of zero: B half flat 3 is 58.5
    // and gives 59, and -0.5 gives 0, where lround would give -1.
    return static_cast<int>(std::floor(semitones + 0.5));
}

Pitch Pitch::transposed(int steps, int semitones) const {
    static constexpr std::string_view letters = "CDEFGAB";
    check_range(*this);
    // A shift with no letter steps but not in whole octaves (a file that gives
    // only the chromatic part) names no spelling of its own.
    if (steps % 7 == 0 && semitones % 12 != 0) return from_midi(midi() + semitones);
    const int from = static_cast<int>(letters.find(step));
    const int target = from + steps;
    // Division rounded down, since C++ truncates toward zero: a target of -1 gives octave shift
    // -1, which leaves index 6, the B below.
    const int octaves = target >= 0 ? target / 7 : -((-target + 6) / 7);
    const int index = target - 7 * octaves;
    Pitch result{letters[static_cast<std::size_t>(index)], 0, octave + octaves};
    // The semitones the plain letters already cover; the alteration takes up the difference. E4
    // moved 1 step and 2 semitones lands on F, a shift of 1, so the alteration becomes 1: F#4.
    const int letter_shift = step_semitones(result.step) + 12 * octaves - step_semitones(step);
    result.alter = alter + (semitones - letter_shift);
    // C4 moved 1 step and 5 semitones would be a D raised by 3, so it becomes F4 instead. midi()
    // rounds, so a quarter-tone does not survive this path.
    if (std::fabs(result.alter) > 2 || result.octave < -10 || result.octave > 20) return from_midi(midi() + semitones);
    return result;
}

// The remainder of a negative number is negative in C++; adding 12 brings it back into range, so
// MIDI -1 gives 11.
int Pitch::pitch_class() const { return ((midi() % 12) + 12) % 12; }

std::string Pitch::name() const {
    check_range(*this);
    const int quarters = quarter_tones(*this);
    // Two quarter-tones make one full sign and an odd one adds a half sign: 1.5 is 3
    // quarter-tones, written "#~".
    const int whole = std::abs(quarters) / 2;
    std::string name(1, step);
    name.append(static_cast<std::size_t>(whole), quarters > 0 ? '#' : '-');
    if (std::abs(quarters) % 2 == 1) name += quarters > 0 ? '~' : '`';
    return name;
}

std::string Pitch::name_with_octave() const { return name() + std::to_string(octave); }

std::string Pitch::name_in_words() const {
    check_range(*this);
    const int quarters = quarter_tones(*this);
    const bool up = quarters > 0;
    const int whole = std::abs(quarters) / 2;
    const bool half = std::abs(quarters) % 2 == 1;
    // Indexed by the number of whole semitones, which check_range holds to 4 at most.
    static const std::array<const char*, 5> counts = {"", "", "double ", "triple ", "quadruple "};
    std::string words(1, step);
    // A half on its own needs its own wording, because "and a half" below only makes sense after a
    // full sharp or flat.
    if (whole == 0 && half) return words + (up ? " half sharp" : " half flat");
    if (whole > 0) words += std::string(" ") + counts[static_cast<std::size_t>(whole)] + (up ? "sharp" : "flat");
    if (half) words += " and a half";
    return words;
}

Pitch Pitch::parse(std::string_view text) {
    const auto refuse = [&]() { return PitchError("\"" + std::string(text) + "\" is not a pitch name"); };
    if (text.empty()) throw refuse();
    Pitch pitch;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'G') throw refuse();
    pitch.step = letter;
    std::size_t position = 1;
    double alter = 0;
    // Signs add up until the first other character, and what remains must be the octave. In "bb4"
    // the first b is the letter and the second a flat.
    for (; position < text.size(); ++position) {
        const char sign = text[position];
        if (sign == '#') alter += 1;
        else if (sign == '-' || sign == 'b') alter -= 1;
        else if (sign == '~') alter += 0.5;
        else if (sign == '`') alter -= 0.5;
        else break;
    }
    pitch.alter = alter;
    if (position < text.size()) {
        const char* begin = text.data() + position;
        const char* end = text.data() + text.size();
        int octave = 0;
        const auto [stop, error] = std::from_chars(begin, end, octave);
        // The number must reach the end of the text, so "C4x" is refused, as is an octave too big
        // for an int.
        if (error != std::errc() || stop != end) throw refuse();
        pitch.octave = octave;
    }
    // A range error is replaced by one that quotes the text as it was given.
    try {
        check_range(pitch);
    } catch (const PitchError&) {
        throw refuse();
    }
    return pitch;
}

Pitch Pitch::from_midi(int midi, int key_fifths) {
    if (midi < -12 || midi > 143) throw PitchError("MIDI number " + std::to_string(midi) + " is out of range");
    struct Spelling {
        char step;
        int alter;
    };
    // The tables are indexed by pitch class. None of them holds B sharp or C flat, so the octave
    // computed from the number is also the octave of the letter.
    static constexpr std::array<Spelling, 12> neutral = {{{'C', 0}, {'C', 1}, {'D', 0}, {'E', -1}, {'E', 0}, {'F', 0},
                                                          {'F', 1}, {'G', 0}, {'G', 1}, {'A', 0}, {'B', -1}, {'B', 0}}};
    static constexpr std::array<Spelling, 12> sharps = {{{'C', 0}, {'C', 1}, {'D', 0}, {'D', 1}, {'E', 0}, {'F', 0},
                                                         {'F', 1}, {'G', 0}, {'G', 1}, {'A', 0}, {'A', 1}, {'B', 0}}};
    static constexpr std::array<Spelling, 12> flats = {{{'C', 0}, {'D', -1}, {'D', 0}, {'E', -1}, {'E', 0}, {'F', 0},
                                                        {'G', -1}, {'G', 0}, {'A', -1}, {'A', 0}, {'B', -1}, {'B', 0}}};
    const auto& table = key_fifths > 0 ? sharps : key_fifths < 0 ? flats : neutral;
    const int pitch_class = ((midi % 12) + 12) % 12;
    // Taking the pitch class off first makes the division exact for negative numbers too: -1 has
    // class 11, and -12 / 12 - 1 gives octave -2.
    const int octave = (midi - pitch_class) / 12 - 1;
    const Spelling spelling = table[static_cast<std::size_t>(pitch_class)];
    return Pitch{spelling.step, static_cast<double>(spelling.alter), octave};
}

}  // namespace notation
