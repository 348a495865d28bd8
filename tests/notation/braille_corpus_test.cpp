// The translator on the public MusicXML test suite: every file as a whole
// score (or a readable refusal), no line over the maximum, and prefix
// stability on every measure of every staff.
#include "braille_music_builder.hpp"

#include "notation/braille.hpp"
#include "notation/braille_literary.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace notation;
using braille::Options;

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles"))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

using braille_test::lines_of;

struct CorpusScore {
    std::string name;
    Score score;
};

// Every corpus file the reader reads, read once; the reader's own refusals
// are its tests' business.
const std::vector<CorpusScore>& corpus_scores() {
    static const std::vector<CorpusScore> scores = [] {
        std::vector<CorpusScore> read;
        for (const fs::path& file : corpus_files()) {
            try {
                read.push_back({file.filename().string(), read_score_file(file)});
            } catch (const ReadError&) {
            }
        }
        return read;
    }();
    return scores;
}

// Every score file of the whole corpus (MusicXML, compressed MusicXML and
// MIDI, in every folder) that the reader reads.
const std::vector<CorpusScore>& every_corpus_score() {
    static const std::vector<CorpusScore> scores = [] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(test_support::corpus_dir())) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() &&
                (extension == ".xml" || extension == ".musicxml" || extension == ".mxl" || extension == ".mid"))
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        std::vector<CorpusScore> read;
        for (const fs::path& file : files) {
            try {
                read.push_back({fs::relative(file, test_support::corpus_dir()).string(), read_score_file(file)});
            } catch (const ReadError&) {
            }
        }
        return read;
    }();
    return scores;
}

// The live line's way of joining the translator's lines into one.
std::string single_line(const std::string& text) {
    const std::string blank = "\u2800";
    std::string joined;
    for (std::string line : lines_of(text)) {
        while (line.rfind(blank, 0) == 0) line.erase(0, blank.size());
        while (line.size() >= blank.size() && line.compare(line.size() - blank.size(), blank.size(), blank) == 0)
            line.erase(line.size() - blank.size());
        if (line.empty()) continue;
        if (!joined.empty()) joined += blank;
        joined += line;
    }
    return joined;
}

std::size_t common_cells(const std::string& a, const std::string& b) {
    std::size_t bytes = 0;
    while (bytes < a.size() && bytes < b.size() && a[bytes] == b[bytes]) ++bytes;
    // Back to the start of the character that differs.
    while (bytes > 0 && bytes < a.size() && (static_cast<unsigned char>(a[bytes]) & 0xC0) == 0x80) --bytes;
    return braille::cell_count(a.substr(0, bytes));
}

// Where an event's sign group begins: the last place a line may end at or
// before its first cell. Removing the event takes the signs that open its
// group with it (the in-accord sign of a voice it alone holds, a repeat or
// ending sign's separator).
std::size_t unit_start(const braille::MeasureBraille& cells, std::size_t start) {
    std::size_t unit = 0;
    for (const std::size_t at : cells.breaks)
        if (at <= start) unit = std::max(unit, at);
    return unit;
}

std::string one_measure_part(const Measure& measure) {
    Part part;
    part.insert(Rational(), measure);
    Options options;
    options.show_heading = false;
    options.show_first_measure_number = false;
    options.max_line_length = 200;
    return single_line(braille::translate_part(part, options));
}

