/*
 * Exercises the score tree as built in memory: measures, events, ties, signatures, tempo and
 * clefs, then the lookups over a whole part. Inserting an event places it within its voice and can
 * stretch the measure, and appending a measure sets its offset from what came before. The lookups
 * use those positions to find the mark that applies at a point, looking back through earlier
 * measures. Marks carry a staff number, and a key signature with staff 0 applies to every staff.
 */
#include "notation/score.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace notation {
namespace {

// Gives each event as voice:pitch@offset in the measure's own order, with the first tone standing
// for a chord. An event that is not a rest must have a tone, since front() on an empty list is
// undefined.
std::vector<std::string> names_of(const Measure& measure) {
    std::vector<std::string> names;
    for (const Event& event : measure.events)
        names.push_back(event.voice + ":" + (event.is_rest() ? "rest" : event.tones.front().pitch.name_with_octave()) +
                        "@" + event.offset.text());
    return names;
}

// Built the way the braille translator builds a measure: notes from MIDI
// numbers inserted at offsets, in any order.
TEST(ScoreTree, InsertKeepsWalkOrderVoiceByVoice) {
    Measure measure(7);
    EXPECT_EQ(measure.number, 7);
    EXPECT_EQ(measure.number_text, "7");
    measure.insert(Rational(1), Event::note_from_midi(62, Rational(1)));
    measure.insert(Rational(0), Event::note_from_midi(60, Rational(1)));
    Event low = Event::note_from_midi(48, Rational(2));
    low.voice = "2";
    // Voice 2 starts at 0 yet is expected last, after voice 1's rest at 2: the order goes by voice
    // first, then by offset.
    measure.insert(Rational(0), low);
    measure.insert(Rational(2), Event::rest(Rational(1, 2)));
    // A second event at an offset that is taken goes after the first.
    measure.insert(Rational(1), Event::note_from_midi(64, Rational(1)));
    EXPECT_EQ(names_of(measure),
              (std::vector<std::string>{"1:C4@0", "1:D4@1", "1:E4@1", "1:rest@2", "2:C3@0"}));
    EXPECT_EQ(measure.voices(), (std::vector<std::string>{"1", "2"}));
    // The latest end sets the length: the rest begins at 2 and lasts 1/2, while the low note has
    // already ended at 2.
    EXPECT_EQ(measure.duration, Rational(5, 2));
}

TEST(ScoreTree, ChordsRestsAndTies) {
    const Event chord = Event::chord_from_midi({60, 64, 67}, Rational(2), -1);
    EXPECT_TRUE(chord.is_chord());
    EXPECT_EQ(chord.pitches().size(), 3u);
    EXPECT_EQ(chord.tie(), nullptr);
    Event tied = chord;
    tied.set_tie(Tie::from_type("continue"));
    ASSERT_NE(tied.tie(), nullptr);
    EXPECT_EQ(tied.tie()->type, "continue");
    // One set_tie call on a chord reaches its third tone too, not just the first.
    EXPECT_EQ(tied.tones[2].tie, Tie{"continue"});
    // Being a chord depends on how the event was made and not on counting tones, so an empty one
    // still answers true.
    EXPECT_TRUE(Event::chord({}, Rational(1)).is_chord());
    EXPECT_TRUE(Event::chord({}, Rational(1)).tones.empty());
    Event rest = Event::rest(Rational(1));
    rest.set_tie(Tie::from_type("start"));
    EXPECT_EQ(rest.tie(), nullptr);
    for (const char* type : {"start", "stop", "continue", "let-ring", "continue-let-ring"})
        EXPECT_EQ(Tie::from_type(type).type, type);
    EXPECT_THROW(Tie::from_type("tied"), std::invalid_argument);
    EXPECT_THROW(Tie::from_type(""), std::invalid_argument);
    EXPECT_EQ(Event::note_from_midi(61, Rational(1), -2).tones.front().pitch.name(), "D-");
}

TEST(ScoreTree, TimeSignatureTextsAndBarLengths) {
    const struct {
        const char* text;
        const char* written;
        Rational bar;
    } cases[] = {
        {"3/4", "3/4", Rational(3)},         {"6/8", "6/8", Rational(3)},
        {"2/4+3/8", "2/4+3/8", Rational(7, 2)}, {"3+2/8", "3+2/8", Rational(5, 2)},
        {"C", "4/4", Rational(4)},           {"C|", "2/2", Rational(4)},
        {" 5 / 4 ", "5/4", Rational(5)},     {"1+2+3/16+2/4", "1+2+3/16+2/4", Rational(7, 2)},
    };
    for (const auto& c : cases) {
        const TimeSignature time = TimeSignature::parse(c.text);
        EXPECT_EQ(time.text(), c.written) << c.text;
        // Bars are measured in quarter notes, each group being its summed count x 4 / denominator:
        // 1+2+3/16 is 6 x 4 / 16 = 3/2, and 2/4 adds 2, making 7/2.
        EXPECT_EQ(time.bar_duration(), c.bar) << c.text;
    }
    const TimeSignature free = TimeSignature::parse("senza misura");
    EXPECT_EQ(free.text(), "senza misura");
    EXPECT_EQ(free.bar_duration(), std::nullopt);
    for (const char* bad : {"", "unknown", "3/0", "3/", "/4", "3/4+", "x/4", "3//4", "3/4/4", "0/4", "99999/4"})
        EXPECT_THROW(TimeSignature::parse(bad), std::invalid_argument) << bad;
}

TEST(ScoreTree, KeySignaturesNameTheirStatedMode) {
    KeySignature key;
    key.fifths = -3;
    EXPECT_EQ(key.key_name(), "E flat major");
    key.mode = "minor";
    EXPECT_EQ(key.key_name(), "C minor");
    key.mode = "none";
    // An unset mode and "none" both count as major, but an unknown word raises KeyError, and only
    // when the name is asked for, not when the mode is stored.
    EXPECT_EQ(key.key_name(), "E flat major");
    key.mode = "dorian";
    EXPECT_EQ(key.key_name(), "F dorian");
    key.mode = "bluesy";
    EXPECT_THROW(key.key_name(), KeyError);
    const KeySignature built = KeySignature::from_key(Key::parse("F sharp minor"));
    EXPECT_EQ(built.fifths, 3);
    EXPECT_EQ(built.mode, "minor");
    EXPECT_EQ(built.key_name(), "F sharp minor");
    KeySignature odd;
    // Alterations listed letter by letter, here F sharp together with B flat, match no tonic, so
    // asking for the key raises.
    odd.alterations = {{'F', 1}, {'B', -1}};
    EXPECT_THROW(odd.key(), KeyError);
}

TEST(ScoreTree, TempoInQuarterNotesPerMinute) {
    const auto bpm = [](const char* unit, int dots, std::optional<double> per_minute, std::optional<double> sound) {
        TempoMark mark;
        mark.beat_unit = unit;
        mark.beat_unit_dots = dots;
        mark.per_minute = per_minute;
        mark.sound_tempo = sound;
        return mark.quarter_bpm();
    };
    EXPECT_EQ(bpm("half", 0, 60, std::nullopt), 120);
    EXPECT_EQ(bpm("quarter", 1, 60, std::nullopt), 90);
    // The written mark wins over the playback tempo: 120 eighths are 60 quarters, and the 100 is
    // ignored.
    EXPECT_EQ(bpm("eighth", 0, 120, 100), 60);
    // Two dots make a half last 2 + 1 + 1/2 = 7/2 quarters, and 7/2 x 40 is 140.
    EXPECT_EQ(bpm("half", 2, 40, std::nullopt), 140);
    EXPECT_EQ(bpm("", 0, std::nullopt, 72), 72);
    EXPECT_EQ(bpm("quarter", 0, std::nullopt, std::nullopt), std::nullopt);
    // A beat unit that names no note type cannot be converted, so the sound tempo stands in.
    EXPECT_EQ(bpm("strange", 0, 60, 80), 80);
    EXPECT_EQ(note_type_duration("16th"), Rational(1, 4));
    EXPECT_EQ(note_type_duration("breve", 1), Rational(12));
    EXPECT_EQ(note_type_duration("crotchet"), std::nullopt);
}

TEST(ScoreTree, ClefKinds) {
    const auto kind = [](const char* sign, std::optional<int> line, int octave) {
        Clef clef;
        clef.sign = sign;
        clef.line = line;
        clef.octave_change = octave;
        return clef.kind();
    };
    EXPECT_EQ(kind("G", 2, 0), "treble");
    EXPECT_EQ(kind("G", std::nullopt, -1), "treble 8vb");
    EXPECT_EQ(kind("F", 4, 0), "bass");
    EXPECT_EQ(kind("C", 3, 0), "alto");
    EXPECT_EQ(kind("C", 4, 0), "tenor");
    EXPECT_EQ(kind("percussion", std::nullopt, 0), "percussion");
    EXPECT_EQ(kind("TAB", 5, 0), "tab");
    EXPECT_EQ(kind("G", 3, 0), "G clef on line 3");
}

// Two staves: a clef or dynamic of one staff says nothing about the other,
// and the search looks back through earlier measures.
TEST(ScoreTree, ContextSearchIsStaffAware) {
    Part part;
    Measure first(1);
    first.insert(Rational(0), Clef{Rational(), 1, "G", 2, 0});
    first.insert(Rational(0), Clef{Rational(), 2, "F", 4, 0});
    first.insert(Rational(0), Dynamic{Rational(), 1, "p"});
    first.insert(Rational(0), TimeSignature::parse("3/4"));
    Event upper = Event::note_from_midi(72, Rational(3));
    first.insert(Rational(0), upper);
    part.append(first);
    Measure second(2);
    second.insert(Rational(1), Clef{Rational(), 2, "G", 2, 0});
    second.insert(Rational(2), Dynamic{Rational(), 1, "f"});
    Event lower_early = Event::note_from_midi(48, Rational(1));
    lower_early.staff = 2;
    lower_early.voice = "5";
    Event lower_late = lower_early;
    second.insert(Rational(0), lower_early);
    second.insert(Rational(1), lower_late);
    second.insert(Rational(2), Event::note_from_midi(72, Rational(1)));
    part.append(second);
    ASSERT_EQ(part.measures[1].offset, Rational(3));

    const Measure& m2 = part.measures[1];
    // Voice 5 was inserted before voice 1, so it comes first: voices keep the order of their first
    // event, not of their names.
    const Event& lh0 = m2.events[0];
    const Event& lh1 = m2.events[1];
    const Event& rh = m2.events[2];
    ASSERT_EQ(lh0.staff, 2);
    EXPECT_EQ(clef_in_force(part, 1, lh0)->sign, "F");  // from measure 1
    EXPECT_EQ(clef_in_force(part, 1, lh1)->sign, "G");  // the change at the same offset counts
    EXPECT_EQ(clef_in_force(part, 1, rh)->sign, "G");
    EXPECT_EQ(dynamic_in_force(part, 1, rh)->value, "f");
    EXPECT_EQ(dynamic_in_force(part, 1, lh1), nullptr);  // dynamics of staff 1 only
    EXPECT_EQ(dynamic_in_force(part, 0, part.measures[0].events[0])->value, "p");
    EXPECT_EQ(offset_in_part(m2, lh1), Rational(4));
    EXPECT_EQ(bar_duration(part, 1), Rational(3));
    EXPECT_EQ(time_signature_in_force(part, 1, Rational(0))->text(), "3/4");
    EXPECT_EQ(key_signature_in_force(part, 1, Rational(0), 1), nullptr);
    EXPECT_EQ(clef_in_force(part, 5, rh), nullptr);  // no such measure
    Part empty;
    EXPECT_EQ(bar_duration(empty, 0), std::nullopt);
}

// The walker carries the marks forward instead of looking back, and gives
// the same answers: the later of a staff's own mark and an every-staff mark
// wins, whichever came first, and asking about an earlier measure again
// starts the carrying over.
TEST(ScoreTree, TheContextWalkerAnswersAsTheSearchesDo) {
    Part part;
    const int keys[][2] = {{2, 2}, {0, -1}, {2, 3}, {1, 4}};  // (staff, fifths) written in measures 1 to 4
    for (const auto& [staff, fifths] : keys) {
        Measure measure(static_cast<int>(part.measures.size()) + 1);
        KeySignature key;
        key.staff = staff;
        key.fifths = fifths;
        // Placing the key at offset 1 lets the cases tell a question earlier in the same measure,
        // at 0, from one at the key's own offset, where it already counts.
        measure.insert(Rational(1), key);
        part.append(measure);
    }
    part.append(Measure(5));
    const struct {
        std::size_t measure;
        Rational offset;
        int staff;
        std::optional<int> fifths;
    } cases[] = {
        {0, Rational(0), 2, std::nullopt}, {0, Rational(1), 2, 2},  {0, Rational(1), 1, std::nullopt},
        {1, Rational(0), 2, 2},            {1, Rational(1), 2, -1}, {1, Rational(1), 1, -1},
        {3, Rational(0), 2, 3},            {3, Rational(0), 1, -1}, {4, Rational(0), 1, 4},
        {4, Rational(0), 2, 3},            {4, Rational(0), 3, -1}, {2, Rational(0), 2, -1},
        {0, Rational(2), 2, 2},            {9, Rational(0), 2, std::nullopt},
    };
    // One walker answers the cases in turn, so their order matters: after index 4 the row {2, 0,
    // 2} goes back and forces a restart, and index 9 lies past the end. That row expects -1,
    // because the every-staff key of the second measure is later than staff 2's own key of 2
    // sharps in the first.
    PartContextWalker walker(part);
    for (const auto& c : cases) {
        const std::string where = "measure " + std::to_string(c.measure) + " staff " + std::to_string(c.staff);
        const KeySignature* walked = walker.key_signature(c.measure, c.offset, c.staff);
        // Pointers are compared, so the walker must return the same object as the search does, not
        // an equal copy.
        EXPECT_EQ(walked, key_signature_in_force(part, c.measure, c.offset, c.staff)) << where;
        EXPECT_EQ(walked ? std::optional<int>(walked->fifths) : std::nullopt, c.fifths) << where;
    }
}

TEST(ScoreTree, PartsMeasuresAndInstruments) {
    Part part;
    part.insert(Rational(0), Measure(1));
    EXPECT_EQ(part.measures.size(), 1u);
    // With no instrument listed, the part still returns one: blank by default, and of the
    // unpitched percussion kind once the part is marked as percussion.
    Instrument fallback = part.instrument();
    EXPECT_EQ(fallback.program, std::nullopt);
    EXPECT_EQ(fallback.kind, "");
    part.percussion = true;
    EXPECT_EQ(part.instrument().kind, unpitched_percussion_kind);
    Score score;
    score.parts.push_back(part);
    Score copy = score;
    EXPECT_EQ(copy, score);
    copy.parts[0].measures[0].number = 2;
    EXPECT_NE(copy, score);
    Metadata metadata;
    metadata.movement_title = "Movement";
    EXPECT_EQ(metadata.title(), "Movement");
    metadata.work_title = "Work";
    // The work title wins over the movement title when both are set.
    EXPECT_EQ(metadata.title(), "Work");
}

}  // namespace
}  // namespace notation
