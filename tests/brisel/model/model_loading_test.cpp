/*
 * Tests how a notation score becomes a ScoreDocument, either from a file through load_score or
 * from a tree built in code through document_from_score. The file tests compare a piano fixture,
 * plain and compressed, with one hand-written table of expected events, so the fixture and the
 * table must change together. The tree tests lay notes end to end with small helpers, then adjust
 * single fields before converting, so that each reaches rules such as measure numbering, pickups,
 * channels, keys, clefs and sorting. The last test checks the spelling of pitch names without a
 * score.
 */
#include "brisel/model/model.hpp"
#include "brisel/model/model_loading.hpp"

#include "notation/mxl_maker.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include <cctype>
#include <string>
#include <vector>

namespace brisel {
namespace {

using notation::Event;
using notation::Measure;
using notation::Part;
using notation::Pitch;
using notation::Rational;
using notation::Score;
using test_support::TempDir;

std::filesystem::path fixture_path() { return test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml"; }

// Checks all 26 fields one by one, so that a difference names its field.
void expect_same_event(const ScoreEvent& actual, const ScoreEvent& expected) {
    // The trace adds the event's index to each failure below, which otherwise would show only two
    // differing values. It takes the expected index, so the label stays right even when the actual
    // index is the field that is wrong.
    SCOPED_TRACE("event " + std::to_string(expected.index));
    EXPECT_EQ(actual.index, expected.index);
    EXPECT_EQ(actual.part_index, expected.part_index);
    EXPECT_EQ(actual.part_name, expected.part_name);
    EXPECT_EQ(actual.staff_number, expected.staff_number);
    EXPECT_EQ(actual.voice_id, expected.voice_id);
    EXPECT_EQ(actual.measure_number, expected.measure_number);
    EXPECT_EQ(actual.offset_in_measure, expected.offset_in_measure);
    EXPECT_EQ(actual.absolute_offset, expected.absolute_offset);
    EXPECT_EQ(actual.duration_quarters, expected.duration_quarters);
    EXPECT_EQ(actual.pitches_midi, expected.pitches_midi);
    EXPECT_EQ(actual.pitches_spoken, expected.pitches_spoken);
    EXPECT_EQ(actual.is_rest, expected.is_rest);
    EXPECT_EQ(actual.dynamic, expected.dynamic);
    EXPECT_EQ(actual.articulations, expected.articulations);
    EXPECT_EQ(actual.staff_label, expected.staff_label);
    EXPECT_EQ(actual.midi_program, expected.midi_program);
    EXPECT_EQ(actual.midi_channel, expected.midi_channel);
    EXPECT_EQ(actual.is_percussion, expected.is_percussion);
    EXPECT_EQ(actual.tie_type, expected.tie_type);
    EXPECT_EQ(actual.is_grace, expected.is_grace);
    EXPECT_EQ(actual.tuplet_description, expected.tuplet_description);
    EXPECT_EQ(actual.under_slur, expected.under_slur);
    EXPECT_EQ(actual.clef_name, expected.clef_name);
    EXPECT_EQ(actual.clef_change, expected.clef_change);
    EXPECT_EQ(actual.repeat_description, expected.repeat_description);
    EXPECT_EQ(actual.is_pickup_measure, expected.is_pickup_measure);
    // The written notes and values, the measure's position and the slurs'
    // signs are checked by the braille tests.
    ScoreEvent with_written = expected;
    // These five fields are copied from the actual event, so the last comparison cannot fail on
    // them. What it adds is whatever else ScoreEvent's equality compares: a member that takes part
    // in equality but is missing from the list above still shows up here.
    with_written.measure_position = actual.measure_position;
    with_written.place_in_measure = actual.place_in_measure;
    with_written.written_tones = actual.written_tones;
    with_written.written_value = actual.written_value;
    with_written.slur_signs = actual.slur_signs;
    EXPECT_EQ(actual, with_written);
}

// The piano fixture, event by event in document order. The piano is on
// program 0 and channel 0 (1 and 1 in the file) and is no percussion part;
// fields left out here are empty, false or 0.
const std::vector<ScoreEvent>& fixture_events() {
    const std::string rh = "right hand", lh = "left hand", starts = "repeat starts", ends = "repeat ends";
    const std::string triplet = "3 in the time of 2";
    // Built on the first call and shared by reference afterwards. The designated initialisers must
    // follow the order in which ScoreEvent declares its members, so reordering the struct breaks
    // the table at compile time. Absolute offsets count from the start of the piece: the pickup
    // lasts one quarter, so measure 1 starts at 1 and its second triplet note, 7/3 into the
    // measure, stands at 10/3. These values are compared exactly, so a loader that gathers
    // rounding error while adding up thirds would fail.
    static const std::vector<ScoreEvent> events = {
        // Measure 0: the pickup keeps its number 0, one quarter under 3/4.
        {.index = 0, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 0,
         .offset_in_measure = 0, .absolute_offset = 0, .duration_quarters = 1, .pitches_midi = {74},
         .pitches_spoken = {"D5"}, .dynamic = "p", .articulations = {"staccato"}, .staff_label = rh,
         .clef_name = "g", .is_pickup_measure = true},
        {.index = 1, .part_name = "Piano", .staff_number = 2, .voice_id = "5", .measure_number = 0,
         .offset_in_measure = 0, .absolute_offset = 0, .duration_quarters = 1, .is_rest = true, .staff_label = lh,
         .clef_name = "f", .is_pickup_measure = true},
        // Measure 1: the slur spans the chord and the triplet; the left hand ties over.
        {.index = 2, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 1,
         .offset_in_measure = 0, .absolute_offset = 1, .duration_quarters = 2, .pitches_midi = {67, 71, 74},
         .pitches_spoken = {"G4", "B4", "D5"}, .dynamic = "p", .staff_label = rh, .under_slur = true,
         .clef_name = "g", .repeat_description = starts},
        {.index = 3, .part_name = "Piano", .staff_number = 2, .voice_id = "5", .measure_number = 1,
         .offset_in_measure = 0, .absolute_offset = 1, .duration_quarters = 3, .pitches_midi = {55},
         .pitches_spoken = {"G3"}, .staff_label = lh, .tie_type = "start", .clef_name = "f",
         .repeat_description = starts},
        {.index = 4, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 1,
         .offset_in_measure = 2, .absolute_offset = 3, .duration_quarters = 1.0 / 3.0, .pitches_midi = {69},
         .pitches_spoken = {"A4"}, .dynamic = "p", .staff_label = rh, .tuplet_description = triplet,
         .under_slur = true, .clef_name = "g", .repeat_description = starts},
        {.index = 5, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 1,
         .offset_in_measure = 7.0 / 3.0, .absolute_offset = 10.0 / 3.0, .duration_quarters = 1.0 / 3.0,
         .pitches_midi = {71}, .pitches_spoken = {"B4"}, .dynamic = "p", .staff_label = rh,
         .tuplet_description = triplet, .under_slur = true, .clef_name = "g", .repeat_description = starts},
        {.index = 6, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 1,
         .offset_in_measure = 8.0 / 3.0, .absolute_offset = 11.0 / 3.0, .duration_quarters = 1.0 / 3.0,
         .pitches_midi = {72}, .pitches_spoken = {"C5"}, .dynamic = "p", .staff_label = rh,
         .tuplet_description = triplet, .under_slur = true, .clef_name = "g", .repeat_description = starts},
        // Measure 2: the grace note stays before the note it leads to; voice 2 after voice 1.
        {.index = 7, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 2,
         .offset_in_measure = 0, .absolute_offset = 4, .duration_quarters = 0, .pitches_midi = {72},
         .pitches_spoken = {"C5"}, .dynamic = "p", .staff_label = rh, .is_grace = true, .clef_name = "g",
         .repeat_description = ends},
        {.index = 8, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 2,
         .offset_in_measure = 0, .absolute_offset = 4, .duration_quarters = 1, .pitches_midi = {71},
         .pitches_spoken = {"B4"}, .dynamic = "p", .articulations = {"accent"}, .staff_label = rh,
         .clef_name = "g", .repeat_description = ends},
        {.index = 9, .part_name = "Piano", .staff_number = 1, .voice_id = "2", .measure_number = 2,
         .offset_in_measure = 0, .absolute_offset = 4, .duration_quarters = 3, .pitches_midi = {62},
         .pitches_spoken = {"D4"}, .dynamic = "p", .staff_label = rh, .clef_name = "g",
         .repeat_description = ends},
        {.index = 10, .part_name = "Piano", .staff_number = 2, .voice_id = "5", .measure_number = 2,
         .offset_in_measure = 0, .absolute_offset = 4, .duration_quarters = 1, .pitches_midi = {55},
         .pitches_spoken = {"G3"}, .staff_label = lh, .tie_type = "stop", .clef_name = "f",
         .repeat_description = ends},
        {.index = 11, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 2,
         .offset_in_measure = 1, .absolute_offset = 5, .duration_quarters = 1, .pitches_midi = {69},
         .pitches_spoken = {"A4"}, .dynamic = "p", .staff_label = rh, .clef_name = "g",
         .repeat_description = ends},
        {.index = 12, .part_name = "Piano", .staff_number = 2, .voice_id = "5", .measure_number = 2,
         .offset_in_measure = 1, .absolute_offset = 5, .duration_quarters = 1, .pitches_midi = {50},
         .pitches_spoken = {"D3"}, .staff_label = lh, .clef_name = "f", .repeat_description = ends},
        {.index = 13, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 2,
         .offset_in_measure = 2, .absolute_offset = 6, .duration_quarters = 1, .pitches_midi = {67},
         .pitches_spoken = {"G4"}, .dynamic = "p", .staff_label = rh, .clef_name = "g",
         .repeat_description = ends},
        {.index = 14, .part_name = "Piano", .staff_number = 2, .voice_id = "5", .measure_number = 2,
         .offset_in_measure = 2, .absolute_offset = 6, .duration_quarters = 1, .pitches_midi = {43},
         .pitches_spoken = {"G2"}, .staff_label = lh, .clef_name = "f", .repeat_description = ends},
        // Measure 3: forte in the right hand only; the left hand changes to the treble clef.
        {.index = 15, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 3,
         .offset_in_measure = 0, .absolute_offset = 7, .duration_quarters = 1, .pitches_midi = {66},
         .pitches_spoken = {"F sharp 4"}, .dynamic = "f", .articulations = {"tenuto"}, .staff_label = rh,
         .clef_name = "g"},
        {.index = 16, .part_name = "Piano", .staff_number = 2, .voice_id = "5", .measure_number = 3,
         .offset_in_measure = 0, .absolute_offset = 7, .duration_quarters = 2, .pitches_midi = {62},
         .pitches_spoken = {"D4"}, .staff_label = lh, .clef_name = "g", .clef_change = true},
        {.index = 17, .part_name = "Piano", .staff_number = 1, .voice_id = "1", .measure_number = 3,
         .offset_in_measure = 1, .absolute_offset = 8, .duration_quarters = 1, .pitches_midi = {71},
         .pitches_spoken = {"B4"}, .dynamic = "f", .staff_label = rh, .clef_name = "g"},
    };
    return events;
}

// Shared by the plain and the compressed file. The path is a parameter because it is the one value
// that differs between the two; title, events and marks must be identical.
void expect_fixture_document(const ScoreDocument& document, const std::filesystem::path& path) {
    EXPECT_EQ(document.path, path);
    EXPECT_EQ(document.title, "Little Piano Piece");
    // The size must be fatal, since the loop indexes the expected table by the actual events and
    // would run past its end if there were too many. ASSERT_EQ leaves only this function, so the
    // marks below go unchecked in that case.
    ASSERT_EQ(document.events.size(), fixture_events().size());
    for (std::size_t i = 0; i < document.events.size(); ++i) expect_same_event(document.events[i], fixture_events()[i]);
    // The key texts are named in words and in the mode the file states.
    EXPECT_EQ(document.time_signatures, (std::map<int, std::string>{{0, "3/4"}, {3, "2/4"}}));
    // The maps hold an entry only for a measure where a mark is written. Measures 1 and 2 have
    // none, and lookups such as key_signature_at fall back to the entry before them.
    EXPECT_EQ(document.key_signatures, (std::map<int, std::string>{{0, "G major"}, {3, "B minor"}}));
    EXPECT_EQ(document.tempos, (std::map<int, double>{{0, 96.0}}));
}

TEST(LoadScore, FixtureGivesEveryFieldOfEveryEventAndTheMarks) {
    expect_fixture_document(load_score(fixture_path()), fixture_path());
}

TEST(LoadScore, CompressedTwinGivesTheSameDocument) {
    TempDir dir;
    // The archive is packed from the fixture's current bytes on each run, so an edit to the
    // fixture reaches both tests and the twins cannot drift apart.
    notation::testing::write_mxl(dir / "piano_fixture.mxl", "piano_fixture.musicxml",
                                 test_support::read_file(fixture_path()));
    expect_fixture_document(load_score(dir / "piano_fixture.mxl"), dir / "piano_fixture.mxl");
}

// Guards against the pickup being renumbered to 1 and merged with the first full measure. The
// pickup holds one event for each hand; measure 1 holds the chord, the left hand's long note and
// three triplet notes, which makes five.
TEST(LoadScore, PickupNumberedZeroStaysApartFromMeasureOne) {
    const ScoreDocument document = load_score(fixture_path());
    EXPECT_EQ(document.events_in_measure(0).size(), 2u);
    EXPECT_EQ(document.events_in_measure(1).size(), 5u);
    EXPECT_EQ(document.event(0).brief(), "Measure 0, beat 1. right hand. D5. quarter note.");
    EXPECT_EQ(document.key_signature_at(0), "G major");
    // Measure 2 writes no key, so the answer comes from the entry at measure 0. Measure 3 has its
    // own entry, which ends the reach of the first.
    EXPECT_EQ(document.key_signature_at(2), "G major");
    EXPECT_EQ(document.key_signature_at(3), "B minor");
}

TEST(LoadScore, ReaderErrorsReachTheCallerUnchanged) {
    TempDir dir;
    // Returns the error's text, or "no error" when nothing is thrown, so that a load that wrongly
    // succeeds fails with a readable mismatch. Only ReadError is caught: an exception of another
    // type leaves the lambda and fails the test, which is how the test also pins the error's type.
    const auto message_of = [](const std::filesystem::path& path) {
        try {
            load_score(path);
        } catch (const notation::ReadError& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message_of(dir / "missing.musicxml"), "Could not read missing.musicxml: the file does not exist.");
    test_support::write_file(dir / "broken.musicxml", "<score-partwise><part>");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // "begins with". The rest of the message, after this prefix, is left open.
    EXPECT_EQ(message_of(dir / "broken.musicxml").rfind("Could not read broken.musicxml: it is not well-formed XML", 0),
              0u);
    // Standard MIDI Files come through the same reader, and so do its errors:
    // type 0 timed in SMPTE frames (25 a second, 40 ticks a frame) holding C4.
    const std::string track = std::string("\x00\x90\x3C\x40\x83\x60\x80\x3C\x00", 9) +
                              std::string("\x00\xFF\x2F\x00", 4);
    // The explicit lengths are needed because the data holds zero bytes, at which a plain C string
    // would end. The header is 14 bytes long: 4 for its tag, 4 for its length and 6 of content.
    // The track's length is a four-byte number with the high byte first: three zero bytes, then
    // the size, here 9 + 4 = 13. Writing the size as one char works only while the track stays
    // short enough for one byte.
    test_support::write_file(dir / "frames.mid",
                             std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\xE7\x28", 14) + "MTrk" +
                                 std::string("\x00\x00\x00", 3) + static_cast<char>(track.size()) + track);
    EXPECT_EQ(message_of(dir / "frames.mid"),
              "Could not read frames.mid: it counts time in SMPTE frames rather than in beats, which cannot be turned "
              "into measures.");
}

// --- Trees made in code, for the rules the fixture does not reach ----------

Event note_at(const char* pitch, Rational duration, const std::string& voice = "1", int staff = 1) {
    // Durations count quarters, so 1 is a quarter note. In the pitch text a "-" after the letter
    // is a flat, not a minus sign: "B-3" is B flat in octave 3.
    Event event = Event::note(Pitch::parse(pitch), duration);
    event.voice = voice;
    event.staff = staff;
    return event;
}

// One measure numbered `number` holding the events one after another.
Measure measure_of(int number, std::vector<Event> events) {
    Measure measure(number);
    // The running offset starts at zero and grows by each event's length. Durations of 1 and 3
    // therefore put the events at 0 and 1, with no gap or overlap. Events that must sound together
    // are inserted by the tests themselves.
    Rational at;
    for (Event& event : events) {
        // The length is read before the event is moved into the measure, because a moved-from
        // event can no longer be relied on for its duration.
        const Rational length = event.duration;
        measure.insert(at, std::move(event));
        at += length;
    }
    return measure;
}

// Sets only the name and the measures. Tests that need an id, a staff count, instruments or the
// percussion flag set them on the returned part.
Part part_of(std::string name, std::vector<Measure> measures) {
    Part part;
    part.name = std::move(name);
    for (Measure& measure : measures) part.append(std::move(measure));
    return part;
}

Part one_note_part(std::string name) { return part_of(std::move(name), {measure_of(1, {note_at("C4", 1)})}); }

TEST(DocumentFromScore, InstrumentGivesProgramChannelAndPercussion) {
    // An instrument's own program and channel count only within 0 to 127 and 0 to 15; 128, 16 and
    // -1 are treated like missing values. A missing program becomes 0. A missing channel comes
    // from the part's index, going round the 15 channels other than 9: index 8 gives 8, index 9
    // skips to 10, index 15 starts again at 0, and index 24 leaves 9 after taking away 15 and so
    // gives 10. Channel 9 makes a part percussion, and a drum or unpitched kind moves the part to
    // channel 9 whatever it states.
    const struct {
        std::optional<int> program, channel;
        std::string kind;
        int part_index;
        int expected_program, expected_channel;
        bool percussion;
    } cases[] = {
        {40, 3, "strings.violin", 0, 40, 3, false},
        {std::nullopt, std::nullopt, "", 0, 0, 0, false},
        {std::nullopt, std::nullopt, "", 8, 0, 8, false},
        {std::nullopt, std::nullopt, "", 9, 0, 10, false},
        {std::nullopt, std::nullopt, "", 14, 0, 15, false},
        {std::nullopt, std::nullopt, "", 15, 0, 0, false},
        {std::nullopt, std::nullopt, "", 24, 0, 10, false},
        {128, 16, "", 9, 0, 10, false},
        {-1, -1, "", 15, 0, 0, false},
        {0, 9, "keyboard.piano", 2, 0, 9, true},
        {0, 4, "drum.snare-drum", 2, 0, 9, true},
        {0, 4, "Percussion", 2, 0, 9, true},
        {0, 4, notation::unpitched_percussion_kind, 2, 0, 9, true},
        // Marimba, timpani and their kin keep their program and channel.
        {12, 4, notation::pitched_percussion_kind, 2, 12, 4, false},
        {47, std::nullopt, notation::pitched_percussion_kind, 1, 47, 1, false},
        {127, 15, "", 3, 127, 15, false},
    };
    for (const auto& c : cases) {
        Score score;
        // The bound is inclusive, so the part under test is the last one and has exactly the
        // wanted index. The parts before it only take up places.
        for (int i = 0; i <= c.part_index; ++i) score.parts.push_back(one_note_part("P"));
        score.parts.back().instruments = {notation::Instrument{.program = c.program, .channel = c.channel, .kind = c.kind}};
        const ScoreDocument document = document_from_score(score, "x.musicxml");
        // Each part has one note at time zero, and events at the same time are sorted by part, so
        // the last event belongs to the last part.
        const ScoreEvent& event = document.events.back();
        SCOPED_TRACE("part " + std::to_string(c.part_index) + " kind " + c.kind);
        EXPECT_EQ(event.part_index, c.part_index);
        EXPECT_EQ(event.midi_program, c.expected_program);
        EXPECT_EQ(event.midi_channel, c.expected_channel);
        EXPECT_EQ(event.is_percussion, c.percussion);
    }
}

TEST(DocumentFromScore, PartNamesStaffLabelsAndTitle) {
    Score score;
    score.parts.push_back(one_note_part("Flute"));
    score.parts.push_back(one_note_part(""));
    // An empty name falls back to the part's id. The next part is given neither name nor id and is
    // called "Part 3" after its position, counted from 1.
    score.parts.back().id = "P2";
    score.parts.push_back(one_note_part(""));
    // Three staves of one part: hand labels, and a number for the third.
    score.parts.push_back(part_of("Organ", {measure_of(1, {note_at("C5", 1, "1", 1)})}));
    // The three notes start together, so they come out in staff order and the labels can be
    // compared as one plain list.
    score.parts.back().measures[0].insert(Rational(), note_at("C3", 1, "2", 2));
    score.parts.back().measures[0].insert(Rational(), note_at("C2", 1, "3", 3));
    // A part that declares two staves is a keyboard part, even with notes on one only.
    score.parts.push_back(part_of("Piano", {measure_of(1, {note_at("E4", 1)})}));
    // The notes alone would make this look like a one-staff part, which is labelled with its own
    // name as the flute is. The declared count is what turns the label into "right hand".
    score.parts.back().staff_count = 2;
    const ScoreDocument document = document_from_score(score, "/scores/My Etude.v2.musicxml");
    // With no title in the score, the file name supplies it. Only the last extension is dropped,
    // so the ".v2" stays. The path serves as a name here; these tests pass paths they never
    // create.
    EXPECT_EQ(document.title, "My Etude.v2");
    std::vector<std::string> labels;
    for (const ScoreEvent& event : document.events) labels.push_back(event.part_name + "/" + event.staff_label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Flute/Flute", "P2/P2", "Part 3/Part 3", "Organ/right hand",
                                                "Organ/left hand", "Organ/staff 3", "Piano/right hand"}));

    // The title printed on the first page stands in for a missing title.
    score.metadata.credit_title = "Nocturne";
    EXPECT_EQ(document_from_score(score, "/scores/x.musicxml").title, "Nocturne");
    // The credit title is still set at this point, so this checks the precedence: movement title
    // first, then credit title, then file name.
    score.metadata.movement_title = "Adagio";
    EXPECT_EQ(document_from_score(score, "/scores/x.musicxml").title, "Adagio");
    // A score with no parts is valid input and gives a document without events.
    EXPECT_TRUE(document_from_score(Score{}, "empty.xml").events.empty());
}

TEST(DocumentFromScore, MeasureNumbers) {
    // A first measure numbered 0 keeps 0; a measure the file does not number
    // (or numbers 0 later on) takes its position; "12a" is 12.
    Part part = part_of("Flute", {measure_of(0, {note_at("C4", 1)}), measure_of(1, {note_at("D4", 3)}),
                                  measure_of(0, {note_at("E4", 3)}), measure_of(0, {note_at("F4", 3)}),
                                  measure_of(0, {note_at("G4", 3)})});
    // The number and its text are separate fields, and the result depends on both. The third and
    // fourth measures hold number 0 and take their positions, 3 and 4. The fifth keeps the 12 read
    // from "12a" although its position is 5.
    part.measures[2].number_text = "0";
    part.measures[3].number_text = "";
    part.measures[4].number = 12;
    part.measures[4].number_text = "12a";
    Score score;
    score.parts.push_back(part);
    std::vector<int> numbers;
    for (const ScoreEvent& event : document_from_score(score, "x.xml").events) numbers.push_back(event.measure_number);
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 3, 4, 12}));

}

