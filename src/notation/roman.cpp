#include "notation/roman.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace notation {

namespace {

// The reading of each semitone above the tonic. In major the chromatic roots
// are the lowered degrees of the minor scale (flat II, flat III, flat VI,
// flat VII) and the raised fourth. In minor the raised third and sixth are
// sharps, the Neapolitan root a flat, and both the subtonic and the leading
// tone read as the seventh degree itself (VII, viio), as harmony teaching
// writes them.
constexpr std::array<ScaleDegree, 12> major_degrees = {{
    {1, 0}, {2, -1}, {2, 0}, {3, -1}, {3, 0}, {4, 0}, {4, 1}, {5, 0}, {6, -1}, {6, 0}, {7, -1}, {7, 0},
}};
constexpr std::array<ScaleDegree, 12> minor_degrees = {{
    {1, 0}, {2, -1}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {6, 0}, {6, 1}, {7, 0}, {7, 0},
}};

bool has_minor_third(Mode mode) {
    switch (mode) {
        case Mode::minor:
        case Mode::aeolian:
        case Mode::dorian:
        case Mode::phrygian:
        case Mode::locrian: return true;
        case Mode::major:
        case Mode::ionian:
        case Mode::lydian:
        case Mode::mixolydian: return false;
    }
    return false;
}

bool is_lower_case(const std::string& quality) {
    return quality.starts_with("minor") || quality.starts_with("diminished") || quality.starts_with("half-diminished");
}

// The sign after the numeral that names what its case cannot.
std::string quality_mark(const std::string& quality) {
    if (quality == "diminished triad" || quality == "diminished seventh chord") return "o";
    if (quality == "half-diminished seventh chord") return "ø";
    if (quality == "augmented triad") return "+";
    if (quality == "augmented major seventh chord") return "+maj";
    if (quality == "major seventh chord" || quality == "major ninth chord") return "maj";
    return "";
}

// The figure after the numeral and its mark, and what follows it: "6/5", or
// "sus4" after "6" for an inverted suspended chord. An inversion the figures
// do not cover (ninth chords) is named in words after the figure.
std::string inversion_figure(const ChordShape& shape, int inversion) {
    static constexpr std::array<const char*, 3> triad = {"", "6", "6/4"};
    static constexpr std::array<const char*, 4> seventh = {"7", "6/5", "4/3", "4/2"};
    std::string suffix;
    if (shape.family == ChordFamily::suspended)
        suffix = shape.quality.starts_with("suspended second") ? "sus2" : "sus4";
    if (shape.family == ChordFamily::added_sixth) suffix = "add6";
    const auto index = static_cast<std::size_t>(inversion);
    switch (shape.family) {
        case ChordFamily::triad:
        case ChordFamily::suspended:
        case ChordFamily::added_sixth:
            if (index < triad.size()) return triad[index] + suffix;
            break;
        case ChordFamily::seventh:
            if (index < seventh.size()) return seventh[index];
            break;
        case ChordFamily::ninth:
            if (inversion == 0) return "9";
            return "9 (" + inversion_name(inversion) + ")";
    }
    return suffix + " (" + inversion_name(inversion) + ")";
}

// "flat ", "sharp ", "double flat ", "double sharp " before a chromatic root's numeral.
std::string alteration_words(int alteration) {
    if (alteration == 0) return "";
    const std::string sign = alteration < 0 ? "flat " : "sharp ";
    return alteration == 1 || alteration == -1 ? sign : "double " + sign;
}

RomanNumeral numeral_on(const ChordReading& reading, const ScaleDegree& root) {
    static constexpr std::array<const char*, 7> upper = {"I", "II", "III", "IV", "V", "VI", "VII"};
    static constexpr std::array<const char*, 7> lower = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
    const auto degree_index = static_cast<std::size_t>(root.degree - 1);
    std::string figure = alteration_words(root.alteration);
    figure += is_lower_case(reading.shape->quality) ? lower[degree_index] : upper[degree_index];
    figure += quality_mark(reading.shape->quality);
    figure += inversion_figure(*reading.shape, reading.inversion);
    return {std::move(figure), root};
}

}  // namespace

ScaleDegree degree_of_root(int root_pitch_class, const Key& key) {
    const int above_tonic = pitch_class_of(root_pitch_class - key.tonic.pitch_class());
    const auto& table = has_minor_third(key.mode) ? minor_degrees : major_degrees;
    return table[static_cast<std::size_t>(above_tonic)];
}

ScaleDegree degree_of_root(const Pitch& root, const Key& key) {
    static constexpr std::string_view letters = "CDEFGAB";
    const auto by_pitch_class = [&]() { return degree_of_root(root.pitch_class(), key); };
    const std::size_t root_letter = letters.find(root.step);
    const std::size_t tonic_letter = letters.find(key.tonic.step);
    if (root_letter == std::string_view::npos || tonic_letter == std::string_view::npos ||
        !(std::fabs(root.alter) <= 4) || root.alter != std::floor(root.alter))
        return by_pitch_class();
    const bool minor = has_minor_third(key.mode);
    const int degree = static_cast<int>((root_letter + 7 - tonic_letter) % 7) + 1;
    double in_scale = 0;
    try {
        in_scale = Key{key.tonic, minor ? Mode::minor : Mode::major}.scale_degree(degree).alter;
    } catch (const KeyError&) {
        return by_pitch_class();
    }
    int alteration = static_cast<int>(root.alter - in_scale);
    // The leading tone of a minor key is its seventh degree, as harmony
    // teaching writes it ("viio", never "sharp viio").
    if (minor && degree == 7 && alteration == 1) alteration = 0;
    if (alteration < -2 || alteration > 2) return by_pitch_class();
    return {degree, alteration};
}

RomanNumeral roman_numeral(const Chord& chord, const Key& key) {
    const ChordReading reading = chord.identify();
    return numeral_on(reading, degree_of_root(reading.root, key));
}

RomanNumeral roman_numeral(const Chord& chord, const Key& key, const Pitch& spelled_root) {
    const ChordReading reading = chord.identify();
    const bool same_root = spelled_root.pitch_class() == reading.root;
    return numeral_on(reading, same_root ? degree_of_root(spelled_root, key) : degree_of_root(reading.root, key));
}

}  // namespace notation
