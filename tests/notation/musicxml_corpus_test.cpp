// The public MusicXML test suite: every file loads (or, for the deliberately
// broken exports, fails with a readable message), and a dozen files read as
// what they say they hold.
#include "notation/pitch_names.hpp"
#include "notation/score_reader.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace notation {
namespace {

// The first test lists this directory with std::filesystem::directory_iterator, which throws if
// the directory does not exist, so a corpus that was never put in place fails loudly.
std::filesystem::path suite_dir() { return test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles"; }

// A ReadError is not caught here, so in the tests that name a file an unreadable file ends the
// test as an unexpected exception.
Score read_suite(const std::string& name) { return read_score_file(suite_dir() / name); }

using testing::pitch_names;

// The walker that carries the context forward finds the very marks that the
// searches looking back find, walking forward and asked again from the start.
void expect_walker_agrees(const Part& part, const std::string& name) {
    // One walker serves the whole part and keeps its state between calls, so the order of the
    // queries below is part of what is tested. A fresh walker for each measure would hide mistakes
    // in what is carried over.
    PartContextWalker walker(part);
    const auto check = [&](std::size_t m) {
        const Measure& measure = part.measures[m];
        for (const Event& event : measure.events) {
            // The walker answers with pointers (the last line of this function compares one with
            // nullptr), so equality here means the same clef object in the part, not just an equal
            // looking one.
            EXPECT_EQ(walker.clef(m, event), clef_in_force(part, m, event)) << name << " measure " << m;
            EXPECT_EQ(walker.dynamic(m, event), dynamic_in_force(part, m, event)) << name << " measure " << m;
            EXPECT_EQ(walker.key_signature(m, event.offset, event.staff),
                      key_signature_in_force(part, m, event.offset, event.staff))
                << name << " measure " << m;
            EXPECT_EQ(walker.time_signature(m, event.offset), time_signature_in_force(part, m, event.offset))
                << name << " measure " << m;
        }
        // This runs for measures without events too. Where there are events it steps back to
        // offset 0 after the later offsets have been asked for, and it passes staff 0, which no
        // event may have (expect_sound_tree wants 1 or more).
        EXPECT_EQ(walker.key_signature(m, Rational(), 0), key_signature_in_force(part, m, Rational(), 0)) << name;
    };
    for (std::size_t m = 0; m < part.measures.size(); ++m) check(m);
    // Going from the last measure back to the first makes the walker drop what it has gathered; if
    // it only ever added marks, it would answer with those of later measures. The guard keeps
    // measures[0] from being read in a part without measures.
    if (!part.measures.empty()) check(0);
    // An index one past the last measure must give null instead of reading beyond the vector. For
    // an empty part that index is 0, so this covers the empty case as well.
    EXPECT_EQ(walker.clef(part.measures.size(), Event{}), nullptr) << name;
}

// What every tree the reader makes must satisfy.
void expect_sound_tree(const Score& score, const std::string& name) {
    for (const Part& part : score.parts) {
        // Starts at zero for each part, since offsets count from the beginning of the part.
        // Measures lasting 3/2, 2 and 2 must therefore start at 0, 3/2 and 7/2, and the next one
        // at 11/2.
        Rational expected_offset;
        for (std::size_t m = 0; m < part.measures.size(); ++m) {
            const Measure& measure = part.measures[m];
            EXPECT_EQ(measure.offset, expected_offset) << name << " measure " << m;
            // Continues from the measure's own offset, not from the expected one, so a single
            // wrong offset is reported once and does not make every later measure fail too.
            expected_offset = measure.offset + measure.duration;
            // Voices whose run of events has already ended in this measure. It is made anew for
            // each measure, as the same voice may of course return in the next one.
            std::vector<std::string> finished_voices;
            for (std::size_t e = 0; e < measure.events.size(); ++e) {
                const Event& event = measure.events[e];
                EXPECT_GE(event.offset, Rational()) << name;
                // Ending exactly at the barline is allowed, which also admits a grace note of
                // length 0 standing there.
                EXPECT_LE(event.end(), measure.duration) << name << " measure " << m;
                EXPECT_GE(event.staff, 1) << name;
                EXPECT_LE(event.staff, part.staff_count) << name;
                // Holds in both directions: a rest has no tones and everything else has at least
                // one. That is why code that has ruled out rests may go on to read tones[0].
                EXPECT_EQ(event.is_rest(), event.tones.empty()) << name;
                for (const Tone& tone : event.tones) {
                    EXPECT_GE(tone.pitch.midi(), 0) << name;
                    EXPECT_LE(tone.pitch.midi(), 127) << name;
                }
                // Within a voice offsets may stay equal, as a grace note shares the offset of its
                // main note, but may not fall. When the voice changes, the new one must not have
                // been finished before: with voices 1, 1, 2, 1 the third event puts "1" on the
                // finished list, and the fourth then finds it there and fails.
                if (e > 0 && measure.events[e - 1].voice == event.voice) {
                    EXPECT_LE(measure.events[e - 1].offset, event.offset) << name << " measure " << m;
                } else {
                    // A voice's events stand together.
                    EXPECT_EQ(std::count(finished_voices.begin(), finished_voices.end(), event.voice), 0)
                        << name << " measure " << m;
                    if (e > 0) finished_voices.push_back(measure.events[e - 1].voice);
                }
            }
        }
        for (const Slur& slur : part.slurs) {
            // ASSERT leaves this function at once, so a bad slur also skips the walker check and
            // the remaining parts. The caller goes on and still counts the file as loaded, though
            // the test has failed.
            ASSERT_FALSE(slur.events.empty()) << name;
            for (const EventPosition& position : slur.events) {
                // Must come before the next check, which uses position.measure as an index.
                ASSERT_LT(position.measure, part.measures.size()) << name;
                ASSERT_LT(position.event, part.measures[position.measure].events.size()) << name;
            }
            EXPECT_TRUE(std::is_sorted(slur.events.begin(), slur.events.end())) << name;
        }
        expect_walker_agrees(part, name);
    }
}

TEST(MusicXmlCorpus, EveryFileLoadsOrFailsReadably) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(suite_dir()))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // A directory is listed in no particular order; sorting makes the failures come out in the
    // same order on every run.
    std::sort(files.begin(), files.end());
    // Stops the test on an incomplete corpus, where checking the few files present would prove
    // little. It also keeps files.size() - 5 at the end from wrapping around, as the size is
    // unsigned.
    ASSERT_GE(files.size(), 150u);
    std::size_t loaded = 0;
    for (const std::filesystem::path& file : files) {
        const std::string name = file.filename().string();
        // Only ReadError is an acceptable way to fail. Any other exception leaves the loop and
        // fails the test.
        try {
            const Score score = read_score_file(file);
            expect_sound_tree(score, name);
            ++loaded;
        } catch (const ReadError& error) {
            // Only the broken exports may fail: the 99* files, and 32ad, whose
            // measure 2 is never closed (no XML parser accepts it).
            const std::string message = error.what();
            if (name == "32ad-Notations5.musicxml") {
                // rfind with position 0 can match only at the very start, so a result of 0 means
                // "begins with". The text after the bracket comes from the XML parser and is left
                // open.
                EXPECT_EQ(message.rfind("Could not read " + name + ": it is not well-formed XML (", 0), 0u) << message;
                // Skips the check on the 99 prefix below, which this name would fail.
                continue;
            }
            EXPECT_EQ(name.rfind("99", 0), 0u) << name << " failed: " << message;
            EXPECT_EQ(message.rfind("Could not read " + name + ": ", 0), 0u) << message;
        }
    }
    // At most five files may fail, 32ad among them. Out of 150 files at least 145 must load.
    EXPECT_GE(loaded, files.size() - 5);
}

