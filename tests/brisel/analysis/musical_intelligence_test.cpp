#include "brisel/analysis/musical_intelligence.hpp"

#include "support/score_builder.hpp"
#include "notation/marks.hpp"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::event_at;
using test::Place;
using test::ScoreBuilder;

// A one-event document in measure 1 whose key text is `key_text`.
ScoreDocument chord_in_key(const std::vector<int>& midi, const std::string& key_text) {
    return ScoreBuilder().key(1, key_text).notes(midi, 0, 4).document();
}

std::optional<notation::Key> key_of_text(const std::string& key_text) {
    const ScoreDocument document = ScoreBuilder().key(1, key_text).note(60, 0, 1).document();
    return detail::key_object(document, document.event(0));
}

TEST(KeyObject, EveryMajorAndMinorKeyTextGivesItsTonicModeDominantAndFourth) {
    const struct {
        int fifths;
        const char* text;
        const char* tonic;
        const char* dominant;
        const char* fourth;
    } majors[] = {
        {-7, "C flat major", "C flat", "G flat", "F flat"}, {-6, "G flat major", "G flat", "D flat", "C flat"},
        {-5, "D flat major", "D flat", "A flat", "G flat"}, {-4, "A flat major", "A flat", "E flat", "D flat"},
        {-3, "E flat major", "E flat", "B flat", "A flat"}, {-2, "B flat major", "B flat", "F", "E flat"},
        {-1, "F major", "F", "C", "B flat"},                {0, "C major", "C", "G", "F"},
        {1, "G major", "G", "D", "C"},                      {2, "D major", "D", "A", "G"},
        {3, "A major", "A", "E", "D"},                      {4, "E major", "E", "B", "A"},
        {5, "B major", "B", "F sharp", "E"},                {6, "F sharp major", "F sharp", "C sharp", "B"},
        {7, "C sharp major", "C sharp", "G sharp", "F sharp"},
    }, minors[] = {
        {-7, "A flat minor", "A flat", "E flat", "D flat"}, {-6, "E flat minor", "E flat", "B flat", "A flat"},
        {-5, "B flat minor", "B flat", "F", "E flat"},      {-4, "F minor", "F", "C", "B flat"},
        {-3, "C minor", "C", "G", "F"},                     {-2, "G minor", "G", "D", "C"},
        {-1, "D minor", "D", "A", "G"},                     {0, "A minor", "A", "E", "D"},
        {1, "E minor", "E", "B", "A"},                      {2, "B minor", "B", "F sharp", "E"},
        {3, "F sharp minor", "F sharp", "C sharp", "B"},    {4, "C sharp minor", "C sharp", "G sharp", "F sharp"},
        {5, "G sharp minor", "G sharp", "D sharp", "C sharp"}, {6, "D sharp minor", "D sharp", "A sharp", "G sharp"},
        {7, "A sharp minor", "A sharp", "E sharp", "D sharp"},
    };
    for (const auto* table : {&majors, &minors}) {
        for (const auto& row : *table) {
            const std::string mode = table == &majors ? "major" : "minor";
            // The text is the one the loader writes for this signature and mode.
            notation::KeySignature signature{.fifths = row.fifths, .mode = mode};
            ASSERT_EQ(signature.key_name(), row.text);
            const std::optional<notation::Key> key = key_of_text(row.text);
            ASSERT_TRUE(key) << row.text;
            EXPECT_EQ(key->tonic.name_in_words(), row.tonic) << row.text;
            EXPECT_EQ(notation::mode_name(key->mode), mode) << row.text;
            EXPECT_EQ(key->scale_degree(5).name_in_words(), row.dominant) << row.text;
            EXPECT_EQ(key->scale_degree(4).name_in_words(), row.fourth) << row.text;
        }
    }
}

TEST(KeyObject, EveryNameableSignatureReadsBackAndTheOthersAreRefused) {
    for (const std::string mode : {"major", "minor", "dorian", "mixolydian", ""}) {
        for (int fifths = -30; fifths <= 30; ++fifths) {
            notation::KeySignature signature{.fifths = fifths, .mode = mode};
            std::string text;
            try {
                text = signature.key_name();
            } catch (const notation::KeyError&) {
                text = std::to_string(fifths) + " sharps";  // what the loader writes instead
                EXPECT_FALSE(key_of_text(text)) << text;
                continue;
            }
            const std::optional<notation::Key> key = key_of_text(text);
            ASSERT_TRUE(key) << text;
            EXPECT_EQ(key->name(), text);
            EXPECT_EQ(key->fifths(), fifths) << text;
        }
    }
    for (const char* refused : {"unknown", "0 sharps", "3 sharps", "-4 sharps", "", "H major"})
        EXPECT_FALSE(key_of_text(refused)) << refused;
    // A text refused whole is read again without its mode words.
    EXPECT_EQ(key_of_text("G major minor")->name(), "G major");
}

