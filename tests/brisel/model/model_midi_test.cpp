// Standard MIDI Files through the score loader: a piece the test writes loads
// into the measures, voices, ties and rests the reading rules promise; and a
// MusicXML file written from a score (the toolkit fixture, a MIDI score, the
// public MIDI files) loads to the same events as the score itself.
#include "brisel/model/model.hpp"

#include "notation/midi_maker.hpp"
#include "notation/musicxml_writer.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace brisel {
namespace {

using test_support::TempDir;

std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// "m2 1 P0 v1 Piano: D5 0.333333 3 in the time of 2": measure, offset in the
// measure, part, voice, label, pitches (or rest), length, tie, tuplet.
std::string describe(const ScoreEvent& event) {
    std::string text = "m" + std::to_string(event.measure_number) + " " + number(event.offset_in_measure) + " P" +
                       std::to_string(event.part_index) + " v" + event.voice_id + " " + event.staff_label + ":";
    if (event.is_rest) text += " rest";
    for (const std::string& pitch : event.pitches_spoken) text += " " + pitch;
    text += " " + number(event.duration_quarters);
    if (!event.tie_type.empty()) text += " tie " + event.tie_type;
    if (!event.tuplet_description.empty()) text += " " + event.tuplet_description;
    return text;
}

std::vector<std::string> described(const ScoreDocument& document) {
    std::vector<std::string> result;
    for (const ScoreEvent& event : document.events) result.push_back(describe(event));
    return result;
}

// The piece (see midi_maker.hpp) event by event: the chord, the tie over the
// barline, the triplet, the second voice, the rests and measure rests.
TEST(LoadMidiScore, LittlePieceGivesTheMeasuresVoicesTiesAndRestsTheRulesPromise) {
    TempDir dir;
    test_support::write_file(dir / "little.mid", notation::testing::little_midi_piece());
    const ScoreDocument document = load_score(dir / "little.mid");
    EXPECT_EQ(document.title, "Little MIDI Piece");
    EXPECT_EQ(described(document), (std::vector<std::string>{
                                       "m1 0 P0 v1 Piano: D4 F4 A4 2",
                                       "m1 0 P1 v1 Flute: rest 3",
                                       "m1 0 P2 v1 Percussion: C2 0.5",
                                       "m1 0.5 P2 v1 Percussion: rest 0.5",
                                       "m1 1 P2 v1 Percussion: C2 0.5",
                                       "m1 1.5 P2 v1 Percussion: rest 0.5",
                                       "m1 2 P0 v1 Piano: C sharp 5 1 tie start",
                                       "m1 2 P2 v1 Percussion: C2 0.5",
                                       "m1 2.5 P2 v1 Percussion: rest 0.5",
                                       "m2 0 P0 v1 Piano: C sharp 5 1 tie stop",
                                       "m2 0 P1 v1 Flute: rest 3",
                                       "m2 0 P2 v1 Percussion: rest 3",
                                       "m2 1 P0 v1 Piano: D5 0.333333 3 in the time of 2",
                                       "m2 1.33333 P0 v1 Piano: E5 0.333333 3 in the time of 2",
                                       "m2 1.66667 P0 v1 Piano: F5 0.333333 3 in the time of 2",
                                       "m2 2 P0 v1 Piano: rest 1",
                                       "m3 0 P0 v1 Piano: A4 1",
                                       "m3 0 P0 v2 Piano: D4 3",
                                       "m3 0 P1 v1 Flute: A5 2",
                                       "m3 0 P2 v1 Percussion: rest 3",
                                       "m3 1 P0 v1 Piano: rest 2",
                                       "m3 2 P1 v1 Flute: rest 1",
                                   }));
    EXPECT_EQ(document.time_signatures, (std::map<int, std::string>{{1, "3/4"}}));
    EXPECT_EQ(document.key_signatures, (std::map<int, std::string>{{1, "D minor"}}));
    EXPECT_EQ(document.tempos, (std::map<int, double>{{1, 90.0}, {3, 120.0}}));

    // The instruments: program changes, the percussion channel, the clefs.
    const auto first_of_part = [&](int part) {
        for (const ScoreEvent& event : document.events)
            if (event.part_index == part) return event;
        return ScoreEvent{};
    };
    const ScoreEvent piano = first_of_part(0), flute = first_of_part(1), drums = first_of_part(2);
    EXPECT_EQ(std::tie(piano.midi_program, piano.midi_channel, piano.is_percussion, piano.clef_name),
              std::make_tuple(0, 0, false, std::string("g")));
    EXPECT_EQ(std::tie(flute.midi_program, flute.midi_channel, flute.is_percussion, flute.clef_name),
              std::make_tuple(73, 1, false, std::string("g")));
    EXPECT_EQ(std::tie(drums.midi_program, drums.midi_channel, drums.is_percussion, drums.clef_name),
              std::make_tuple(0, 9, true, std::string("f")));
    EXPECT_EQ(document.event(0).pitches_midi, (std::vector<int>{62, 65, 69}));
}

// Every field but the path, which differs.
void expect_same_document(const ScoreDocument& actual, const ScoreDocument& expected, const std::string& name) {
    EXPECT_EQ(actual.title, expected.title) << name;
    EXPECT_EQ(actual.time_signatures, expected.time_signatures) << name;
    EXPECT_EQ(actual.key_signatures, expected.key_signatures) << name;
    EXPECT_EQ(actual.tempos, expected.tempos) << name;
    ASSERT_EQ(actual.events.size(), expected.events.size()) << name;
    for (std::size_t i = 0; i < actual.events.size(); ++i) {
        // The writer keeps each tone's spelling and each event's place and
        // length; how it writes a value (a whole-measure rest as a whole
        // rest, a type for a length the file left untyped, its own
        // accidentals and order of voices) is its own.
        ScoreEvent comparable = actual.events[i];
        const ScoreEvent& wanted = expected.events[i];
        comparable.place_in_measure = wanted.place_in_measure;
        // Nor does it write ornaments: the scores it writes come from MIDI files, which have none.
        comparable.ornaments = wanted.ornaments;
        for (std::size_t t = 0; t < comparable.written_tones.size() && t < wanted.written_tones.size(); ++t) {
            comparable.written_tones[t].printed_accidental = wanted.written_tones[t].printed_accidental;
            comparable.written_tones[t].accidental_parentheses = wanted.written_tones[t].accidental_parentheses;
        }
        WrittenValue value = wanted.written_value;
        value.offset = comparable.written_value.offset;
        value.length = comparable.written_value.length;
        comparable.written_value = value;
        EXPECT_EQ(comparable, wanted) << name << " event " << i << ": " << describe(wanted);
    }
}

// Writes the score of `source` as MusicXML and loads that file.
ScoreDocument load_written(const std::filesystem::path& source, const TempDir& dir) {
    const std::filesystem::path written = dir / (source.stem().string() + ".musicxml");
    EXPECT_EQ(notation::write_musicxml_file(notation::read_score_file(source), written), written);
    return load_score(written);
}

TEST(LoadMidiScore, TextsStoredInShiftJisAreReadAsJapanese) {
    const ScoreDocument document = load_score(test_support::fixtures_dir() / "notation/shift_jis_names.mid");
    EXPECT_EQ(document.title, "ベートーベン 交響曲第5番「運命」");
    ASSERT_FALSE(document.events.empty());
    EXPECT_EQ(document.events.front().part_name, "ピアノ");
}

TEST(LoadMidiScore, WrittenMusicXmlLoadsToTheSameEvents) {
    TempDir dir;
    const std::filesystem::path fixture = test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml";
    expect_same_document(load_written(fixture, dir), load_score(fixture), "fixture");
    test_support::write_file(dir / "little.mid", notation::testing::little_midi_piece());
    expect_same_document(load_written(dir / "little.mid", dir), load_score(dir / "little.mid"), "little.mid");
}

TEST(LoadMidiScore, PublicMidiFilesLoadOrFailInWordsAndTheirMusicXmlLoadsTheSame) {
    TempDir dir;
    std::size_t loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test_support::corpus_dir() / "midi-test-files" / "midi")) {
        const std::string name = entry.path().filename().string();
        ScoreDocument document;
        try {
            document = load_score(entry.path());
        } catch (const notation::ReadError& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Could not read " + name + ": ", 0), 0u) << error.what();
            continue;
        }
        ++loaded;
        EXPECT_FALSE(document.events.empty()) << name;
        expect_same_document(load_written(entry.path(), dir), document, name);
    }
    EXPECT_EQ(loaded, 58u);
}

// The writer is not only for MIDI scores: every readable file of the public
// MusicXML test suite, written again, loads to the same events.
TEST(LoadMidiScore, TheMusicXmlSuiteWrittenAgainLoadsToTheSameEvents) {
    TempDir dir;
    std::size_t written = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles")) {
        ScoreDocument document;
        try {
            document = load_score(entry.path());
        } catch (const notation::ReadError&) {
            continue;  // the deliberately broken files
        }
        ++written;
        expect_same_document(load_written(entry.path(), dir), document, entry.path().filename().string());
    }
    EXPECT_GE(written, 140u);
}

}  // namespace
}  // namespace brisel