TEST(MusicXmlCorpus, PitchesOf01a) {
    const Score score = read_suite("01a-Pitches-Pitches.xml");
    const std::vector<std::string> names = pitch_names(score.parts.at(0));
    // Has to be an ASSERT, since indices up to 109 are read below.
    ASSERT_EQ(names.size(), 110u);
    // The indices mark three runs of 32 names. G2 up to C7 is 3 notes to B2, four octaves of 7 and
    // the last C: 3 + 28 + 1 = 32. So naturals take 0 to 31, sharps 32 to 63 and flats 64 to 95. A
    // "-" in a name is a flat, not a negative octave: "G-2" is G flat in octave 2.
    EXPECT_EQ(names[0], "G2");
    EXPECT_EQ(names[3], "C3");
    EXPECT_EQ(names[31], "C7");
    EXPECT_EQ(names[32], "G#2");
    EXPECT_EQ(names[63], "C#7");
    EXPECT_EQ(names[64], "G-2");
    EXPECT_EQ(names[95], "C-7");
    EXPECT_EQ(names[104], "C##5");
    EXPECT_EQ(names[105], "C--5");
    EXPECT_EQ(names[109], "C#5");
    const Event& first = score.parts[0].measures[0].events[0];
    // Middle C, C4, is 60, so C2 is 36 and G2, seven semitones up, is 43. C7 is 60 + 36 = 96.
    EXPECT_EQ(first.tones[0].pitch.midi(), 43);
    EXPECT_EQ(score.parts[0].measures[7].events[3].tones[0].pitch.midi(), 96);  // C7
}

