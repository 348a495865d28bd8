// The MIDI reader's own rules, as docs/midi-reading.md gives them: each test
// is one section of that page and checks its examples, on MIDI files the test
// writes itself (480 ticks a quarter note unless said otherwise).
#include "notation/midi_maker.hpp"
#include "notation/score_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace notation {
namespace {

using testing::MidiTrack;
using testing::midi_file;

constexpr std::uint32_t Q = 480;  // one quarter note

Score read(const std::string& bytes) { return read_score_bytes(bytes, "rules.mid"); }

Score read_tracks(const std::vector<MidiTrack>& tracks, int format = 1) { return read(midi_file(format, Q, tracks)); }

std::string error_of(const std::string& bytes) {
    try {
        read(bytes);
    } catch (const ReadError& error) {
        return error.what();
    }
    return "(no error)";
}

// One event as "voice:what@offset/length", what being the pitches joined by
// "+", "r" for a rest or "R" for a whole-measure rest; a tie adds "~" and its
// type, a triplet "*3".
std::string describe(const Event& event) {
    std::string what;
    if (event.is_rest()) what = event.measure_rest ? "R" : "r";
    for (const Tone& tone : event.tones) what += (what.empty() ? "" : "+") + tone.pitch.name_with_octave();
    std::string text = event.voice + ":" + what + "@" + event.offset.text() + "/" + event.duration.text();
    if (const Tie* tie = event.tie()) text += "~" + tie->type;
    if (!event.tuplets.empty()) text += "*" + std::to_string(event.tuplets.front().actual);
    return text;
}

// Each measure of the part as its events, in walk order, joined by blanks.
std::vector<std::string> measures_of(const Part& part) {
    std::vector<std::string> result;
    for (const Measure& measure : part.measures) {
        std::string text;
        for (const Event& event : measure.events) text += (text.empty() ? "" : " ") + describe(event);
        result.push_back(text);
    }
    return result;
}

std::vector<std::string> one_part(const std::vector<MidiTrack>& tracks) {
    const Score score = read_tracks(tracks);
    EXPECT_EQ(score.parts.size(), 1u);
    return score.parts.empty() ? std::vector<std::string>{} : measures_of(score.parts.front());
}

std::vector<std::string> written_values(const Part& part) {
    std::vector<std::string> values;
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events)
            values.push_back(event.type + std::string(static_cast<std::size_t>(event.dots), '.'));
    return values;
}

// A C major scale of quarter notes from C4.
MidiTrack scale() {
    MidiTrack track;
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (std::uint32_t i = 0; i < 8; ++i) track.note(i * Q, Q, keys[i]);
    return track;
}