TEST(HarmonicFunction, NamesTheNumeralAndTheFunctionOfItsDegree) {
    const struct {
        const char* key;
        std::vector<int> midi;
        const char* sentence;
    } cases[] = {
        {"C major", {60, 64, 67}, "Roman numeral I, serving a likely tonic function in C major"},
        {"C major", {62, 65, 69}, "Roman numeral ii, serving a likely predominant function in C major"},
        {"C major", {64, 67, 71}, "Roman numeral iii in C major"},
        {"C major", {65, 69, 72}, "Roman numeral IV, serving a likely predominant function in C major"},
        {"C major", {55, 59, 62, 65}, "Roman numeral V7, serving a likely dominant function in C major"},
        {"C major", {57, 60, 64}, "Roman numeral vi in C major"},
        {"C major", {59, 62, 65}, "Roman numeral viio, serving a likely dominant function in C major"},
        {"C major", {56, 60, 63}, "Roman numeral flat VI in C major"},
        // Keys are spoken in words, never as "F# minor" or "B- major".
        {"F sharp minor", {61, 65, 68, 71}, "Roman numeral V7, serving a likely dominant function in F sharp minor"},
        {"B flat major", {58, 62, 65}, "Roman numeral I, serving a likely tonic function in B flat major"},
        {"D dorian", {55, 59, 62}, "Roman numeral IV, serving a likely predominant function in D dorian"},
        // Two pitch classes, an octave doubling, or notes without a chord name say nothing.
        {"C major", {60, 67}, ""},
        {"C major", {48, 60, 67}, ""},
        {"C major", {60, 62, 64, 67}, ""},
        {"C major", {60, 64, 70}, ""},
        // Nor does a key the toolkit cannot read.
        {"unknown", {60, 64, 67}, ""},
        {"9 sharps", {60, 64, 67}, ""},
    };
    for (const auto& c : cases) {
        const ScoreDocument document = chord_in_key(c.midi, c.key);
        EXPECT_EQ(harmonic_function(document, document.event(0)), c.sentence) << c.key;
    }
}

TEST(HarmonicFunction, TheDegreeIsThatOfTheRootAsTheScoreSpellsIt) {
    const struct {
        const char* key;
        std::vector<int> midi;
        std::vector<std::string> written;  // as the loader speaks them
        const char* sentence;
    } cases[] = {
        // Raised roots: never the lowered degree a semitone above.
        {"B flat major", {66, 69, 72}, {"F sharp 4", "A4", "C5"},
         "Roman numeral sharp vo, serving a likely dominant function in B flat major"},
        {"B flat major", {57, 60, 66}, {"A3", "C4", "F sharp 4"},
         "Roman numeral sharp vo6, serving a likely dominant function in B flat major"},
        {"G major", {68, 71, 74}, {"G sharp 4", "B4", "D5"},
         "Roman numeral sharp io, serving a likely tonic function in G major"},
        {"C major", {61, 65, 68}, {"C sharp 4", "E sharp 4", "G sharp 4"},
         "Roman numeral sharp I, serving a likely tonic function in C major"},
        {"C major", {61, 65, 69}, {"C sharp 4", "E sharp 4", "G sharp  sharp 4"},
         "Roman numeral sharp I+, serving a likely tonic function in C major"},
        // Lowered roots stay lowered.
        {"C major", {56, 60, 63}, {"A flat 3", "C4", "E flat 4"}, "Roman numeral flat VI in C major"},
        {"C major", {65, 68, 73}, {"F4", "A flat 4", "D flat 5"},
         "Roman numeral flat II6, serving a likely predominant function in C major"},
        // The leading tone of a minor key is its seventh degree; its raised sixth is sharp.
        {"A minor", {68, 71, 74}, {"G sharp 4", "B4", "D5"},
         "Roman numeral viio, serving a likely dominant function in A minor"},
        {"A minor", {66, 69, 72}, {"F sharp 4", "A4", "C5"}, "Roman numeral sharp vio in A minor"},
        // A natural in a flat key is a raised degree.
        {"E flat major", {57, 61, 64}, {"A4", "C sharp 5", "E5"},
         "Roman numeral sharp IV, serving a likely predominant function in E flat major"},
    };
    for (const auto& c : cases) {
        const ScoreEvent chord{.measure_number = 1, .duration_quarters = 4.0, .pitches_midi = c.midi,
                               .pitches_spoken = c.written};
        const ScoreDocument document = ScoreBuilder().add(chord).key(1, c.key).document();
        EXPECT_EQ(harmonic_function(document, document.event(0)), c.sentence) << c.key << ": " << c.written.front();
    }
}

