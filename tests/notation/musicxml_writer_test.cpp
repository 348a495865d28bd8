// The MusicXML writer: what it writes reads back through our own reader to
// the same tree, for the toolkit's fixture, for MIDI scores and for trees
// built in code; its choices where a tree says nothing; and its errors.
#include "notation/midi_maker.hpp"
#include "notation/musicxml_writer.hpp"
#include "notation/score_reader.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace notation {
namespace {

Score read_back(const Score& score) { return read_musicxml(write_musicxml(score), "written.musicxml"); }

pugi::xml_document parsed(const std::string& text) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(text.c_str(), pugi::parse_default | pugi::parse_doctype));
    return document;
}

// Each event with what the reader reads from it (where it stands, how long it
// lasts, its pitches, ties, tuplet and grace), for trees built in code, which
// leave the written types to the writer.
std::vector<std::string> sounding(const Part& part) {
    std::vector<std::string> result;
    for (const Measure& measure : part.measures) {
        for (const Event& event : measure.events) {
            std::string text = event.voice + ":" + std::to_string(event.staff) + "@" + (measure.offset + event.offset).text() +
                               "/" + event.duration.text();
            for (const Tone& tone : event.tones) text += " " + tone.pitch.name_with_octave() + (tone.tie ? "~" + tone.tie->type : "");
            if (event.is_rest()) text += event.measure_rest ? " measure rest" : " rest";
            if (!event.tuplets.empty()) text += " " + std::to_string(event.tuplets[0].actual) + ":" + std::to_string(event.tuplets[0].normal);
            if (event.grace) text += event.grace->slash ? " slashed grace" : " grace";
            result.push_back(text);
        }
    }
    return result;
}

Part one_measure_part(std::vector<Event> events, Rational bar = 4) {
    Part part;
    part.id = "P1";
    part.name = "Flute";
    Measure measure(1);
    measure.insert(Rational(), TimeSignature::parse("4/4"));
    Rational at;
    for (Event& event : events) {
        const Rational length = event.duration;
        measure.insert(at, std::move(event));
        at += length;
    }
    measure.duration = bar;
    part.measures.push_back(std::move(measure));
    return part;
}

TEST(MusicXmlWriter, FixtureReadsBackToTheSameTree) {
    const Score fixture = read_score_file(test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml");
    const Score back = read_back(fixture);
    EXPECT_EQ(back, fixture);
    // Partwise MusicXML 4.0 with its document type.
    const std::string text = write_musicxml(fixture);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n", 0), 0u);
    EXPECT_NE(text.find("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\""),
              std::string::npos);
    const pugi::xml_document document = parsed(text);
    EXPECT_STREQ(document.document_element().name(), "score-partwise");
    EXPECT_STREQ(document.document_element().attribute("version").value(), "4.0");
    // The triplet gets its bracket, from its first note to its last.
    EXPECT_EQ(document.select_nodes("//notations/tuplet[@type='start']").size(), 1u);
    EXPECT_EQ(document.select_nodes("//notations/tuplet[@type='stop']").size(), 1u);
}

TEST(MusicXmlWriter, MidiScoresReadBackToTheSameTree) {
    for (const char* name : {"test-karaoke-kar.mid", "test-all-gm-percussion.mid", "test-multichannel-chords-2.mid",
                             "test-all-gm-sounds.mid"}) {
        const Score score = read_score_file(test_support::corpus_dir() / "midi-test-files" / "midi" / name);
        EXPECT_EQ(read_back(score), score) << name;
    }
    // Triplets, ties over barlines, a second voice, accidentals and a key change.
    using testing::MidiTrack;
    MidiTrack track;
    track.key(0, -1, true).tempo(0, 72);
    for (int i = 0; i < 3; ++i) track.note(static_cast<std::uint32_t>(i * 160), 160, 62 + i * 2);
    track.note(480, 1920, 73).note(960, 480, 57).note(2400, 240, 66).key(2880, 3, false).note(2880, 480, 66);
    const Score score = read_score_bytes(testing::midi_file(1, 480, {track}), "piece.mid");
    EXPECT_EQ(read_back(score), score);
}

TEST(MusicXmlWriter, WritesLengthsTheTreeGivesNoTypeFor) {
    Event dotted = Event::note(Pitch::parse("C5"), Rational(3, 2));
    Event triplet = Event::note(Pitch::parse("D5"), Rational(1, 3));
    triplet.tuplets.push_back(Tuplet{3, 2, ""});
    Event grace = Event::note(Pitch::parse("E5"), Rational());
    grace.grace = Grace{true};
    Event odd = Event::note(Pitch::parse("F5"), Rational(5, 4));  // no single note lasts 5/4
    Event rest = Event::rest(Rational(11, 12) - Rational(1, 3));
    const Part part = one_measure_part({dotted, triplet, grace, odd, rest});
    Score score;
    score.parts.push_back(part);
    const pugi::xml_document document = parsed(write_musicxml(score));
    std::vector<std::string> types;
    for (const pugi::xpath_node& note : document.select_nodes("//note")) {
        const pugi::xml_node node = note.node();
        std::string type = node.child_value("type");
        for (pugi::xml_node dot = node.child("dot"); dot; dot = dot.next_sibling("dot")) type += ".";
        types.push_back(type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"quarter.", "eighth", "eighth", "", ""}));
    EXPECT_STREQ(document.select_node("//note/grace").node().attribute("slash").value(), "yes");
    const Score back = read_back(score);
    EXPECT_EQ(sounding(back.parts.at(0)), sounding(part));
    EXPECT_EQ(back.parts[0].measures[0].duration, Rational(4));
}