TEST(MidiRules, Files) {
    // Types 0 and 1 read their tracks together; a type 0 file with two tracks too.
    MidiTrack first = scale(), second;
    second.note(0, 8 * Q, 48, 1);
    for (const int format : {0, 1}) {
        const Score score = read_tracks({first, second}, format);
        ASSERT_EQ(score.parts.size(), 2u) << format;
        EXPECT_EQ(measures_of(score.parts[1]), (std::vector<std::string>{"1:C3@0/4~start", "1:C3@0/4~stop"}));
    }
    // Type 2: each track keeps its own time signatures.
    MidiTrack waltz;
    waltz.time(0, 3, 4).note(0, 3 * Q, 67);
    MidiTrack march;
    march.note(0, 4 * Q, 60);
    const Score patterns = read_tracks({waltz, march}, 2);
    ASSERT_EQ(patterns.parts.size(), 2u);
    EXPECT_EQ(patterns.parts[0].measures[0].duration, Rational(3));
    EXPECT_EQ(patterns.parts[1].measures[0].duration, Rational(4));
    EXPECT_EQ(measures_of(patterns.parts[0])[0], "1:G4@0/3");
    EXPECT_EQ(measures_of(patterns.parts[1])[0], "1:C4@0/4");

    // Timing in SMPTE frames, 0 ticks a quarter and unknown types are refused.
    const std::string track = scale().chunk();
    EXPECT_EQ(error_of(testing::midi_header(0, 1, 0xE728) + track),
              "Could not read rules.mid: it counts time in SMPTE frames rather than in beats, which cannot be turned "
              "into measures.");
    EXPECT_EQ(error_of(testing::midi_header(0, 1, 0) + track),
              "Could not read rules.mid: its MIDI header gives 0 ticks per quarter note.");
    EXPECT_EQ(error_of(testing::midi_header(3, 1, Q) + track),
              "Could not read rules.mid: it is a MIDI file of type 3, and only types 0, 1 and 2 exist.");

    // The tracks are the MTrk chunks: other chunks, a wrong count and a stray
    // byte at the end change nothing.
    const Score plain = read(midi_file(0, Q, {scale()}));
    const int keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    EXPECT_EQ(read(testing::midi_header(0, 5, Q) + "Junk" + testing::big_endian(3, 4) + "abc" + track + "*"), plain);

    // Running status holds across meta events and system exclusive data.
    MidiTrack interrupted;
    for (std::uint32_t i = 0; i < 8; ++i) interrupted.note(i * Q, Q, keys[i], 0, true);
    interrupted.meta(2 * Q, 0x01, "break").raw(5 * Q, std::string("\xF0\x03\x7E\x7F\xF7", 5)).raw(6 * Q, "\xF8");
    EXPECT_EQ(read(midi_file(0, Q, {interrupted}, true)), plain);
    EXPECT_EQ(error_of(testing::midi_header(0, 1, Q) + "MTrk" + testing::big_endian(4, 4) + std::string("\x00\x3C\x40\x00", 4)),
              "Could not read rules.mid: in track 1, a data byte stands where a message should begin (at byte 23).");

    // Times of more than four bytes are refused; a file cut short keeps
    // every message that is whole.
    EXPECT_EQ(error_of(testing::midi_header(0, 1, Q) + "MTrk" + testing::big_endian(6, 4) +
                       std::string("\x80\x80\x80\x80\x00\x90", 6)),
              "Could not read rules.mid: in track 1, a time or length value is longer than the four bytes a MIDI file "
              "allows (at byte 26).");
    const std::string whole = midi_file(0, Q, {scale()});
    EXPECT_EQ(read(whole.substr(0, whole.size() - 1)), plain);

    // A note-on with velocity 0 ends a note like a note-off.
    EXPECT_EQ(read(midi_file(0, Q, {interrupted})), plain);
}

TEST(MidiRules, Notes) {
    // A key struck again while it sounds: the first note ends there.
    MidiTrack again;
    again.note_on(0, 60).note_on(Q, 60).note_off(3 * Q, 60).note_off(3 * Q, 62);
    EXPECT_EQ(one_part({again}), (std::vector<std::string>{"1:C4@0/1 1:C4@1/2 1:r@3/1"}));
    // A note still sounding at the end of its track lasts to there.
    MidiTrack unended;
    unended.note_on(0, 64).end_at(2 * Q);
    EXPECT_EQ(one_part({unended}), (std::vector<std::string>{"1:E4@0/2 1:r@2/2"}));
    // Controllers and pitch bends are not notation.
    MidiTrack pedalled = scale();
    pedalled.raw(0, "\xB0\x40\x7F").raw(Q, std::string("\xE0\x00\x40", 3)).raw(2 * Q, "\xD0\x10");
    EXPECT_EQ(read_tracks({pedalled}), read_tracks({scale()}));
}

