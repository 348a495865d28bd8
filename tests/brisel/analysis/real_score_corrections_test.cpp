// What real scores showed the analysis getting wrong, on small fixtures of our
// own loaded as the program loads them: keys whose file states no mode, chords
// in flat keys, and the phrase blocks after a pickup.
#include "brisel/analysis/intelligence.hpp"
#include "brisel/analysis/musical_intelligence.hpp"
#include "brisel/analysis/wow.hpp"
#include "brisel/analysis/wow_explanations.hpp"
#include "support/score_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace brisel {
namespace {

// Compares the texts the analysis produces with fixed expected strings, using scores read from
// disk and one-chord documents built in memory. A row of a case table supplies the input,
// first_in_measure or the document's event list supplies the event, and a free analysis function
// turns document and event into the name or range compared. The document goes along with the event
// because the key in force can decide how a pitch is spelled. Events are references into their
// document, so the tests keep the document in a local for as long as they use them.
ScoreDocument load_fixture(const std::string& name) {
    return load_score(std::filesystem::path(LIROVEL_FIXTURES_DIR) / "analysis" / name);
}

// The first event of each measure that sounds, by measure number.
const ScoreEvent& first_in_measure(const ScoreDocument& document, int measure) {
    // Returns a reference into document.events, so the caller's document must outlive it; a
    // temporary document would leave it dangling.
    for (const ScoreEvent& event : document.events)
        if (event.measure_number == measure && !event.is_rest) return event;
    // Reached when the measure is absent or holds nothing but rests. Throwing makes the test fail
    // with the measure number, since there is no event to refer to.
    throw std::out_of_range("no event in measure " + std::to_string(measure));
}

TEST(KeyWithoutAStatedMode, EachPieceIsNamedInTheModeItsMusicShows) {
    const struct {
        const char* file;
        const char* key;
        // Position m stands for measure m + 1, and an empty list skips the check. The lower-case i
        // in measure 3 of the D flat piece is a minor chord on the tonic of a major key: it must
        // keep its tonic function without turning the key itself minor.
        std::vector<const char*> functions;  // of the first event of each measure; none for a melody alone
        const char* closing_cadence;
    } pieces[] = {
        {"c_minor_without_mode.musicxml",
         "C minor",
         {"Roman numeral i, serving a likely tonic function in C minor",
          "Roman numeral iv, serving a likely predominant function in C minor",
          "Roman numeral V, serving a likely dominant function in C minor",
          "Roman numeral i, serving a likely tonic function in C minor"},
         "This change suggests a strong dominant-to-tonic cadence"},
        {"a_minor_without_mode.musicxml", "A minor", {}, ""},
        {"d_flat_major_written_flats.musicxml",
         "D flat major",
         {"Roman numeral I, serving a likely tonic function in D flat major",
          "Roman numeral IV, serving a likely predominant function in D flat major",
          "Roman numeral i, serving a likely tonic function in D flat major",
          "Roman numeral V7, serving a likely dominant function in D flat major",
          "Roman numeral I, serving a likely tonic function in D flat major"},
         "This change suggests a strong dominant-to-tonic cadence"},
        // A stated mode is kept as it is.
        {"cadence_c_major.musicxml", "C major", {}, "This change suggests a strong dominant-to-tonic cadence"},
        {"cadence_a_minor.musicxml", "A minor", {}, "This change suggests a strong dominant-to-tonic cadence"},
    };
    for (const auto& piece : pieces) {
        const ScoreDocument document = load_fixture(piece.file);
        EXPECT_EQ(document.key_signature_at(1), piece.key) << piece.file;
        // The comma closes the key name, so a longer name that merely begins with the expected
        // words does not match.
        EXPECT_NE(document.summary().find(std::string("Opening key ") + piece.key + ","), std::string::npos)
            << document.summary();
        for (std::size_t m = 0; m < piece.functions.size(); ++m) {
            const ScoreEvent& event = first_in_measure(document, static_cast<int>(m) + 1);
            EXPECT_EQ(harmonic_function(document, event), piece.functions[m]) << piece.file << " measure " << m + 1;
        }
        // The cadence is asked for at the last event, the chord of arrival: in the C minor piece
        // that is the i of measure 4, reached from the V of measure 3.
        EXPECT_EQ(cadence_description(document, document.events.back()), piece.closing_cadence) << piece.file;
    }
}

TEST(KeyWithoutAStatedMode, TheCorpusKeysKeepTheModesTheirFileStates) {
    // 13a states major and minor in turn for every signature from seven flats
    // to seven sharps; its notes are no tonal music, so only the stated mode can
    // give these names.
    const ScoreDocument document = load_score(std::filesystem::path(LIROVEL_CORPUS_DIR) / "musicxml-test-suite" /
                                              "xmlFiles" / "13a-KeySignatures.xml");
    std::vector<std::string> names;
    // The comparison below goes by position, so the keys are collected in the order the document
    // holds them.
    for (const auto& [measure, key] : document.key_signatures) names.push_back(key);
    // An assertion that stops the test, because begin() + 30 below would run past the end of a
    // shorter list.
    ASSERT_GE(names.size(), 30u);
    // Fifteen signatures with two modes each give thirty names. Neighbours share a signature: C
    // flat major and A flat minor both have seven flats.
    const std::vector<std::string> expected = {
        "C flat major",  "A flat minor",  "G flat major", "E flat minor",  "D flat major",  "B flat minor",
        "A flat major",  "F minor",       "E flat major", "C minor",       "B flat major",  "G minor",
        "F major",       "D minor",       "C major",      "A minor",       "G major",       "E minor",
        "D major",       "B minor",       "A major",      "F sharp minor", "E major",       "C sharp minor",
        "B major",       "G sharp minor", "F sharp major", "D sharp minor", "C sharp major", "A sharp minor",
    };
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 30), expected);
}