TEST(HarmonicFunction, GathersEveryNoteSoundingAtTheInstant) {
    // A held bass under an upper chord that begins later: G B D F together.
    const ScoreDocument document = ScoreBuilder()
                                       .key(1, "C major")
                                       .note(43, 0, 4, {.staff = 2})
                                       .notes({59, 62, 65}, 1, 1, {.staff = 1})
                                       .document();
    EXPECT_EQ(harmonic_function(document, event_at(document, 1.0)),
              "Roman numeral V7, serving a likely dominant function in C major");
    EXPECT_EQ(harmonic_function(document, event_at(document, 0.0, 2)), "");  // one note alone
}

// The previous chord from onset 0, the present one from onset 1, in `key`.
std::string cadence(const std::string& key, const std::vector<int>& previous, const std::vector<int>& present) {
    ScoreBuilder builder;
    builder.key(1, key);
    if (!previous.empty()) builder.notes(previous, 0, 1);
    const ScoreDocument document = builder.notes(present, 1, 1).document();
    return cadence_description(document, event_at(document, 1.0));
}

TEST(CadenceDescription, TheRootsOfThePreviousAndPresentHarmonyGiveTheCadence) {
    const std::vector<int> c{60, 64, 67}, f{65, 69, 72}, g{55, 59, 62}, g7{55, 59, 62, 65}, a_minor{57, 60, 64},
        d{62, 66, 69}, c_first_inversion{64, 67, 72};
    const struct {
        std::vector<int> previous;
        std::vector<int> present;
        const char* sentence;
    } cases[] = {
        {g, c, "This change suggests a strong dominant-to-tonic cadence"},
        {g7, c_first_inversion, "This change suggests a strong dominant-to-tonic cadence"},  // roots only
        {c, g, "This point may act as a half cadence, pausing on the dominant"},
        {g, g7, "This point may act as a half cadence, pausing on the dominant"},
        {d, g, "This point may act as a half cadence, pausing on the dominant"},
        {f, c, "This change suggests a plagal cadence"},
        {g, a_minor, "The dominant moves somewhere other than the tonic, suggesting a deceptive resolution"},
        {g, f, "The dominant moves somewhere other than the tonic, suggesting a deceptive resolution"},
        {g, {64}, ""},      // a single note has no root: no deceptive resolution
        {g, {60, 67}, ""},  // nor has an interval
        {c, f, ""},
        {{}, c, ""},  // the first event of the score
    };
    for (const auto& row : cases) EXPECT_EQ(cadence("C major", row.previous, row.present), row.sentence);
    EXPECT_EQ(cadence("unknown", g, c), "");
    // Sharp and flat root names are read as their pitch classes.
    EXPECT_EQ(cadence("F major", {58, 62, 65}, {53, 57, 60}), "This change suggests a plagal cadence");
    EXPECT_EQ(cadence("B minor", {54, 58, 61}, {59, 62, 66}),
              "This change suggests a strong dominant-to-tonic cadence");
}

TEST(CadenceDescription, OnlyNotesBeginningMoreThanAThousandthEarlierArePrevious) {
    // Rests are passed over; of the events at the latest earlier onset, the first in order counts.
    const ScoreDocument document = ScoreBuilder()
                                       .key(1, "C major")
                                       .notes({55, 59, 62}, 0, 1)
                                       .rest(1, 1)
                                       .notes({60, 64, 67}, 2, 1)
                                       .notes({60, 64, 67}, 2.0005, 1, {.staff = 2})
                                       .document();
    EXPECT_EQ(cadence_description(document, event_at(document, 2.0)),
              "This change suggests a strong dominant-to-tonic cadence");
    // Beginning only 0.0005 later, the first chord is not earlier than the second.
    EXPECT_EQ(cadence_description(document, event_at(document, 2.0005, 2)),
              "This change suggests a strong dominant-to-tonic cadence");
    const ScoreDocument rests_first = ScoreBuilder().key(1, "C major").rest(0, 1).notes({60, 64, 67}, 1, 1).document();
    EXPECT_EQ(cadence_description(rests_first, event_at(rests_first, 1.0)), "");
}

