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

TEST(MajorOrMinor, ThreeVotesFromTheOpeningAndClosingBassAndTheSeventhATieStaysMajor) {
    const struct {
        const char* what;
        int fifths;
        std::vector<SoundingNote> passage;
        Mode mode;
    } cases[] = {
        {"no notes", 0, {}, Mode::major},
        {"C major scale", 0, line({60, 62, 64, 65, 67, 69, 71, 72}), Mode::major},
        {"A minor with its leading tone", 0, line({57, 60, 59, 56, 57}), Mode::minor},
        {"A minor, natural seventh only", 0, line({57, 67, 65, 64, 67, 57}), Mode::minor},  // 2 votes to 1
        {"from A to C, no seventh: a tie", 0, line({57, 62, 60}), Mode::major},
        {"from the dominant E to A with G sharp", 0, line({64, 68, 69, 56, 57}), Mode::minor},
        {"from E to A, G more than G sharp: a tie", 0, line({64, 67, 67, 68, 57}), Mode::major},
        {"C minor under three flats", -3, line({48, 51, 55, 59, 60, 48}), Mode::minor},
        {"E flat major under three flats", -3, line({51, 55, 58, 50, 51}), Mode::major},
        {"F sharp minor under three sharps", 3, line({54, 57, 61, 65, 66}), Mode::minor},
        // The lowest note sounding at the last onset is the held A, not the melody's C.
        {"a held bass closes", 0, line({72, 71, 68, 72}, {{0.0, 4.0, 45}}), Mode::minor},
        // At the first onset a melody note above the bass does not count.
        {"the bass, not the melody, opens", 0, line({69, 71, 72}, {{0.0, 1.0, 48}, {2.0, 1.0, 48}}), Mode::major},
        {"a signature too far out", 20, line({57, 56, 57}), Mode::major},
    };
    for (const auto& c : cases) EXPECT_EQ(major_or_minor(c.fifths, c.passage), c.mode) << c.what;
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