TEST(MusicXmlCorpus, TimeSignaturesOf11) {
    const auto texts = [](const std::string& file) {
        std::vector<std::string> result;
        // The score is kept in a local because the loop below refers into it. Looping straight
        // over read_suite(file).parts.at(0).measures would let the temporary score go before the
        // first step.
        const Score score = read_suite(file);
        for (const Measure& measure : score.parts.at(0).measures)
            for (const TimeSignature& time : measure.time_signatures) result.push_back(time.text());
        return result;
    };
    EXPECT_EQ(texts("11a-TimeSignatures.xml"),
              (std::vector<std::string>{"2/2", "4/4", "2/2", "3/2", "2/4", "3/4", "4/4", "5/4", "3/8", "6/8", "12/8"}));
    // Without a time signature in the file the list stays empty; the 4/4 that the MIDI reader
    // writes in such a case is not made up here.
    EXPECT_EQ(texts("11b-TimeSignatures-NoTime.xml"), std::vector<std::string>{});
    // A sum inside one signature keeps a single denominator ("3+2/8"), while signatures set side
    // by side each keep their own ("3/8+2/8+3/4").
    EXPECT_EQ(texts("11c-TimeSignatures-CompoundSimple.xml"), (std::vector<std::string>{"3+2/8", "5+3+1/4"}));
    EXPECT_EQ(texts("11d-TimeSignatures-CompoundMultiple.xml"), (std::vector<std::string>{"3/8+2/8+3/4", "5/2+1/8"}));
    EXPECT_EQ(texts("11e-TimeSignatures-CompoundMixed.xml"), (std::vector<std::string>{"3+2/8+3/4"}));
    EXPECT_EQ(texts("11h-TimeSignatures-SenzaMisura.xml"), (std::vector<std::string>{"senza misura"}));
    const Score cut = read_suite("11a-TimeSignatures.xml");
    // The symbol is separate from the text: the same signature reads "2/2" above.
    EXPECT_EQ(cut.parts[0].measures[0].time_signatures[0].symbol, "cut");
    EXPECT_EQ(bar_duration(cut.parts[0], 3), Rational(6));  // 3/2
    EXPECT_EQ(bar_duration(read_suite("11d-TimeSignatures-CompoundMultiple.xml").parts[0], 0), Rational(11, 2));
    EXPECT_EQ(bar_duration(read_suite("11h-TimeSignatures-SenzaMisura.xml").parts[0], 0), std::nullopt);
}

TEST(MusicXmlCorpus, ClefsOf12) {
    std::vector<std::string> kinds;
    const Score clefs = read_suite("12aa-Clefs_Pitch_Traditional.xml");
    for (const Measure& measure : clefs.parts.at(0).measures)
        for (const Clef& clef : measure.clefs) kinds.push_back(clef.sign + " " + clef.kind());
    // Alto and tenor share the sign C, so the kind cannot come from the sign alone.
    EXPECT_EQ(kinds, (std::vector<std::string>{"G treble", "C alto", "C tenor", "F bass"}));
    const Score percussion = read_suite("12ab-Clefs-Percussion-NonTrad.xml");
    EXPECT_FALSE(percussion.parts.at(0).measures.at(0).clefs.empty());
}

