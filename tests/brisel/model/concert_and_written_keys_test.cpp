// The score's key is what its pitched parts sound: a transposing part's
// signature is heard at concert pitch, a percussion part's says nothing, and a
// mode one part states holds for all. Each part's own key stays the one it
// writes, for the K key and the braille its player reads.
#include "brisel/analysis/musical_intelligence.hpp"
#include "brisel/model/model.hpp"
#include "brisel/navigation/reading_texts.hpp"
#include "brisel/speech_braille/braille_export.hpp"
#include "brisel/speech_braille/live_braille.hpp"
#include "notation/key.hpp"
#include "support/recording_screen_reader_kit.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace brisel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Braille signs: a sharp, a flat, and 4/4 (number sign, 4, 4 lowered).
const std::string SHARP = "\u2829";
const std::string FLAT = "\u2823";
const std::string FOUR_FOUR = "\u283c\u2819\u2832";

ScoreDocument load_keys_fixture(const std::string& name) {
    return load_score(test_support::fixtures_dir() / "keys" / name);
}

const ScoreEvent& first_of(const ScoreDocument& document, int part, int measure) {
    for (const ScoreEvent& event : document.events)
        if (event.part_index == part && event.measure_number == measure && !event.is_rest) return event;
    throw std::out_of_range("no event of part " + std::to_string(part) + " in measure " + std::to_string(measure));
}

TEST(ConcertAndWrittenKeys, TheScoreSoundsOneKeyAndEachPartKeepsTheKeyItWrites) {
    const struct {
        const char* file;
        int part;
        int measure;
        const char* score_key;    // announced, and the key of the numerals
        const char* written_key;  // what the K key says in that part
        const char* numeral;      // at the part's first event of the measure
        std::string braille;      // the focused item's braille opens with the written key
    } cases[] = {
        // Only the first of four parts states minor; the others write the signature alone.
        {"four_parts_minor_stated_once.musicxml", 3, 2, "A minor", "A minor",
         "Roman numeral iv, serving a likely predominant function in A minor", FOUR_FOUR},
        {"four_parts_minor_stated_once.musicxml", 0, 3, "A minor", "A minor",
         "Roman numeral V, serving a likely dominant function in A minor", FOUR_FOUR},
        // B flat clarinets write F major and sound E flat major; the drum part last counts for nothing.
        {"clarinets_and_percussion.musicxml", 0, 1, "E flat major", "F major",
         "Roman numeral I, serving a likely tonic function in E flat major", FLAT + FOUR_FOUR},
        {"clarinets_and_percussion.musicxml", 0, 2, "E flat major", "F major",
         "Roman numeral V, serving a likely dominant function in E flat major", FLAT + FOUR_FOUR},
        // In B flat the part writes D major, in A it writes E flat major: C major sounds throughout.
        {"clarinet_changes_to_a.musicxml", 0, 1, "C major", "D major",
         "Roman numeral I, serving a likely tonic function in C major", SHARP + SHARP + FOUR_FOUR},
        {"clarinet_changes_to_a.musicxml", 0, 3, "C major", "E flat major",
         "Roman numeral V, serving a likely dominant function in C major", FLAT + FLAT + FLAT + FOUR_FOUR},
        {"clarinet_changes_to_a.musicxml", 0, 4, "C major", "E flat major",
         "Roman numeral I, serving a likely tonic function in C major", FLAT + FLAT + FLAT + FOUR_FOUR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", part " + std::to_string(c.part) + ", measure " + std::to_string(c.measure));
        const ScoreDocument document = load_keys_fixture(c.file);
        const ScoreEvent& event = first_of(document, c.part, c.measure);
        EXPECT_EQ(document.key_signature_at(c.measure), c.score_key);
        EXPECT_THAT(document.summary(), HasSubstr(std::string("Opening key ") + document.key_signature_at(1) + ","));
        EXPECT_EQ(harmonic_function(document, event), c.numeral);
        EXPECT_EQ(information_text(document, event, 'k'), std::string("Key signature: ") + c.written_key);
        EXPECT_THAT(focused_item_to_braille(document, event).unicode_braille, StartsWith(c.braille + "\u2800"));
    }
}

TEST(ConcertAndWrittenKeys, TheLiveLineOpensWithTheKeyThePartWrites) {
    const auto document = std::make_shared<const ScoreDocument>(load_keys_fixture("clarinet_changes_to_a.musicxml"));
    test_support::RecordingScreenReaderKit kit;
    BrailleService channel(kit);
    // Wide enough for the change to A (and its words) to stand on the
    // line's first page, where the context is shown.
    LiveBrailleController live(channel, {.width = 80});
    live.configure(true, 80);
    live.set_document(document);
    EXPECT_THAT(live.show_event(&first_of(*document, 0, 1)), StartsWith(SHARP + SHARP + "\u2800" + FOUR_FOUR + "\u2800"));
    EXPECT_THAT(live.show_event(&first_of(*document, 0, 3)),
                StartsWith(FLAT + FLAT + FLAT + "\u2800" + FOUR_FOUR + "\u2800"));
}

// Chorale files state the mode in the soprano and leave it out (or state
// "major") in the other voices: every chorale of the corpus is named in the
// mode its first part states.
TEST(ConcertAndWrittenKeys, EveryChoraleOfTheCorpusIsNamedInTheModeItsFirstPartStates) {
    const std::filesystem::path folder = test_support::corpus_dir() / "tonal-dev";
    std::istringstream table(test_support::read_file(folder / "keys.tsv"));
    std::string line;
    std::getline(table, line);  // the header
    int chorales = 0;
    while (std::getline(table, line)) {
        std::istringstream cells(line);
        std::string file, fifths, mode, key;
        if (!std::getline(cells, file, '\t') || !std::getline(cells, fifths, '\t') || !std::getline(cells, mode, '\t') ||
            !std::getline(cells, key, '\t'))
            continue;
        const ScoreDocument document = load_score(folder / file);
        ASSERT_FALSE(document.key_signatures.empty()) << file;
        const std::string named = document.key_signatures.begin()->second;
        EXPECT_EQ(notation::Key::parse(named).mode, notation::Key::parse(key).mode) << file << " named " << named;
        ++chorales;
    }
    EXPECT_EQ(chorales, 101);
}

}  // namespace
}  // namespace brisel