// A measure the file gives no whole number ("X1", the split or unnumbered bar
// that notation programs write) never shares its number with another measure
// of the part, so that "measure 5" names one bar.
TEST(DocumentFromScore, MeasuresWithoutANumberNeverShareOne) {
    // A measure without a number takes its position, counted from 1, if no other measure has that
    // number, and otherwise one more than the largest number in use. In "1 2 X1 3 X2 4" the first
    // X1 finds 3 taken and becomes 4 + 1 = 5; X2 at position 5 finds that 5 taken and becomes 6.
    // An unnumbered first measure whose position 1 is taken becomes 0. When the largest number is
    // already the largest int, adding one would overflow, so the search goes up from the position
    // instead: 3 is taken, so 4.
    const struct {
        const char* what;
        std::vector<std::string> texts;  // "" or "X…" has no number
        std::vector<int> expected;
    } cases[] = {
        {"an unnumbered pickup before measure 1 takes 0", {"X", "1", "2"}, {0, 1, 2}},
        {"a split bar whose position another bar has", {"1", "2", "3", "X1", "5", "4"}, {1, 2, 3, 6, 5, 4}},
        {"position 4 is free", {"1", "2", "3", "X1", "5"}, {1, 2, 3, 4, 5}},
        {"two in a row, the second's position taken by the first",
         {"1", "2", "X1", "3", "X2", "4"}, {1, 2, 5, 3, 6, 4}},
        {"pickup numbered 0 and an unnumbered first bar elsewhere", {"0", "X1", "1"}, {0, 2, 1}},
        {"a later measure numbered 0 takes its position", {"X", "0", "1"}, {0, 2, 1}},
        {"a shared number in the file stays shared", {"12", "12a"}, {12, 12}},
        {"the largest number, then a bar whose position is free", {"2147483647", "X1"}, {2147483647, 2}},
        {"no number above the largest: the smallest free one above the position",
         {"2", "2147483647", "X1", "3"}, {2, 2147483647, 4, 3}},
    };
    for (const auto& c : cases) {
        Part part;
        part.name = "Flute";
        for (const std::string& text : c.texts) {
            Measure measure = measure_of(0, {note_at("C4", 1)});
            measure.number_text = text;
            // Builds the number a text stands for: stoi stops at the first character that is not a
            // digit, so "12a" gives 12, and a text that starts with a letter gives 0. The cast is
            // needed because isdigit is undefined for negative char values.
            measure.number = std::isdigit(static_cast<unsigned char>(text.front())) ? std::stoi(text) : 0;
            part.append(std::move(measure));
        }
        Score score;
        score.parts.push_back(part);
        std::vector<int> numbers;
        std::vector<int> positions;
        for (const ScoreEvent& event : document_from_score(score, "x.xml").events) {
            numbers.push_back(event.measure_number);
            positions.push_back(event.measure_position);
        }
        EXPECT_EQ(numbers, c.expected) << c.what;
        // Whatever the numbers, the measures keep their order.
        std::vector<int> in_order(c.texts.size());
        // Expected positions are simply 1, 2, 3 and so on. They must stay so even where the
        // numbers fall, as in 6, 5, 4, or repeat, as in 12, 12, so a measure is told apart by its
        // position and not by its number.
        std::iota(in_order.begin(), in_order.end(), 1);
        EXPECT_EQ(positions, in_order) << c.what;
    }
}