TEST(MidiRules, Parts) {
    // One part per channel that plays in a track, channels rising; parts
    // that would share a name are numbered.
    MidiTrack channels;
    channels.note(0, Q, 67, 2).note(0, Q, 60, 0).note(0, Q, 64, 1);
    const Score three = read_tracks({channels}, 0);
    ASSERT_EQ(three.parts.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(three.parts[p].name, "Acoustic Grand Piano " + std::to_string(p + 1));
        EXPECT_EQ(three.parts[p].id, "P" + std::to_string(p + 1));
        EXPECT_EQ(three.parts[p].instrument().channel, static_cast<int>(p));
        EXPECT_EQ(three.parts[p].instrument().program, 0);
    }
    EXPECT_EQ(measures_of(three.parts[1])[0], "1:E4@0/1 1:r@1/3");

    // The first track's name is the title; other tracks name their parts;
    // unnamed parts take their program's name, "Percussion" on channel 10.
    MidiTrack conductor;
    conductor.name("My Song").meta(0, 0x02, "(c) Somebody").program(0, 24, 3).tempo(0, 100).key(0, 2, false);
    MidiTrack melody;
    melody.name("Melody").program(0, 73).note(0, Q, 72);
    MidiTrack violin;
    violin.program(0, 40, 1).note(0, Q, 67, 1);
    MidiTrack drums;
    drums.note(0, Q / 2, 36, 9).note(Q, Q / 2, 38, 9);
    MidiTrack guitar;  // its program comes from the conductor track
    guitar.note(0, Q, 52, 3);
    const Score song = read_tracks({conductor, melody, violin, drums, guitar});
    EXPECT_EQ(song.metadata.title(), "My Song");
    EXPECT_EQ(song.metadata.rights, "(c) Somebody");
    ASSERT_EQ(song.parts.size(), 4u);
    EXPECT_EQ(song.parts[0].name, "Melody");
    EXPECT_EQ(song.parts[0].instrument().program, 73);
    EXPECT_EQ(song.parts[0].instrument().name, "Flute");
    EXPECT_EQ(song.parts[1].name, "Violin");
    EXPECT_EQ(song.parts[1].instrument().channel, 1);
    EXPECT_EQ(song.parts[3].name, "Acoustic Guitar (nylon)");
    EXPECT_EQ(song.parts[3].instrument().program, 24);

    const Part& percussion = song.parts[2];
    EXPECT_EQ(percussion.name, "Percussion");
    EXPECT_EQ(percussion.instrument().channel, 9);
    EXPECT_EQ(percussion.instrument().sound, "drum.group.set");
    EXPECT_EQ(percussion.instrument().kind, unpitched_percussion_kind);
    EXPECT_EQ(percussion.measures[0].clefs.at(0).kind(), "bass");
    EXPECT_TRUE(percussion.measures[0].key_signatures.empty());
    EXPECT_EQ(measures_of(percussion)[0], "1:C2@0/1/2 1:r@1/2/1/2 1:D2@1/1/2 1:r@3/2/1/2 1:r@2/2");

    // Names are UTF-8 whatever the file used; control characters are blanks.
    MidiTrack latin;
    latin.name("Fl\xF6te \t\x01 solo ").note(0, Q, 72);
    MidiTrack utf8;
    utf8.name("Fl\xC3\xB6te").note(0, Q, 72);
    const Score names = read_tracks({MidiTrack().name("x"), latin, utf8});
    EXPECT_EQ(names.parts.at(0).name, "Fl\u00f6te solo");
    EXPECT_EQ(names.parts.at(1).name, "Fl\u00f6te");
}

