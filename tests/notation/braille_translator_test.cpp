// The translator beyond the rules page's tables: signs the page's music
// language cannot write (slurs, articulations, grace notes, expressions), the
// heading, explanation mode, one-measure translation with its event cells,
// layouts at narrow widths, errors and Braille ASCII.
#include "braille_music_builder.hpp"

#include "notation/braille.hpp"
#include "notation/braille_literary.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace notation;
using braille::BrailleError;
using braille::Options;

Options music_only(int width = 40) {
    Options options;
    options.show_heading = false;
    options.show_first_measure_number = false;
    options.max_line_length = width;
    return options;
}

Part part_of(std::vector<Measure> measures) {
    Part part;
    for (Measure& measure : measures) part.append(std::move(measure));
    return part;
}

Event note(int midi, Rational length) { return Event::note_from_midi(midi, length); }

using braille_test::lines_of;

// The message of the BrailleError that `call` raises, or "no error".
template <class Call>
std::string error_of(Call call) {
    try {
        call();
    } catch (const BrailleError& error) {
        return error.what();
    }
    return "no error";
}

std::string music(std::string_view language, int width = 40) {
    braille_test::Built built = braille_test::build(language);
    built.options.max_line_length = width;
    return braille::translate_part(built.part, built.options);
}

// --- Slurs, tuplets, grace notes, articulations, expressions -------------------

TEST(BrailleSigns, ShortSlursLongSlursAndSlursOnTiedNotes) {
    Measure measure(1);
    for (const int midi : {60, 62, 64, 65}) measure.insert(measure.duration, note(midi, 1));
    Measure second(2);
    for (const int midi : {67, 69, 71, 72}) second.insert(second.duration, note(midi, 1));
    Part part = part_of({measure, second});
    // Four notes: ⠉ after each but the last.
    part.slurs.push_back(Slur{1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}});
    EXPECT_EQ(braille::translate_part(part, music_only()), "⠐⠹⠉⠱⠉⠫⠉⠻⠀⠳⠪⠺⠹");
    // Five notes or more, across the bar line: the bracket slur.
    part.slurs = {Slur{1, {{0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}}}};
    EXPECT_EQ(braille::translate_part(part, music_only()), "⠐⠹⠱⠰⠃⠫⠻⠀⠳⠪⠺⠘⠆⠹");
    // A long slur that ends where a short one begins: the bracket closes, then ⠉.
    part.slurs = {Slur{1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}}, Slur{2, {{1, 0}, {1, 1}}}};
    EXPECT_EQ(braille::translate_part(part, music_only()), "⠰⠃⠐⠹⠱⠫⠻⠀⠳⠘⠆⠉⠪⠺⠹");
    // A slurred note that is also tied takes the tie only.
    part.measures[0].events[1].set_tie(Tie::from_type("start"));
    part.slurs = {Slur{1, {{0, 0}, {0, 1}, {0, 2}}}};
    EXPECT_EQ(braille::translate_part(part, music_only()), "⠐⠹⠉⠱⠈⠉⠫⠻⠀⠳⠪⠺⠹");
}

TEST(BrailleSigns, Tuplets) {
    // Written triplets: one sign before each group of three.
    Measure measure(1);
    for (const int midi : {60, 62, 64, 65, 67, 69}) {
        Event event = note(midi, Rational(1, 3));
        event.type = "eighth";
        event.tuplets = {Tuplet{3, 2, "eighth"}};
        measure.insert(measure.duration, event);
    }
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠆⠐⠙⠑⠋⠆⠛⠓⠊");
    // Bare lengths (the live line passes no tuplets): a third of a quarter is a
    // triplet eighth; a fifth of a quarter a quintuplet 16th.
    EXPECT_EQ(music("60:1/3 62:1/3 64:1/3 65:1"), "⠆⠐⠙⠑⠋⠻");
    EXPECT_EQ(music("60:1/5 62:1/5 64:1/5 65:1/5 67:1/5"), "⠸⠢⠄⠐⠽⠵⠯⠿⠷");
    // A length no value or tuplet writes is tied values.
    EXPECT_EQ(music("60:5/4"), "⠐⠹⠈⠉⠽");
    EXPECT_EQ(music("r:5/4"), "⠧⠍");
}

TEST(BrailleSigns, GraceNotesArticulationsAndFermatas) {
    Measure measure(1);
    Event grace = note(74, 0);
    grace.grace = Grace{true};
    grace.type = "16th";
    measure.insert(0, grace);
    Event main = note(72, Rational(3, 2));
    main.articulations = {"tenuto", "accent", "staccato"};
    main.fermata = true;
    measure.insert(0, main);
    Event appoggiatura = note(71, 0);
    appoggiatura.grace = Grace{false};
    appoggiatura.type = "eighth";
    measure.insert(Rational(3, 2), appoggiatura);
    measure.insert(Rational(3, 2), note(69, Rational(1, 2)));
    // A note of no length is a grace note, an eighth when nothing says more.
    measure.insert(2, note(67, 0));
    measure.insert(2, note(65, 2));
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠢⠨⠵⠦⠨⠦⠸⠦⠹⠄⠣⠇⠐⠢⠚⠊⠢⠓⠟");
}