TEST(MusicXmlCorpus, KeysOf13aInTheirStatedModes) {
    std::vector<std::string> names;
    const Score keys = read_suite("13a-KeySignatures.xml");
    for (const Measure& measure : keys.parts.at(0).measures)
        for (const KeySignature& key : measure.key_signatures) names.push_back(key.key_name());
    // Major and minor keys alternate, and each pair has the same signature: C flat major and A
    // flat minor both have seven flats. The number of accidentals therefore cannot tell them
    // apart, and the stated mode must be used.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "C flat major",  "A flat minor",  "G flat major", "E flat minor",  "D flat major",
                         "B flat minor",  "A flat major",  "F minor",      "E flat major",  "C minor",
                         "B flat major",  "G minor",       "F major",      "D minor",       "C major",
                         "A minor",       "G major",       "E minor",      "D major",       "B minor",
                         "A major",       "F sharp minor", "E major",      "C sharp minor", "B major",
                         "G sharp minor", "F sharp major", "D sharp minor", "C sharp major", "A sharp minor",
                     }));
    // Two staves, two keys (43b): each staff finds its own.
    const Part piano = read_suite("43b-MultiStaff-DifferentKeys.xml").parts.at(0);
    EXPECT_EQ(key_signature_in_force(piano, 0, Rational(), 1)->key_name(), "C major");
    EXPECT_EQ(key_signature_in_force(piano, 0, Rational(), 2)->key_name(), "D major");
}

TEST(MusicXmlCorpus, ChordsOf21) {
    // Copied by value, because the score it comes from is a temporary that is gone after this
    // line.
    const Measure basic = read_suite("21a-Chord-Basic.xml").parts.at(0).measures.at(0);
    ASSERT_EQ(basic.events.size(), 2u);
    EXPECT_TRUE(basic.events[0].is_chord());
    // pitch_names takes a whole part, so the measure is wrapped in one that holds nothing else.
    Part alone;
    alone.measures = {basic};
    // Both names come from the one chord in events[0], and the rest after it adds none. A4 stands
    // before F4, so tones are not sorted from low to high.
    EXPECT_EQ(pitch_names(alone), (std::vector<std::string>{"A4", "F4"}));
    EXPECT_TRUE(basic.events[1].is_rest());
    EXPECT_EQ(basic.events[1].offset, Rational(1));

    const Measure three = read_suite("21c-Chords-ThreeNotesDuration.xml").parts.at(0).measures.at(0);
    ASSERT_EQ(three.events.size(), 4u);
    EXPECT_EQ(three.events[0].tones.size(), 3u);
    // A chord moves time on once, however many tones it has: three tones of 3/2 put the next event
    // at 3/2, not at 9/2.
    EXPECT_EQ(three.events[0].duration, Rational(3, 2));
    EXPECT_EQ(three.events[1].offset, Rational(3, 2));
    EXPECT_EQ(three.events[1].duration, Rational(1, 2));
    EXPECT_EQ(three.events[3].offset, Rational(3));
    EXPECT_EQ(read_suite("21b-Chords-TwoNotes.xml").parts.at(0).measures.at(1).events.size(), 4u);
}

TEST(MusicXmlCorpus, TupletsOf23a) {
    const Part part = read_suite("23a-Tuplets.xml").parts.at(0);
    const Event& triplet = part.measures[0].events[1];
    EXPECT_EQ(triplet.tuplets, (std::vector<Tuplet>{{3, 2, ""}}));
    // Three quarters in the time of two last 2/3 each, so the second one starts at 2/3.
    EXPECT_EQ(triplet.offset, Rational(2, 3));
    EXPECT_EQ(triplet.duration, Rational(2, 3));
    const Event& quadruplet = part.measures[1].events[3];
    EXPECT_EQ(quadruplet.tuplets.at(0).actual, 4);
    EXPECT_EQ(quadruplet.offset, Rational(2));
    const Measure& third = part.measures[2];
    EXPECT_EQ(third.events[4].tuplets.at(0).actual, 7);
    // Seven notes of 3/7 take 3 quarters, which leaves 1 for the four events before them. Only
    // exact fractions make the equalities below hold; rounded lengths would miss 4.
    EXPECT_EQ(third.events[4].duration, Rational(3, 7));
    // Eleven notes in uneven tuplets fill the bar exactly.
    EXPECT_EQ(third.events.back().end(), Rational(4));
    EXPECT_EQ(third.duration, Rational(4));
}

