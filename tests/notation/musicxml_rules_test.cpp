// The reader's own rules, as docs/musicxml-reading.md gives them: each test
// is one section of that page and checks its examples.
#include "notation/score_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace notation {
namespace {

Score read(const std::string& xml) { return read_score_bytes(xml, "rules.musicxml"); }

std::string partwise(const std::string& parts, const std::string& list) {
    return "<score-partwise><part-list>" + list + "</part-list>" + parts + "</score-partwise>";
}

// One part "Flute" (P1) holding the given measures.
std::string flute(const std::string& measures) {
    return partwise("<part id=\"P1\">" + measures + "</part>",
                    "<score-part id=\"P1\"><part-name>Flute</part-name></score-part>");
}

std::string pitch(char step, int octave, const std::string& alter = "") {
    return std::string("<pitch><step>") + step + "</step>" + (alter.empty() ? "" : "<alter>" + alter + "</alter>") +
           "<octave>" + std::to_string(octave) + "</octave></pitch>";
}

std::string note(const std::string& what, int duration, const std::string& more = "") {
    return "<note>" + what + "<duration>" + std::to_string(duration) + "</duration>" + more + "</note>";
}

std::string measure(const std::string& number, const std::string& content) {
    return "<measure number=\"" + number + "\">" + content + "</measure>";
}

// The one measure of a one-part score holding `content`.
Measure only_measure(const std::string& content) { return read(flute(measure("1", content))).parts.at(0).measures.at(0); }

std::vector<std::string> walk(const Measure& measure) {
    std::vector<std::string> result;
    for (const Event& event : measure.events)
        result.push_back(event.voice + ":" + (event.is_rest() ? "rest" : event.tones.at(0).pitch.name_with_octave()) +
                         "@" + event.offset.text());
    return result;
}

TEST(MusicXmlRules, Formats) {
    const std::string measures = measure("1", note(pitch('C', 4), 1) + note(pitch('D', 4), 1));
    const std::string timewise =
        "<score-timewise><part-list><score-part id=\"P1\"><part-name>Flute</part-name></score-part></part-list>"
        "<measure number=\"1\"><part id=\"P1\">" +
        note(pitch('C', 4), 1) + note(pitch('D', 4), 1) + "</part></measure></score-timewise>";
    EXPECT_EQ(read(timewise), read(flute(measures)));

    // UTF-16 with a byte-order mark, as some editors export.
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + flute(measures);
    std::string utf16 = "\xFF\xFE";
    for (const char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(read(utf16), read(flute(measures)));
    // ISO-8859-1, as its declaration says: the names arrive as UTF-8.
    const Score latin = read("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><score-partwise><part-list>"
                             "<score-part id=\"P1\"><part-name>Fl\xF6te</part-name></score-part></part-list>"
                             "<part id=\"P1\"/></score-partwise>");
    EXPECT_EQ(latin.parts.at(0).name, "Fl\u00f6te");
}

TEST(MusicXmlRules, Parts) {
    // Score order is the part list's, whatever the file order; unknown parts last.
    const Score ordered = read(partwise(
        "<part id=\"X\"><measure/></part><part id=\"B\"><measure/></part><part id=\"A\"><measure/></part>",
        "<score-part id=\"A\"><part-name>Alto</part-name></score-part>"
        "<score-part id=\"B\"><part-name>Bass</part-name></score-part>"));
    ASSERT_EQ(ordered.parts.size(), 3u);
    EXPECT_EQ(ordered.parts[0].name, "Alto");
    EXPECT_EQ(ordered.parts[1].name, "Bass");
    EXPECT_EQ(ordered.parts[2].id, "X");
    EXPECT_EQ(ordered.parts[2].name, "");

    // A part without an id takes the entry at its position.
    const Score no_id = read(partwise("<part>" + measure("1", "") + "</part>",
                                      "<score-part id=\"P1\"><part-name>Flute</part-name></score-part>"));
    EXPECT_EQ(no_id.parts.at(0).id, "P1");
    EXPECT_EQ(no_id.parts.at(0).name, "Flute");

    // A part without measures stays one; an unfilled entry is no part.
    const Score empty = read(partwise("<part id=\"P1\"/>", "<score-part id=\"P1\"/><score-part id=\"P2\"/>"));
    ASSERT_EQ(empty.parts.size(), 1u);
    EXPECT_TRUE(empty.parts[0].measures.empty());
    EXPECT_TRUE(read("<score-partwise><part-list/></score-partwise>").parts.empty());

    // Channels and programs count from 0; percussion shows in the kind.
    const Score drums = read(partwise(
        "<part id=\"D\">" + measure("1", note("<unpitched><display-step>C</display-step><display-octave>5"
                                              "</display-octave></unpitched>",
                                              1, "<instrument id=\"D-I1\"/>")) +
            "</part>",
        "<score-part id=\"D\"><part-name>Drums</part-name><score-instrument id=\"D-I1\"><instrument-name>Snare"
        "</instrument-name><instrument-sound>drum.snare-drum</instrument-sound></score-instrument>"
        "<midi-instrument id=\"D-I1\"><midi-channel>10</midi-channel><midi-program>1</midi-program>"
        "<midi-unpitched>39</midi-unpitched></midi-instrument></score-part>"));
    const Part& part = drums.parts.at(0);
    EXPECT_TRUE(part.percussion);
    const Instrument instrument = part.instrument();
    EXPECT_EQ(instrument.channel, 9);
    EXPECT_EQ(instrument.program, 0);
    EXPECT_EQ(instrument.kind, unpitched_percussion_kind);
    EXPECT_EQ(instrument.sound, "drum.snare-drum");
    const Event& hit = part.measures.at(0).events.at(0);
    EXPECT_TRUE(hit.is_unpitched());
    EXPECT_EQ(hit.tones.at(0).pitch.name_with_octave(), "C5");
    EXPECT_EQ(hit.tones.at(0).instrument_id, "D-I1");

    // The kind names what the instrument is, so that tuned percussion is
    // never taken for a drum kit; a part of pitched notes is read by its sound.
    const struct {
        const char* sound;
        std::string kind;
    } sounds[] = {
        {"pitched-percussion.marimba", pitched_percussion_kind},
        {"pitched-percussion.xylophone", pitched_percussion_kind},
        {"pitched-percussion.vibraphone", pitched_percussion_kind},
        {"pitched-percussion.glockenspiel", pitched_percussion_kind},
        {"pitched-percussion.steel-drums", pitched_percussion_kind},
        {"metal.bells.tubular-bells", pitched_percussion_kind},
        {"drum.timpani", pitched_percussion_kind},
        {"drum.snare-drum", unpitched_percussion_kind},
        {"drum.group.set", unpitched_percussion_kind},
        {"metal.cymbal.crash", unpitched_percussion_kind},
        {"metal.bells.cowbell", unpitched_percussion_kind},
        {"wood.wood-block", unpitched_percussion_kind},
        {"rattle.maraca", unpitched_percussion_kind},
        {"keyboard.piano", "keyboard.piano"},
        {"", ""},
    };
    for (const auto& c : sounds) {
        const Score pitched = read(partwise(
            "<part id=\"P1\">" + measure("1", note(pitch('C', 4), 1)) + "</part>",
            std::string("<score-part id=\"P1\"><part-name>X</part-name><score-instrument id=\"I1\"><instrument-name>X"
                        "</instrument-name><instrument-sound>") +
                c.sound + "</instrument-sound></score-instrument></score-part>"));
        EXPECT_EQ(pitched.parts.at(0).instrument().kind, c.kind) << c.sound;
        EXPECT_FALSE(pitched.parts.at(0).percussion) << c.sound;
    }

    // Several staves stay one part.
    const Score piano = read(flute(measure(
        "1", "<attributes><staves>2</staves></attributes>" + note(pitch('C', 5), 1, "<staff>1</staff>") +
                 "<backup><duration>1</duration></backup>" + note(pitch('C', 3), 1, "<staff>2</staff>"))));
    EXPECT_EQ(piano.parts.size(), 1u);
    EXPECT_EQ(piano.parts[0].staff_count, 2);
    EXPECT_EQ(piano.parts[0].measures[0].events[1].staff, 2);
    // Declared staves count even where no note stands on them.
    const Score declared = read(flute(measure("1", "<attributes><staves>2</staves></attributes>" + note(pitch('C', 5), 1))));
    EXPECT_EQ(declared.parts[0].staff_count, 2);
}

TEST(MusicXmlRules, MeasureNumbers) {
    const struct {
        const char* attribute;
        int number;
        const char* text;
    } cases[] = {
        {" number=\"7\"", 7, "7"}, {" number=\"12a\"", 12, "12a"}, {" number=\"0\"", 0, "0"},
        {" number=\"X1\"", 0, "X1"}, {" number=\"\"", 0, ""},      {"", 0, ""},
        {" number=\"-1\"", 0, "-1"},
    };
    for (const auto& c : cases) {
        const Score score = read(flute(std::string("<measure") + c.attribute + " implicit=\"yes\"/>"));
        const Measure& read_measure = score.parts.at(0).measures.at(0);
        EXPECT_EQ(read_measure.number, c.number) << c.attribute;
        EXPECT_EQ(read_measure.number_text, c.text) << c.attribute;
        EXPECT_TRUE(read_measure.implicit);
    }
}

TEST(MusicXmlRules, PositionsAndLengths) {
    // No divisions: one division per quarter note.
    EXPECT_EQ(read(flute(measure("1", note(pitch('C', 4), 2)))).parts[0].measures[0].events[0].duration, Rational(2));

    // Divisions carry on; missing durations come from type, dots and tuplet;
    // a pickup lasts as far as its notes reach.
    const Score score = read(flute(
        measure("0", "<attributes><divisions>6</divisions><time><beats>3</beats><beat-type>4</beat-type></time>"
                     "</attributes>" +
                         note(pitch('D', 5), 6)) +
        measure("1", "<note>" + pitch('E', 5) +
                         "<type>eighth</type><time-modification><actual-notes>3</actual-notes><normal-notes>2"
                         "</normal-notes></time-modification></note><note>" +
                         pitch('F', 5) + "<type>quarter</type><dot/></note>" +
                         "<note><grace/>" + pitch('G', 5) + "<duration>6</duration><type>quarter</type></note>" +
                         note(pitch('A', 5), 3) + "<forward><duration>6</duration></forward>")));
    const Part& part = score.parts.at(0);
    EXPECT_EQ(part.measures[0].duration, Rational(1));
    EXPECT_EQ(bar_duration(part, 0), Rational(3));
    const Measure& second = part.measures[1];
    EXPECT_EQ(second.offset, Rational(1));
    ASSERT_EQ(second.events.size(), 4u);
    EXPECT_EQ(second.events[0].duration, Rational(1, 3));
    EXPECT_EQ(second.events[1].duration, Rational(3, 2));
    EXPECT_EQ(second.events[2].duration, Rational(0));  // a grace note, whatever it says
    EXPECT_EQ(second.events[3].offset, Rational(11, 6));
    EXPECT_EQ(second.duration, Rational(10, 3));  // the forward reaches past the last note

    // A backup past the start stops there; chords take the first note's
    // length; a rest marked as a chord tone starts with the note before it.
    const Measure chords = read(flute(measure(
        "1", note(pitch('C', 4), 2) + "<backup><duration>9</duration></backup>" + note(pitch('E', 4), 2) +
                 "<direction><direction-type><words>dolce</words></direction-type></direction>" +
                 note(pitch('G', 4), 1, "<chord/>") + note("<rest/>", 1, "<chord/>") + note(pitch('B', 4), 1))))
                                .parts[0]
                                .measures[0];
    EXPECT_EQ(walk(chords), (std::vector<std::string>{"1:C4@0", "1:E4@0", "1:rest@0", "1:B4@2"}));
    EXPECT_EQ(chords.events[1].tones.size(), 2u);
    EXPECT_EQ(chords.events[1].duration, Rational(2));
    EXPECT_EQ(chords.words.at(0).text, "dolce");
}

TEST(MusicXmlRules, VoicesStavesAndWalkOrder) {
    const Measure later = read(flute(measure(
        "1", note(pitch('C', 5), 1, "<voice>1</voice>") + note(pitch('A', 4), 1, "<voice>1</voice>") +
                 note(pitch('F', 4), 1, "<voice>1</voice>") + note(pitch('C', 5), 1, "<voice>1</voice>") +
                 "<backup><duration>3</duration></backup>" + note(pitch('C', 4), 1, "<voice>2</voice>"))))
                              .parts[0]
                              .measures[0];
    EXPECT_EQ(walk(later), (std::vector<std::string>{"1:C5@0", "1:A4@1", "1:F4@2", "1:C5@3", "2:C4@1"}));

    const Score defaults = read(flute(measure(
        "1", "<attributes><key><fifths>1</fifths></key><time><beats>2</beats><beat-type>4</beat-type></time>"
             "<clef><sign>G</sign><line>2</line></clef></attributes>"
             "<direction><direction-type><dynamics><mf/></dynamics></direction-type></direction>" +
                 note(pitch('C', 4), 1, "<voice> </voice><staff>0</staff>"))));
    const Measure& first = defaults.parts[0].measures[0];
    EXPECT_EQ(first.events[0].voice, "1");
    EXPECT_EQ(first.events[0].staff, 1);
    EXPECT_EQ(first.clefs[0].staff, 1);
    EXPECT_EQ(first.dynamics[0].staff, 1);
    EXPECT_EQ(first.key_signatures[0].staff, 0);
    EXPECT_EQ(first.time_signatures[0].staff, 0);
    EXPECT_EQ(key_signature_in_force(defaults.parts[0], 0, Rational(), 3)->fifths, 1);
}

TEST(MusicXmlRules, TiesSlursTupletsArticulations) {
    const std::string tie_start = "<tie type=\"start\"/>";
    const std::string tie_stop = "<tie type=\"stop\"/>";
    const auto tied = [](const std::string& type) { return "<notations><tied type=\"" + type + "\"/></notations>"; };
    const Measure ties = read(flute(measure(
        "1", note(pitch('C', 4), 1, tie_start) + note(pitch('C', 4), 1, tie_stop + tie_start) +
                 note(pitch('C', 4), 1, tie_stop + tied("let-ring")) + note(pitch('D', 4), 1, tied("let-ring")) +
                 note(pitch('E', 4), 1, "<notations><tied type=\"stop\"/><tied type=\"start\"/></notations>"))))
                             .parts[0]
                             .measures[0];
    std::vector<std::string> types;
    for (const Event& event : ties.events) types.push_back(event.tie() ? event.tie()->type : "-");
    EXPECT_EQ(types, (std::vector<std::string>{"start", "continue", "stop", "let-ring", "continue"}));

    const auto slur = [](const std::string& type, int number) {
        return "<notations><slur type=\"" + type + "\" number=\"" + std::to_string(number) + "\"/></notations>";
    };
    const Part slurs = read(flute(
        measure("1", note(pitch('C', 4), 1, "<voice>1</voice>" + slur("start", 1)) +
                         note(pitch('D', 4), 1, "<voice>1</voice>") + "<backup><duration>2</duration></backup>" +
                         note(pitch('C', 3), 1, "<voice>2</voice>" + slur("start", 2)) +
                         note(pitch('D', 3), 1, "<voice>2</voice>")) +
        measure("2", note(pitch('E', 4), 1, "<voice>1</voice>" + slur("stop", 1)) +
                         note(pitch('F', 4), 1, "<voice>1</voice>" + slur("stop", 2)) +
                         "<backup><duration>2</duration></backup>" +
                         note(pitch('E', 3), 1, "<voice>2</voice>" + slur("stop", 3)))))
                            .parts[0];
    ASSERT_EQ(slurs.slurs.size(), 3u);
    EXPECT_EQ(slurs.slurs[0].events, (std::vector<EventPosition>{{0, 0}, {0, 1}, {1, 0}}));
    // Slur 2 starts in voice 2 and stops in voice 1: just the two ends.
    EXPECT_EQ(slurs.slurs[1].events, (std::vector<EventPosition>{{0, 2}, {1, 1}}));
    // Slur 3 only stops.
    EXPECT_EQ(slurs.slurs[2].events, (std::vector<EventPosition>{{1, 2}}));

    const Event chord = read(flute(measure(
        "1", note(pitch('C', 4), 1,
                  "<notations><articulations><strong-accent/><staccato/></articulations><fermata/></notations>") +
                 note(pitch('E', 4), 1,
                      "<chord/><notations><articulations><staccato/><detached-legato/></articulations></notations>"))))
                            .parts[0]
                            .measures[0]
                            .events[0];
    EXPECT_EQ(chord.articulations, (std::vector<std::string>{"strongaccent", "staccato", "detachedlegato"}));
    EXPECT_TRUE(chord.fermata);
}

TEST(MusicXmlRules, FingeringBeamsAndWhatIsPrinted) {
    const Measure read_measure = only_measure(
        note(pitch('C', 4), 1,
             "<beam number=\"2\">begin</beam><beam number=\"1\">begin</beam><notations><technical>"
             "<fingering>1</fingering><fingering substitution=\"yes\">2</fingering>"
             "<fingering alternate=\"yes\">3</fingering></technical></notations>") +
        note("<chord/>" + pitch('E', 4), 1, "<notations><technical><fingering>2-1</fingering></technical></notations>") +
        "<barline location=\"middle\"><bar-style>light-light</bar-style></barline>" +
        note(pitch('F', 4, "1"), 1, "<accidental parentheses=\"yes\">sharp</accidental><beam>end</beam>") +
        "<note print-object=\"no\">" + pitch('G', 4) + "<duration>1</duration></note>" +
        "<direction><direction-type><words>dolce</words></direction-type></direction>"
        "<direction><direction-type><words>Lento</words></direction-type><sound tempo=\"50\"/></direction>");
    ASSERT_EQ(read_measure.events.size(), 3u);
    const Event& chord = read_measure.events[0];
    EXPECT_EQ(chord.beam, "begin");
    EXPECT_EQ(chord.tones.at(0).fingerings, (std::vector<Fingering>{{"1", false, false}, {"2", true, false}, {"3", false, true}}));
    EXPECT_EQ(chord.tones.at(1).fingerings, (std::vector<Fingering>{{"2-1", false, false}}));
    EXPECT_FALSE(chord.hidden);
    const Event& sharp = read_measure.events[1];
    EXPECT_TRUE(sharp.tones.at(0).accidental_parentheses);
    EXPECT_EQ(sharp.beam, "end");
    EXPECT_TRUE(read_measure.events[2].hidden);
    ASSERT_EQ(read_measure.inner_barlines.size(), 1u);
    EXPECT_EQ(read_measure.inner_barlines[0].offset, Rational(1));
    EXPECT_EQ(read_measure.inner_barlines[0].barline.style, "light-light");
    ASSERT_EQ(read_measure.words.size(), 2u);
    EXPECT_FALSE(read_measure.words[0].with_tempo);
    EXPECT_TRUE(read_measure.words[1].with_tempo);

    // Above the staff: by the direction's placement, else by the words' position.
    const auto placed = [](const std::string& attributes, const std::string& words_attributes) {
        return only_measure("<direction" + attributes + "><direction-type><words" + words_attributes +
                            ">calmo</words></direction-type></direction>")
            .words.at(0)
            .above;
    };
    EXPECT_TRUE(placed(" placement=\"above\"", ""));
    EXPECT_FALSE(placed(" placement=\"below\"", " default-y=\"20\""));
    EXPECT_TRUE(placed("", " default-y=\"20\""));
    EXPECT_FALSE(placed("", " default-y=\"-70\""));
    EXPECT_FALSE(placed("", ""));
}

TEST(MusicXmlRules, TempoAndDynamics) {
    const auto direction = [](const std::string& types, const std::string& sound = "") {
        return "<direction><direction-type>" + types + "</direction-type>" + sound + "</direction>";
    };
    const Measure marks = read(flute(measure(
        "1", direction("<metronome><beat-unit>half</beat-unit><per-minute>60</per-minute></metronome>") +
                 direction("<metronome><beat-unit>quarter</beat-unit><beat-unit-dot/><per-minute>c. 60</per-minute>"
                           "</metronome>") +
                 direction("<metronome><beat-unit>quarter</beat-unit><beat-unit>half</beat-unit></metronome>") +
                 direction("<words>Allegro</words>", "<sound tempo=\"132\"/>") + "<sound tempo=\"100\"/>" +
                 direction("<metronome><beat-unit>eighth</beat-unit><per-minute>fast</per-minute></metronome>",
                           "<sound tempo=\"80\"/>") +
                 note(pitch('C', 4), 1,
                      "<notations><dynamics><sfz/><other-dynamics>sempre p</other-dynamics></dynamics></notations>"))))
                             .parts[0]
                             .measures[0];
    std::vector<std::optional<double>> bpm;
    for (const TempoMark& mark : marks.tempos) bpm.push_back(mark.quarter_bpm());
    EXPECT_EQ(bpm, (std::vector<std::optional<double>>{120, 90, std::nullopt, 132, 100, 80}));
    EXPECT_EQ(marks.tempos[1].per_minute_text, "c. 60");
    ASSERT_EQ(marks.dynamics.size(), 2u);
    EXPECT_EQ(marks.dynamics[0].value, "sfz");
    EXPECT_EQ(marks.dynamics[1].value, "sempre p");

    // Words and dynamics at one place keep the file's order.
    const Measure ordered = only_measure(direction("<words>dolce</words>") + direction("<dynamics><p/></dynamics>") +
                                         direction("<dynamics><f/></dynamics>") + direction("<words>marc.</words>"));
    ASSERT_EQ(ordered.words.size(), 2u);
    ASSERT_EQ(ordered.dynamics.size(), 2u);
    EXPECT_EQ((std::vector<int>{ordered.words[0].order, ordered.dynamics[0].order, ordered.dynamics[1].order,
                                ordered.words[1].order}),
              (std::vector<int>{1, 2, 3, 4}));
}

TEST(MusicXmlRules, OrnamentsArpeggiosHairpinsPedalsSegnoAndCoda) {
    const auto ornaments = [](const std::string& content) {
        return only_measure(note(pitch('C', 4), 1, "<notations><ornaments>" + content + "</ornaments></notations>"))
            .events.at(0)
            .ornaments;
    };
    EXPECT_EQ(ornaments("<trill-mark/><inverted-mordent/><delayed-inverted-turn/>"),
              (std::vector<Ornament>{{"trillmark", "", false}, {"invertedmordent", "", false},
                                     {"delayedinvertedturn", "", false}}));
    EXPECT_EQ(ornaments("<turn/><accidental-mark placement=\"below\">flat</accidental-mark><mordent/>"
                        "<accidental-mark>sharp</accidental-mark>"),
              (std::vector<Ornament>{{"turn", "flat", true}, {"mordent", "sharp", false}}));
    // A wavy line alone is a trill; with "tr" it adds nothing.
    EXPECT_EQ(ornaments("<wavy-line type=\"start\"/>"), (std::vector<Ornament>{{"trillmark", "", false}}));
    EXPECT_EQ(ornaments("<trill-mark/><wavy-line type=\"start\"/>"), (std::vector<Ornament>{{"trillmark", "", false}}));
    EXPECT_EQ(ornaments("<wavy-line type=\"stop\"/>"), (std::vector<Ornament>{}));

    // A chord gathers the ornaments and the arpeggio of its notes.
    const Measure chord = only_measure(
        note(pitch('C', 4), 1, "<notations><arpeggiate direction=\"down\"/></notations>") +
        note("<chord/>" + pitch('E', 4), 1, "<notations><arpeggiate/><ornaments><turn/></ornaments></notations>") +
        note(pitch('D', 4), 1, "<notations><arpeggiate/></notations>") + note(pitch('E', 4), 1));
    EXPECT_EQ(chord.events.at(0).arpeggio, std::optional<std::string>("down"));
    EXPECT_EQ(chord.events.at(0).ornaments, (std::vector<Ornament>{{"turn", "", false}}));
    EXPECT_EQ(chord.events.at(1).arpeggio, std::optional<std::string>(""));
    EXPECT_EQ(chord.events.at(2).arpeggio, std::nullopt);

    // A wedge's stop ends the open wedge of its number, across measures; a
    // stop with nothing open is not kept.
    const auto direction = [](const std::string& type) {
        return "<direction><direction-type>" + type + "</direction-type><staff>1</staff></direction>";
    };
    const Part hairpins = read(flute(
        measure("1", direction("<wedge type=\"diminuendo\" number=\"2\"/>") + direction("<wedge type=\"crescendo\"/>") +
                         note(pitch('C', 4), 2) + direction("<wedge type=\"stop\"/>") +
                         direction("<wedge type=\"stop\"/>")) +
        measure("2", note(pitch('D', 4), 1) + direction("<wedge type=\"stop\" number=\"2\"/>") +
                         direction("<wedge type=\"continue\"/>"))))
                              .parts[0];
    EXPECT_EQ(hairpins.measures[0].hairpins, (std::vector<Hairpin>{{0, 1, false, false}, {0, 1, true, false},
                                                                   {2, 1, true, true}}));
    EXPECT_EQ(hairpins.measures[1].hairpins, (std::vector<Hairpin>{{1, 1, false, true}}));

    const Measure pedals = only_measure(direction("<pedal type=\"start\" line=\"yes\"/>") + note(pitch('C', 3), 1) +
                                        direction("<pedal type=\"change\"/>") + direction("<pedal type=\"sostenuto\"/>") +
                                        note(pitch('D', 3), 1) + direction("<pedal type=\"stop\"/>"));
    EXPECT_EQ(pedals.pedals, (std::vector<Pedal>{{0, 1, "start"}, {1, 1, "change"}, {2, 1, "stop"}}));

    const Measure places = only_measure("<barline location=\"left\"><segno/></barline>" + note(pitch('C', 4), 1) +
                                        direction("<coda/>") + note(pitch('D', 4), 1) +
                                        "<barline location=\"right\"><coda/></barline>");
    EXPECT_EQ(places.navigation_marks, (std::vector<NavigationMark>{{0, 1, "segno"}, {1, 1, "coda"}, {2, 1, "coda"}}));
}

// A direction stands where its offset moves it, within its measure; the
// tempo, hairpin, pedal and rehearsal mark of one direction move together.
TEST(MusicXmlRules, DirectionOffsets) {
    // Two divisions to the quarter; two quarters, then the directions.
    const auto at_end = [](const std::string& offset) {
        const Measure marks = only_measure(
            "<attributes><divisions>2</divisions></attributes>" + note(pitch('C', 4), 2) + note(pitch('D', 4), 2) +
            "<direction><direction-type><dynamics><f/></dynamics></direction-type><direction-type><wedge "
            "type=\"crescendo\"/></direction-type><direction-type><rehearsal>B</rehearsal></direction-type>"
            "<direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>60</per-minute></metronome>"
            "</direction-type>" + offset + "</direction>");
        const Rational place = marks.dynamics.at(0).offset;
        EXPECT_EQ(marks.hairpins.at(0).offset, place);
        EXPECT_EQ(marks.rehearsal_marks.at(0).offset, place);
        EXPECT_EQ(marks.tempos.at(0).offset, place);
        return place.text();
    };
    EXPECT_EQ(at_end(""), "2");
    EXPECT_EQ(at_end("<offset>-2</offset>"), "1");
    EXPECT_EQ(at_end("<offset sound=\"yes\">-1.5</offset>"), "5/4");
    EXPECT_EQ(at_end("<offset>-9</offset>"), "0");      // not before the measure's start
    EXPECT_EQ(at_end("<offset>6</offset>"), "2");       // nor past its end
    EXPECT_EQ(at_end("<offset>soon</offset>"), "2");    // no number moves nothing
}

// A string player's bowings and natural harmonic are articulations; the other
// technical marks are kept as printed, chord symbols and rehearsal marks too.
TEST(MusicXmlRules, StringMarksChordSymbolsAndRehearsalMarks) {
    const Measure strings = only_measure(
        note(pitch('G', 3), 1,
             "<notations><technical><down-bow/><string>4</string><fingering>1</fingering></technical></notations>") +
        note(pitch('D', 4), 1,
             "<notations><technical><up-bow/><harmonic><natural/></harmonic><fret>3</fret><bend><bend-alter>1"
             "</bend-alter></bend></technical></notations>") +
        note(pitch('A', 4), 1, "<notations><technical><harmonic><artificial/></harmonic></technical></notations>") +
        "<harmony><root><root-step>F</root-step><root-alter>1</root-alter></root><kind text=\"m\">minor</kind>"
        "<bass><bass-step>A</bass-step></bass></harmony>" +
        note(pitch('E', 4), 1));
    EXPECT_EQ(strings.events[0].articulations, (std::vector<std::string>{"downbow"}));
    EXPECT_EQ(strings.events[0].technical, (std::vector<std::string>{"string: 4"}));
    EXPECT_EQ(strings.events[1].articulations, (std::vector<std::string>{"upbow", "harmonic"}));
    EXPECT_EQ(strings.events[1].technical, (std::vector<std::string>{"fret: 3", "bend"}));
    EXPECT_EQ(strings.events[2].technical, (std::vector<std::string>{"artificial harmonic"}));
    EXPECT_EQ(strings.chord_symbols, (std::vector<ChordSymbol>{{3, 1, "F#m/A"}}));
}

TEST(MusicXmlRules, KeysAndTimeSignatures) {
    const auto key_of = [](const std::string& key) {
        return only_measure("<attributes><key>" + key + "</key></attributes>").key_signatures.at(0);
    };
    EXPECT_EQ(key_of("<fifths>-3</fifths><mode>minor</mode>").key_name(), "C minor");
    EXPECT_EQ(key_of("<fifths>-3</fifths>").key_name(), "E flat major");
    EXPECT_EQ(key_of("<fifths>-3</fifths><mode>none</mode>").key_name(), "E flat major");
    EXPECT_EQ(key_of("<fifths>0</fifths><mode>Dorian</mode>").key_name(), "D dorian");
    const KeySignature odd = key_of("<key-step>F</key-step><key-alter>1</key-alter><key-step>B</key-step>"
                                    "<key-alter>-1</key-alter><key-step>E</key-step><key-alter>-1</key-alter>");
    EXPECT_FALSE(odd.traditional());
    EXPECT_EQ(odd.fifths, -1);
    EXPECT_THROW(odd.key(), KeyError);
    EXPECT_EQ(Key::parse("Eb major"), Key::parse("E flat major"));
    EXPECT_EQ(Key::parse("F# minor").name(), "F sharp minor");

    const auto time_of = [](const std::string& time) {
        return only_measure("<attributes><time" + time + "</time></attributes>").time_signatures.at(0);
    };
    EXPECT_EQ(time_of(" symbol=\"common\"><beats>4</beats><beat-type>4</beat-type>").text(), "4/4");
    EXPECT_EQ(time_of(" symbol=\"cut\"><beats>2</beats><beat-type>2</beat-type>").symbol, "cut");
    EXPECT_EQ(time_of("><beats>2</beats><beat-type>4</beat-type><beats>3</beats><beat-type>8</beat-type>").text(),
              "2/4+3/8");
    EXPECT_EQ(time_of("><beats>3+2</beats><beat-type>8</beat-type>").text(), "3+2/8");
    EXPECT_EQ(time_of("><senza-misura/>").text(), "senza misura");
}

TEST(MusicXmlRules, Texts) {
    const Score score = read(
        "<score-partwise><work><work-title>  Sonata\n   in C </work-title></work><movement-title>Allegro"
        "</movement-title><identification><creator type=\"composer\">W. A.\n Mozart</creator></identification>"
        "<part-list><score-part id=\"P1\"><part-name>Piano\n   Left</part-name></score-part></part-list>"
        "<part id=\"P1\"/></score-partwise>");
    EXPECT_EQ(score.metadata.title(), "Sonata in C");
    EXPECT_EQ(score.metadata.movement_title, "Allegro");
    EXPECT_EQ(score.metadata.composer, "W. A. Mozart");
    EXPECT_EQ(score.parts.at(0).name, "Piano Left");

    // Without <work-title> and <movement-title>, the title and composer come
    // from the words printed on page 1.
    const std::string list_and_part =
        "<part-list><score-part id=\"P1\"><part-name>P</part-name></score-part></part-list><part id=\"P1\"/>";
    const auto credit = [](const std::string& attributes, const std::string& words, const std::string& type = "") {
        return "<credit" + attributes + ">" + (type.empty() ? "" : "<credit-type>" + type + "</credit-type>") +
               "<credit-words" + words + "</credit-words></credit>";
    };
    const struct {
        const char* what;
        std::string head;
        std::string title, composer;
    } cases[] = {
        {"typed credits",
         credit(" page=\"1\"", " justify=\"center\" font-size=\"12\">Op. 3") +
             credit(" page=\"1\"", ">Clair de\n lune", "title") + credit("", ">C. Debussy", "composer"),
         "Clair de lune", "C. Debussy"},
        {"the largest centred words of page 1",
         credit(" page=\"1\"", " justify=\"center\" font-size=\"14\" default-y=\"1300\">Suite") +
             credit(" page=\"1\"", " justify=\"center\" font-size=\"24\" default-y=\"1400\">Gymnopedie") +
             credit(" page=\"1\"", " justify=\"right\" font-size=\"30\">E. Satie") +
             credit(" page=\"2\"", " halign=\"center\" font-size=\"40\">Page two heading"),
         "Gymnopedie", ""},
        {"equal sizes: the highest", 
         credit("", " halign=\"center\" font-size=\"20\" default-y=\"100\">Low") +
             credit("", " halign=\"center\" font-size=\"20\" default-y=\"900\">High"),
         "High", ""},
        {"a creator wins over the credit",
         "<identification><creator type=\"composer\">J. S. Bach</creator></identification>" +
             credit("", ">Prelude", "title") + credit("", ">Someone else", "composer"),
         "Prelude", "J. S. Bach"},
        {"a movement title wins over the credits",
         "<movement-title>Menuet</movement-title>" + credit("", ">Credit title", "title") +
             credit("", ">Credit composer", "composer"),
         "Menuet", ""},
        {"the rights line and web addresses are no titles",
         credit("", " justify=\"center\" font-size=\"30\" default-y=\"1500\">Copyright \u00a9 2003") +
             credit("", " justify=\"center\" font-size=\"28\" default-y=\"1450\">www.mutopiaproject.org") +
             credit("", " justify=\"center\" font-size=\"26\" default-y=\"1440\">Engraved at musescore.com/user/12") +
             credit("", " justify=\"center\" font-size=\"24\" default-y=\"1400\">Minuet by J.S.Bach"),
         "Minuet by J.S.Bach", ""},
        {"the rights the file states are no title",
         "<identification><rights>Free for all</rights></identification>" +
             credit("", " justify=\"center\" font-size=\"25\">Free for all") +
             credit("", " justify=\"center\" font-size=\"24\">Musette"),
         "Musette", ""},
        {"no credits", "", "", ""},
    };
    for (const auto& c : cases) {
        const Score credited = read("<score-partwise>" + c.head + list_and_part + "</score-partwise>");
        EXPECT_EQ(credited.metadata.title(), c.title) << c.what;
        EXPECT_EQ(credited.metadata.composer, c.composer) << c.what;
    }
}

}  // namespace
}  // namespace notation