TEST(BrailleSigns, ATieComesAfterTheFermataAndTheEndOfALongSlur) {
    Measure measure(1);
    Event held = note(60, 2);
    held.fermata = true;
    held.set_tie(Tie::from_type("start"));
    measure.insert(0, held);
    measure.insert(2, note(60, 2));
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠐⠝⠣⠇⠈⠉⠝");

    Measure run(1);
    for (const int midi : {60, 62, 64, 65}) run.insert(run.duration, note(midi, Rational(1, 2)));
    Event last = note(67, 2);
    last.set_tie(Tie::from_type("start"));
    run.insert(run.duration, last);
    Measure next(2);
    next.insert(0, note(67, 4));
    Part part = part_of({run, next});
    part.slurs.push_back(Slur{1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}}});
    EXPECT_EQ(braille::translate_part(part, music_only()), "⠰⠃⠐⠙⠑⠋⠛⠗⠘⠆⠈⠉⠀⠷");
}

TEST(BrailleSigns, DynamicsAndWordsStandBeforeTheirNote) {
    Measure measure(1);
    measure.insert(0, note(60, 1));
    measure.insert(1, Event::rest(1));
    measure.insert(2, note(64, 1));
    measure.insert(3, note(65, 1));
    measure.insert(0, Dynamic{0, 1, "mf"});
    measure.insert(1, Dynamic{0, 1, "p"});              // before a rest: the separator ⠄
    measure.insert(2, Words{0, 1, "dim."});              // a period is ⠄; the next note takes a mark
    measure.insert(3, Words{0, 1, "più mosso"});         // several words stand between blanks
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()),
              "⠜⠍⠋⠐⠹⠜⠏⠄⠧⠜⠙⠊⠍⠄⠐⠫⠐⠀⠜⠏⠊⠘⠡⠥⠀⠍⠕⠎⠎⠕⠜⠀⠐⠻");
}