TEST(DocumentFromScore, UpbeatIsOnlyAShortFirstMeasure) {
    const auto pickup_flags = [](Rational first_length, Rational second_length) {
        Part part = part_of("Flute", {measure_of(1, {note_at("C4", first_length)}),
                                      measure_of(2, {note_at("D4", second_length)})});
        // Only the first measure writes the signature. The second is judged by the 3/4 carried
        // over from it, so its false flag comes from its place in the part and not from a lack of
        // a signature.
        part.measures[0].insert(Rational(), notation::TimeSignature::parse("3/4"));
        Score score;
        score.parts.push_back(part);
        std::vector<bool> flags;
        for (const ScoreEvent& event : document_from_score(score, "x.xml").events) flags.push_back(event.is_pickup_measure);
        return flags;
    };
    EXPECT_EQ(pickup_flags(1, 1), (std::vector<bool>{true, false}));  // a short second measure is never an upbeat
    EXPECT_EQ(pickup_flags(3, 3), (std::vector<bool>{false, false}));
    EXPECT_EQ(pickup_flags(Rational(5999, 2000), 3), (std::vector<bool>{false, false}));  // short by under 0.001
    // 2997/1000 is 2.997 quarters, 0.003 short of the full three, and counts as a pickup. The case
    // above, 5999/2000, is 2.9995 and only 0.0005 short, so it passes as full. The two cases hold
    // the tolerance between them.
    EXPECT_EQ(pickup_flags(Rational(2997, 1000), 3), (std::vector<bool>{true, false}));

    // Without a time signature there is no full bar to compare with.
    Score score;
    score.parts.push_back(part_of("Flute", {measure_of(1, {note_at("C4", 1)})}));
    EXPECT_FALSE(document_from_score(score, "x.xml").events[0].is_pickup_measure);
}

