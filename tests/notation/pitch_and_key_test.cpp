/*
 * Checks pitch spelling and key arithmetic, mostly through tables of worked cases. Pitches go from
 * letter, alteration and octave to a MIDI number and to text and back, and MIDI numbers are
 * spelled with the help of a signed count: sharps when positive, flats when negative. The same
 * count links the key tests, where it names a tonic in a given mode and is shifted for transposing
 * parts. Out-of-range input has to end in PitchError or KeyError, except in sounding_fifths, which
 * must return without throwing.
 */
#include "notation/key.hpp"
#include "notation/marks.hpp"
#include "notation/pitch.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace notation {
namespace {

TEST(Pitch, MidiNumbersAndNames) {
    const struct {
        Pitch pitch;
        int midi;
        const char* name;
        const char* words;
    } cases[] = {
        {{'C', 0, 4}, 60, "C4", "C"},
        {{'C', 1, 4}, 61, "C#4", "C sharp"},
        {{'B', -1, 3}, 58, "B-3", "B flat"},
        {{'E', -2, 4}, 62, "E--4", "E double flat"},
        {{'F', 2, 5}, 79, "F##5", "F double sharp"},
        // A quarter-tone counts as the semitone above.
        {{'C', 0.5, 4}, 61, "C~4", "C half sharp"},
        {{'B', -0.5, 3}, 59, "B`3", "B half flat"},
        {{'G', 1.5, 4}, 69, "G#~4", "G sharp and a half"},
        {{'E', -1.5, 4}, 63, "E-`4", "E flat and a half"},
        {{'B', 1, 3}, 60, "B#3", "B sharp"},
        {{'C', -1, 4}, 59, "C-4", "C flat"},
        {{'A', 0, 0}, 21, "A0", "A"},
        {{'G', 0, 9}, 127, "G9", "G"},
    };
    // The short name must parse back to the same pitch, so the quarter-tone signs ~ and ` have to
    // survive the round trip. Halves go upwards even when the alteration is negative: E4 is 64,
    // less 1.5 is 62.5, and the expected number is 63.
    for (const auto& c : cases) {
        EXPECT_EQ(c.pitch.midi(), c.midi) << c.name;
        EXPECT_EQ(c.pitch.name_with_octave(), c.name);
        EXPECT_EQ(c.pitch.name_in_words(), c.words) << c.name;
        EXPECT_EQ(Pitch::parse(c.name), c.pitch) << c.name;
    }
    EXPECT_EQ((Pitch{'E', -1, 4}).pitch_class(), 3);
    EXPECT_EQ((Pitch{'B', 1, 3}).pitch_class(), 0);
}

TEST(Pitch, ParsingIsForgivingAboutCaseAndOctave) {
    EXPECT_EQ(Pitch::parse("f#"), (Pitch{'F', 1, 4}));
    EXPECT_EQ(Pitch::parse("Bb5"), (Pitch{'B', -1, 5}));
    EXPECT_EQ(Pitch::parse("bb"), (Pitch{'B', -1, 4}));
    EXPECT_EQ(Pitch::parse("B-"), (Pitch{'B', -1, 4}));
    // Forgiveness stops at case and octave: a sign before the letter, a space inside, an octave of
    // 999 and five sharps are refused.
    for (const char* bad : {"", "H", "C#x", "#C", "C 4", "C999", "C#####"})
        EXPECT_THROW(Pitch::parse(bad), PitchError) << bad;
}

TEST(Pitch, SpellingFromMidiFollowsTheKey) {
    EXPECT_EQ(Pitch::from_midi(60).name_with_octave(), "C4");
    EXPECT_EQ(Pitch::from_midi(70).name_with_octave(), "B-4");
    EXPECT_EQ(Pitch::from_midi(66).name_with_octave(), "F#4");
    // The second argument counts sharps, or flats when negative. Two sharps turn 70 from B flat
    // into A sharp, and one flat turns 66 from F sharp into G flat.
    EXPECT_EQ(Pitch::from_midi(70, 2).name_with_octave(), "A#4");
    EXPECT_EQ(Pitch::from_midi(66, -1).name_with_octave(), "G-4");
    // Here the minus belongs to the octave, -1, whereas in "C-4" above it is a flat.
    EXPECT_EQ(Pitch::from_midi(0).name_with_octave(), "C-1");
    EXPECT_EQ(Pitch::from_midi(127).name_with_octave(), "G9");
    EXPECT_EQ(Pitch::from_midi(59).midi(), 59);
    EXPECT_THROW(Pitch::from_midi(100000), PitchError);
}

TEST(Key, ASignatureSpellsMidiNumbersWithTheLeadingToneOfAMinorKey) {
    const auto spelled = [](const char* key, int midi) {
        return KeySignature::from_key(Key::parse(key)).spell(midi).name_with_octave();
    };
    // D minor and F major share a signature of one flat, yet 61 is C sharp in the first, as its
    // raised seventh, and D flat in the second. The signature therefore has to keep the mode.
    EXPECT_EQ(spelled("D minor", 61), "C#4");
    EXPECT_EQ(spelled("D minor", 49), "C#3");
    EXPECT_EQ(spelled("D minor", 70), "B-4");
    EXPECT_EQ(spelled("F major", 61), "D-4");
    EXPECT_EQ(spelled("G minor", 66), "F#4");
    // 72 is also C5, but B sharp takes the octave of its letter: B4 is 71, and one more is 72.
    EXPECT_EQ(spelled("C sharp minor", 72), "B#4");
    EXPECT_EQ(spelled("E major", 70), "A#4");
    // A signature too far out to name a tonic still spells by its sharps.
    KeySignature far;
    far.fifths = -40;
    far.mode = "minor";
    EXPECT_EQ(far.spell(61).name_with_octave(), "D-4");
}

TEST(Pitch, OutOfRangeValuesRaiseInsteadOfOverflowing) {
    EXPECT_THROW((Pitch{'C', 0, 2000000000}).midi(), PitchError);
    EXPECT_THROW((Pitch{'C', 1e300, 4}).name(), PitchError);
    EXPECT_THROW((Pitch{'X', 0, 4}).midi(), PitchError);
}

TEST(Key, NamesInTheStatedModeInWords) {
    const struct {
        int fifths;
        Mode mode;
        const char* name;
    } cases[] = {
        {0, Mode::major, "C major"},        {-3, Mode::major, "E flat major"},  {3, Mode::minor, "F sharp minor"},
        {0, Mode::minor, "A minor"},        {2, Mode::major, "D major"},        {-7, Mode::major, "C flat major"},
        {7, Mode::major, "C sharp major"},  {-7, Mode::minor, "A flat minor"},  {7, Mode::minor, "A sharp minor"},
        {-1, Mode::minor, "D minor"},       {0, Mode::dorian, "D dorian"},      {0, Mode::phrygian, "E phrygian"},
        {0, Mode::lydian, "F lydian"},      {0, Mode::mixolydian, "G mixolydian"}, {0, Mode::aeolian, "A aeolian"},
        {0, Mode::locrian, "B locrian"},    {0, Mode::ionian, "C ionian"},      {2, Mode::dorian, "E dorian"},
        {11, Mode::major, "E sharp major"}, {14, Mode::major, "C double sharp major"},
        {-12, Mode::major, "D double flat major"},
    };
    // The tonic sits on the line of fifths at the signature plus a shift for the mode: 3 sharps in
    // minor is 3 + 3 = 6 fifths above C, F sharp, and 2 sharps in dorian is 2 + 2 = 4, E.
    for (const auto& c : cases) {
        const Key key = Key::from_signature(c.fifths, c.mode);
        EXPECT_EQ(key.name(), c.name);
        EXPECT_EQ(key.fifths(), c.fifths) << c.name;
        // The words parse back to the same key.
        EXPECT_EQ(Key::parse(c.name), key) << c.name;
    }
    EXPECT_EQ(Key::from_signature(-3).name(), "E flat major");
    EXPECT_THROW(Key::from_signature(25), KeyError);
    EXPECT_THROW(Key::from_signature(-2000000000), KeyError);
}

TEST(Key, ParsesWordsSignsAndAMissingMode) {
    const struct {
        const char* text;
        const char* name;
    } cases[] = {
        {"E flat major", "E flat major"}, {"e flat", "E flat major"},       {"  F sharp   MINOR ", "F sharp minor"},
        {"C", "C major"},                 {"Bb major", "B flat major"},     {"F# minor", "F sharp minor"},
        {"B- major", "B flat major"},     {"bb minor", "B flat minor"},     {"F double sharp", "F double sharp major"},
        {"B natural minor", "B minor"},   {"D Dorian", "D dorian"},
    };
    for (const auto& c : cases) EXPECT_EQ(Key::parse(c.text).name(), c.name) << c.text;
    for (const char* bad : {"", "unknown", "3 sharps", "H major", "C major minor", "C4 major", "E flat flat",
                            "C~ major", "C sharp blues"})
        EXPECT_THROW(Key::parse(bad), KeyError) << bad;
}

TEST(Key, ScaleDegreesFollowTheSignature) {
    const Key e_flat = Key::parse("E flat major");
    EXPECT_EQ(e_flat.scale_degree(1).name_with_octave(), "E-4");
    EXPECT_EQ(e_flat.scale_degree(4).name_with_octave(), "A-4");
    EXPECT_EQ(e_flat.scale_degree(5).name_with_octave(), "B-4");
    // Degrees climb from the tonic in octave 4, and octave numbers change at C, so the seventh
    // above E-4 is D5.
    EXPECT_EQ(e_flat.scale_degree(7).name_with_octave(), "D5");
    const Key f_sharp_minor = Key::parse("F sharp minor");
    EXPECT_EQ(f_sharp_minor.scale_degree(3).name(), "A");
    EXPECT_EQ(f_sharp_minor.scale_degree(5).name(), "C#");
    EXPECT_EQ(Key::parse("D dorian").scale_degree(6).name(), "B");
    EXPECT_THROW(e_flat.scale_degree(8), KeyError);
}

TEST(Key, ATransposingPartsSignatureSoundsAtConcertPitch) {
    const struct {
        const char* instrument;
        int written;
        int steps;
        int semitones;
        int sounding;
    } cases[] = {
        {"B flat clarinet in D major", 2, -1, -2, 0},
        {"A clarinet in E flat major", -3, -2, -3, 0},
        {"horn in F in G major", 1, -4, -7, 0},
        {"alto flute in F major", -1, -3, -5, 0},
        {"E flat alto saxophone in A major", 3, -5, -9, 0},
        {"bass clarinet, an octave lower again", 2, -8, -14, 0},
        {"guitar, an octave lower", 4, -7, -12, 4},
        {"piccolo, an octave higher", -2, 7, 12, -2},
        {"E flat clarinet in A major, upwards", 3, 2, 3, 0},
        {"B flat trumpet in seven sharps", 7, -1, -2, 5},
        // A file that gives semitones without letters: the nearer spelling on the line of fifths.
        {"semitones only, a whole tone down", 2, 0, -2, 0},
        {"semitones only, a tritone", 0, 0, 6, 6},
        {"semitones only, a semitone up", 0, 0, 1, -5},
        // Letters and semitones that disagree by more than a double accidental.
        {"a fourth of eight semitones", 0, 3, 8, -4},
    };
    // Where letter steps and semitones agree, the result is written + 7 x semitones - 12 x steps:
    // the B flat clarinet gives 2 - 14 + 12 = 0. Without letters, a whole tone down would shift by
    // -14, so twelve is added to reach -2. The fourth of eight semitones gives 56 - 36 = 20, which
    // is likewise brought down by twelves to -4.
    for (const auto& c : cases)
        EXPECT_EQ(sounding_fifths(c.written, c.steps, c.semitones), c.sounding) << c.instrument;
    // Values no file means stay within range rather than overflow.
    EXPECT_NO_THROW(sounding_fifths(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
                                    std::numeric_limits<int>::min()));
    EXPECT_NO_THROW(sounding_fifths(std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max()));
}

TEST(Key, ModeWords) {
    EXPECT_EQ(mode_name(Mode::mixolydian), "mixolydian");
    EXPECT_EQ(parse_mode("Minor"), Mode::minor);
    // A word that is no mode gives an empty optional here, not an exception as in Key::parse.
    EXPECT_EQ(parse_mode("none"), std::nullopt);
}

}  // namespace
}  // namespace notation