TEST(MusicXmlWriter, PartsWithoutNamesOrIds) {
    // A part known as "Part 2" keeps that name; ids stay unique.
    Score score;
    Part named = one_measure_part({Event::note(Pitch::parse("C4"), 4)});
    named.id = "X";
    Part bare = named;
    bare.id.clear();
    bare.name.clear();
    Part same_id = named;
    same_id.name = "Oboe & <Cor anglais>";
    score.parts = {named, bare, same_id};
    score.metadata.work_title = "Title with \"quotes\" & more";
    const Score back = read_back(score);
    ASSERT_EQ(back.parts.size(), 3u);
    EXPECT_EQ(back.parts[0].id, "X");
    EXPECT_EQ(back.parts[1].name, "Part 2");
    EXPECT_EQ(back.parts[1].id, "P2");
    EXPECT_EQ(back.parts[2].id, "P3");
    EXPECT_EQ(back.parts[2].name, "Oboe & <Cor anglais>");
    EXPECT_EQ(back.metadata.work_title, score.metadata.work_title);
    EXPECT_EQ(sounding(back.parts[2]), sounding(score.parts[2]));
}

TEST(MusicXmlWriter, MarksBetweenNotesAndTies) {
    // A clef change and a dynamic in the middle of a half note, a tempo with
    // no written mark, ties of every kind, and words printed before and
    // after the dynamics at one place (the reader numbers them in file order;
    // the writer prints words above the staff).
    Event held = Event::note(Pitch::parse("G4"), 2);
    held.set_tie(Tie{"continue"});
    Event ringing = Event::note(Pitch::parse("A4"), 1);
    ringing.set_tie(Tie{"let-ring"});
    Part part = one_measure_part({Event::note(Pitch::parse("F4"), 1), held, ringing});
    Measure& measure = part.measures[0];
    measure.insert(Rational(3, 2), Clef{Rational(), 1, "F", 4, 0});
    measure.insert(Rational(3, 2), Dynamic{Rational(), 1, "mf", 2});
    measure.insert(Rational(5, 2), Words{Rational(), 1, "subito", false, true, 3});
    measure.insert(Rational(5, 2), Dynamic{Rational(), 1, "sfzp", 4});
    measure.insert(Rational(5, 2), Dynamic{Rational(), 1, "espressivo", 5});
    measure.insert(Rational(5, 2), Words{Rational(), 1, "ma dolce", false, true, 6});
    TempoMark bare;
    bare.sound_tempo = 66;
    measure.insert(Rational(1), bare);
    measure.insert(Rational(1), Words{Rational(), 1, "rit.", false, true, 1});
    for (Event& event : measure.events) event.type = event.duration == 2 ? "half" : "quarter";
    Score score;
    score.parts.push_back(part);
    EXPECT_EQ(read_back(score), score);
}

TEST(MusicXmlWriter, Errors) {
    // Lengths that no whole count of divisions can hold.
    Score fine;
    fine.parts.push_back(one_measure_part({Event::note(Pitch::parse("C4"), Rational(1, 2147483647)),
                                           Event::note(Pitch::parse("D4"), Rational(1, 2147483629))}));
    EXPECT_THROW(write_musicxml(fine), WriteError);

    const test_support::TempDir dir;
    const Score score = read_score_file(test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml");
    const auto path = dir / "lirovel-score.musicxml";
    test_support::write_file(path, std::string(100000, 'x'));  // written over, not appended to
    EXPECT_EQ(write_musicxml_file(score, path), path);
    EXPECT_EQ(read_score_file(path), score);
    try {
        write_musicxml_file(score, dir.path());
        ADD_FAILURE() << "a folder was written over";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Could not write ", 0), 0u) << error.what();
    }
    try {
        write_musicxml_file(fine, dir / "fine.musicxml");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& error) {
        EXPECT_STREQ(error.what(), "Could not write fine.musicxml: the score's note lengths are too finely divided to "
                                   "be written as MusicXML.");
    }
}

}  // namespace
}  // namespace notation