TEST(MusicXmlCorpus, GraceNotesOf24a) {
    const Part part = read_suite("24a-GraceNotes.xml").parts.at(0);
    const Measure& first = part.measures.at(0);
    ASSERT_EQ(first.events.size(), 9u);
    EXPECT_TRUE(first.events[0].is_grace());
    EXPECT_EQ(first.events[0].duration, Rational(0));
    EXPECT_EQ(first.events[0].offset, Rational(0));
    // The grace notes come before the note they lead to, at its offset.
    EXPECT_FALSE(first.events[1].is_grace());
    EXPECT_EQ(first.events[1].offset, Rational(0));
    // Two grace notes in a row, each of length 0, so events 2, 3 and 4 all stand at offset 1,
    // where the first main note ends. Only their order in the vector tells which comes first.
    EXPECT_TRUE(first.events[2].is_grace());
    EXPECT_TRUE(first.events[3].is_grace());
    EXPECT_EQ(first.events[3].offset, Rational(1));
    EXPECT_EQ(first.events[4].offset, Rational(1));
    int graces = 0, slashed = 0;
    for (const Measure& measure : part.measures)
        for (const Event& event : measure.events)
            if (event.grace) {
                ++graces;
                slashed += event.grace->slash ? 1 : 0;
            }
    EXPECT_EQ(graces, 15);
    EXPECT_EQ(slashed, 3);
}

TEST(MusicXmlCorpus, PartsAndStavesOf41And43) {
    const Score four = read_suite("41a-MultiParts-Partorder.xml");
    ASSERT_EQ(four.parts.size(), 4u);
    // The first note shows that each part got its own music, not just its own label. Ids count
    // from 0 and names from 1: for i = 2 the part is "P2", "Part 3" and starts on G4.
    const char* const first_notes[] = {"C4", "E4", "G4", "B4"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(four.parts[i].id, "P" + std::to_string(i));
        EXPECT_EQ(four.parts[i].name, "Part " + std::to_string(i + 1));
        EXPECT_EQ(pitch_names(four.parts[i]).at(0), first_notes[i]);
    }
    const Score many = read_suite("41b-MultiParts-MoreThan10.xml");
    ASSERT_EQ(many.parts.size(), 20u);
    // Parts ordered by id as text would put "P10" before "P2" and end with "P9".
    EXPECT_EQ(many.parts[19].id, "P19");
    const Score no_id = read_suite("41g-PartNoId.xml");
    ASSERT_EQ(no_id.parts.size(), 1u);
    EXPECT_EQ(no_id.parts[0].id, "P1");
    EXPECT_EQ(no_id.parts[0].name, "MusicXML Part");

    const Part piano = read_suite("43a-PianoStaff.xml").parts.at(0);
    EXPECT_EQ(piano.staff_count, 2);
    const Measure& measure = piano.measures.at(0);
    ASSERT_EQ(measure.events.size(), 2u);
    EXPECT_EQ(measure.events[0].staff, 1);
    EXPECT_EQ(measure.events[1].staff, 2);
    EXPECT_EQ(measure.events[1].voice, "2");
    // The second staff starts again at the beginning of the bar. Events are walked voice by voice,
    // so a later event need not have a later offset.
    EXPECT_EQ(measure.events[1].offset, Rational(0));
    // The clef is looked up for the staff of the event given, so asking with the event on staff 2
    // must find the F clef of that staff.
    EXPECT_EQ(clef_in_force(piano, 0, measure.events[1])->sign, "F");
}

TEST(MusicXmlCorpus, RepeatsAndBarlinesOf45And46) {
    const Part simple = read_suite("45a-SimpleRepeat.xml").parts.at(0);
    EXPECT_EQ(simple.measures[0].right_barline->repeat, RepeatDirection::end);
    // Two kinds of absence are told apart: here there is no left barline at all, while on the next
    // line a right barline exists but carries no repeat.
    EXPECT_FALSE(simple.measures[0].left_barline.has_value());
    EXPECT_FALSE(simple.measures[1].right_barline->repeat.has_value());

    const Part endings = read_suite("45b-RepeatWithAlternatives.xml").parts.at(0);
    EXPECT_EQ(endings.measures[1].left_barline->ending, (Ending{"1", "start"}));
    EXPECT_EQ(endings.measures[1].right_barline->ending, (Ending{"1", "stop"}));
    EXPECT_EQ(endings.measures[1].right_barline->repeat, RepeatDirection::end);
    EXPECT_EQ(endings.measures[2].left_barline->ending, (Ending{"2", "start"}));
    // This ending closes with "discontinue" where the first one has "stop"; the reader keeps the
    // two types distinct. Ending numbers are text, so they are compared as "1" and "2".
    EXPECT_EQ(endings.measures[2].right_barline->ending, (Ending{"2", "discontinue"}));

    std::vector<std::string> styles;
    const Score barlines = read_suite("46a-Barlines.xml");
    for (const Measure& measure : barlines.parts.at(0).measures)
        styles.push_back(measure.right_barline ? measure.right_barline->style : "-");
    EXPECT_EQ(styles, (std::vector<std::string>{"-", "regular", "dotted", "dashed", "heavy", "light-light",
                                                "light-heavy", "heavy-light", "heavy-heavy", "tick", "short", "none",
                                                "-"}));
}