// The punctuation, capitals and accented letters of words in the music are
// literary braille: the same cells as liblouis's table gives inside a word. Words with punctuation that a
// reader could take for music are enclosed; an apostrophe is not such.
TEST(BrailleSigns, PunctuationInWordsIsLiteraryBraille) {
    for (const char* text : {"rush!", "calm, serene", "(marc)", "a; b", "a: b", "why?", "poco-a-poco", "a \u2013 b",
                             "[ossia]", "con/senza", "rock & roll", "\"sotto voce\"", "\u201Cdolce\u201D",
                             "\u2018a\u2019", "l\u2019istesso", "l'istesso", "*a", "Tempo I", "pi\u00F9 mosso",
                             "piu\u0300", "FINE", "Ped", "tr\u00E8s lent"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(braille::to_utf8(braille::expression_text(text).cells),
                  braille::to_utf8(braille::literary_braille(text, "words")));
    }
    const auto enclosed = [](const char* text) { return braille::expression_text(text).punctuated; };
    EXPECT_TRUE(enclosed("rush!"));
    EXPECT_TRUE(enclosed("poco-a-poco"));
    EXPECT_FALSE(enclosed("l'istesso"));
    EXPECT_FALSE(enclosed("dim."));
    // In the music: enclosed and set off by blanks, even as one word.
    Measure measure(1);
    measure.insert(0, note(60, 2));
    measure.insert(2, note(62, 2));
    measure.insert(0, Words{0, 1, "l'istesso"});
    measure.insert(2, Words{0, 1, "rush!"});
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠜⠇⠄⠊⠎⠞⠑⠎⠎⠕⠐⠝⠐⠀⠜⠗⠥⠎⠓⠖⠜⠀⠐⠕");
}

TEST(BrailleSigns, QuarterTonesAndPrintedAccidentals) {
    Measure measure(1);
    measure.insert(0, Event::note(Pitch{'C', 0.5, 4}, 1));
    measure.insert(1, Event::note(Pitch{'D', -1.5, 4}, 1));
    Event cautionary = Event::note(Pitch{'E', 0, 4}, 1);
    cautionary.tones.front().accidental = "natural";  // printed although not needed
    measure.insert(2, cautionary);
    Event koron = Event::note(Pitch{'F', 0, 4}, 1);
    koron.tones.front().accidental = "koron";  // no braille sign: not a natural either
    measure.insert(3, koron);
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠈⠩⠐⠹⠸⠣⠱⠡⠫⠻");
}

TEST(BrailleSigns, ASignatureChangeInsideAMeasureStandsBetweenBlanks) {
    Measure measure(1);
    measure.insert(0, note(60, 1));
    measure.insert(1, note(66, 1));
    measure.insert(2, KeySignature::from_key(Key::parse("D major")));
    measure.insert(2, note(66, 1));  // F sharp in the new key needs no sign …
    measure.insert(3, note(61, 1));  // … and MIDI 61 is its C sharp
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠐⠹⠩⠻⠐⠀⠩⠩⠀⠐⠻⠹");

    // Two changes in one measure: naturals stand only where print cancels,
    // for what the new key drops of the key print names as cancelled.
    const auto key = [](const char* name, std::optional<int> cancel) {
        KeySignature signature = KeySignature::from_key(Key::parse(name));
        signature.cancel = cancel;
        return signature;
    };
    const auto twice = [&](std::optional<int> first_cancel, std::optional<int> second_cancel) {
        Measure measure(1);
        measure.insert(0, key("G major", std::nullopt));
        measure.insert(0, note(67, 1));
        measure.insert(1, key("E flat major", first_cancel));
        measure.insert(1, note(67, 1));
        measure.insert(2, key("F major", second_cancel));
        measure.insert(2, note(67, 2));
        return braille::translate_part(part_of({measure}), music_only());
    };
    EXPECT_EQ(twice(1, -3), "⠩⠀⠐⠳⠐⠀⠡⠣⠣⠣⠀⠐⠳⠐⠀⠡⠡⠣⠀⠐⠗");
    EXPECT_EQ(twice(std::nullopt, std::nullopt), "⠩⠀⠐⠳⠐⠀⠣⠣⠣⠀⠐⠳⠐⠀⠣⠀⠐⠗");
}

// A clef change never turns the chord intervals round: each staff reads the
// way of the clef most of its notes stand in, the first clef on a tie.
TEST(BrailleSigns, ChordsCountOneWayForAWholeStaff) {
    const Clef treble{0, 1, "G", 2, 0};
    const Clef bass{0, 1, "F", 4, 0};
    const Clef tenor{0, 1, "C", 4, 0};
    struct Case {
        const char* what;
        std::vector<std::optional<Clef>> clefs;  // at the start of each measure
        const char* braille;
    };
    // Each measure holds the chord C4 E4: down it is E and a third, up C and a third.
    const std::vector<Case> cases = {
        {"bass, then tenor: as many of each, the first decides", {bass, tenor}, "⠐⠽⠬⠀⠽⠬"},
        {"tenor, then bass", {tenor, bass}, "⠐⠯⠬⠀⠯⠬"},
        {"mostly treble with a bass passage", {treble, bass, treble}, "⠐⠯⠬⠀⠯⠬⠀⠯⠬"},
        {"a treble start, then mostly bass", {treble, bass, std::nullopt}, "⠐⠽⠬⠀⠽⠬⠀⠽⠬"},
        {"no clef at all", {std::nullopt, std::nullopt}, "⠐⠯⠬⠀⠯⠬"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<Measure> measures;
        for (const std::optional<Clef>& clef : test.clefs) {
            Measure measure(static_cast<int>(measures.size()) + 1);
            if (clef) measure.insert(0, *clef);
            measure.insert(0, Event::chord_from_midi({60, 64}, 4));
            measures.push_back(measure);
        }
        EXPECT_EQ(braille::translate_part(part_of(measures), music_only()), test.braille);
    }

    // A clef change inside a measure counts its notes after it: here three
    // chords in bass clef against one in treble.
    Measure measure(1);
    measure.insert(0, Event::chord_from_midi({60, 64}, 1));
    measure.insert(1, bass);
    for (const int beat : {1, 2, 3}) measure.insert(beat, Event::chord_from_midi({60, 64}, 1));
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only()), "⠐⠹⠬⠹⠬⠹⠬⠹⠬");

    // A part of three staves: each staff has its own direction.
    Measure organ(1);
    organ.insert(0, Clef{0, 3, "F", 4, 0});
    for (const int staff : {1, 2, 3}) {
        Event chord = Event::chord_from_midi({48, 52}, 4);
        chord.staff = staff;
        chord.voice = std::to_string(staff);
        organ.insert(0, chord);
    }
    const std::vector<std::string> lines = lines_of(braille::translate_part(part_of({organ}), music_only()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "⠜⠌⠇⠸⠯⠬");
    EXPECT_EQ(lines[1], "⠜⠌⠇⠸⠯⠬");
    EXPECT_EQ(lines[2], "⠜⠼⠇⠸⠽⠬");
}

// A group of 16ths may not share its beat with a true eighth after it: the
// beat is the time signature's (a half note in 2/2), a quarter without one.
TEST(BrailleSigns, GroupingStopsWhereATrueEighthSharesTheBeat) {
    const auto beamed = [](std::optional<TimeSignature> time) {
        Measure measure(1);
        if (time) measure.insert(0, *time);
        Rational at;
        int midi = 60;
        for (const char* beam : {"begin", "continue", "continue", "end"}) {
            Event sixteenth = note(midi, Rational(1, 4));
            sixteenth.type = "16th";
            sixteenth.beam = beam;
            measure.insert(at, sixteenth);
            at += Rational(1, 4);
            midi += midi == 64 ? 1 : 2;
        }
        Event eighth = note(67, Rational(1, 2));
        eighth.type = "eighth";
        measure.insert(at, eighth);
        return measure;
    };
    Options options = braille::transcriber_options();
    options.show_heading = false;
    options.show_first_measure_number = false;
    EXPECT_EQ(braille::translate_part(part_of({beamed(std::nullopt)}), options), "⠐⠽⠑⠋⠛⠓");
    Measure cut = beamed(TimeSignature::parse("2/2"));
    cut.insert(Rational(3, 2), Event::rest(Rational(5, 2)));
    EXPECT_EQ(braille::translate_part(part_of({cut}), options), "⠼⠃⠆⠀⠐⠽⠵⠯⠿⠓⠥⠭");
}

// A beam across beats is grouped beat by beat: a reader takes the eighth-note
// cells for the group's value only to the end of the beat.
TEST(BrailleSigns, AGroupNeverRunsPastItsBeat) {
    struct Case {
        const char* time;
        const char* type;
        Rational length;
        int count;
        bool eighth_first;  // an eighth before the beam, which then starts off the beat
        const char* braille;
    };
    const std::vector<Case> cases = {
        {"6/8", "16th", Rational(1, 4), 12, false, "⠼⠋⠦⠀⠐⠽⠑⠋⠛⠓⠊⠾⠙⠑⠋⠛⠓"},
        {"2/4", "32nd", Rational(1, 8), 16, false, "⠼⠃⠲⠀⠐⠝⠑⠋⠛⠓⠊⠚⠙⠕⠋⠛⠓⠊⠚⠙⠑"},
        {"2/4", "16th", Rational(1, 4), 6, true, "⠼⠃⠲⠀⠐⠙⠵⠯⠿⠓⠊⠚"},
    };
    static constexpr std::array<int, 7> scale = {0, 2, 4, 5, 7, 9, 11};
    Options options = braille::transcriber_options();
    options.show_heading = false;
    options.show_first_measure_number = false;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.time) + " " + test.type);
        Measure measure(1);
        measure.insert(0, TimeSignature::parse(test.time));
        Rational at;
        int step = 0;
        const auto next_midi = [&] {
            const int midi = 60 + 12 * (step / 7) + scale[static_cast<std::size_t>(step % 7)];
            ++step;
            return midi;
        };
        if (test.eighth_first) {
            Event eighth = note(next_midi(), Rational(1, 2));
            eighth.type = "eighth";
            measure.insert(at, eighth);
            at += Rational(1, 2);
        }
        for (int i = 0; i < test.count; ++i) {
            Event short_note = note(next_midi(), test.length);
            short_note.type = test.type;
            short_note.beam = i == 0 ? "begin" : i + 1 == test.count ? "end" : "continue";
            measure.insert(at, short_note);
            at += test.length;
        }
        EXPECT_EQ(braille::translate_part(part_of({measure}), options), test.braille);
    }
}