TEST(ChordSpelling, ChordsAreNamedAsTheScoreWritesThem) {
    const ScoreDocument document = load_fixture("d_flat_major_written_flats.musicxml");
    const struct {
        int measure;
        const char* spoken;
        // Listed upwards from C by sounding pitch, not from the root or the bass. The G flat triad
        // of measure 2 therefore starts with D flat, and the A flat seventh of measure 4 with C.
        std::vector<std::string> pitch_names;
    } cases[] = {
        {1, "D flat major triad, root position", {"D flat", "F", "A flat"}},
        {2, "G flat major triad, root position", {"D flat", "G flat", "B flat"}},
        {3, "D flat minor triad, root position", {"D flat", "F flat", "A flat"}},  // never "C sharp minor"
        {4, "A flat dominant seventh chord, root position", {"C", "E flat", "G flat", "A flat"}},
        {5, "D flat major triad, root position", {"D flat", "F", "A flat"}},
    };
    for (const auto& c : cases) {
        const HarmonyRecognition harmony = recognise_harmony(document, first_in_measure(document, c.measure));
        EXPECT_EQ(harmony.spoken_name, c.spoken) << c.measure;
        EXPECT_EQ(harmony.pitch_names, c.pitch_names) << c.measure;
    }
}

TEST(ChordSpelling, NotesWithoutASpellingOfTheirOwnTakeTheKeyInForce) {
    const struct {
        // The key text alone decides the spelling here. 49, 53, 56 and 61, 65, 68 are the same
        // notes an octave apart, yet they are D flat under "D flat major" and C sharp under "4
        // sharps", which names no tonic.
        const char* key;
        std::vector<int> midi;
        // The inversion follows from the lowest note: 49, 54, 58 is C sharp, F sharp, A sharp, so
        // the fifth of F sharp major lies in the bass. 56, 59, 62, 65 is stacked in equal steps of
        // three semitones, so its intervals alone would not single out a root.
        const char* spoken;
    } cases[] = {
        {"D flat major", {49, 53, 56}, "D flat major triad, root position"},
        {"D flat major", {56, 60, 63, 66}, "A flat dominant seventh chord, root position"},
        {"B flat minor", {53, 57, 60}, "F major triad, root position"},            // the raised seventh is A
        {"C minor", {55, 59, 62}, "G major triad, root position"},
        {"E major", {49, 54, 58}, "F sharp major triad, second inversion, with C sharp in the bass"},
        {"A minor", {56, 59, 62, 65}, "G sharp diminished seventh chord, root position"},  // the leading tone
        {"C major", {56, 60, 63}, "A flat major triad, root position"},           // the fixed names, as ever
        {"unknown", {61, 65, 68}, "C sharp major triad, root position"},
        {"4 sharps", {61, 65, 68}, "C sharp major triad, root position"},
        {"3 sharps", {63, 67, 70}, "D sharp major triad, root position"},
    };
    for (const auto& c : cases) {
        // The spoken pitches are left unset, which forces the names to come from the key.
        ScoreEvent chord{.measure_number = 1, .duration_quarters = 1.0, .pitches_midi = c.midi};
        const ScoreDocument document = test::ScoreBuilder().add(chord).key(1, c.key).document();
        EXPECT_EQ(recognise_harmony(document, document.events.front()).spoken_name, c.spoken) << c.key;
    }
}