TEST(MusicXmlCorpus, MeasureNumberingOf46) {
    const Part part = read_suite("46d-PickupMeasure-ImplicitMeasures.xml").parts.at(0);
    ASSERT_EQ(part.measures.size(), 4u);
    // number_text keeps what the file prints, while number is 0 for "X1", which is not a plain
    // number. Each offset is the sum of the durations above it: 3/2 + 2 = 7/2, and 7/2 + 2 = 11/2.
    const struct {
        int number;
        const char* text;
        bool implicit;
        Rational offset;
        Rational duration;
    } expected[] = {
        {0, "0", true, Rational(0), Rational(3, 2)},
        {1, "1", false, Rational(3, 2), Rational(2)},
        {0, "X1", true, Rational(7, 2), Rational(2)},
        {2, "2", false, Rational(11, 2), Rational(3)},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Measure& measure = part.measures[i];
        EXPECT_EQ(measure.number, expected[i].number) << i;
        EXPECT_EQ(measure.number_text, expected[i].text) << i;
        EXPECT_EQ(measure.implicit, expected[i].implicit) << i;
        EXPECT_EQ(measure.offset, expected[i].offset) << i;
        EXPECT_EQ(measure.duration, expected[i].duration) << i;
    }
    // A pickup is shorter than the bar the time signature makes.
    EXPECT_LT(part.measures[0].duration, *bar_duration(part, 0));

    const Measure later = read_suite("46e-PickupMeasure-SecondVoiceStartsLater.xml").parts.at(0).measures.at(1);
    std::vector<std::string> walk;
    for (const Event& event : later.events)
        walk.push_back(event.voice + ":" + event.tones.at(0).pitch.name_with_octave() + "@" + event.offset.text());
    // Voice 1 is walked to its end at offset 3 before voice 2 begins at 1. Nothing fills the first
    // beat of voice 2: a gap in a voice stays a gap, where the MIDI reader would put a rest.
    EXPECT_EQ(walk, (std::vector<std::string>{"1:C5@0", "1:A4@1", "1:F4@2", "1:C5@3", "2:C4@1"}));
}

TEST(MusicXmlCorpus, TempoPercussionAndCompressedFiles) {
    std::vector<std::string> tempos;
    const Score metronomes = read_suite("31c-MetronomeMarks.xml");
    for (const Measure& measure : metronomes.parts.at(0).measures)
        for (const TempoMark& tempo : measure.tempos) {
            const std::optional<double> bpm = tempo.quarter_bpm();
            // Ten times the tempo, cut to a whole number, keeps one decimal without comparing
            // floating point text: 115.5 becomes "1155" and 150 becomes "1500". Marks that give no
            // tempo in quarters show as "none".
            tempos.push_back(bpm ? std::to_string(static_cast<int>(*bpm * 10)) : "none");
        }
    EXPECT_EQ(tempos, (std::vector<std::string>{"1500", "16000", "none", "none", "none", "1155"}));

    const Score percussion = read_suite("73a-Percussion.xml");
    ASSERT_EQ(percussion.parts.size(), 3u);
    EXPECT_FALSE(percussion.parts[0].percussion);  // timpani are pitched
    EXPECT_TRUE(percussion.parts[1].percussion);
    EXPECT_TRUE(percussion.parts[2].percussion);
    // Percussion shows at three levels that must agree: the flag on the part, the kind of its
    // instrument and the single event.
    EXPECT_EQ(percussion.parts[1].instrument().kind, unpitched_percussion_kind);
    EXPECT_TRUE(percussion.parts[1].measures.at(0).events.at(0).is_unpitched());

    // Compressed MusicXML is a zip archive around the score; it goes through the same
    // read_score_file call as the plain files.
    const Score compressed = read_suite("90a-Compressed-MusicXML.mxl");
    ASSERT_EQ(compressed.parts.size(), 1u);
    EXPECT_FALSE(compressed.parts[0].measures.empty());
}

}  // namespace
}  // namespace notation