// --- Context signs as the live line asks for them ----------------------------------

TEST(BrailleContext, ASignatureAloneIsItsSign) {
    const auto alone = [](auto mark) {
        Measure measure(0);
        measure.insert(0, mark);
        return braille::translate_part(part_of({measure}), music_only(80));
    };
    EXPECT_EQ(alone(TimeSignature::parse("3/4")), "⠼⠉⠲");
    EXPECT_EQ(alone(TimeSignature::parse("C")), "⠨⠉");
    KeySignature two_sharps;
    two_sharps.fifths = 2;
    EXPECT_EQ(alone(two_sharps), "⠩⠩");
    EXPECT_EQ(alone(KeySignature{}), "");  // C major has no sign
}

// --- One measure and its event cells ----------------------------------------------------

TEST(BrailleMeasure, EventCellsAndThePartTranslationAgree) {
    Measure measure(4);
    measure.insert(0, Event::chord_from_midi({60, 64, 67}, 1));
    measure.insert(1, Event::rest(1));
    Event tied = note(62, 2);
    tied.set_tie(Tie::from_type("start"));
    measure.insert(2, tied);
    const braille::MeasureBraille result = braille::translate_measure(measure);
    EXPECT_EQ(result.text, "⠐⠳⠬⠔⠧⠕⠈⠉");
    EXPECT_EQ(result.text, braille::translate_part(part_of({measure}), music_only()));
    ASSERT_EQ(result.events.size(), 3u);
    EXPECT_EQ(result.events[0].event, 0u);
    EXPECT_EQ(result.events[0].start, 0u);
    EXPECT_EQ(result.events[0].end, 4u);
    EXPECT_EQ(result.events[1].start, 4u);
    EXPECT_EQ(result.events[1].end, 5u);
    EXPECT_EQ(result.events[2].start, 5u);
    EXPECT_EQ(result.events[2].end, 8u);
}

TEST(BrailleMeasure, OptionsGiveTheContextAMeasureLacks) {
    Measure measure(1);
    measure.insert(0, note(66, 1));  // F sharp from MIDI alone
    measure.insert(1, note(70, 1));  // B flat, or A sharp in a sharp key
    measure.insert(2, Event::chord_from_midi({48, 52}, 1));
    EXPECT_EQ(braille::translate_measure(measure).text, "⠩⠐⠻⠣⠺⠸⠫⠬");
    braille::MeasureOptions options;
    options.key = KeySignature{};
    options.key->fifths = 2;
    options.chord_direction = braille::ChordDirection::upward;
    // In D major F sharp needs no sign, 70 is A sharp, C needs its natural;
    // the chord counts up from its bottom note.
    EXPECT_EQ(braille::translate_measure(measure, options).text, "⠐⠻⠩⠪⠡⠸⠹⠬");
    // With a time signature a full-bar rest is a whole-measure rest.
    Measure rest(2);
    rest.insert(0, Event::rest(3));
    EXPECT_EQ(braille::translate_measure(rest).text, "⠥⠄");
    options.time = TimeSignature::parse("3/4");
    EXPECT_EQ(braille::translate_measure(rest, options).text, "⠍");
}

