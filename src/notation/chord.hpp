// Chords: which of a fixed table of chord shapes a set of sounding notes
// forms, on which root, and in which inversion.
//
// The table has seventeen shapes (triads, suspended chords, sixth chords,
// seventh chords and three ninth chords). A shape matches only the whole set
// of pitch classes: every sounding class must be a chord tone and every chord
// tone must sound. Where several roots fit the same notes (C E G A is both a C
// sixth chord and an A minor seventh chord), the root on the bass wins, then a
// sure reading over a doubtful one (the diminished seventh chord, whose four
// tones are equally spaced), then the lowest root from C.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace notation {

// A list of notes that forms no chord of the table.
class ChordError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// How a shape is built, which decides how its inversions are figured.
enum class ChordFamily { triad, suspended, added_sixth, seventh, ninth };

struct ChordShape {
    std::string quality;     // "major triad", "dominant seventh chord", …
    std::string confidence;  // how sure the root is: "high", or "medium" for the diminished seventh
    ChordFamily family = ChordFamily::triad;
    // The tones above the root reduced to one octave, in the order the chord
    // is stacked (third or suspended tone, fifth, sixth or seventh, ninth).
    std::vector<int> tones_above_root;
};

// What a chord is: its root and bass as pitch classes (0 to 11, C = 0), its
// shape, and the inversion counted in stacking order (0 root position, 1 the
// third or suspended tone in the bass, … 4 the ninth in the bass).
struct ChordReading {
    int root = 0;
    int bass = 0;
    const ChordShape* shape = nullptr;
    int inversion = 0;
};

// Sounding notes by MIDI number: given in any order, kept once each, ascending.
class Chord {
public:
    explicit Chord(std::vector<int> midi);

    const std::vector<int>& midi() const { return midi_; }
    // The distinct pitch classes, ascending from C.
    std::vector<int> pitch_classes() const;
    // The reading of the table, or nullopt when no shape fits (fewer than
    // three pitch classes, or a set the table does not hold).
    std::optional<ChordReading> reading() const;
    // As reading(), but raises ChordError when no shape fits.
    ChordReading identify() const;

private:
    std::vector<int> midi_;
};

// The pitch class of a MIDI number (0 to 11, also for negative numbers).
int pitch_class_of(int midi);

// "root position", "first inversion" … "fourth inversion" for 0 to 4.
std::string inversion_name(int inversion);

}  // namespace notation