TEST(DocumentFromScore, SortsByTimePartStaffVoiceTextThenWalkOrder) {
    // The notes all start at zero in one part, so staff and voice alone decide the order, and they
    // are inserted in a different order from the expected one. Voices compare as text, which puts
    // "10" before "2". An event without a voice is given voice "1". Staff comes before voice, so
    // voice 1 of staff 2 is last.
    Measure measure(1);
    measure.insert(Rational(), note_at("C4", 1, "2"));
    measure.insert(Rational(), note_at("D4", 1, "10"));
    measure.insert(Rational(), note_at("E4", 1, "1", 2));
    Event no_voice = note_at("F4", 1, "");
    measure.insert(Rational(), no_voice);
    Score score;
    score.parts.push_back(part_of("Piano", {measure}));
    std::vector<std::string> order;
    for (const ScoreEvent& event : document_from_score(score, "x.xml").events)
        order.push_back(std::to_string(event.staff_number) + "/" + event.voice_id + "/" + event.event_name());
    EXPECT_EQ(order, (std::vector<std::string>{"1/1/F4", "1/10/D4", "1/2/C4", "2/1/E4"}));
}

TEST(DocumentFromScore, MeasureMarksAndTheirFallbacks) {
    Score score;
    Part first = part_of("Flute", {measure_of(1, {note_at("C4", 1)}), measure_of(2, {note_at("D4", 1)}),
                                   measure_of(3, {note_at("E4", 1)})});
    // Measure 1: a non-traditional key cannot be named; two time signatures, the first counts.
    first.measures[0].insert(Rational(), notation::KeySignature{.fifths = 2, .alterations = {{'F', 1}, {'C', 1}}});
    first.measures[0].insert(Rational(), notation::TimeSignature::parse("4/4"));
    // This mark stands later in the same measure. Each measure has room for one signature text in
    // the document's map, so the 4/4 at the start keeps the entry.
    first.measures[0].insert(Rational(1), notation::TimeSignature::parse("2/4"));
    // Measure 2: a key in a stated mode; a bare mark without a number, then one that gives the tempo.
    first.measures[1].insert(Rational(), notation::KeySignature{.fifths = 0, .mode = "dorian"});
    first.measures[1].insert(Rational(), notation::TempoMark{.beat_unit = "quarter"});
    // The tempo is stored in quarters a minute: 60 half notes are 120 quarters. The mark before
    // this one has no number and is passed over, and the 80 after it comes too late, because the
    // first mark with a usable number wins.
    first.measures[1].insert(Rational(), notation::TempoMark{.beat_unit = "half", .per_minute = 60});
    first.measures[1].insert(Rational(), notation::TempoMark{.beat_unit = "quarter", .per_minute = 80});
    // Measure 3: a key too far out to name, and a tempo of 0 that counts as none.
    first.measures[2].insert(Rational(), notation::KeySignature{.fifths = -25});
    // The expected tempo map has no entry for measure 3, so a tempo of 0 never reaches a reader of
    // the document as a speed.
    first.measures[2].insert(Rational(), notation::TempoMark{.beat_unit = "quarter", .per_minute = 0});
    score.parts.push_back(first);
    // The later part's time signature in measure 2 stays; flats are named in words.
    Part second = part_of("Oboe", {measure_of(1, {note_at("C4", 1)}), measure_of(2, {note_at("D4", 1)})});
    // Marks are gathered across parts by measure number. The first part writes no time signature
    // in measure 2, so this one fills the entry instead of being dropped because it comes from a
    // later part.
    second.measures[1].insert(Rational(), notation::TimeSignature::parse("3/8"));
    second.measures[0].insert(Rational(), notation::KeySignature{.fifths = -3, .mode = "minor"});
    score.parts.push_back(second);

    const ScoreDocument document = document_from_score(score, "x.xml");
    // In measure 1 the two parts disagree and the first one's signature, which
    // no key name fits, reads as its count of sharps.
    EXPECT_EQ(document.key_signatures,
              (std::map<int, std::string>{{1, "2 sharps"}, {2, "D dorian"}, {3, "-25 sharps"}}));
    EXPECT_EQ(document.time_signatures, (std::map<int, std::string>{{1, "4/4"}, {2, "3/8"}}));
    EXPECT_EQ(document.tempos, (std::map<int, double>{{2, 120.0}}));
    // Alone, the second part's key is named in words.
    score.parts = {second};
    // Three flats are E flat major or C minor, and the stated mode decides for the minor. Before,
    // the same signature lost measure 1 to the first part, so this shows that it was outvoted
    // there and not unreadable.
    EXPECT_EQ(document_from_score(score, "x.xml").key_signatures.at(1), "C minor");
}