TEST(BrailleMeasure, AnEventWithoutCellsStandsWhereTheNextBegins) {
    Measure measure(1);
    measure.insert(0, note(60, 1));
    measure.insert(1, Event::rest(0));
    measure.insert(1, note(62, 1));
    const braille::MeasureBraille result = braille::translate_measure(measure);
    EXPECT_EQ(result.text, "⠐⠹⠱");
    ASSERT_EQ(result.events.size(), 3u);
    EXPECT_EQ(result.events[1].event, 1u);
    EXPECT_EQ(result.events[1].start, 2u);
    EXPECT_EQ(result.events[1].end, 2u);
}

// --- Heading, parts and explanation ------------------------------------------------------

Score small_score() {
    Measure measure(1);
    KeySignature key;
    key.fifths = -1;
    measure.insert(0, key);
    measure.insert(0, TimeSignature::parse("2/4"));
    measure.insert(0, Words{0, 1, "Andante"});
    measure.insert(0, note(65, 1));
    measure.insert(1, note(69, 1));
    Score score;
    score.metadata.work_title = "Suite";
    score.metadata.movement_title = "Prelude";
    score.metadata.movement_number = "1";
    score.metadata.composer = "J. S. Bach";
    Part flute = part_of({measure});
    flute.name = "Flute";
    Part violin = flute;
    violin.name = "Violin";
    score.parts = {flute, violin};
    return score;
}

TEST(BrailleScore, HeadingAndNamedParts) {
    Options options;
    options.max_line_length = 30;
    EXPECT_EQ(braille::translate_score(small_score(), options),
              "⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠠⠎⠥⠊⠞⠑\n"
              "⠀⠀⠀⠀⠀⠀⠀⠀⠀⠼⠁⠲⠀⠠⠏⠗⠑⠇⠥⠙⠑\n"
              "⠀⠀⠀⠀⠀⠀⠀⠀⠠⠚⠲⠀⠠⠎⠲⠀⠠⠃⠁⠉⠓\n"
              "⠀⠀⠀⠀⠀⠀⠀⠀⠠⠁⠝⠙⠁⠝⠞⠑⠲⠀⠣⠼⠃⠲\n"
              "⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠠⠋⠇⠥⠞⠑\n"
              "⠼⠁⠀⠐⠻⠪\n"
              "\n"
              "⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠠⠧⠊⠕⠇⠊⠝\n"
              "⠼⠁⠀⠐⠻⠪");
    // Without the heading the signatures and tempo words open each part's music.
    options.show_heading = false;
    const std::vector<std::string> lines = lines_of(braille::translate_score(small_score(), options));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "⠼⠁⠀⠣⠼⠃⠲⠀⠜⠠⠁⠝⠙⠁⠝⠞⠑⠐⠻⠪");
}