TEST(MidiRules, TextsInOtherEncodingsAreFoundByTheirCharset) {
    // Bytes as a Japanese, Russian or German program of the time wrote them.
    const struct {
        const char* what;
        std::string title, part;       // as stored
        std::string read_title, read_part;
    } cases[] = {
        {"Shift-JIS",
         "\x83\x78\x81\x5b\x83\x67\x81\x5b\x83\x78\x83\x93\x20\x8c\xf0\x8b\xbf\x8b\xc8\x91\xe6\x35\x94\xd4\x81"
         "\x75\x89\x5e\x96\xbd\x81\x76",
         "\x83\x73\x83\x41\x83\x6d", "ベートーベン 交響曲第5番「運命」", "ピアノ"},
        {"windows-1251", "\xd1\xe8\xec\xf4\xee\xed\xe8\xff \xb9 5 \xe4\xeb\xff \xf4\xee\xf0\xf2\xe5\xef\xe8\xe0\xed\xee",
         "\xd1\xea\xf0\xe8\xef\xea\xe0", "Симфония № 5 для фортепиано", "Скрипка"},
        {"Latin-1", "Fr\xfchlingsstimmen f\xfcr Klavier", "Fl\xf6te", "Frühlingsstimmen für Klavier", "Flöte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MidiTrack part;
        part.name(c.part).note(0, Q, 72);
        const Score score = read_tracks({MidiTrack().name(c.title), part});
        EXPECT_EQ(score.metadata.title(), c.read_title);
        EXPECT_EQ(score.parts.at(0).name, c.read_part);
    }
}

TEST(MidiRules, Measures) {
    // 3/4, then 2/4 from the middle of the second bar: it waits for the third.
    MidiTrack changes;
    changes.time(0, 3, 4).time(4 * Q, 2, 4).note(0, 10 * Q, 60);
    const Part part = read_tracks({changes}).parts.at(0);
    std::vector<std::string> bars;
    for (const Measure& measure : part.measures) {
        bars.push_back(measure.offset.text() + "+" + measure.duration.text() +
                       (measure.time_signatures.empty() ? "" : " " + measure.time_signatures[0].text()));
    }
    EXPECT_EQ(bars, (std::vector<std::string>{"0+3 3/4", "3+3", "6+2 2/4", "8+2"}));
    // No time signature: 4/4. A late end of track adds no measure; a
    // signature that makes no sense is ignored.
    MidiTrack plain;
    plain.meta(0, 0x58, std::string("\x00\x02\x18\x08", 4)).note(0, 4 * Q, 60).end_at(40 * Q);
    const Part common = read_tracks({plain}).parts.at(0);
    ASSERT_EQ(common.measures.size(), 1u);
    EXPECT_EQ(common.measures[0].time_signatures.at(0).text(), "4/4");

    // Keys with their mode, and tempos to the hundredth; tempo marks stand in
    // the first part only.
    MidiTrack conductor;
    conductor.key(0, -3, true).meta(0, 0x51, std::string("\x07\xA1\x20", 3)).meta(4 * Q, 0x51, std::string("\x0A\x2C\x2B", 3));
    MidiTrack upper = scale(), lower;
    lower.note(0, 8 * Q, 48, 1);
    const Score score = read_tracks({conductor, upper, lower});
    ASSERT_EQ(score.parts.size(), 2u);
    EXPECT_EQ(score.parts[0].measures[0].key_signatures.at(0).key_name(), "C minor");
    EXPECT_EQ(score.parts[1].measures[0].key_signatures.at(0).key_name(), "C minor");
    EXPECT_EQ(score.parts[0].measures[0].tempos.at(0).quarter_bpm(), 120.0);
    EXPECT_EQ(score.parts[0].measures[1].tempos.at(0).quarter_bpm(), 90.0);
    EXPECT_EQ(score.parts[0].measures[1].tempos.at(0).per_minute_text, "90");
    EXPECT_TRUE(score.parts[1].measures[0].tempos.empty());

    // Marks snap to the sixteenth; the last of several at one place counts;
    // one that repeats what is in force is left out.
    MidiTrack marks = scale();
    marks.tempo(0, 60).tempo(0, 80).tempo(Q + 10, 80).tempo(2 * Q + 130, 72.5).key(0, 2, false).key(3 * Q, 2, false);
    const Measure first = read_tracks({marks}).parts.at(0).measures.at(0);
    ASSERT_EQ(first.tempos.size(), 2u);
    EXPECT_EQ(first.tempos[0].per_minute, 80.0);
    EXPECT_EQ(first.tempos[1].offset, Rational(9, 4));
    EXPECT_EQ(first.tempos[1].per_minute_text, "72.5");
    ASSERT_EQ(first.key_signatures.size(), 1u);
    EXPECT_EQ(first.key_signatures[0].key_name(), "D major");
}

TEST(MidiRules, Quantisation) {
    // Starts and ends snap to the nearest sixteenth, halfway to the later one.
    MidiTrack near;
    near.note(10, 460, 60).note(2 * Q, 60, 62).note(3 * Q, 20, 64);
    EXPECT_EQ(one_part({near}), (std::vector<std::string>{"1:C4@0/1 1:r@1/1 1:D4@2/1/4 1:r@9/4/3/4 1:E4@3/1/4 1:r@13/4/3/4"}));
    // Three starts in a beat at thirds: triplet eighths; at quarters: sixteenths.
    MidiTrack triplets, sixteenths, dotted;
    for (std::uint32_t i = 0; i < 3; ++i) triplets.note(i * Q / 3 + 5, Q / 3 - 10, 60 + static_cast<int>(i));
    for (std::uint32_t i = 0; i < 4; ++i) sixteenths.note(i * Q / 4, Q / 4, 60 + static_cast<int>(i));
    dotted.note(0, 3 * Q / 4, 60).note(3 * Q / 4, Q / 4, 62);
    EXPECT_EQ(one_part({triplets})[0], "1:C4@0/1/3*3 1:C#4@1/3/1/3*3 1:D4@2/3/1/3*3 1:r@1/3");
    EXPECT_EQ(one_part({sixteenths})[0], "1:C4@0/1/4 1:C#4@1/4/1/4 1:D4@1/2/1/4 1:E-4@3/4/1/4 1:r@1/3");
    EXPECT_EQ(one_part({dotted})[0], "1:C4@0/3/4 1:D4@3/4/1/4 1:r@1/3");
    // The last beat of a 7/8 bar is an eighth long and has no triplets.
    MidiTrack seven;
    seven.time(0, 7, 8).note(3 * Q + Q / 3, Q / 6, 60);
    EXPECT_EQ(one_part({seven})[0], "1:r@0/3 1:r@3/1/4 1:C4@13/4/1/4");
}

TEST(MidiRules, ChordsAndVoices) {
    // Notes that start and end together make a chord; two of one key that
    // start together become one, as long as the longer.
    MidiTrack chord;
    chord.note(0, Q, 67).note(0, Q, 60).note(0, Q, 64);
    chord.note_on(2 * Q, 62).note_on(2 * Q + 5, 62).note_off(4 * Q, 62);
    EXPECT_EQ(one_part({chord}), (std::vector<std::string>{"1:C4+E4+G4@0/1 1:r@1/1 1:D4@2/2"}));
    // Overlapping notes go to further voices, the highest top note first;
    // voice 1 rests a whole measure where it has nothing, other voices only
    // appear where they sound.
    MidiTrack overlap;
    overlap.note(0, 4 * Q, 48).note(0, Q, 64).note(Q, Q, 65).note(2 * Q, Q, 67).note(3 * Q, Q, 69);
    overlap.note(8 * Q, 2 * Q, 72);
    EXPECT_EQ(one_part({overlap}), (std::vector<std::string>{"1:E4@0/1 1:F4@1/1 1:G4@2/1 1:A4@3/1 2:C3@0/4",
                                                             "1:R@0/4", "1:C5@0/2 1:r@2/2"}));
    MidiTrack second_voice;
    second_voice.note(0, 2 * Q, 72).note(Q, 3 * Q, 60);
    EXPECT_EQ(one_part({second_voice}), (std::vector<std::string>{"1:C5@0/2 1:r@2/2 2:r@0/1 2:C4@1/3"}));
}

TEST(MidiRules, WrittenValues) {
    // Across barlines with ties: start, continue, stop.
    MidiTrack long_note;
    long_note.note(3 * Q, 6 * Q, 60);
    EXPECT_EQ(one_part({long_note}),
              (std::vector<std::string>{"1:r@0/3 1:C4@3/1~start", "1:C4@0/4~continue", "1:C4@0/1~stop 1:r@1/3"}));
    // Longest values first: 7/2 is a dotted half and an eighth, 5/4 a
    // quarter and a sixteenth.
    MidiTrack values;
    values.note(0, 7 * Q / 2, 60).note(4 * Q, 5 * Q / 4, 62);
    const Part part = read_tracks({values}).parts.at(0);
    EXPECT_EQ(measures_of(part), (std::vector<std::string>{"1:C4@0/3~start 1:C4@3/1/2~stop 1:r@7/2/1/2",
                                                           "1:D4@0/1~start 1:D4@1/1/4~stop 1:r@5/4/3/4 1:r@2/2"}));
    EXPECT_EQ(written_values(part),
              (std::vector<std::string>{"half.", "eighth", "eighth", "quarter", "16th", "eighth.", "half"}));
    // Off the beat, the beat is completed first.
    MidiTrack syncopated;
    syncopated.note(3 * Q / 4, 5 * Q / 4, 60);
    EXPECT_EQ(one_part({syncopated})[0], "1:r@0/3/4 1:C4@3/4/1/4~start 1:C4@1/1~stop 1:r@2/2");
    // In a triplet beat: a triplet eighth rest, a triplet quarter, then a quarter.
    MidiTrack late;
    late.note(Q / 3, 5 * Q / 3, 64);
    const Part triplet = read_tracks({late}).parts.at(0);
    EXPECT_EQ(measures_of(triplet)[0], "1:r@0/1/3*3 1:E4@1/3/2/3~start*3 1:E4@1/1~stop 1:r@2/2");
    EXPECT_EQ(written_values(triplet), (std::vector<std::string>{"eighth", "quarter", "quarter", "half"}));
    EXPECT_EQ(triplet.measures[0].events[1].tuplets.at(0), (Tuplet{3, 2, "eighth"}));
}

TEST(MidiRules, PitchSpelling) {
    // Key 70 by the key in force where the note starts.
    const auto spelled = [](int fifths, bool minor, int key) {
        MidiTrack track;
        track.key(0, fifths, minor).note(0, Q, key);
        return read_tracks({track}).parts.at(0).measures.at(0).events.at(0).tones.at(0).pitch.name_with_octave();
    };
    EXPECT_EQ(spelled(-1, false, 70), "B-4");
    EXPECT_EQ(spelled(4, false, 70), "A#4");
    EXPECT_EQ(spelled(0, false, 70), "B-4");
    EXPECT_EQ(spelled(0, false, 61), "C#4");
    EXPECT_EQ(spelled(0, false, 63), "E-4");
    // The leading tone of a minor key.
    EXPECT_EQ(spelled(-1, true, 73), "C#5");
    EXPECT_EQ(spelled(-1, true, 70), "B-4");
    EXPECT_EQ(spelled(-2, true, 66), "F#4");
    EXPECT_EQ(spelled(4, true, 72), "B#4");
    EXPECT_EQ(spelled(0, true, 68), "G#4");

    // Accidentals as a score prints them.
    MidiTrack accidentals;
    accidentals.note(0, Q, 66).note(Q, Q, 66).note(2 * Q, 2 * Q, 65).note(4 * Q, Q, 65);
    accidentals.note(6 * Q, 3 * Q, 70);
    const Part part = read_tracks({accidentals}).parts.at(0);
    std::vector<std::string> printed;
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events)
            if (!event.is_rest()) printed.push_back(event.tones[0].pitch.name_with_octave() + ":" + event.tones[0].accidental);
    EXPECT_EQ(printed, (std::vector<std::string>{"F#4:sharp", "F#4:", "F4:natural", "F4:", "B-4:flat", "B-4:"}));
    // Key changes within a piece change the spelling and the signature.
    MidiTrack modulating;
    modulating.key(0, 2, false).note(0, Q, 66).key(4 * Q, -2, false).note(4 * Q, Q, 70);
    const Part modulated = read_tracks({modulating}).parts.at(0);
    EXPECT_EQ(measures_of(modulated), (std::vector<std::string>{"1:F#4@0/1 1:r@1/3", "1:B-4@0/1 1:r@1/3"}));
    EXPECT_EQ(modulated.measures[1].key_signatures.at(0).key_name(), "B flat major");
    EXPECT_EQ(modulated.measures[1].events[0].tones[0].accidental, "");

    // Clefs: treble, bass below middle C on average.
    MidiTrack low;
    low.note(0, Q, 43).note(Q, Q, 62);
    EXPECT_EQ(read_tracks({low}).parts.at(0).measures[0].clefs.at(0).kind(), "bass");
    EXPECT_EQ(read_tracks({scale()}).parts.at(0).measures[0].clefs.at(0).kind(), "treble");
}