// A part of one measure (a C4) that writes a signature of `fifths` in `mode`,
// sounding `steps` letters and `semitones` semitones from where it writes.
Part part_in_key(std::string name, int fifths, std::string mode, int steps = 0, int semitones = 0) {
    Part part = one_note_part(std::move(name));
    part.measures[0].insert(Rational(), notation::KeySignature{.fifths = fifths, .mode = std::move(mode)});
    // With both values left at 0 no transposition is written at all, so the default stands for a
    // part that sounds as written and not for one with an empty transposition.
    if (steps != 0 || semitones != 0)
        part.measures[0].insert(Rational(), notation::Transposition{.chromatic = semitones, .diatonic = steps});
    return part;
}

TEST(DocumentFromScore, TheScoresKeyIsWhatMostPitchedPartsSoundInTheModeOnePartStates) {
    Part drums = part_in_key("Drums", 0, "");
    // The flag must be set before the table below is built, because the table's rows hold copies
    // of this part.
    drums.percussion = true;
    // The score's key is voted on by sounding signature, so transposing parts are converted first.
    // A move of s semitones and d letters shifts a signature by 7s - 12d fifths. The clarinet
    // writes -1 and moves by -2 semitones and -1 letter: -14 + 12 = -2, so it sounds at -3, as the
    // piano does. The alto flute moves by -5 and -3: -35 + 36 = 1, so its -1 sounds at 0. Written
    // keys stay as notated; a part that states no mode borrows the first one stated, while one
    // that states its own keeps it.
    const struct {
        const char* what;
        std::vector<Part> parts;
        const char* score_key;
        std::vector<std::string> written_keys;  // by part
    } cases[] = {
        {"the first part that states a mode gives it to all",
         {part_in_key("Soprano", 2, "minor"), part_in_key("Alto", 2, ""), part_in_key("Bass", 2, "major")},
         "B minor",
         {"B minor", "B minor", "D major"}},
        {"the signature most parts write wins over the first part's",
         {part_in_key("Soprano", -1, "major"), part_in_key("Alto", 0, "major"), part_in_key("Bass", 0, "major")},
         "C major",
         {"F major", "C major", "C major"}},
        {"between two that disagree, the first part's",
         {part_in_key("Violin", 1, "major"), part_in_key("Viola", 0, "major")},
         "G major",
         {"G major", "C major"}},
        {"a B flat clarinet is heard at concert pitch and writes in the score's mode",
         {part_in_key("Clarinet in B flat", -1, "", -1, -2), part_in_key("Piano", -3, "minor")},
         "C minor",
         {"D minor", "C minor"}},
        {"an alto flute last", {part_in_key("Oboe", 0, "major"), part_in_key("Alto flute", -1, "", -3, -5)},
         "C major",
         {"C major", "F major"}},
        {"a drum part counts for nothing", {part_in_key("Flute", -7, "major"), drums}, "C flat major",
         {"C flat major", "C major"}},
        {"a drum part alone gives no key", {drums}, "unknown", {"C major"}},
    };
    for (const auto& c : cases) {
        Score score;
        score.parts = c.parts;
        const ScoreDocument document = document_from_score(score, "x.xml");
        EXPECT_EQ(document.key_signature_at(1), c.score_key) << c.what;
        // Written keys are looked up by the part's index, which is its place in the row. They are
        // checked beside the score's key because the two may differ, as the clarinet's D minor
        // does from the C minor that is heard.
        for (std::size_t p = 0; p < c.written_keys.size(); ++p)
            EXPECT_EQ(document.written_key_at(static_cast<int>(p), 1), c.written_keys[p]) << c.what << ", part " << p;
    }
}