TEST(ChordSpelling, NaturalsInSharpMinorKeysKeepTheNamesTheScoreGivesThem) {
    const struct {
        const char* key;
        std::vector<int> midi;
        // Runs parallel to midi, one name for each number. The octave belongs to the written
        // letter: 60 is C4 but also B sharp 3, a semitone above B3. The expected names drop the
        // octave, including the minus sign of C-1.
        std::vector<std::string> written;  // as the loader speaks them
        const char* spoken;
        std::vector<std::string> pitch_names;
    } cases[] = {
        {"C sharp minor", {60}, {"C4"}, "single note, C", {"C"}},  // never "B sharp"
        {"C sharp minor", {48, 52, 55}, {"C3", "E3", "G3"}, "C major triad, root position", {"C", "E", "G"}},
        {"C sharp minor", {56, 60, 63}, {"G sharp 3", "B sharp 3", "D sharp 4"}, "G sharp major triad, root position",
         {"B sharp", "D sharp", "G sharp"}},
        {"F sharp minor", {62, 65, 69}, {"D4", "F4", "A4"}, "D minor triad, root position", {"D", "F", "A"}},
        {"F sharp minor", {55, 59, 62}, {"G3", "B3", "D4"}, "G major triad, root position", {"D", "G", "B"}},
        {"F sharp minor", {53, 57}, {"F3", "A3"}, "major third, F to A", {"F", "A"}},
        {"F sharp minor", {61, 65, 68}, {"C sharp 4", "E sharp 4", "G sharp 4"}, "C sharp major triad, root position",
         {"C sharp", "E sharp", "G sharp"}},
        {"C sharp minor", {0}, {"C-1"}, "single note, C", {"C"}},  // the lowest octave, spoken with its sign
    };
    for (const auto& c : cases) {
        // With both number and spelling given, the spelling must win over the key: 60 in C sharp
        // minor is C in the first case and B sharp in the G sharp triad.
        const ScoreEvent chord{.measure_number = 1, .duration_quarters = 1.0, .pitches_midi = c.midi,
                               .pitches_spoken = c.written};
        const ScoreDocument document = test::ScoreBuilder().add(chord).key(1, c.key).document();
        const HarmonyRecognition harmony = recognise_harmony(document, document.events.front());
        EXPECT_EQ(harmony.spoken_name, c.spoken) << c.key << ": " << c.written.front();
        EXPECT_EQ(harmony.pitch_names, c.pitch_names) << c.key << ": " << c.written.front();
    }
}

TEST(PhrasesAfterAPickup, TheBlocksCountFromTheFirstFullMeasureAndThePickupJoinsTheFirst) {
    // Held by shared pointer because analyse_score below takes it that way; the other calls read
    // the same document by reference.
    const auto document = std::make_shared<const ScoreDocument>(load_fixture("pickup_phrases.musicxml"));
    // The expected ranges assume that measure 0 is marked as a pickup, so the test stops here if
    // it is not.
    ASSERT_TRUE(first_in_measure(*document, 0).is_pickup_measure);
    const struct {
        // Measures 0, 1 and 4 probe the start, the first full measure and the end of the first
        // block; 5 and 6 are the whole of the second. Blocks of four counted from measure 1 give 1
        // to 4 and a short 5 to 6, and the pickup stretches the first to 0 to 4. Counting from 0
        // would wrongly end it at 3.
        int measure;
        std::pair<int, int> bounds;
        std::pair<int, int> place;  // number and count
    } cases[] = {
        {0, {0, 4}, {1, 2}}, {1, {0, 4}, {1, 2}}, {4, {0, 4}, {1, 2}}, {5, {5, 6}, {2, 2}}, {6, {5, 6}, {2, 2}},
    };
    for (const auto& c : cases) {
        const ScoreEvent& event = first_in_measure(*document, c.measure);
        EXPECT_EQ(phrase_bounds(*document, event), c.bounds) << c.measure;
        const PhrasePlace place = phrase_place(*document, event);
        EXPECT_EQ(std::make_pair(place.number, place.count), c.place) << c.measure;
    }
    // The spoken text must give the same place and bounds as the two functions checked above.
    EXPECT_NE(musical_gps(*document, first_in_measure(*document, 5))
                  .find("Estimated phrase region 2 of approximately 2, measures 5 through 6."),
              std::string::npos);
    const ScoreAnalysis analysis = analyse_score(document);
    // The ranges for the whole score must match those found event by event. The extra parentheses
    // keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(analysis.phrase_ranges, (std::vector<std::pair<int, int>>{{0, 4}, {5, 6}}));
}

}  // namespace
}  // namespace brisel