// Tempo or character words without a metronome mark go into the heading
// only when printed above the first staff at the first note, capitalised as
// print sets a heading; words of expression stay at their note. The heading's
// full stop follows only words that do not end with punctuation of their own.
TEST(BrailleScore, WordsAboveTheFirstNoteAreTheHeadingsTempo) {
    struct Case {
        const char* what;
        std::vector<Words> words;
        int staves;
        const char* heading;  // the heading line, "" for none
        const char* music;    // the first music line
    };
    const Words con_brio{0, 1, "Con brio", false, true};
    const std::vector<Case> cases = {
        {"above, at the first note", {con_brio}, 1, "⠠⠉⠕⠝⠀⠃⠗⠊⠕⠲", "⠼⠁⠀⠐⠹⠱"},
        {"below", {Words{0, 1, "Con brio", false, false}}, 1, "", "⠼⠁⠀⠜⠠⠉⠕⠝⠀⠃⠗⠊⠕⠜⠀⠐⠹⠱"},
        {"above, at the second note", {Words{1, 1, "Con brio", false, true}}, 1, "", "⠼⠁⠀⠐⠹⠐⠀⠜⠠⠉⠕⠝⠀⠃⠗⠊⠕⠜⠀⠐⠱"},
        {"above the second staff", {Words{0, 2, "Con brio", false, true}}, 2, "", "⠁⠀⠨⠜⠐⠹⠱"},
        {"a playing instruction above", {Words{0, 1, "pizz.", false, true}}, 1, "", "⠼⠁⠀⠜⠏⠊⠵⠵⠄⠐⠹⠱"},
        {"a tempo term wins", {Words{0, 1, "Allegro"}, con_brio}, 1, "⠠⠁⠇⠇⠑⠛⠗⠕⠲",
         "⠼⠁⠀⠜⠠⠉⠕⠝⠀⠃⠗⠊⠕⠜⠀⠐⠹⠱"},
        {"words of expression above", {Words{0, 1, "dolce", false, true}}, 1, "", "⠼⠁⠀⠜⠙⠕⠇⠉⠑⠐⠹⠱"},
        {"parenthesised words above", {Words{0, 1, "(marc.)", false, true}}, 1, "",
         "⠼⠁⠀⠜⠐⠣⠍⠁⠗⠉⠄⠐⠜⠜⠀⠐⠹⠱"},
        {"words with an exclamation mark above", {Words{0, 1, "Rush!", false, true}}, 1, "",
         "⠼⠁⠀⠜⠠⠗⠥⠎⠓⠖⠜⠀⠐⠹⠱"},
        {"a tempo term with a capital and a roman numeral", {Words{0, 1, "Tempo I"}}, 1, "⠠⠞⠑⠍⠏⠕⠀⠠⠊⠲", "⠼⠁⠀⠐⠹⠱"},
        {"tempo words ending with their own punctuation", {Words{0, 1, "Andante (con moto)"}}, 1,
         "⠠⠁⠝⠙⠁⠝⠞⠑⠀⠐⠣⠉⠕⠝⠀⠍⠕⠞⠕⠐⠜", "⠼⠁⠀⠐⠹⠱"},
        {"accented tempo words", {Words{0, 1, "Più mosso"}}, 1, "", "⠼⠁⠀⠜⠠⠏⠊⠘⠡⠥⠀⠍⠕⠎⠎⠕⠜⠀⠐⠹⠱"},
        {"accented tempo words above", {Words{0, 1, "Più mosso", false, true}}, 1, "⠠⠏⠊⠘⠡⠥⠀⠍⠕⠎⠎⠕⠲", "⠼⠁⠀⠐⠹⠱"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Measure measure(1);
        for (const Words& words : test.words) measure.insert(words.offset, words);
        for (int staff = 1; staff <= test.staves; ++staff) {
            for (const int beat : {0, 1}) {
                Event event = note(60 + 2 * beat - 24 * (staff - 1), 1);
                event.staff = staff;
                event.voice = std::to_string(staff);
                measure.insert(beat, event);
            }
        }
        Options options;
        const std::vector<std::string> lines = lines_of(braille::translate_part(part_of({measure}), options));
        ASSERT_FALSE(lines.empty());
        const bool has_heading = std::string(test.heading) != "";
        if (has_heading) {
            EXPECT_TRUE(lines.front().ends_with(test.heading)) << lines.front();
        }
        ASSERT_EQ(lines.size(), (has_heading ? 1u : 0u) + static_cast<std::size_t>(test.staves));
        EXPECT_EQ(lines[has_heading ? 1 : 0], test.music);
    }
}

// The second measure repeats the first whatever signatures open the piece;
// a measure after a change of key may not be repeated (nor be a repeat).
TEST(BrailleScore, MeasureRepeatsAndSignatures) {
    Options options = braille::transcriber_options();
    options.show_heading = false;
    options.show_first_measure_number = false;
    const auto two_notes = [](int number) {
        Measure measure(number);
        measure.insert(0, note(60, 1));
        measure.insert(1, note(64, 1));
        return measure;
    };
    Measure opening = two_notes(1);
    opening.insert(0, KeySignature::from_key(Key::parse("G major")));
    opening.insert(0, TimeSignature::parse("2/4"));
    EXPECT_EQ(braille::translate_part(part_of({opening, two_notes(2)}), options), "⠩⠼⠃⠲⠀⠐⠹⠫⠀⠶");

    Measure change = two_notes(2);
    change.insert(0, KeySignature::from_key(Key::parse("G major")));
    EXPECT_EQ(braille::translate_part(part_of({two_notes(1), change, two_notes(3), two_notes(4)}), options),
              "⠐⠹⠫⠀⠩⠀⠐⠹⠫⠀⠹⠫⠀⠶");

    // The note after a repeat counts its octave from the repeated measure's
    // last note: no mark for a second, a mark for a sixth.
    const auto after_repeat = [&](int midi) {
        Measure next(3);
        next.insert(0, note(midi, 4));
        return braille::translate_part(part_of({two_notes(1), two_notes(2), next}), options);
    };
    EXPECT_EQ(after_repeat(65), "⠐⠹⠫⠀⠶⠀⠿");
    EXPECT_EQ(after_repeat(72), "⠐⠹⠫⠀⠶⠀⠨⠽");
}

TEST(BrailleScore, AHeadingCharacterThatCannotBeTranscribedIsNamed) {
    Score score = small_score();
    score.metadata.work_title = "Suite \u6F22";
    EXPECT_EQ(error_of([&] { braille::translate_score(score); }),
              "The character \"\u6F22\" (U+6F22) in the title cannot be transcribed into braille.");
    // Without the heading nothing of it is needed; part names drop what they cannot write.
    Options options;
    options.show_heading = false;
    score.parts[0].name = "\u6F22\u5B57";
    EXPECT_NE(braille::translate_score(score, options).find("⠠⠏⠁⠗⠞⠀⠼⠁"), std::string::npos);
}

TEST(BrailleScore, ExplanationModeExplainsEachSignGroup) {
    Options options = music_only();
    options.explanation = true;
    braille_test::Built built = braille_test::build("60:1 64+67:1");
    EXPECT_EQ(braille::translate_part(built.part, options),
              "⠐⠹⠳⠬\n"
              "  ⠐⠹ C quarter note in the fourth octave\n"
              "  ⠳ G quarter note, the top note of a chord\n"
              "  ⠬ interval of a third below: E");
    built = braille_test::build("key(D major) 66:1 65:1");
    EXPECT_EQ(braille::translate_part(built.part, options),
              "⠩⠩⠀⠐⠻⠡⠻\n"
              "  ⠩⠩ key signature: two sharps (D major)\n"
              "  ⠐⠻ F quarter note in the fourth octave (read as F sharp)\n"
              "  ⠡⠻ F natural quarter note");
}

// --- Layout at narrow widths -------------------------------------------------------------

TEST(BrailleLayout, NoLineIsLongerThanAskedOnTheFixtures) {
    for (const char* fixture : {"piano_fixture.musicxml", "braille_melody.musicxml"}) {
        const Score score = read_score_file(test_support::fixtures_dir() / "notation" / fixture);
        for (int width = braille::minimum_line_length; width <= 40; ++width) {
            Options options;
            options.max_line_length = width;
            for (const std::string& line : lines_of(braille::translate_score(score, options)))
                EXPECT_LE(braille::cell_count(line), static_cast<std::size_t>(width)) << fixture << " at " << width;
        }
    }
}

TEST(BrailleLayout, AKeyboardMeasureWiderThanALineRunsOverInBothHands) {
    Part piano;
    piano.staff_count = 2;
    Measure measure(1);
    for (int i = 0; i < 8; ++i) measure.insert(Rational(i, 2), note(72 + (i % 2) * 7, Rational(1, 2)));
    Event low = note(48, 4);
    low.staff = 2;
    measure.insert(0, low);
    piano.append(measure);
    Options options = music_only(12);
    options.show_first_measure_number = true;
    EXPECT_EQ(braille::translate_part(piano, options),
              "⠁⠀⠨⠜⠨⠙⠓⠙⠓⠙⠓⠐\n"
              "⠀⠀⠸⠜⠸⠽\n"
              "⠨⠜⠨⠙⠓\n"
              "⠸⠜");
}

TEST(BrailleLayout, AGraceNoteStaysWithItsNote) {
    // The grace note alone would still fit on the first line; with its note it
    // does not, so the line ends before it.
    Measure measure(1);
    for (const int midi : {60, 62, 64, 65, 67, 69}) measure.insert(measure.duration, note(midi, 1));
    Event grace = note(72, 0);
    grace.grace = Grace{true};
    grace.type = "eighth";
    measure.insert(measure.duration, grace);
    measure.insert(measure.duration, note(74, 1));
    measure.insert(measure.duration, note(76, 1));
    EXPECT_EQ(braille::translate_part(part_of({measure}), music_only(10)), "⠐⠹⠱⠫⠻⠳⠪⠐\n⠀⠀⠢⠨⠙⠱⠫");
}

// A blank inside a measure takes the music hyphen before it, so that it does
// not read as a bar line; where the line ends there instead, the line's own
// hyphen is the only one and the next line opens with the sign.
TEST(BrailleLayout, ABlankInsideAMeasureFollowsTheMusicHyphen) {
    Measure measure(1);
    for (const int midi : {60, 62, 64, 65, 67, 69, 71, 72}) measure.insert(measure.duration, note(midi, 1));
    measure.insert(6, NavigationMark{6, 1, "segno"});
    const std::vector<std::pair<int, const char*>> cases = {
        {40, "⠐⠹⠱⠫⠻⠳⠪⠐⠀⠬⠀⠐⠺⠹"},
        {10, "⠐⠹⠱⠫⠻⠳⠪⠐\n⠀⠀⠬⠀⠐⠺⠹"},
    };
    for (const auto& [width, expected] : cases)
        EXPECT_EQ(braille::translate_part(part_of({measure}), music_only(width)), expected) << width;
    // The live line's measure writes the same cells, and the hyphen belongs
    // to no event: the segno's note begins after the sign.
    const braille::MeasureBraille alone = braille::translate_measure(measure);
    EXPECT_EQ(alone.text, "⠐⠹⠱⠫⠻⠳⠪⠐⠀⠬⠀⠐⠺⠹");
    ASSERT_EQ(alone.events.size(), 8u);
    EXPECT_EQ(alone.events[5].end, 7u);
    EXPECT_EQ(alone.events[6].start, 11u);
}

TEST(BrailleLayout, ThreeStavesOpenWithTheirClefs) {
    Part organ;
    organ.staff_count = 3;
    Measure measure(1);
    const std::vector<std::pair<std::string, int>> clefs = {{"G", 2}, {"F", 4}, {"F", 4}};
    for (int staff = 1; staff <= 3; ++staff) {
        Clef clef;
        clef.staff = staff;
        clef.sign = clefs[static_cast<std::size_t>(staff - 1)].first;
        clef.line = clefs[static_cast<std::size_t>(staff - 1)].second;
        measure.insert(0, clef);
        Event event = note(84 - 12 * staff, 4);
        event.staff = staff;
        measure.insert(0, event);
    }
    organ.append(measure);
    EXPECT_EQ(braille::translate_part(organ, music_only()), "⠜⠌⠇⠨⠽\n⠜⠼⠇⠐⠽\n⠜⠼⠇⠸⠽");
}

// --- Errors and options -------------------------------------------------------------------

TEST(BrailleErrors, ValuesBrailleCannotWriteAndLinesTooShort) {
    Measure measure(3);
    Event tiny = note(60, Rational(1, 128));
    tiny.type = "512th";
    measure.insert(0, tiny);
    Measure before(2);
    before.insert(0, note(62, 4));
    Measure after(4);
    after.insert(0, note(64, 4));
    Part part = part_of({before, measure, after});
    part.name = "Flute";
    // The measure that cannot be written is a transcriber's note that names the
    // value; the measures around it are written, and the measure is reported.
    const braille::Translation translation = braille::translate_part_noting(part, music_only());
    EXPECT_EQ(translation.unwritten,
              std::vector<std::string>{"Measure 3 of the part Flute has a 512th note, which braille music cannot write."});
    EXPECT_EQ(translation.braille,
              "⠐⠵\n"
              "⠼⠉⠀⠈⠨⠣⠁⠀⠼⠑⠁⠃⠞⠓⠀⠝⠕⠞⠑⠀⠉⠁⠝⠝⠕⠞⠀⠃⠑⠀⠺⠗⠊⠞⠞⠑⠝⠀⠊⠝\n"
              "⠀⠀⠃⠗⠁⠊⠇⠇⠑⠀⠍⠥⠎⠊⠉⠲⠈⠨⠜⠀⠐⠯");
    EXPECT_EQ(braille::translate_part(part, music_only()), translation.braille);
    // One measure alone writes the note in that value's place too, and the
    // notes beside it.
    Measure odd(1);
    odd.insert(0, note(60, Rational(5, 3)));
    odd.insert(Rational(5, 3), note(62, 1));
    const braille::MeasureBraille odd_cells = braille::translate_measure(odd);
    EXPECT_TRUE(odd_cells.text.starts_with("⠈⠨⠣⠁⠀⠝⠕⠞⠑⠀⠇⠁⠎⠞⠊⠝⠛⠀⠼⠑⠸⠌⠼⠉")) << odd_cells.text;
    EXPECT_TRUE(odd_cells.text.ends_with("⠈⠨⠜⠀⠐⠱")) << odd_cells.text;
    ASSERT_EQ(odd_cells.events.size(), 2u);
    EXPECT_EQ(odd_cells.events[0].start, 0u);
    // A broken file's absurd length is not written as millions of tied
    // breves; an absurd silence before a note is left unfilled.
    Measure endless(1);
    endless.insert(0, note(60, Rational(std::int64_t{1} << 40)));
    const std::string endless_text = braille::translate_measure(endless).text;
    EXPECT_TRUE(endless_text.starts_with("⠈⠨⠣⠁⠀⠝⠕⠞⠑⠀⠇⠁⠎⠞⠊⠝⠛⠀⠼⠁⠚⠊⠊")) << endless_text;
    EXPECT_LT(braille::cell_count(endless_text), 120u);
    Measure late(1);
    late.insert(Rational(std::int64_t{1} << 40), note(60, 1));
    EXPECT_EQ(braille::translate_measure(late).text, "⠐⠹");
    EXPECT_EQ(error_of([&] { braille::translate_part(part_of({}), music_only(9)); }),
              "A braille line must be at least 10 cells long; 9 was asked for.");
}

TEST(BrailleThreads, ScoresTranslateOnSeveralThreadsAtOnce) {
    const Score score = read_score_file(test_support::fixtures_dir() / "notation" / "piano_fixture.musicxml");
    const std::string expected = braille::translate_score(score);
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) results[i] = braille::translate_score(score);
        });
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, expected);
}

// --- Braille ASCII ------------------------------------------------------------------------

TEST(BrailleAscii, EveryCellHasItsNorthAmericanCharacter) {
    // In the order of the cells U+2800 to U+283F.
    const std::string table = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";
    std::string cells;
    for (char32_t cell = 0x2800; cell <= 0x283F; ++cell) {
        cells += static_cast<char>(0xE2);
        cells += static_cast<char>(0xA0);
        cells += static_cast<char>(0x80 + (cell - 0x2800));
    }
    EXPECT_EQ(braille::to_braille_ascii(cells), table);
    EXPECT_EQ(braille::cell_count(cells), 64u);
    // Anything else passes unchanged: line ends, letters, eight-dot cells, broken UTF-8.
    EXPECT_EQ(braille::to_braille_ascii("⠼⠁\r\nabc ⡁\xE2\xA0"), "#A\r\nabc ⡁\xE2\xA0");
}

}  // namespace