TEST(MidiRules, LimitsAndErrors) {
    EXPECT_EQ(error_of(""), "Could not read rules.mid: it is not a MIDI file (it does not begin with a MIDI file header).");
    EXPECT_EQ(error_of("not a midi file"),
              "Could not read rules.mid: it is not a MIDI file (it does not begin with a MIDI file header).");
    EXPECT_EQ(error_of(std::string("MThd\x00\x00\x00\x06", 8)), "Could not read rules.mid: its MIDI header is cut short.");
    MidiTrack silent;
    silent.raw(0, std::string("\xB0\x7B\x00", 3)).meta(0, 0x01, "nothing").end_at(10 * Q);
    EXPECT_EQ(error_of(midi_file(1, Q, {silent})), "Could not read rules.mid: it holds no notes.");
    MidiTrack far;
    far.note(0, Q, 60).note(40004 * Q, Q, 62);
    EXPECT_EQ(error_of(midi_file(1, Q, {far})),
              "Could not read rules.mid: its music lasts more than 10000 measures, more than a score can reasonably "
              "hold.");
    // Files far larger than any score: millions of events, a million notes.
    const auto repeated = [](const std::string& first, const std::string& again, std::size_t count) {
        std::string body = first;
        body.reserve(first.size() + again.size() * count + 4);
        for (std::size_t i = 0; i < count; ++i) body += again;
        body += std::string("\x00\xFF\x2F\x00", 4);
        return testing::midi_header(0, 1, Q) + "MTrk" + testing::big_endian(static_cast<std::uint32_t>(body.size()), 4) + body;
    };
    EXPECT_EQ(error_of(repeated(std::string("\x00\x90\x3C\x40", 4), std::string("\x00\x3C\x40", 3), 3000000)),
              "Could not read rules.mid: it holds more than 3000000 notes and other MIDI events, more than a score can "
              "reasonably hold.");
    EXPECT_EQ(error_of(repeated(std::string("\x00\x90\x3C\x40", 4), std::string("\x01\x3C\x40", 3), 1000000)),
              "Could not read rules.mid: it holds more than 1000000 notes, more than a score can reasonably hold.");
    // Many parts times many measures would make too large a tree.
    std::vector<MidiTrack> crowd(200);
    for (std::size_t t = 0; t < crowd.size(); ++t)
        for (int channel = 0; channel < 16; ++channel) crowd[t].note(0, Q, 60, channel);
    EXPECT_EQ(error_of(midi_file(1, Q, crowd)),
              "Could not read rules.mid: it holds more than 1000 parts, more than a score can reasonably hold.");
    std::vector<MidiTrack> wide(60);
    for (MidiTrack& track : wide) track.note(0, Q, 60).note(4 * 9999 * Q, Q, 60);
    EXPECT_EQ(error_of(midi_file(1, Q, wide)),
              "Could not read rules.mid: it would make more than 200000 notes and rests, more than a score can "
              "reasonably hold.");
}

}  // namespace
}  // namespace notation
