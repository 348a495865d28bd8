// The facts the information keys speak and the order the verbosities cycle
// in, for events whose texts the window tests do not reach: a chord, a rest,
// several articulations, a staff label holding ";" and letters that are no
// information keys.
#include "brisel/navigation/reading_texts.hpp"

#include "support/score_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

TEST(InformationText, EachKeySpeaksItsFactOfTheEvent) {
    test::ScoreBuilder builder;
    builder.key(1, "E flat major").time(1, "3/4");
    builder.notes({60, 64, 67}, 0, 3);
    builder.rest(3, 0.5);
    ScoreEvent marked = test::ScoreBuilder().note(62, 3.5, 0.25, {.voice = "2"}).document().events.front();
    marked.dynamic = "pp";
    marked.articulations = {"staccato", "accent"};
    marked.staff_label = "right hand; upper";
    builder.add(marked);
    const ScoreDocument document = builder.document();
    const ScoreEvent& chord = document.events[0];
    const ScoreEvent& rest = document.events[1];
    const ScoreEvent& note = document.events[2];

    struct Case {
        const ScoreEvent* event;
        char key;
        std::string text;
    };
    const std::vector<Case> cases = {
        {&chord, 'n', "chord: C4, E4, G4"},
        {&chord, 'd', "Duration 3 quarter notes"},
        {&chord, 't', "Time signature: 3/4"},
        {&chord, 'k', "Key signature: E flat major"},
        {&rest, 'n', "rest"},
        {&rest, 'd', "Duration 0.5 quarter notes"},
        {&rest, 'a', "Dynamic not marked; articulations none"},
        {&note, 'd', "Duration 0.25 quarter notes"},
        {&note, 'v', "Voice 2"},
        {&note, 'a', "Dynamic pp; articulations staccato, accent"},
        // M stops at the first ";" of the brief description.
        {&note, 'm', "Measure 1, beat 4.5. right hand"},
        {&rest, 'm', rest.brief()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(information_text(document, *c.event, c.key), c.text) << c.key << " of event " << c.event->index;

    // I and C run the curiosity and context commands; upper case is the dispatcher's to fold.
    for (char key : {'i', 'c', 'M', 'x', '\0'}) EXPECT_EQ(information_text(document, chord, key), std::nullopt) << key;
}

TEST(Verbosity, CyclesInItsFixedOrderAndIsSpokenByItsWord) {
    struct Case {
        std::string mode, next, word;
    };
    const std::vector<Case> cases = {
        {"off", "concise", "off; screen reader only"},
        {"concise", "normal", "concise"},
        {"normal", "detailed", "normal"},
        {"detailed", "off", "detailed"},
        {"chatty", "off", "chatty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(next_verbosity(c.mode), c.next) << c.mode;
        EXPECT_EQ(verbosity_spoken_word(c.mode), c.word) << c.mode;
    }
}

}  // namespace
}  // namespace brisel