// A staff's measure as the live braille line builds it: its events sorted by
// offset, voice (as text) and place, each a rest, a note of one MIDI number or
// a chord of MIDI numbers with its duration and tie, inserted at its offset.
Measure live_measure(const Measure& source, int staff, const std::vector<std::size_t>& skip = {}) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < source.events.size(); ++i)
        if (source.events[i].staff == staff) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Event& x = source.events[a];
        const Event& y = source.events[b];
        if (x.offset != y.offset) return x.offset < y.offset;
        return x.voice < y.voice;
    });
    Measure measure(source.number);
    for (const std::size_t index : order) {
        if (std::find(skip.begin(), skip.end(), index) != skip.end()) continue;
        const Event& event = source.events[index];
        Event item;
        if (event.is_rest()) {
            item = Event::rest(event.duration);
        } else if (event.tones.size() == 1) {
            item = Event::note_from_midi(event.tones.front().pitch.midi(), event.duration);
        } else {
            std::vector<int> midis;
            for (const Tone& tone : event.tones) midis.push_back(tone.pitch.midi());
            item = Event::chord_from_midi(midis, event.duration);
        }
        if (const Tie* tie = event.tie(); tie != nullptr && !event.is_rest()) item.set_tie(Tie::from_type(tie->type));
        measure.insert(std::max(Rational(), event.offset), item);
    }
    return measure;
}

// A value braille cannot write no longer stops a score: only a heading text
// that literary braille cannot write still can, and without the heading
// every file translates, in the live forms and in the transcriber's.
TEST(BrailleCorpus, EveryFileTranslatesOrSaysWhatItCannotWrite) {
    ASSERT_GT(every_corpus_score().size(), 200u);
    int translated = 0;
    for (const auto& [name, score] : every_corpus_score()) {
        SCOPED_TRACE(name);
        for (const bool heading : {true, false}) {
            for (const bool compact : {false, true}) {
                Options options = compact ? braille::transcriber_options() : Options{};
                options.show_heading = heading;
                braille::Translation translation;
                try {
                    translation = braille::translate_score_noting(score, options);
                } catch (const braille::BrailleError& error) {
                    const std::string message = error.what();
                    if (std::getenv("BRAILLE_CORPUS_VERBOSE")) std::cerr << name << ": " << message << "\n";
                    EXPECT_TRUE(heading && message.find("cannot be transcribed") != std::string::npos) << message;
                    continue;
                }
                ++translated;
                for (const std::string& problem : translation.unwritten)
                    EXPECT_NE(problem.find("braille music cannot"), std::string::npos) << problem;
                for (const std::string& line : lines_of(translation.braille))
                    EXPECT_LE(braille::cell_count(line), 40u) << line;
            }
        }
        Options narrow;
        narrow.max_line_length = braille::minimum_line_length;
        narrow.explanation = true;
        try {
            const std::string text = braille::translate_score(score, narrow);
            for (const std::string& line : lines_of(text)) {
                if (line.rfind("  ", 0) != 0) {
                    EXPECT_LE(braille::cell_count(line), 10u) << line;
                }
            }
        } catch (const braille::BrailleError&) {
        }
    }
    EXPECT_GT(translated, 500);
}

// The suite's file of string players' marks plays a middle C in every
// measure, with different marks: measures that print different marks are
// never measure repeats, its bowings and natural harmonics are written, and
// the transcriber's note names the rest.
TEST(BrailleCorpus, MeasuresThatPrintDifferentStringMarksAreNotRepeats) {
    const Score score = read_score_file(test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles" /
                                        "32ab-Notations3.xml");
    Options options = braille::transcriber_options();
    options.show_heading = false;
    const std::string braille = braille::translate_score(score, options);
    EXPECT_EQ(braille.find("\u2836"), std::string::npos) << braille;  // ⠶
    EXPECT_NE(braille.find("⠣⠄⠨⠹⠣⠃⠹⠹⠅⠹⠅"), std::string::npos) << braille;
    for (const char* kind : {"artificial", "fret", "bend", "tap", "fingernails"})
        EXPECT_NE(braille.find(braille::to_utf8(braille::literary_braille_lenient(kind))), std::string::npos) << kind;
}

