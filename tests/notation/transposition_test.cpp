// Transposing instruments: the reader gives every written tone the
// transposition in force where it stands, so that its concert pitch can be
// played and analysed while the written pitch is what the player reads.
#include "notation/pitch.hpp"
#include "notation/score_reader.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace notation {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each row is a written pitch, the letter steps and semitones to move, and the expected spelling.
// Steps choose the letter and octave, and the alteration makes up what is left of the semitones:
// E5 (76) moved by -2 and -3 lands on the letter C, whose natural is 72, and since 73 is wanted it
// becomes C#5.
TEST(PitchTransposed, MovesTheLetterAndSpellsTheAlterationThatGivesTheSemitones) {
    struct Case {
        const char* written;
        int steps;
        int semitones;
        const char* sounding;
    };
    const Case cases[] = {
        {"D5", -1, -2, "C5"},     // B flat clarinet
        {"F#5", -1, -2, "E5"},
        {"C5", -1, -2, "B-4"},    // across the octave line
        {"G4", -4, -7, "C4"},     // horn in F
        {"E5", -2, -3, "C#5"},    // A clarinet
        {"E4", -7, -12, "E3"},    // guitar, an octave down
        {"B-3", 1, 2, "C4"},
        {"C4", 0, 0, "C4"},
        {"C4", 0, -2, "B-3"},     // a file that names no letter step: the MIDI number wins
    };
    for (const Case& c : cases) {
        const Pitch written = Pitch::parse(c.written);
        const Pitch sounding = written.transposed(c.steps, c.semitones);
        EXPECT_EQ(sounding.name_with_octave(), c.sounding) << c.written;
        // Checks the number apart from the name, so a row with a mistaken expected spelling cannot
        // hide a wrong distance. The last row must give 60 - 2 = 58 although its step count is 0.
        EXPECT_EQ(sounding.midi(), written.midi() + c.semitones) << c.written;
    }
}

TEST(TranspositionReading, EachToneCarriesTheTranspositionInForceWhereItStands) {
    const Score score =
        read_score_file(test_support::fixtures_dir() / "transposing" / "clarinet_and_piano.musicxml");
    // Fatal, because both parts are indexed below.
    ASSERT_EQ(score.parts.size(), 2u);
    const Part& clarinet = score.parts[0];
    const Tone& first = clarinet.measures[0].events[0].tones[0];
    EXPECT_EQ(first.pitch.name_with_octave(), "D5") << "the tree keeps the written pitch";
    ASSERT_EQ(first.sounding().size(), 1u);
    // D5 is 74 and C5 is 72, so the part starts two semitones down, while the tone's own pitch
    // stays as written.
    EXPECT_EQ(first.sounding()[0].name_with_octave(), "C5");

    // The change in measure 2 takes effect there, with its octave doubling below.
    const Tone& second = clarinet.measures[1].events[0].tones[0];
    std::vector<std::string> names;
    for (const Pitch& pitch : second.sounding()) names.push_back(pitch.name_with_octave());
    // The order counts: the main concert pitch comes first, then its doubling an octave lower.
    EXPECT_THAT(names, ElementsAre("C#5", "C#4"));

    const Tone& piano = score.parts[1].measures[0].events[0].tones[0];
    // An untransposed tone still lists its own pitch as sounding, so sounding() can be read
    // without asking transposed() first.
    EXPECT_FALSE(piano.transposed());
    EXPECT_EQ(piano.sounding()[0], piano.pitch);
}

TEST(TranspositionReading, AStaffNumberLimitsItAndDoubleAboveRaisesTheOctave) {
    // The backup returns to the start of the measure, so both staves hold a C4 on the same beat,
    // and only the staff number can account for a difference between them.
    const std::string xml = R"(<score-partwise><part-list><score-part id="P1"/></part-list>
<part id="P1"><measure number="1"><attributes><divisions>1</divisions><staves>2</staves>
<transpose number="2"><chromatic>-12</chromatic><octave-change>0</octave-change><double above="yes"/></transpose>
</attributes>
<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><staff>1</staff></note>
<backup><duration>1</duration></backup>
<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><staff>2</staff></note>
</measure></part></score-partwise>)";
    const Score score = read_musicxml(xml, "staff.musicxml");
    const auto& events = score.parts[0].measures[0].events;
    ASSERT_EQ(events.size(), 2u);
    for (const Event& event : events) {
        std::vector<int> midi;
        for (const Pitch& pitch : event.tones[0].sounding()) midi.push_back(pitch.midi());
        // Staff 1 keeps 60 alone. On staff 2 the C4 goes down to 60 - 12 = 48, and the doubling
        // adds 48 + 12 = 60.
        if (event.staff == 1) EXPECT_THAT(midi, ElementsAre(60));
        else EXPECT_THAT(midi, ElementsAre(48, 60)) << "an octave down, doubled an octave above that";
    }
}

TEST(TranspositionReading, AConcertPitchOutsideTheMidiRangeIsRefusedWithItsPlace) {
    // The written C9 is MIDI 120 and within range by itself; only the 24 semitones take it to 144.
    // The single measure is numbered 7, so the message has to quote the file's number and not a
    // position.
    const std::string xml = R"(<score-partwise><part-list><score-part id="P1"/></part-list>
<part id="P1"><measure number="7"><attributes><divisions>1</divisions>
<transpose><chromatic>24</chromatic></transpose></attributes>
<note><pitch><step>C</step><octave>9</octave></pitch><duration>1</duration></note>
</measure></part></score-partwise>)";
    try {
        read_musicxml(xml, "high.musicxml");
        FAIL() << "a note sounding above MIDI 127 was read";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr("measure 7"));
        EXPECT_THAT(error.what(), HasSubstr("outside 0 to 127"));
    }
}

}  // namespace
}  // namespace notation
