// The Roman-numeral rules as docs/roman-numerals.md gives them: every row of
// its example tables is read from the page and checked here, so the page and
// the toolkit cannot drift apart.
#include "notation/roman.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace notation {
namespace {

struct Example {
    std::string key;
    std::string notes;
    std::string numeral;
    int degree = 0;
};

std::vector<std::string> cells_of(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            const auto first = cell.find_first_not_of(' ');
            const auto last = cell.find_last_not_of(' ');
            cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// The rows of every table headed "| key | notes, lowest first | numeral | degree |".
std::vector<Example> examples_on_the_page() {
    std::istringstream page(test_support::read_file(test_support::source_dir() / "docs" / "roman-numerals.md"));
    std::vector<Example> examples;
    bool in_table = false;
    for (std::string line; std::getline(page, line);) {
        if (line == "| key | notes, lowest first | numeral | degree |") {
            in_table = true;
            std::getline(page, line);  // the rule under the header
            continue;
        }
        if (!line.starts_with("|")) {
            in_table = false;
            continue;
        }
        if (!in_table) continue;
        const std::vector<std::string> cells = cells_of(line);
        if (cells.size() != 4) ADD_FAILURE() << "a row of four cells was expected: " << line;
        else examples.push_back({cells[0], cells[1], cells[2], std::stoi(cells[3])});
    }
    return examples;
}

std::vector<Pitch> pitches_of(const std::string& notes) {
    std::istringstream words(notes);
    std::vector<Pitch> pitches;
    for (std::string name; words >> name;) pitches.push_back(Pitch::parse(name));
    return pitches;
}

// The chord of the notes, read with its root spelled as the notes spell it.
RomanNumeral numeral_of(const std::string& notes, const Key& key) {
    const std::vector<Pitch> pitches = pitches_of(notes);
    std::vector<int> midi;
    for (const Pitch& pitch : pitches) midi.push_back(pitch.midi());
    const Chord chord(midi);
    const ChordReading reading = chord.identify();
    for (const Pitch& pitch : pitches)
        if (pitch.pitch_class() == reading.root) return roman_numeral(chord, key, pitch);
    return roman_numeral(chord, key);
}

TEST(RomanNumeralsPage, EveryExampleReadsAsThePageSays) {
    const std::vector<Example> examples = examples_on_the_page();
    // The page's four example tables, about eighty rows; a broken table must not pass silently.
    ASSERT_GT(examples.size(), 70u);
    for (const Example& example : examples) {
        const RomanNumeral numeral = numeral_of(example.notes, Key::parse(example.key));
        EXPECT_EQ(numeral.figure, example.numeral) << example.notes << " in " << example.key;
        EXPECT_EQ(numeral.scale_degree(), example.degree) << example.notes << " in " << example.key;
    }
}

}  // namespace
}  // namespace notation
