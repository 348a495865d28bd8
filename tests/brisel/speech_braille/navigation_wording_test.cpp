#include "brisel/speech_braille/navigation_wording.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {
namespace {

ScoreEvent note(int measure, double offset, std::vector<int> midi, std::vector<std::string> names, double duration,
                int staff = 1, std::string voice = "1") {
    return ScoreEvent{.staff_number = staff, .voice_id = std::move(voice), .measure_number = measure,
                      .offset_in_measure = offset, .duration_quarters = duration, .pitches_midi = std::move(midi),
                      .pitches_spoken = std::move(names), .is_rest = false,
                      .staff_label = staff == 1 ? "right hand" : "left hand"};
}

ScoreEvent rest(int measure, double offset, double duration, int staff = 1) {
    ScoreEvent event = note(measure, offset, {}, {}, duration, staff);
    event.is_rest = true;
    return event;
}

std::vector<std::string> walk(NavigationAnnouncementFormatter& formatter, const std::vector<ScoreEvent>& events,
                              std::optional<int> total_measures = 24) {
    std::vector<std::string> said;
    for (const ScoreEvent& event : events) said.push_back(formatter.format(event, total_measures));
    return said;
}

const std::vector<ScoreEvent> opening = {note(1, 0.0, {60}, {"C4"}, 1.0), note(1, 1.0, {62}, {"D4"}, 0.5),
                                         note(1, 1.5, {64}, {"E4"}, 0.5)};

TEST(NavigationWording, ExampleAtEveryVerbosity) {
    const struct {
        const char* mode;
        std::vector<std::string> said;
    } cases[] = {
        {"off", {"", "", ""}},
        {"concise", {"C4.", "D4.", "E4."}},
        {"normal",
         {"Measure 1 of 24. Right hand. C4. quarter note.", "Beat 2. D4. ascending. eighth note.",
          "Beat 2.5. E4. eighth note."}},
        {"detailed",
         {"Measure 1 of 24. Right hand. voice 1. C4. quarter note.", "Beat 2. D4. ascending. eighth note.",
          "Beat 2.5. E4. eighth note."}},
    };
    for (const auto& c : cases) {
        NavigationAnnouncementFormatter formatter(c.mode);
        EXPECT_EQ(formatter.mode(), c.mode);
        EXPECT_EQ(walk(formatter, opening), c.said) << c.mode;
    }
}

TEST(NavigationWording, ConciseEndsWithOneFullStop) {
    NavigationAnnouncementFormatter formatter;
    EXPECT_EQ(formatter.mode(), "concise");
    EXPECT_EQ(formatter.format(rest(1, 0.0, 1.0)), "rest.");
    EXPECT_EQ(formatter.format(note(1, 1.0, {60}, {"C4..."}, 1.0)), "C4.");
    EXPECT_EQ(formatter.format(note(1, 2.0, {60, 64}, {"C4", "E4"}, 1.0)), "chord: C4, E4.");
    // The other modes keep the name as it is.
    formatter.set_mode("normal");
    EXPECT_EQ(formatter.format(note(1, 1.0, {60}, {"C4..."}, 1.0)), "Measure 1. Right hand. C4.... quarter note.");
}

TEST(NavigationWording, NamesOnlyWhatChanged) {
    NavigationAnnouncementFormatter normal("normal");
    NavigationAnnouncementFormatter detailed("detailed");
    const std::vector<ScoreEvent> moves = {
        note(4, 1.0, {67}, {"G4"}, 1.0),
        // Another staff at the same measure and beat.
        rest(4, 1.0, 1.0, 2),
        // Another voice of the same staff at the same beat.
        note(4, 1.0, {48}, {"C3"}, 1.0, 2, "2"),
        // Into measure 5, not on its first beat: no beat piece.
        note(5, 2.0, {50}, {"D3"}, 0.7499, 2, "2"),
        // Back to the right hand in the same measure, a later beat.
        note(5, 1.0 / 3.0 + 2.0, {72}, {"C5"}, 0.7),
    };
    EXPECT_EQ(walk(normal, moves), (std::vector<std::string>{
                                       "Measure 4 of 24. Right hand. G4. quarter note.",
                                       "Left hand. rest. quarter note.",
                                       "C3. quarter note.",
                                       "Measure 5 of 24. D3. ascending. dotted eighth note.",
                                       "Beat 3.33333. Right hand. C5. 0.7 quarter-note duration.",
                                   }));
    EXPECT_EQ(walk(detailed, moves), (std::vector<std::string>{
                                         "Measure 4 of 24. Right hand. voice 1. G4. quarter note.",
                                         "Left hand. rest. quarter note.",
                                         "voice 2. C3. quarter note.",
                                         "Measure 5 of 24. D3. ascending. dotted eighth note.",
                                         "Beat 3.33333. Right hand. voice 1. C5. 0.7 quarter-note duration.",
                                     }));
}

TEST(NavigationWording, MeasureTotalOnlyWhenKnown) {
    for (const std::optional<int> total : {std::optional<int>(), std::optional<int>(0)}) {
        NavigationAnnouncementFormatter formatter("normal");
        EXPECT_EQ(formatter.format(note(5, 0.0, {60}, {"C4"}, 2.0), total), "Measure 5. Right hand. C4. half note.");
    }
}

TEST(NavigationWording, DirectionIsSpokenOnlyWhenItChanges) {
    NavigationAnnouncementFormatter formatter("normal");
    const auto direction = [](const std::string& text) {
        if (text.find("ascending") != std::string::npos) return std::string("ascending");
        if (text.find("descending") != std::string::npos) return std::string("descending");
        return std::string("-");
    };
    const auto directions = [&](const std::vector<int>& tops) {
        formatter.reset();
        std::vector<std::string> said;
        double beat = 0;
        for (int top : tops) {
            const ScoreEvent event = top < 0 ? rest(1, beat, 1.0) : note(1, beat, {top - 12, top}, {"x", "y"}, 1.0);
            said.push_back(direction(formatter.format(event)));
            beat += 1;
        }
        return said;
    };
    // Rising, rising, equal, rising: the highest pitch of a chord decides.
    EXPECT_EQ(directions({60, 62, 64, 64, 65}), (std::vector<std::string>{"-", "ascending", "-", "-", "ascending"}));
    EXPECT_EQ(directions({60, 62, 59, 57, 62}),
              (std::vector<std::string>{"-", "ascending", "descending", "-", "ascending"}));
    // A rest measures nothing and forgets nothing: the rise after it was
    // already the remembered direction.
    EXPECT_EQ(directions({60, 64, -1, 62, 65}), (std::vector<std::string>{"-", "ascending", "-", "-", "-"}));
    EXPECT_EQ(directions({60, 64, -1, 62, 60}), (std::vector<std::string>{"-", "ascending", "-", "-", "descending"}));
}

// A quarter note of a part: one whose staves carry the part's name, or a
// keyboard's with "right hand" and "left hand".
ScoreEvent in_part(int part, std::string part_name, std::string staff_label, int staff, double offset, int midi,
                   std::string name, std::string voice = "1") {
    return ScoreEvent{.part_index = part, .part_name = std::move(part_name), .staff_number = staff,
                      .voice_id = std::move(voice), .measure_number = 1, .offset_in_measure = offset,
                      .duration_quarters = 1.0, .pitches_midi = {midi}, .pitches_spoken = {std::move(name)},
                      .is_rest = false, .staff_label = std::move(staff_label)};
}

TEST(NavigationWording, AMoveIntoAnotherPartNamesItAndMeasuresNoDirectionAcrossParts) {
    const std::vector<ScoreEvent> moves = {
        in_part(0, "Soprano", "Soprano", 1, 0.0, 74, "D5"),
        // Down into the alto at the same beat: lower, yet no direction.
        in_part(1, "Alto", "Alto", 1, 0.0, 67, "G4"),
        // On along the alto: its own line's direction, said afresh.
        in_part(1, "Alto", "Alto", 1, 1.0, 69, "A4"),
        // Back up into the soprano: higher, yet no direction.
        in_part(0, "Soprano", "Soprano", 1, 1.0, 76, "E5"),
        // Into a keyboard's right hand: the part and the hand.
        in_part(2, "Piano", "right hand", 1, 1.0, 72, "C5"),
        // A change of staff within the part, as before.
        in_part(2, "Piano", "left hand", 2, 1.0, 48, "C3", "2"),
    };
    const struct {
        const char* mode;
        std::vector<std::string> said;
    } cases[] = {
        {"concise", {"D5.", "Alto. G4.", "A4.", "Soprano. E5.", "Piano. Right hand. C5.", "C3."}},
        {"normal",
         {"Measure 1 of 24. Soprano. D5. quarter note.", "Alto. G4. quarter note.",
          "Beat 2. A4. ascending. quarter note.", "Soprano. E5. quarter note.", "Piano. Right hand. C5. quarter note.",
          "Left hand. C3. descending. quarter note."}},
        {"detailed",
         {"Measure 1 of 24. Soprano. voice 1. D5. quarter note.", "Alto. G4. quarter note.",
          "Beat 2. A4. ascending. quarter note.", "Soprano. E5. quarter note.", "Piano. Right hand. C5. quarter note.",
          "Left hand. voice 2. C3. descending. quarter note."}},
        {"off", {"", "", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        NavigationAnnouncementFormatter formatter(c.mode);
        EXPECT_EQ(walk(formatter, moves), c.said) << c.mode;
    }
}

TEST(NavigationWording, TheDirectionBeforeAnotherPartIsNotCarriedBackIntoIt) {
    NavigationAnnouncementFormatter formatter("normal");
    // A trumpet rising, a horn's note, then the horn rising: its first rise is said.
    formatter.format(in_part(0, "Trumpet", "Trumpet", 1, 0.0, 67, "G4"), 24);
    EXPECT_EQ(formatter.format(in_part(0, "Trumpet", "Trumpet", 1, 1.0, 69, "A4"), 24),
              "Beat 2. A4. ascending. quarter note.");
    EXPECT_EQ(formatter.format(in_part(1, "Horn", "Horn", 1, 1.0, 71, "B4"), 24), "Horn. B4. quarter note.");
    EXPECT_EQ(formatter.format(in_part(1, "Horn", "Horn", 1, 2.0, 72, "C5"), 24), "Beat 3. C5. ascending. quarter note.");
}

TEST(NavigationWording, APartsNameIsSaidAsTheScoreWritesItWithOneFullStop) {
    // The first move names the staff; a move into another part names the part.
    const struct {
        const char* part;
        const char* staff_label;
        const char* first_move;
        const char* into_the_part;
    } cases[] = {
        {"Clarinet in Bb", "Clarinet in Bb", "Measure 1 of 24. Clarinet in Bb. G4. quarter note.",
         "Clarinet in Bb. G4. quarter note."},
        {"MusicXML Part", "MusicXML Part", "Measure 1 of 24. MusicXML Part. G4. quarter note.",
         "MusicXML Part. G4. quarter note."},
        {"Violin II", "Violin II", "Measure 1 of 24. Violin II. G4. quarter note.", "Violin II. G4. quarter note."},
        {"Violoncello.", "Violoncello.", "Measure 1 of 24. Violoncello. G4. quarter note.",
         "Violoncello. G4. quarter note."},
        // Labels the program makes begin their sentence with a capital.
        {"Organ", "staff 3", "Measure 1 of 24. Staff 3. G4. quarter note.", "Organ. Staff 3. G4. quarter note."},
        {"Piano.", "right hand", "Measure 1 of 24. Right hand. G4. quarter note.", "Piano. Right hand. G4. quarter note."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        NavigationAnnouncementFormatter formatter("normal");
        EXPECT_EQ(formatter.format(in_part(1, c.part, c.staff_label, 1, 0.0, 67, "G4"), 24), c.first_move);
        formatter.format(in_part(0, "Flute", "Flute", 1, 0.0, 79, "G5"), 24);
        EXPECT_EQ(formatter.format(in_part(1, c.part, c.staff_label, 1, 0.0, 67, "G4"), 24), c.into_the_part);
        NavigationAnnouncementFormatter concise("concise");
        concise.format(in_part(0, "Flute", "Flute", 1, 0.0, 79, "G5"), 24);
        EXPECT_EQ(concise.format(in_part(1, c.part, c.staff_label, 1, 0.0, 67, "G4"), 24),
                  std::string(c.into_the_part).substr(0, std::string(c.into_the_part).find(" quarter")));
    }
}

TEST(NavigationWording, AMoveIntoAnotherMeasureOfTheSameNumberSaysTheMeasure) {
    // Bars "4" and "4a" share the number 4 and are the score's fourth and fifth measures.
    const auto at = [](int number, int position, double offset, int midi, std::string name) {
        ScoreEvent event = note(number, offset, {midi}, {std::move(name)}, 1.0);
        event.measure_position = position;
        return event;
    };
    NavigationAnnouncementFormatter formatter("normal");
    EXPECT_EQ(formatter.format(at(4, 4, 3.0, 67, "G4"), 12), "Measure 4 of 12. Right hand. G4. quarter note.");
    EXPECT_EQ(formatter.format(at(4, 5, 0.0, 69, "A4"), 12), "Measure 4 of 12. A4. ascending. quarter note.");
    EXPECT_EQ(formatter.format(at(4, 5, 1.0, 71, "B4"), 12), "Beat 2. B4. quarter note.");
    // Back across the same bar line.
    EXPECT_EQ(formatter.format(at(4, 4, 3.0, 67, "G4"), 12), "Measure 4 of 12. G4. descending. quarter note.");
}

TEST(NavigationWording, ModesAndMemory) {
    EXPECT_EQ((std::vector<std::string_view>(NavigationAnnouncementFormatter::VALID_MODES.begin(),
                                             NavigationAnnouncementFormatter::VALID_MODES.end())),
              (std::vector<std::string_view>{"off", "concise", "normal", "detailed"}));
    EXPECT_EQ(NavigationAnnouncementFormatter("verbose").mode(), "concise");

    NavigationAnnouncementFormatter formatter("normal");
    formatter.format(note(1, 0.0, {60}, {"C4"}, 1.0), 24);
    try {
        formatter.set_mode("loud");
        ADD_FAILURE() << "an unknown mode was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unknown navigation verbosity: loud");
    }
    // Nothing changed: neither the mode nor the remembered position.
    EXPECT_EQ(formatter.mode(), "normal");
    EXPECT_EQ(formatter.format(note(1, 1.0, {62}, {"D4"}, 1.0), 24), "Beat 2. D4. ascending. quarter note.");
    // Setting the same mode forgets all the same.
    formatter.set_mode("normal");
    EXPECT_EQ(formatter.format(note(1, 2.0, {64}, {"E4"}, 1.0), 24), "Measure 1 of 24. Right hand. E4. quarter note.");
    // reset forgets the direction too, and keeps the mode.
    formatter.format(note(1, 3.0, {65}, {"F4"}, 1.0), 24);
    formatter.reset();
    EXPECT_EQ(formatter.mode(), "normal");
    formatter.format(note(1, 0.0, {60}, {"C4"}, 1.0), 24);
    EXPECT_EQ(formatter.format(note(1, 1.0, {62}, {"D4"}, 1.0), 24), "Beat 2. D4. ascending. quarter note.");
    formatter.set_mode("off");
    EXPECT_EQ(formatter.format(note(2, 0.0, {60}, {"C4"}, 1.0), 24), "");
}

}  // namespace
}  // namespace brisel
