#include "brisel/sound/played_notes.hpp"

#include <algorithm>
#include <vector>

namespace brisel {
namespace {

struct ChordShape {
    std::set<int> pitch_classes;  // relative to the root
    std::string_view quality;
};

// In the order they are tried for each root: the first that matches wins.
const std::array<ChordShape, 7>& chord_shapes() {
    static const std::array<ChordShape, 7> shapes = {{
        {{0, 4, 7}, "major chord"},
        {{0, 3, 7}, "minor chord"},
        {{0, 3, 6}, "diminished chord"},
        {{0, 4, 8}, "augmented chord"},
        {{0, 4, 7, 10}, "dominant seventh chord"},
        {{0, 4, 7, 11}, "major seventh chord"},
        {{0, 3, 7, 10}, "minor seventh chord"},
    }};
    return shapes;
}

int pitch_class(int note) { return ((note % 12) + 12) % 12; }

}  // namespace

std::string _midi_note_name(int note) {
    // Floor division, so that the octave stays right for any integer.
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) - 1;
    return std::string(NOTE_NAMES[static_cast<std::size_t>(pitch_class(note))]) + std::to_string(octave);
}

std::string midi_note_names(const std::set<int>& notes) {
    std::string text;
    for (int note : notes) {
        if (!text.empty()) text += ", ";
        text += _midi_note_name(note);
    }
    return text;
}

std::string _played_note_description(const std::set<int>& notes) {
    if (notes.empty()) return "";
    if (notes.size() == 1) return _midi_note_name(*notes.begin());
    std::set<int> classes;
    for (int note : notes) classes.insert(pitch_class(note));
    const int bass = pitch_class(*notes.begin());
    for (int root = 0; root < 12; ++root) {
        std::set<int> relative;
        for (int pc : classes) relative.insert((pc - root + 12) % 12);
        for (const ChordShape& shape : chord_shapes()) {
            if (relative != shape.pitch_classes) continue;
            std::string text = std::string(NOTE_NAMES[static_cast<std::size_t>(root)]) + " " + std::string(shape.quality);
            if (bass != root) text += ", " + std::string(NOTE_NAMES[static_cast<std::size_t>(bass)]) + " in the bass";
            return text;
        }
    }
    return "Chord: " + midi_note_names(notes);
}

}  // namespace brisel
