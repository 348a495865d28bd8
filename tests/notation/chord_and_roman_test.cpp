#include "notation/chord.hpp"
#include "notation/roman.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace notation {
namespace {

TEST(Chord, KeepsEachNoteOnceInAscendingOrder) {
    const Chord chord({67, 60, 64, 60, 72});
    EXPECT_EQ(chord.midi(), (std::vector<int>{60, 64, 67, 72}));
    EXPECT_EQ(chord.pitch_classes(), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(Chord({-1, 11}).pitch_classes(), (std::vector<int>{11}));
}

TEST(Chord, ReadsRootBassShapeAndInversion) {
    const struct {
        std::vector<int> midi;
        int root;
        const char* quality;
        int inversion;
    } cases[] = {
        {{60, 64, 67}, 0, "major triad", 0},
        {{64, 67, 72}, 0, "major triad", 1},
        {{53, 55, 59, 62}, 7, "dominant seventh chord", 3},
        // Two shapes fit C E G A: the root on the bass wins, else the lower root.
        {{57, 60, 64, 67}, 9, "minor seventh chord", 0},
        {{64, 67, 69, 72}, 0, "sixth chord", 1},
        // Every tone of a diminished seventh chord could be its root: the bass is.
        {{63, 66, 69, 72}, 3, "diminished seventh chord", 0},
        // The ninth in the bass is the fourth inversion: stacking order, not height.
        {{62, 64, 67, 70, 72}, 0, "dominant ninth chord", 4},
    };
    for (const auto& c : cases) {
        const std::optional<ChordReading> reading = Chord(c.midi).reading();
        ASSERT_TRUE(reading) << c.quality;
        EXPECT_EQ(reading->root, c.root) << c.quality;
        EXPECT_EQ(reading->bass, c.midi.front() % 12) << c.quality;
        EXPECT_EQ(reading->shape->quality, c.quality);
        EXPECT_EQ(reading->inversion, c.inversion) << c.quality;
    }
    EXPECT_EQ(Chord({63, 66, 69, 72}).identify().shape->confidence, "medium");
}

TEST(Chord, NotesThatFormNoShapeHaveNoReadingAndNoNumeral) {
    const Key c_major = Key::parse("C major");
    for (const std::vector<int>& midi : std::vector<std::vector<int>>{
             {}, {60}, {48, 60}, {60, 67}, {60, 62, 64, 67}, {60, 64, 70}, {60, 61, 62}}) {
        EXPECT_FALSE(Chord(midi).reading()) << midi.size() << " notes";
        EXPECT_THROW(Chord(midi).identify(), ChordError);
        EXPECT_THROW(roman_numeral(Chord(midi), c_major), ChordError);
    }
}

TEST(RomanNumeral, EverySemitoneAboveTheTonicHasOneFixedDegree) {
    const std::vector<ScaleDegree> major = {{1, 0}, {2, -1}, {2, 0}, {3, -1}, {3, 0}, {4, 0},
                                            {4, 1}, {5, 0},  {6, -1}, {6, 0}, {7, -1}, {7, 0}};
    const std::vector<ScaleDegree> minor = {{1, 0}, {2, -1}, {2, 0}, {3, 0}, {3, 1}, {4, 0},
                                            {4, 1}, {5, 0},  {6, 0}, {6, 1}, {7, 0}, {7, 0}};
    const struct {
        const char* key;
        const std::vector<ScaleDegree>* table;
    } keys[] = {
        {"C major", &major},        {"E flat major", &major}, {"F sharp major", &major}, {"G mixolydian", &major},
        {"F lydian", &major},       {"C ionian", &major},     {"A minor", &minor},       {"F sharp minor", &minor},
        {"B flat minor", &minor},   {"D dorian", &minor},     {"E phrygian", &minor},    {"B locrian", &minor},
        {"A aeolian", &minor},
    };
    for (const auto& k : keys) {
        const Key key = Key::parse(k.key);
        for (int semitones = 0; semitones < 12; ++semitones)
            EXPECT_EQ(degree_of_root(key.tonic.pitch_class() + semitones, key), (*k.table)[semitones])
                << semitones << " semitones above the tonic of " << k.key;
    }
}

TEST(RomanNumeral, ASpelledRootTakesItsLettersDegreeAndItsAlterationAgainstTheScale) {
    const struct {
        const char* key;
        Pitch root;
        ScaleDegree degree;
    } cases[] = {
        {"B flat major", Pitch::parse("F#"), {5, 1}},   // never the lowered sixth
        {"B flat major", Pitch::parse("G-"), {6, -1}},
        {"G major", Pitch::parse("G#"), {1, 1}},
        {"C major", Pitch::parse("C##"), {1, 2}},
        {"A minor", Pitch::parse("G#"), {7, 0}},        // the leading tone is the seventh itself
        {"A minor", Pitch::parse("G"), {7, 0}},
        {"A minor", Pitch::parse("G-"), {7, -1}},
        {"C sharp minor", Pitch::parse("E#"), {3, 1}},
        {"D dorian", Pitch::parse("B"), {6, 1}},         // read against D minor, by its third
        {"G mixolydian", Pitch::parse("F"), {7, -1}},    // read against G major
        // A quarter-tone, or more than a double alteration, is read by its pitch class.
        {"C major", Pitch{'C', 0.5, 4}, {2, -1}},
        {"C major", Pitch{'B', 3, 4}, {2, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(degree_of_root(c.root, Key::parse(c.key)), c.degree) << c.root.name() << " in " << c.key;
    // A spelling of another pitch class than the chord's root is no spelling of it.
    EXPECT_EQ(roman_numeral(Chord({60, 64, 67}), Key::parse("C major"), Pitch::parse("D")).figure, "I");
}

TEST(RomanNumeral, TheRootIsTheOneTheChordReadingChooses) {
    // The same four notes over different basses, in A minor.
    const Key a_minor = Key::parse("A minor");
    EXPECT_EQ(roman_numeral(Chord({56, 59, 62, 65}), a_minor).figure, "viio7");
    EXPECT_EQ(roman_numeral(Chord({59, 62, 65, 68}), a_minor).figure, "iio7");
    EXPECT_EQ(roman_numeral(Chord({62, 65, 68, 71}), a_minor).figure, "ivo7");
    EXPECT_EQ(roman_numeral(Chord({65, 68, 71, 74}), a_minor).figure, "vio7");
}

}  // namespace
}  // namespace notation