TEST(DocumentFromScore, PitchesTupletsTiesAndSkippedPercussion) {
    Measure measure(1);
    // The chord is deliberately out of pitch order. Both pitch lists must keep the order of the
    // tones, 64, 60, 67, so that the same index in each names the same tone.
    measure.insert(Rational(), Event::chord({Pitch::parse("E4"), Pitch::parse("C4"), Pitch::parse("G4")}, 1));
    Event quarter_tone = note_at("C~4", 1);
    // A ratio with 0 on one side cannot be put into words, so the description must come out empty
    // while the note itself stays.
    quarter_tone.tuplets = {{.actual = 3, .normal = 0}};
    quarter_tone.set_tie(notation::Tie::from_type("let-ring"));
    measure.insert(Rational(1), quarter_tone);
    Event unpitched = note_at("E4", 1);
    // An event whose only tone is unpitched is left out of the document. Five events go in and
    // four come out, so the quintuplet inserted at offset 3 is found at index 2 below.
    unpitched.tones[0].unpitched = true;
    measure.insert(Rational(2), unpitched);
    Event quintuplet = note_at("B-3", 1);
    // When tuplets are listed together only the first is described, here 5 in the time of 4; the
    // inner 3 to 2 does not appear.
    quintuplet.tuplets = {{.actual = 5, .normal = 4}, {.actual = 3, .normal = 2}};
    measure.insert(Rational(3), quintuplet);
    measure.insert(Rational(4), Event::rest(1));
    Score score;
    score.parts.push_back(part_of("Flute", {measure}));
    const ScoreDocument document = document_from_score(score, "x.xml");
    // Fatal, because the checks below index up to 3 and would read past the end if another event
    // were dropped.
    ASSERT_EQ(document.events.size(), 4u);
    EXPECT_EQ(document.events[0].pitches_midi, (std::vector<int>{64, 60, 67}));
    EXPECT_EQ(document.events[0].pitches_spoken, (std::vector<std::string>{"E4", "C4", "G4"}));
    // C half sharp lies between 60 and 61. MIDI numbers are whole, so the quarter tone goes up to
    // 61, while the spoken name keeps the exact sign.
    EXPECT_EQ(document.events[1].pitches_midi, std::vector<int>{61});
    EXPECT_EQ(document.events[1].pitches_spoken, std::vector<std::string>{"C half sharp 4"});
    EXPECT_EQ(document.events[1].tuplet_description, "");
    EXPECT_EQ(document.events[1].tie_type, "let-ring");
    EXPECT_EQ(document.events[2].tuplet_description, "5 in the time of 4");
    EXPECT_EQ(document.events[2].pitches_spoken, std::vector<std::string>{"B flat 3"});
    EXPECT_TRUE(document.events[3].is_rest);
    EXPECT_TRUE(document.events[3].pitches_midi.empty());
    EXPECT_TRUE(document.events[3].pitches_spoken.empty());
}