TEST(NotationFacts, ListsWhatTheNotationSaysInItsOrder) {
    EXPECT_EQ(notation_facts(ScoreEvent{}), std::vector<std::string>{});
    EXPECT_EQ(notation_facts(ScoreEvent{.tie_type = "stop", .is_pickup_measure = true}),
              (std::vector<std::string>{"This note completes a tie from the previous note",
                                        "This is in a pickup measure before the first complete bar"}));
    EXPECT_EQ(notation_facts(ScoreEvent{.tie_type = "start",
                                        .is_grace = true,
                                        .tuplet_description = "3 in the time of 2",
                                        .under_slur = true,
                                        .clef_name = "f",
                                        .clef_change = true,
                                        .repeat_description = "repeat ends, Repeat Starts"}),
              (std::vector<std::string>{"A tie begins here, so the note continues into the following tied note",
                                        "This is a grace note", "This note belongs to a tuplet: 3 in the time of 2",
                                        "This note is under a slur", "The staff changes to f clef here",
                                        "Repeat ends, repeat starts"}));
    EXPECT_EQ(notation_facts(ScoreEvent{.tie_type = "continue"}),
              std::vector<std::string>{"This note continues an existing tie"});
    EXPECT_EQ(notation_facts(ScoreEvent{.tie_type = "let-ring", .clef_change = true}), std::vector<std::string>{});
}

