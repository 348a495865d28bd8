// The examples of docs/braille.md, read from the page itself, built with the
// toolkit's operations and compared cell by cell.
#include "braille_music_builder.hpp"

#include "notation/braille.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using notation::braille::Options;
using notation::braille::to_braille_ascii;

struct Example {
    int line = 0;        // in docs/braille.md
    std::string music;   // the music language, or "fixture heading|no-heading"
    std::string braille; // lines joined by "\n"
    bool score = false;
    // A block of MusicXML measures: `music` holds the block's words
    // ("heading", "export", "live") and `xml` the measures.
    bool musicxml = false;
    std::string xml;
};

std::string trim(std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The cells of a markdown table row, split at "|" that are not escaped.
std::vector<std::string> table_cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (row[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

bool backticked(const std::string& cell) { return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`'; }

bool starts_with_braille(const std::string& text) {
    // U+2800 to U+28FF is E2 A0 80 to E2 A3 BF.
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xE2 &&
           (static_cast<unsigned char>(text[1]) & 0xFC) == 0xA0;
}

std::vector<Example> read_examples() {
    std::istringstream page(test_support::read_file(test_support::source_dir() / "docs" / "braille.md"));
    std::vector<Example> examples;
    std::string line;
    int number = 0;
    while (std::getline(page, line)) {
        ++number;
        if (line.rfind("```braille-example", 0) == 0 || line.rfind("```braille-score", 0) == 0 ||
            line.rfind("```braille-musicxml", 0) == 0) {
            Example example;
            example.line = number;
            example.score = line.rfind("```braille-score", 0) == 0;
            example.musicxml = line.rfind("```braille-musicxml", 0) == 0;
            if (example.score) example.music = trim(line.substr(std::string("```braille-score").size()));
            if (example.musicxml) example.music = trim(line.substr(std::string("```braille-musicxml").size()));
            std::vector<std::string> braille;
            while (std::getline(page, line) && line != "```") {
                ++number;
                if (line.rfind("music: ", 0) == 0) example.music = line.substr(7);
                else if (example.musicxml && trim(line).rfind("<", 0) == 0) example.xml += line + "\n";
                else braille.push_back(line);
            }
            ++number;
            for (std::size_t i = 0; i < braille.size(); ++i) example.braille += (i ? "\n" : "") + braille[i];
            examples.push_back(example);
            continue;
        }
        if (line.rfind("| `", 0) != 0) continue;
        const std::vector<std::string> cells = table_cells(line);
        if (cells.size() < 2 || !backticked(cells[0]) || !backticked(cells[1])) continue;
        const std::string braille = cells[1].substr(1, cells[1].size() - 2);
        if (!starts_with_braille(braille)) continue;
        examples.push_back(Example{number, cells[0].substr(1, cells[0].size() - 2), braille, false});
    }
    return examples;
}

// The measures of a MusicXML example as a score of one part; the first
// measure gets four divisions to the quarter note.
notation::Score musicxml_example(const Example& example) {
    std::string measures = example.xml;
    if (measures.find("<measure") == std::string::npos) measures = "<measure number=\"1\">" + measures + "</measure>";
    const std::size_t first = measures.find('>', measures.find("<measure")) + 1;
    measures.insert(first, "<attributes><divisions>4</divisions></attributes>");
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"4.0\"><part-list>"
        "<score-part id=\"P1\"><part-name>Music</part-name></score-part></part-list><part id=\"P1\">" +
        measures + "</part></score-partwise>";
    return notation::read_musicxml(document, "example.musicxml");
}

std::string translate(const Example& example) {
    if (example.musicxml) {
        const notation::Score score = musicxml_example(example);
        const auto has = [&](const char* word) { return example.music.find(word) != std::string::npos; };
        if (has("live")) {
            // Measure by measure, as the live braille line writes a staff:
            // each with what the part has in force there, joined by a blank.
            const notation::Part& part = score.parts.front();
            const auto in_force = notation::braille::staff_measure_options(part, 1);
            std::string line;
            for (std::size_t m = 0; m < part.measures.size(); ++m)
                line += (m > 0 ? "\u2800" : "") + notation::braille::translate_measure(part.measures[m], in_force[m]).text;
            return line;
        }
        Options options = has("export") ? notation::braille::transcriber_options() : Options{};
        options.show_heading = has("heading");
        options.show_first_measure_number = has("numbers");
        return notation::braille::translate_score(score, options);
    }
    if (!example.score) {
        const braille_test::Built built = braille_test::build(example.music);
        return notation::braille::translate_part(built.part, built.options);
    }
    std::istringstream words(example.music);
    std::string fixture, heading, forms;
    words >> fixture >> heading >> forms;
    const notation::Score score =
        notation::read_score_file(test_support::fixtures_dir() / "notation" / fixture);
    Options options = forms == "export" ? notation::braille::transcriber_options() : Options{};
    options.show_heading = heading == "heading";
    return notation::braille::translate_score(score, options);
}

TEST(BrailleGolden, EveryExampleOfTheRulesPage) {
    const std::vector<Example> examples = read_examples();
    // The page has examples for every rule; a parse that finds few means the
    // page's format and this reader drifted apart.
    ASSERT_GE(examples.size(), 70u);
    for (const Example& example : examples) {
        SCOPED_TRACE("docs/braille.md line " + std::to_string(example.line) + ": " + example.music);
        std::string actual;
        try {
            actual = translate(example);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "translation failed: " << error.what();
            continue;
        }
        EXPECT_EQ(actual, example.braille) << "expected (ASCII):\n"
                                           << to_braille_ascii(example.braille) << "\nactual (ASCII):\n"
                                           << to_braille_ascii(actual) << "\nactual:\n"
                                           << actual;
    }
}

// Every whole-score example of the page also keeps to its line length.
TEST(BrailleGolden, ScoreExamplesKeepToFortyCells) {
    for (const Example& example : read_examples()) {
        if (!example.score) continue;
        std::istringstream lines(translate(example));
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(notation::braille::cell_count(line), 40u) << line;
    }
}

}  // namespace