// The suite's key cancellations: naturals stand where the file says print
// cancels (three sharps before two flats, two flats before seven sharps,
// seven sharps before three flats, and three sharps that were not there
// before two sharps: one natural for the dropped G sharp).
TEST(BrailleCorpus, KeyChangesCancelWhereThePrintDoes) {
    const auto found = std::find_if(corpus_scores().begin(), corpus_scores().end(),
                                    [](const CorpusScore& read) { return read.name == "13ab-KeySignatures-Cancel.xml"; });
    ASSERT_NE(found, corpus_scores().end());
    Options options;
    options.show_heading = false;
    const std::string braille = braille::translate_score(found->score, options);
    for (const char* sign : {"⠡⠡⠡⠣⠣", "⠡⠡⠼⠛⠩", "⠼⠛⠡⠣⠣⠣", "⠡⠩⠩"}) {
        SCOPED_TRACE(sign);
        EXPECT_NE(braille.find(std::string("⠀") + sign + "⠀"), std::string::npos) << braille;
    }
}

TEST(BrailleCorpus, RemovingAnEventChangesNoCellBeforeIt) {
    long checked = 0;
    for (const auto& [name, score] : corpus_scores()) {
        for (const Part& part : score.parts) {
            for (const Measure& source : part.measures) {
                for (int staff = 1; staff <= part.staff_count; ++staff) {
                    SCOPED_TRACE(name + ", part " + part.id + ", measure " + source.number_text +
                                 ", staff " + std::to_string(staff));
                    const Measure full = live_measure(source, staff);
                    if (full.events.empty()) continue;
                    braille::MeasureBraille cells;
                    try {
                        cells = braille::translate_measure(full);
                    } catch (const braille::BrailleError&) {
                        continue;  // a value braille cannot write: the live line shows nothing for it
                    }
                    // The part translation that the live line calls gives the same cells.
                    ASSERT_EQ(one_measure_part(full), cells.text);
                    ASSERT_EQ(cells.events.size(), full.events.size());
                    for (const braille::EventCells& event : cells.events) {
                        Measure reduced = full;
                        reduced.events.erase(reduced.events.begin() + static_cast<std::ptrdiff_t>(event.event));
                        const std::string without = braille::translate_measure(reduced).text;
                        EXPECT_GE(common_cells(cells.text, without), unit_start(cells, event.start))
                            << "event " << event.event << "\nwith:    " << cells.text << "\nwithout: " << without;
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 1500);
}

// The same on the measures as the file gives them (voices, tuplets, grace
// notes, articulations, dynamics, words, bar lines) with the key in force.
TEST(BrailleCorpus, PrefixStabilityHoldsOnTheFilesOwnMeasures) {
    long checked = 0;
    // Our own fixtures of fingering, section bars, beams, doubling runs,
    // ornaments, hairpins, pedal marks and navigation marks too.
    std::vector<CorpusScore> scores = corpus_scores();
    for (const char* fixture : {"teaching_piece.musicxml", "compact_forms.musicxml", "ornaments_and_marks.musicxml"})
        scores.push_back({fixture, read_score_file(test_support::fixtures_dir() / "notation" / fixture)});
    for (const auto& [name, score] : scores) {
        for (const Part& part : score.parts) {
            for (std::size_t m = 0; m < part.measures.size(); ++m) {
                const Measure& source = part.measures[m];
                SCOPED_TRACE(name + ", part " + part.id + ", measure " + source.number_text);
                braille::MeasureOptions options;
                if (const KeySignature* key = key_signature_in_force(part, m, Rational(), 1)) options.key = *key;
                braille::MeasureBraille cells;
                try {
                    cells = braille::translate_measure(source, options);
                } catch (const braille::BrailleError&) {
                    continue;
                }
                for (const braille::EventCells& event : cells.events) {
                    Measure reduced = source;
                    reduced.events.erase(reduced.events.begin() + static_cast<std::ptrdiff_t>(event.event));
                    const std::string without = braille::translate_measure(reduced, options).text;
                    EXPECT_GE(common_cells(cells.text, without), unit_start(cells, event.start))
                        << "event " << event.event << "\nwith:    " << cells.text << "\nwithout: " << without;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 2000);
}

}  // namespace