TEST(TextureDescription, OneLineSeveralPartsOrTheUpperLineOfAPart) {
    const Place second_part{.part = 1, .part_name = "Cello"};
    const struct {
        const char* name;
        ScoreDocument document;
        double onset;
        int staff;
        const char* sentence;
    } cases[] = {
        {"nothing sounds", ScoreBuilder().rest(0, 1).document(), 0, 1, ""},
        {"a chord alone", ScoreBuilder().notes({60, 64, 67}, 0, 1).document(), 0, 1,
         "The texture is currently a single musical line"},
        {"two parts together", ScoreBuilder().note(72, 0, 1).note(48, 0, 1, second_part).document(), 0, 1,
         "Several parts move together in a mostly homophonic texture"},
        {"two parts apart", ScoreBuilder().note(72, 0, 1).note(48, 0, 0.5, second_part).document(), 0, 1,
         "Several independent parts are active, creating a polyphonic texture"},
        {"the upper voice", ScoreBuilder().note(72, 0, 1).note(64, 0, 1, {.voice = "2"}).document(), 0, 1,
         "This event is likely carrying the upper melodic line while other material supports it"},
        // Equal top notes: the upper staff carries the line.
        {"same top, lower staff", ScoreBuilder().note(67, 0, 1).note(67, 0, 1, {.staff = 2}).document(), 0, 2,
         "This event is likely accompaniment or an inner line beneath the upper melody"},
        {"a rest under two staves",
         ScoreBuilder().note(72, 0, 2).note(48, 0, 2, {.staff = 2}).rest(1, 1, {.staff = 1, .voice = "2"}).document(),
         1, 1, "This event is likely accompaniment or an inner line beneath the upper melody"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texture_description(c.document, event_at(c.document, c.onset, c.staff)), c.sentence) << c.name;
    // Events without pitches on two staves: no upper line to place the event in.
    const ScoreDocument unpitched = ScoreBuilder()
                                        .add(ScoreEvent{.staff_number = 1, .voice_id = "1", .duration_quarters = 1})
                                        .add(ScoreEvent{.staff_number = 2, .voice_id = "1", .duration_quarters = 1})
                                        .document();
    EXPECT_EQ(texture_description(unpitched, unpitched.event(0)), "");
    // The second voice under the first on one staff.
    const ScoreDocument voices = ScoreBuilder().note(72, 0, 1).note(64, 0, 1, {.voice = "2"}).document();
    EXPECT_EQ(texture_description(voices, voices.event(1)),
              "This event is likely accompaniment or an inner line beneath the upper melody");
}

// One line of quarter notes (or the given lengths), one measure per four.
ScoreDocument line_of_notes(const std::vector<int>& midi, const std::vector<double>& lengths = {}) {
    ScoreBuilder builder;
    double onset = 0;
    for (std::size_t i = 0; i < midi.size(); ++i) {
        const double length = lengths.empty() ? 1.0 : lengths[i];
        builder.note(midi[i], onset, length);
        onset += length;
    }
    return builder.document();
}

TEST(TransposedMotif, AnEarlierLineSegmentWithTheSameStepsAndLengths) {
    // Events 4 to 7 repeat events 0 to 3 a fourth higher.
    const ScoreDocument fourth_higher = line_of_notes({60, 62, 64, 60, 65, 67, 69, 65});
    for (int index = 0; index < 8; ++index)
        EXPECT_EQ(transposed_motif_description(fourth_higher, fourth_higher.event(index)),
                  index == 4 ? "This four-event motif repeats material from measure 1, transposed 5 semitones higher"
                             : "")
            << index;

    const ScoreDocument lower = line_of_notes({67, 69, 71, 67, 50, 66, 68, 70, 66});
    EXPECT_EQ(transposed_motif_description(lower, lower.event(5)),
              "This four-event motif repeats material from measure 1, transposed 1 semitone lower");
    // The earliest match is named: both earlier motifs are the same figure.
    const ScoreDocument exact = line_of_notes({60, 62, 64, 60, 60, 62, 64, 60, 60, 62, 64, 60});
    EXPECT_EQ(transposed_motif_description(exact, exact.event(8)),
              "This four-event motif repeats material first heard in measure 1");

    // Another motif length is named in digits; a length below one finds nothing.
    EXPECT_EQ(transposed_motif_description(fourth_higher, fourth_higher.event(4), 2),
              "This 2-event motif repeats material from measure 1, transposed 5 semitones higher");
    EXPECT_EQ(transposed_motif_description(fourth_higher, fourth_higher.event(4), 0), "");

    // Lengths compare after rounding to thousandths.
    const ScoreDocument rounded_equal =
        line_of_notes({60, 62, 64, 60, 65, 67, 69, 65}, {0.3333, 1, 1, 1, 0.33334, 1, 1, 1});
    EXPECT_NE(transposed_motif_description(rounded_equal, rounded_equal.event(4)), "");
    const ScoreDocument one_length_differs =
        line_of_notes({60, 62, 64, 60, 65, 67, 69, 65}, {1, 1, 1, 1, 1, 1, 1.002, 1});
    EXPECT_EQ(transposed_motif_description(one_length_differs, one_length_differs.event(4)), "");

    // Only the event's own line counts, and a rest has no motif.
    const ScoreDocument other_voice = ScoreBuilder()
                                          .note(60, 0, 1).note(62, 1, 1).note(64, 2, 1).note(60, 3, 1)
                                          .note(65, 4, 1, {.voice = "2"}).note(67, 5, 1, {.voice = "2"})
                                          .note(69, 6, 1, {.voice = "2"}).note(65, 7, 1, {.voice = "2"})
                                          .rest(8, 1)
                                          .document();
    EXPECT_EQ(transposed_motif_description(other_voice, event_at(other_voice, 4.0)), "");
    EXPECT_EQ(transposed_motif_description(other_voice, event_at(other_voice, 8.0)), "");
}

TEST(RichExplanation, AppendsEveryRemarkWithItsFullStop) {
    const ScoreDocument nothing = ScoreBuilder().rest(0, 1).document();
    EXPECT_EQ(rich_explanation(nothing, nothing.event(0), ""), "");
    EXPECT_EQ(rich_explanation(nothing, nothing.event(0), "  A rest.  "), "A rest.");

    const ScoreDocument single = ScoreBuilder().note(60, 0, 1).document();
    EXPECT_EQ(rich_explanation(single, single.event(0), "Base."),
              "Base. The texture is currently a single musical line.");
    EXPECT_EQ(rich_explanation(single, single.event(0), ""), "The texture is currently a single musical line.");

    // Function, cadence, texture, then the notation facts.
    ScoreEvent tied{.measure_number = 1, .absolute_offset = 1, .duration_quarters = 1, .pitches_midi = {60, 64, 67},
                    .pitches_spoken = {"C4", "E4", "G4"}, .tie_type = "stop", .is_pickup_measure = true};
    const ScoreDocument cadence = ScoreBuilder().key(1, "C major").notes({55, 59, 62}, 0, 1).add(tied).document();
    EXPECT_EQ(rich_explanation(cadence, cadence.event(1), "Base."),
              "Base. Roman numeral I, serving a likely tonic function in C major. This change suggests a strong "
              "dominant-to-tonic cadence. The texture is currently a single musical line. This note completes a tie "
              "from the previous note. This is in a pickup measure before the first complete bar.");
}

}  // namespace
}  // namespace brisel
