#include "notation/key_finding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace notation {
namespace {

// A line of quarter notes from onset 0, and notes held under it.
std::vector<SoundingNote> line(const std::vector<int>& midi, const std::vector<SoundingNote>& held = {}) {
    std::vector<SoundingNote> notes = held;
    for (std::size_t i = 0; i < midi.size(); ++i) notes.push_back({static_cast<double>(i), 1.0, midi[i]});
    return notes;
}

// Notes of no length, such as grace notes: nothing sounds long enough to weigh.
std::vector<SoundingNote> without_length(const std::vector<int>& midi, const std::vector<SoundingNote>& with = {}) {
    std::vector<SoundingNote> notes = with;
    for (std::size_t i = 0; i < midi.size(); ++i) notes.push_back({static_cast<double>(i), 0.0, midi[i]});
    return notes;
}

TEST(MajorOrMinor, TheCloseTheOpeningAndTheProfileNameTheMode) {
    const struct {
        const char* what;
        int fifths;
        std::vector<SoundingNote> passage;
        Mode mode;
    } cases[] = {
        {"no notes", 0, {}, Mode::major},
        {"C major scale", 0, line({60, 62, 64, 65, 67, 69, 71, 72}), Mode::major},
        {"A minor with its leading tone", 0, line({57, 60, 59, 56, 57}), Mode::minor},
        {"C minor under three flats", -3, line({48, 51, 55, 59, 60, 48}), Mode::minor},
        {"E flat major under three flats", -3, line({51, 55, 58, 50, 51}), Mode::major},
        {"F sharp minor under three sharps", 3, line({54, 57, 61, 65, 66}), Mode::minor},
        // A close on a tonic decides, whatever came before.
        {"from C down to A", 0, line({60, 64, 67, 65, 64, 62, 60, 59, 57}), Mode::minor},
        // A close on neither tonic names the mode by the third above it ...
        {"a Phrygian close on E with G", 0, line({64, 67, 65, 64, 62, 64, 67, 65, 64}), Mode::minor},
        {"a half close on G with B", 0, line({60, 64, 67, 71, 74, 71, 67}), Mode::major},
        {"a Dorian close on D with F", 0, line({62, 65, 69, 67, 65, 64, 62}), Mode::minor},
        // ... unless the opening and the profile both say otherwise: a half
        // close on E major in A minor.
        {"a half close in A minor", 0, line({57, 60, 64, 69, 72, 71, 69, 68}, {{7.0, 4.0, 52}}), Mode::minor},
        // The lowest note sounding at the last onset is the held A, not the melody's C.
        {"a held bass closes", 0, line({72, 71, 68, 72}, {{0.0, 4.0, 45}}), Mode::minor},
        // Nothing sounds long enough to weigh a profile or a third: the opening decides ...
        {"notes of no length from A", 0, without_length({57, 62, 65, 64}), Mode::minor},
        // ... by its bass: the A above the opening C does not count.
        {"notes of no length from C under A", 0, without_length({62, 74}, {{0.0, 0.0, 69}, {0.0, 0.0, 48}}), Mode::major},
        {"notes of no length: no witness at all", 0, without_length({62, 64}), Mode::major},
        {"a signature too far out", 20, line({57, 56, 57}), Mode::major},
    };
    for (const auto& c : cases) EXPECT_EQ(major_or_minor(c.fifths, c.passage), c.mode) << c.what;
}

// Minor music uses its natural seventh as much as its leading tone, or more:
// short minor excerpts of our own, each ending on its tonic.
TEST(MajorOrMinor, MinorTunesThatPreferTheNaturalSeventhAreMinor) {
    const struct {
        const char* what;
        int fifths;
        std::vector<SoundingNote> passage;
        const char* key;
    } cases[] = {
        // E, A, C, B, A, G, A, E, G, F, E, D, C, B, A: no G sharp at all, and an opening on the dominant.
        {"an A minor tune from its dominant", 0, line({64, 69, 72, 71, 69, 67, 69, 64, 67, 65, 64, 62, 60, 59, 57}),
         "A minor"},
        // A melody over a bass that opens on the relative major's F: C natural
        // three times, C sharp once, at the cadence.
        {"a D minor phrase over its bass", -1,
         line({74, 72, 70, 69, 72, 70, 69, 67, 69, 73, 74},
              {{0.0, 2.0, 41}, {2.0, 2.0, 46}, {4.0, 2.0, 48}, {6.0, 2.0, 45}, {8.0, 2.0, 45}, {10.0, 1.0, 38}}),
         "D minor"},
        // Aeolian throughout, D natural only, over G and then a long E.
        {"an E minor lament", 1, line({64, 67, 66, 64, 62, 64, 71, 69, 67, 66, 62, 64}, {{0.0, 4.0, 43}, {4.0, 8.0, 40}}),
         "E minor"},
        // From B flat to a final chord with a major third (a Picardy close) on the tonic.
        {"a G minor close on a major chord", -2,
         line({67, 65, 63, 62, 65, 67}, {{0.0, 3.0, 46}, {3.0, 2.0, 50}, {5.0, 1.0, 43}, {5.0, 1.0, 59}}), "G minor"},
    };
    for (const auto& c : cases) {
        KeySignature signature;
        signature.fifths = c.fifths;
        EXPECT_EQ(key_for_passage(signature, c.passage).name(), c.key) << c.what;
    }
}

TEST(MajorOrMinor, AStatedModeWinsOverTheMusic) {
    const std::vector<SoundingNote> a_minor = line({57, 60, 59, 56, 57});
    const std::vector<SoundingNote> c_major = line({60, 64, 67, 72});
    KeySignature signature;
    EXPECT_EQ(key_for_passage(signature, a_minor).name(), "A minor");
    EXPECT_EQ(key_for_passage(signature, c_major).name(), "C major");
    signature.mode = "major";
    EXPECT_EQ(key_for_passage(signature, a_minor).name(), "C major");
    signature.mode = "minor";
    EXPECT_EQ(key_for_passage(signature, c_major).name(), "A minor");
    signature.mode = "dorian";
    EXPECT_EQ(key_for_passage(signature, a_minor).name(), "D dorian");
    signature.mode = "";
    signature.fifths = 20;
    EXPECT_THROW(key_for_passage(signature, a_minor), KeyError);
}

}  // namespace
}  // namespace notation
