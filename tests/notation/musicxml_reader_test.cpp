/*
 * Checks the score reader by feeding it a fixture file, small MusicXML snippets built in memory,
 * and archives written to a temporary folder. Successful reads are compared as text, one line per
 * event, so notes, positions and order are checked together, while a few queries check what is in
 * force at a given event. Failed reads are turned into their message text, and the tests compare
 * the wording, in full or by its beginning, because the message is part of the behaviour being
 * kept. Files written by a test live in its own temporary folder.
 */
#include "notation/score_reader.hpp"

#include "notation/mxl_maker.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace notation {
namespace {

using test_support::TempDir;

std::filesystem::path fixture_path() { return test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml"; }

// One line per event: measure, voice, staff, offset in the measure (and in
// the part), duration, pitches, then tie, grace, tuplet and articulations.
std::string describe(const Measure& measure, const Event& event) {
    // The plain offset counts from the start of the measure, the one in parentheses from the start
    // of the part. With a one-beat pickup, an event 7/3 into measure 1 reads "@7/3 (10/3)".
    // Offsets and durations are exact fractions, so the text can be compared without rounding.
    std::string text = "m" + measure.number_text + " v" + event.voice + " s" + std::to_string(event.staff) + " @" +
                       event.offset.text() + " (" + offset_in_part(measure, event).text() + ") " +
                       event.duration.text();
    if (event.is_rest()) text += " rest";
    // A chord is one event with several tones, so its pitches share a line, as in "G4 B4 D5".
    // Unpitched tones get "(x)" to keep them distinct from a real pitch of the same name.
    for (const Tone& tone : event.tones) text += " " + tone.pitch.name_with_octave() + (tone.unpitched ? "(x)" : "");
    if (const Tie* tie = event.tie()) text += " tie " + tie->type;
    // A slashed grace note prints as "grace/". In the fixture such an event has duration 0 and
    // shares its offset with the note it precedes, so both lines show "@0".
    if (event.grace) text += event.grace->slash ? " grace/" : " grace";
    for (const Tuplet& tuplet : event.tuplets)
        text += " " + std::to_string(tuplet.actual) + ":" + std::to_string(tuplet.normal);
    for (const std::string& articulation : event.articulations) text += " " + articulation;
    return text;
}

// Keeps the order in which the reader stored the events, without sorting, so an expected list also
// fixes that order: in the fixture's measure 2, voice 1 runs to its end before voices 2 and 5
// begin.
std::vector<std::string> describe_part(const Part& part) {
    std::vector<std::string> lines;
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events) lines.push_back(describe(measure, event));
    return lines;
}

// A one-part partwise score around the given measures.
std::string one_part(const std::string& measures, const std::string& part_list_extra = "") {
    // The measures go in verbatim, so a caller can pass broken content and still have a sound
    // score around it. The part name Flute is what the error messages quote in "of part Flute".
    return "<?xml version=\"1.0\"?>\n<score-partwise><part-list><score-part id=\"P1\"><part-name>Flute</part-name>" +
           part_list_extra + "</score-part></part-list><part id=\"P1\">" + measures + "</part></score-partwise>";
}

// The first argument is whatever stands before the duration. An empty string therefore makes a
// note with a duration but no pitch, rest or unpitched element, which one of the refusal cases
// needs.
std::string note(const std::string& pitch_and_rest, const std::string& more = "") {
    return "<note>" + pitch_and_rest + "<duration>1</duration>" + more + "</note>";
}

// A plain pointer, so it has to be wrapped in std::string where it follows a string literal: two
// character pointers cannot be joined with +.
const char* const c4 = "<pitch><step>C</step><octave>4</octave></pitch>";

// Returns the message of a ReadError, or "no error" when the read succeeds, so an input accepted
// by mistake shows up as a plain text mismatch. Any other exception type passes through and fails
// the test. The name appears in the message and its extension can affect the wording.
std::string read_error(const std::string& bytes, const std::string& name = "test.musicxml") {
    try {
        read_score_bytes(bytes, name);
    } catch (const ReadError& error) {
        return error.what();
    }
    return "no error";
}

// The counterpart of read_error for files on disk, which also lets a test lower the size limits.
// Passing {} keeps the defaults.
std::string read_error_for_file(const std::filesystem::path& path, const ReadLimits& limits) {
    try {
        read_score_file(path, limits);
    } catch (const ReadError& error) {
        return error.what();
    }
    return "no error";
}

TEST(MusicXmlReader, ReadsEveryFactOfTheFixture) {
    const Score score = read_score_file(fixture_path());
    EXPECT_EQ(score.metadata.title(), "Little Piano Piece");
    EXPECT_EQ(score.metadata.composer, "Lirovel Tests");
    ASSERT_EQ(score.parts.size(), 1u);
    const Part& piano = score.parts[0];
    EXPECT_EQ(piano.id, "P1");
    EXPECT_EQ(piano.name, "Piano");
    EXPECT_EQ(piano.staff_count, 2);
    EXPECT_FALSE(piano.percussion);
    const Instrument instrument = piano.instrument();
    // Program and channel count from 0 here, whereas MusicXML's own midi-program and midi-channel
    // elements count from 1.
    EXPECT_EQ(instrument.program, 0);
    EXPECT_EQ(instrument.channel, 0);
    EXPECT_EQ(instrument.kind, "keyboard.piano");

    // Lengths are in quarter notes: a full 3/4 bar lasts 3. The triplet in measure 1 starts at 2
    // and takes three steps of 1/3, at 2, 7/3 and 8/3, ending exactly on the barline at 3. The two
    // voices of that measure both start at @0, although they are listed one after the other.
    EXPECT_EQ(describe_part(piano), (std::vector<std::string>{
                                        "m0 v1 s1 @0 (0) 1 D5 staccato",
                                        "m0 v5 s2 @0 (0) 1 rest",
                                        "m1 v1 s1 @0 (1) 2 G4 B4 D5",
                                        "m1 v1 s1 @2 (3) 1/3 A4 3:2",
                                        "m1 v1 s1 @7/3 (10/3) 1/3 B4 3:2",
                                        "m1 v1 s1 @8/3 (11/3) 1/3 C5 3:2",
                                        "m1 v5 s2 @0 (1) 3 G3 tie start",
                                        "m2 v1 s1 @0 (4) 0 C5 grace/",
                                        "m2 v1 s1 @0 (4) 1 B4 accent",
                                        "m2 v1 s1 @1 (5) 1 A4",
                                        "m2 v1 s1 @2 (6) 1 G4",
                                        "m2 v2 s1 @0 (4) 3 D4",
                                        "m2 v5 s2 @0 (4) 1 G3 tie stop",
                                        "m2 v5 s2 @1 (5) 1 D3",
                                        "m2 v5 s2 @2 (6) 1 G2",
                                        "m3 v1 s1 @0 (7) 1 F#4 tenuto",
                                        "m3 v1 s1 @1 (8) 1 B4",
                                        "m3 v5 s2 @0 (7) 2 D4",
                                    }));

    // An assertion rather than an expectation, since the lines below index up to measures[3] and
    // must not run on a shorter list.
    ASSERT_EQ(piano.measures.size(), 4u);
    const Measure& pickup = piano.measures[0];
    EXPECT_EQ(pickup.number, 0);
    EXPECT_TRUE(pickup.implicit);
    EXPECT_EQ(pickup.duration, Rational(1));
    // The pickup holds only one beat, yet bar_duration reports the 3 beats its time signature
    // calls for. The two must stay separate: the next measure starts at 1, not at 3.
    EXPECT_EQ(bar_duration(piano, 0), Rational(3));
    ASSERT_EQ(pickup.key_signatures.size(), 1u);
    EXPECT_EQ(pickup.key_signatures[0].fifths, 1);
    EXPECT_EQ(pickup.key_signatures[0].key_name(), "G major");
    EXPECT_EQ(pickup.time_signatures.at(0).text(), "3/4");
    ASSERT_EQ(pickup.tempos.size(), 1u);
    EXPECT_EQ(pickup.tempos[0].quarter_bpm(), 96);
    EXPECT_EQ(pickup.dynamics.at(0).value, "p");
    EXPECT_EQ(pickup.clefs.size(), 2u);

    EXPECT_EQ(piano.measures[1].left_barline->repeat, RepeatDirection::start);
    EXPECT_FALSE(piano.measures[1].right_barline.has_value());
    EXPECT_EQ(piano.measures[2].right_barline->repeat, RepeatDirection::end);
    EXPECT_EQ(piano.measures[2].right_barline->style, "light-heavy");
    EXPECT_EQ(piano.measures[2].voices(), (std::vector<std::string>{"1", "2", "5"}));
    const Measure& last = piano.measures[3];
    // The pickup's 1 beat plus two full bars of 3 put the start of this measure at 7.
    EXPECT_EQ(last.offset, Rational(7));
    EXPECT_EQ(last.key_signatures.at(0).key_name(), "B minor");
    EXPECT_EQ(last.time_signatures.at(0).text(), "2/4");
    // The new 2/4 signature already governs the measure that declares it, giving 2 instead of the
    // earlier 3.
    EXPECT_EQ(bar_duration(piano, 3), Rational(2));
    EXPECT_FALSE(last.right_barline->repeat.has_value());

    // The slur spans the chord, the triplet and nothing else.
    ASSERT_EQ(piano.slurs.size(), 1u);
    // Each pair is a measure index and an event index within that measure. Events 0 to 3 of
    // measure 1 are the chord and the three triplet notes; event 4, the left hand's G3, sounds at
    // the same time but stays outside the slur.
    EXPECT_EQ(piano.slurs[0].events, (std::vector<EventPosition>{{1, 0}, {1, 1}, {1, 2}, {1, 3}}));

    // Context: the left hand changes clef in measure 3; dynamics stay on their staff.
    const Event& left_in_2 = piano.measures[2].events[5];
    // Indices follow the order of the event list above: event 5 of measure 2 is the left hand's
    // G3, after four events of voice 1 and one of voice 2, and event 2 of the last measure is its
    // D4.
    const Event& left_in_3 = last.events[2];
    EXPECT_EQ(clef_in_force(piano, 2, left_in_2)->sign, "F");
    EXPECT_EQ(clef_in_force(piano, 3, left_in_3)->sign, "G");
    EXPECT_EQ(clef_in_force(piano, 3, last.events[0])->kind(), "treble");
    // The "p" was set in the pickup and still holds two measures later, so the lookup has to
    // search back through earlier measures.
    EXPECT_EQ(dynamic_in_force(piano, 2, piano.measures[2].events[1])->value, "p");
    EXPECT_EQ(dynamic_in_force(piano, 3, last.events[1])->value, "f");
    // No dynamic applies to the left hand's staff, and the answer is a null pointer, not the "f"
    // in force on the other staff.
    EXPECT_EQ(dynamic_in_force(piano, 3, left_in_3), nullptr);
}

TEST(MusicXmlReader, CompressedTwinReadsTheSame) {
    const std::string bytes = test_support::read_file(fixture_path());
    TempDir dir;
    notation::testing::write_mxl(dir / "piano_fixture.mxl", "piano_fixture.musicxml", bytes);
    const Score plain = read_score_file(fixture_path());
    const Score compressed = read_score_file(dir / "piano_fixture.mxl");
    // Compares whole scores. The files have different names, so nothing that this comparison
    // covers may depend on the file name.
    EXPECT_EQ(compressed, plain);
    // A score in a folder of the archive, and a first rootfile without a path.
    notation::testing::write_archive(
        dir / "nested.mxl",
        {{"META-INF/container.xml",
          "<container><rootfiles><rootfile full-path=\"\"/><rootfile full-path=\"music/score.xml\"/>"
          "<rootfile full-path=\"music/score.pdf\"/></rootfiles></container>"},
         {"music/score.pdf", "%PDF-1.4"},
         {"music/score.xml", bytes}});
    // The rootfile with an empty path is passed over and the next one is taken. The PDF is stored
    // ahead of the score in the archive, so simply reading the first entry after the container
    // would fail here.
    EXPECT_EQ(read_score_file(dir / "nested.mxl"), plain);
}

// Messages share the form "Could not read NAME: REASON.", where NAME is the bare file name even if
// a full path was given. Faults inside a measure also name the measure and the part.
TEST(MusicXmlReader, RefusesBrokenFilesWithReadableMessages) {
    TempDir dir;
    // The inner catch compares the text and then rethrows, so EXPECT_THROW still sees the
    // exception. If nothing were thrown, the inner check would be skipped and EXPECT_THROW would
    // report it.
    EXPECT_THROW(
        {
            try {
                read_score_file(dir / "missing.musicxml");
            } catch (const ReadError& error) {
                EXPECT_STREQ(error.what(), "Could not read missing.musicxml: the file does not exist.");
                throw;
            }
        },
        ReadError);
    // Calling rfind with position 0 matches only at the very start, so this is a prefix test. The
    // parser's own detail after the parenthesis is left open.
    EXPECT_EQ(read_error("<score-partwise><part>", "broken.xml").rfind("Could not read broken.xml: it is not well-formed XML (", 0), 0u);
    EXPECT_EQ(read_error("<html><body/></html>", "page.xml"),
              "Could not read page.xml: it is not a MusicXML score (its content is <html>).");
    EXPECT_EQ(read_error("<opus/>"), "Could not read test.musicxml: it is a MusicXML opus, a list of scores, not a score itself.");
    // A file of nothing but white space counts as empty and does not reach the complaint about
    // malformed XML.
    EXPECT_EQ(read_error(" \n"), "Could not read test.musicxml: the file is empty.");
    // The declaration takes 21 bytes and the comment 16, so byte 37 is the end of the input: the
    // parser looked through everything without finding a root element.
    EXPECT_EQ(read_error("<?xml version=\"1.0\"?><!-- nothing -->"),
              "Could not read test.musicxml: it is not well-formed XML (No document element found at byte 37).");
    // MIDI files go to the MIDI reader, by their content; a file named as a
    // MIDI file that is neither MIDI nor MusicXML says it is no MIDI file.
    EXPECT_EQ(read_error(std::string("MThd\0\0\0\6", 8), "song.xml"),
              "Could not read song.xml: its MIDI header is cut short.");
    // The content matches neither format, so the name decides the wording, and the upper-case
    // extension is recognised too.
    EXPECT_EQ(read_error("RIFF", "song.MID"),
              "Could not read song.MID: it is not a MIDI file (it does not begin with a MIDI file header).");
    EXPECT_EQ(read_error(one_part("<measure number=\"3\">" + note("") + "</measure>")),
              "Could not read test.musicxml: in measure 3 of part Flute, a note has no pitch, rest or unpitched "
              "element.");
    // Durations are divided by the divisions value, so zero has to be refused before any note uses
    // it.
    EXPECT_EQ(read_error(one_part("<measure number=\"1\"><attributes><divisions>0</divisions></attributes></measure>")),
              "Could not read test.musicxml: in measure 1 of part Flute, the divisions value \"0\" is not a positive "
              "number.");
    // Without a number attribute the message falls back to the measure's position in the part,
    // counted from 1.
    EXPECT_EQ(read_error(one_part("<measure>" + note("<pitch><step>H</step><octave>4</octave></pitch>") + "</measure>")),
              "Could not read test.musicxml: in the measure at position 1 of part Flute, a note's step \"H\" is not a "
              "letter from A to G.");
    // The 23 digits exceed what a 64-bit integer can hold. The reader must report this instead of
    // wrapping around or rounding to a wrong length.
    EXPECT_EQ(read_error(one_part("<measure number=\"1\"><note>" + std::string(c4) +
                                  "<duration>99999999999999999999999</duration></note></measure>")),
              "Could not read test.musicxml: in measure 1 of part Flute, a length or position in the score is too "
              "large or too finely divided to be worked out exactly.");
    EXPECT_EQ(read_error(one_part("<measure number=\"1\"><note>" + std::string(c4) + "</note></measure>")),
              "Could not read test.musicxml: in measure 1 of part Flute, a note has neither a duration nor a note type.");
    EXPECT_EQ(read_error(one_part("<measure number=\"2\"><attributes><time><beats>3</beats><beat-type>0</beat-type>"
                                  "</time></attributes></measure>")),
              "Could not read test.musicxml: in measure 2 of part Flute, the time signature number \"0\" is not valid.");
    // Numbers far beyond any score, which would make later work on the score
    // overflow or run out of memory.
    EXPECT_EQ(read_error(one_part("<measure number=\"1\"><attributes><key><fifths>-2147483648</fifths></key>"
                                  "</attributes></measure>")),
              "Could not read test.musicxml: in measure 1 of part Flute, a key signature gives \"-2147483648\" "
              "sharps, more than any key signature has.");
    EXPECT_EQ(read_error(one_part("<measure number=\"1\"><attributes><staves>2000000000</staves></attributes>"
                                  "</measure>")),
              "Could not read test.musicxml: in measure 1 of part Flute, the staff number \"2000000000\" is more "
              "than a part can have (at most 100 staves).");
    // The limit of 100 applies to a note's own staff number as well as to the declared count, and
    // 101 is the first value beyond it.
    EXPECT_EQ(read_error(one_part("<measure number=\"1\"><note>" + std::string(c4) +
                                  "<duration>1</duration><staff>101</staff></note></measure>")),
              "Could not read test.musicxml: in measure 1 of part Flute, the staff number \"101\" is more than a "
              "part can have (at most 100 staves).");
    // Pitches beyond MIDI's range, which nothing after the reader can play or write.
    EXPECT_EQ(read_error(one_part("<measure number=\"7\">" +
                                  note("<pitch><step>B</step><alter>1</alter><octave>10</octave></pitch>") +
                                  "</measure>")),
              "Could not read test.musicxml: in measure 7 of part Flute, a note's pitch B#10 is outside the range "
              "that can be played (C-1 to G9).");
    // The range is checked after the alteration: C-1 is MIDI note 0 and would pass, but the flat
    // lowers it to -1.
    EXPECT_EQ(read_error(one_part("<measure number=\"2\">" +
                                  note("<pitch><step>C</step><alter>-1</alter><octave>-1</octave></pitch>") +
                                  "</measure>")),
              "Could not read test.musicxml: in measure 2 of part Flute, a note's pitch Cb-1 is outside the range "
              "that can be played (C-1 to G9).");
    // The top of the range lies inside an octave: G9 is MIDI note 127, while A9 would be 129, so
    // checking the octave number alone would not be enough.
    EXPECT_EQ(read_error(one_part("<measure number=\"2\">" + note("<pitch><step>A</step><octave>9</octave></pitch>") +
                                  "</measure>")),
              "Could not read test.musicxml: in measure 2 of part Flute, a note's pitch A9 is outside the range "
              "that can be played (C-1 to G9).");
    // A folder where a file is expected.
    std::filesystem::create_directory(dir / "folder.xml");
    EXPECT_EQ(read_error_for_file(dir / "folder.xml", {}), "Could not read folder.xml: it is a folder, not a file.");
    // This device delivers bytes without end, so the kind of file has to be settled before reading
    // to the end is attempted.
    EXPECT_EQ(read_error_for_file("/dev/zero", {}), "Could not read zero: it is not an ordinary file.");
}

TEST(MusicXmlReader, NeverOpensWhatADoctypeNames) {
    TempDir dir;
    // The file really exists, so a parser that followed the entity would have text to bring in and
    // the check below would notice it.
    test_support::write_file(dir / "secret.txt", "SECRET-CONTENT");
    const std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise [\n<!ENTITY secret SYSTEM \"file://" +
                            (dir / "secret.txt").string() +
                            "\">\n<!ENTITY % remote SYSTEM \"http://127.0.0.1:9/x.dtd\"> %remote;\n]>\n"
                            "<score-partwise><part-list><score-part id=\"P1\"><part-name>&secret;</part-name>"
                            "</score-part></part-list><part id=\"P1\"/></score-partwise>";
    // The read has to succeed: external entities are left unresolved, not treated as an error.
    // What the part name holds instead is left open; only the absence of the file's text is
    // checked.
    const Score score = read_score_bytes(xml, "entity.musicxml");
    ASSERT_EQ(score.parts.size(), 1u);
    EXPECT_EQ(score.parts[0].name.find("SECRET"), std::string::npos);
}

TEST(MusicXmlReader, BoundsTheSizeOfFilesAndArchives) {
    TempDir dir;
    const std::string bytes = test_support::read_file(fixture_path());
    test_support::write_file(dir / "score.musicxml", bytes);
    ReadLimits small;
    // The fixture must stay larger than 1024 bytes for this case to mean anything. The message
    // shows the limit as 1 KB.
    small.max_file_bytes = 1024;
    EXPECT_EQ(read_error_for_file(dir / "score.musicxml", small),
              "Could not read score.musicxml: the file is larger than 1 KB, more than a score can reasonably hold.");

    // A score that packs small but unpacks beyond the allowance.
    const std::string padded = bytes + std::string(200000, ' ');
    // White space after the root element is legal XML and compresses to almost nothing, so the
    // archive is small while its score unpacks to more than 200,000 bytes.
    notation::testing::write_mxl(dir / "bomb.mxl", "score.xml", padded);
    ReadLimits tight;
    // The message gives the limit in whole units of 1024 bytes, rounded down: 100000 / 1024 is
    // 97.66, shown as 97 KB.
    tight.max_unpacked_bytes = 100000;
    EXPECT_EQ(read_error_for_file(dir / "bomb.mxl", tight),
              "Could not read bomb.mxl: the score inside the compressed file unpacks to more than 97 KB, more than a "
              "score can reasonably hold.");
    // The same archive is accepted under the default limits, which shows that the refusal came
    // from the lowered limit and not from the padding.
    EXPECT_NO_THROW(read_score_file(dir / "bomb.mxl"));
}

TEST(MusicXmlReader, RefusesBrokenArchivesWithReadableMessages) {
    TempDir dir;
    const std::string bytes = test_support::read_file(fixture_path());
    notation::testing::write_archive(dir / "plain.zip", {{"score.xml", bytes}});
    EXPECT_EQ(read_error_for_file(dir / "plain.zip", {}),
              "Could not read plain.zip: it is a ZIP archive without META-INF/container.xml, so not compressed "
              "MusicXML.");
    notation::testing::write_archive(dir / "lost.mxl",
                                     {{"META-INF/container.xml", notation::testing::container_naming("gone.xml")}});
    EXPECT_EQ(read_error_for_file(dir / "lost.mxl", {}),
              "Could not read lost.mxl: its META-INF/container.xml names gone.xml, which is not in the archive.");
    notation::testing::write_archive(dir / "empty.mxl",
                                     {{"META-INF/container.xml", "<container><rootfiles/></container>"}});
    EXPECT_EQ(read_error_for_file(dir / "empty.mxl", {}),
              "Could not read empty.mxl: its META-INF/container.xml names no score.");
    // The first four bytes are the ZIP signature, enough for the data to be treated as an archive
    // though nothing valid follows. Only the beginning of the message is compared, leaving the
    // detail in parentheses open.
    EXPECT_EQ(read_error(std::string("PK\x03\x04") + "not really an archive", "fake.mxl").rfind(
                  "Could not read fake.mxl: it is not a valid compressed MusicXML file (", 0),
              0u);
    // Damage inside the compressed score is caught by inflating or by its checksum.
    notation::testing::write_mxl(dir / "good.mxl", "score.xml", bytes);
    std::string damaged = test_support::read_file(dir / "good.mxl");
    const std::size_t middle = damaged.find("score.xml") + 200;
    // XOR with a non-zero value changes every byte it touches, so the 40 bytes are sure to differ
    // whatever they held before. The result is an int and has to be cast back to char.
    for (std::size_t i = middle; i < middle + 40; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    const std::string message = read_error(damaged, "damaged.mxl");
    // Which check notices the damage depends on the bytes hit, so only the common beginning is
    // required; the full message is printed if that fails.
    EXPECT_EQ(message.rfind("Could not read damaged.mxl: ", 0), 0u) << message;
}

}  // namespace
}  // namespace notation