TEST(DocumentFromScore, ClefChangesFollowEachStaffInWalkOrder) {
    Part part = part_of("Cello", {measure_of(1, {note_at("C3", 1), note_at("D3", 1)}),
                                  measure_of(2, {note_at("E3", 1), note_at("F3", 1), note_at("G3", 1)})});
    part.measures[0].insert(Rational(), notation::Clef{.sign = "G", .line = 2});
    // The new clef stands at offset 1 of the second measure, between its first and second notes.
    // The first note there must still read the G clef carried over the barline.
    part.measures[1].insert(Rational(1), notation::Clef{.sign = "F", .line = 4});
    Score score;
    score.parts.push_back(part);
    std::vector<std::string> clefs;
    for (const ScoreEvent& event : document_from_score(score, "x.xml").events)
        clefs.push_back(event.clef_name + (event.clef_change ? " change" : ""));
    // The clef at the very start replaces nothing and so is no change. Only the first event under
    // the new clef carries the flag; the next one has the clef's name alone.
    EXPECT_EQ(clefs, (std::vector<std::string>{"g", "g", "g", "f change", "f"}));
}

TEST(SpokenPitchName, EverySignBecomesItsWord) {
    // Each sign is replaced by its word with a space on both sides, so two signs in a row leave
    // two spaces between the words, as in "E flat  flat 4". A natural has no word and no space
    // before the octave. A sign without a word in this scheme, as in "B`3", passes through
    // unchanged. The two pitches in octave -1 are built from numbers, because as text "C-1" would
    // read like C flat in octave 1, just as "B-3" is B flat in octave 3.
    const struct {
        Pitch pitch;
        const char* spoken;
    } cases[] = {
        {Pitch::parse("C4"), "C4"},
        {Pitch::parse("C#4"), "C sharp 4"},
        {Pitch::parse("B-3"), "B flat 3"},
        {Pitch::parse("C~4"), "C half sharp 4"},
        {Pitch::parse("E--4"), "E flat  flat 4"},
        {Pitch::parse("F##5"), "F sharp  sharp 5"},
        {Pitch::parse("G#~4"), "G sharp  half sharp 4"},
        {Pitch::parse("B`3"), "B`3"},
        // The lowest MIDI octave is -1: its minus sign is no flat.
        {Pitch{'C', 0, -1}, "C-1"},
        {Pitch{'C', 1, -1}, "C sharp -1"},
    };
    for (const auto& c : cases) EXPECT_EQ(spoken_pitch_name(c.pitch), c.spoken) << c.spoken;
}

}  // namespace
}  // namespace brisel
