// Every file of the public MusicXML test suite goes through load_score: it
// loads into a sound document or fails with the reader's readable message.
#include "brisel/model/model.hpp"

#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace brisel {
namespace {

// Lists only the regular files directly in the folder, without going into subfolders. A folder
// that is not there makes directory_iterator throw, which fails the test.
std::vector<std::filesystem::path> suite_files() {
    std::vector<std::filesystem::path> files;
    const auto folder = test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // The order of a directory listing is unspecified; sorting makes each run visit the files, and
    // report failures, in the same order.
    std::sort(files.begin(), files.end());
    return files;
}

// The tree's notes, chords and rests that carry a pitch or none at all (the
// unpitched percussion notes are no events).
std::size_t events_in_tree(const notation::Score& score) {
    // Counted from the reader's tree and not from the document, so the number of events has
    // something independent to be checked against.
    std::size_t count = 0;
    for (const notation::Part& part : score.parts)
        for (const notation::Measure& measure : part.measures)
            count += static_cast<std::size_t>(std::count_if(measure.events.begin(), measure.events.end(),
                                                            [](const notation::Event& e) { return !e.is_unpitched(); }));
    return count;
}

// Both bounds are inclusive, and an empty map passes. Being a template, it takes the maps of time
// signatures, keys and tempos whatever their value type.
template <class Map>
void expect_keys_within(const Map& map, int lowest, int highest, const std::string& what) {
    for (const auto& [measure, value] : map) {
        EXPECT_GE(measure, lowest) << what;
        EXPECT_LE(measure, highest) << what;
    }
}

notation::Measure without_events(notation::Measure measure) {
    measure.events.clear();
    return measure;
}

// The ASSERT macros return from the function they stand in, so this one must stay void. A fatal
// failure skips the remaining checks for this file only; the caller then goes on to the next.
void expect_sound_document(const ScoreDocument& document, const notation::Score& tree, const std::string& name) {
    EXPECT_FALSE(document.title.empty()) << name;
    EXPECT_EQ(document.events.size(), events_in_tree(tree)) << name;
    // Compares field by field from the left: offset first, then part, staff and voice. Two events
    // at offset 4 in parts 0 and 1 must therefore stand in that order. The tuple holds references
    // into the events, so nothing is copied.
    const auto key = [](const ScoreEvent& e) {
        return std::tie(e.absolute_offset, e.part_index, e.staff_number, e.voice_id);
    };
    int lowest = 0;
    int highest = 0;
    for (std::size_t i = 0; i < document.events.size(); ++i) {
        const ScoreEvent& e = document.events[i];
        ASSERT_EQ(e.index, static_cast<int>(i)) << name;
        if (i > 0) {
            // Not a strict comparison: neighbouring events may agree in all four fields.
            EXPECT_LE(key(document.events[i - 1]), key(e)) << name << " event " << i;
        }
        // The first event sets both bounds. Starting from the initial 0 instead would leave lowest
        // at 0 for a score whose events begin in measure 5, and the check on the marks would be
        // too loose.
        lowest = i == 0 ? e.measure_number : std::min(lowest, e.measure_number);
        highest = i == 0 ? e.measure_number : std::max(highest, e.measure_number);
        EXPECT_GE(e.measure_number, 0) << name;
        EXPECT_GE(e.staff_number, 1) << name;
        EXPECT_FALSE(e.voice_id.empty()) << name;
        EXPECT_FALSE(e.part_name.empty()) << name;
        EXPECT_FALSE(e.staff_label.empty()) << name;
        EXPECT_GE(e.offset_in_measure, 0.0) << name;
        EXPECT_GE(e.duration_quarters, 0.0) << name;
        // Holds in both directions: a grace note has no duration, and an event without duration
        // must be a grace note.
        EXPECT_EQ(e.is_grace, e.duration_quarters == 0.0) << name << " event " << i;
        EXPECT_EQ(e.pitches_midi.size(), e.pitches_spoken.size()) << name;
        if (e.is_rest) {
            EXPECT_TRUE(e.pitches_midi.empty()) << name;
        }
        for (int pitch : e.pitches_midi) {
            EXPECT_GE(pitch, 0) << name;
            EXPECT_LE(pitch, 127) << name;
        }
        EXPECT_GE(e.midi_program, 0) << name;
        EXPECT_LE(e.midi_program, 127) << name;
        EXPECT_GE(e.midi_channel, 0) << name;
        EXPECT_LE(e.midi_channel, 15) << name;
        // Channels count from 0 here, so 9 is the tenth, which General MIDI reserves for
        // percussion. No pitched event may land on it.
        EXPECT_EQ(e.is_percussion, e.midi_channel == 9) << name;
        EXPECT_EQ(document.event(e.index), e);
    }
    // Each part's measures, kept compactly, read back as the reader wrote them, without their events.
    ASSERT_EQ(document.part_marks.size(), tree.parts.size()) << name;
    for (std::size_t p = 0; p < tree.parts.size(); ++p) {
        const notation::Part& part = tree.parts[p];
        // Fatal, like the check on the number of parts, because the loop below uses the tree's
        // positions to index the compact marks.
        ASSERT_EQ(document.part_marks[p].measure_count(), part.measures.size()) << name;
        for (std::size_t m = 0; m < part.measures.size(); ++m)
            ASSERT_EQ(document.part_marks[p].measure(m), without_events(part.measures[m]))
                << name << ", part " << p << ", measure at " << m;
    }
    // Marks stand only in measures that the events' numbering reaches.
    if (!document.events.empty()) {
        // Without events both bounds would still be 0 and describe no real range, hence the guard
        // around these checks.
        expect_keys_within(document.time_signatures, lowest, highest, name + " time signatures");
        expect_keys_within(document.key_signatures, lowest, highest, name + " key signatures");
        expect_keys_within(document.tempos, lowest, highest, name + " tempos");
    }
    // The texts made from the whole document hold for every file.
    EXPECT_FALSE(document.summary().empty());
    EXPECT_FALSE(document.statistics().empty());
    if (!document.events.empty()) {
        // Starting from -1, before the first index, lets event 0 itself be the first hit.
        EXPECT_EQ(document.search("measure", -1), std::optional<int>(0)) << name;
    }
}

TEST(ScoreLoadingCorpus, EveryFileLoadsIntoASoundDocumentOrFailsReadably) {
    const std::vector<std::filesystem::path> files = suite_files();
    // Keeps a missing or partial corpus from passing with hardly a file tried. It also keeps the
    // unsigned subtraction at the end from wrapping below zero.
    ASSERT_GE(files.size(), 150u);
    std::size_t loaded = 0;
    for (const std::filesystem::path& file : files) {
        const std::string name = file.filename().string();
        try {
            const ScoreDocument document = load_score(file);
            // The file is read a second time to get the tree the document is compared with. A
            // ReadError from either reading ends in the same handler, while an exception of
            // another type escapes and fails the test.
            expect_sound_document(document, notation::read_score_file(file), name);
            ++loaded;
        } catch (const notation::ReadError& error) {
            const std::string message = error.what();
            // rfind with position 0 can match only at the very start, so this asks whether the
            // message begins with the file's name in that wording; what follows the colon is left
            // open.
            EXPECT_EQ(message.rfind("Could not read " + name + ": ", 0), 0u) << message;
        }
    }
    // Only the suite's few deliberately broken exports fail.
    EXPECT_GE(loaded, files.size() - 5);
}

}  // namespace
}  // namespace brisel
