// The speech, braille and announcement services over a recording kit and a
// hand-driven clock.
#include "brisel/speech_braille/accessibility.hpp"

#include "support/fake_time.hpp"
#include "support/recording_screen_reader_kit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace brisel {
namespace {

using test_support::KitCall;
using test_support::ManualClock;
using test_support::RecordingScreenReaderKit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

SpeakOptions from(std::string_view source) { return {.source = std::string(source)}; }

class SpeechServiceTest : public ::testing::Test {
protected:
    ManualClock clock{0.0};
    RecordingScreenReaderKit kit;
    SpeechService speech{kit, clock};
};

// ---------------------------------------------------------------------------
// Cleaning

TEST(SpeechClean, CollapsesEveryKindOfWhiteSpace) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Measure   3 ", "Measure 3"},
        {"C4\n\tquarter", "C4 quarter"},
        {"a\r\nb\fc\vd", "a b c d"},
        {"no\u00a0break\u2003em\u3000ideographic\u2028line", "no break em ideographic line"},
        {"unit\x1fseparator", "unit separator"},
        {" \t\n\u00a0 ", ""},
        {"", ""},
        {"C\u266f4", "C\u266f4"},
    };
    for (const auto& [raw, cleaned] : cases) EXPECT_EQ(SpeechService::clean(raw), cleaned) << raw;
}

// ---------------------------------------------------------------------------
// Speaking, duplicates and history

TEST_F(SpeechServiceTest, SpeaksTheCleanedTextWithItsInterruptFlagAndRecordsIt) {
    speech.speak("  Loaded   Minuet \n", {.interrupt = false, .source = "file-loading"});
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"speak", "Loaded Minuet", false}));
    EXPECT_THAT(speech.history(), ElementsAre(Announcement{"Loaded Minuet", false, "file-loading"}));
    EXPECT_TRUE(speech.available());
    EXPECT_EQ(speech.initialization_error(), "");
}

TEST_F(SpeechServiceTest, BlankTextIsNeitherSpokenNorRecordedAndLeavesTheDuplicateStateAlone) {
    speech.speak("Bar 4");
    clock.advance(0.1);
    speech.speak(" \t\n ");
    clock.advance(0.1);
    speech.speak("Bar 4");  // still 0.2 s after the first: a duplicate
    EXPECT_THAT(kit.texts("speak"), ElementsAre("Bar 4"));
    EXPECT_EQ(speech.history().size(), 1u);
}

TEST_F(SpeechServiceTest, TextsThatDifferOnlyInWhiteSpaceAreDuplicates) {
    speech.speak("C4  quarter");
    clock.advance(0.1);
    speech.speak("C4 quarter ");
    EXPECT_THAT(kit.texts("speak"), ElementsAre("C4 quarter"));
    EXPECT_THAT(speech.history(), ElementsAre(Announcement{"C4 quarter", true, "general"}));
}

struct Call {
    double after;  // seconds after the previous call
    std::string text;
    std::string source = "general";
};

struct DuplicateCase {
    std::string name;
    double clock_start;
    std::vector<Call> calls;
    std::vector<std::string> spoken;
};

TEST(SpeechDuplicates, AreDroppedOnlyWithinTheWindowFromTheSameSource) {
    const DuplicateCase cases[] = {
        {"other source", 0.0, {{0, "C4", "navigation"}, {0.1, "C4", "general"}}, {"C4", "C4"}},
        {"burst", 0.0, {{0, "C4"}, {0.3, "C4"}, {0.3, "C4"}, {0.3, "C4"}}, {"C4"}},
        {"exactly the window", 0.0, {{0, "C4"}, {0.35, "C4"}}, {"C4"}},
        // 1000.35 - 1000.0 is a little over 0.35 in floating point.
        {"exactly the window, late clock", 1000.0, {{0, "C4"}, {0.35, "C4"}}, {"C4"}},
        {"just over the window", 0.0, {{0, "C4"}, {0.351, "C4"}}, {"C4", "C4"}},
        {"0.36 s apart", 0.0, {{0, "C4"}, {0.36, "C4"}}, {"C4", "C4"}},
        {"another text between", 0.0, {{0, "A"}, {0.05, "B"}, {0.05, "A"}}, {"A", "B", "A"}},
        {"first text at time zero", 0.0, {{0, "A"}}, {"A"}},
    };
    for (const auto& test : cases) {
        ManualClock clock(test.clock_start);
        RecordingScreenReaderKit kit;
        SpeechService speech(kit, clock);
        for (const auto& call : test.calls) {
            clock.advance(call.after);
            speech.speak(call.text, from(call.source));
        }
        EXPECT_EQ(kit.texts("speak"), test.spoken) << test.name;
        EXPECT_EQ(speech.history().size(), test.spoken.size()) << test.name;
    }
}

TEST_F(SpeechServiceTest, HistoryKeepsTheNewest500OldestFirstAsASnapshot) {
    for (int i = 0; i <= 500; ++i) speech.speak("Event " + std::to_string(i));
    const auto history = speech.history();
    ASSERT_EQ(history.size(), 500u);
    EXPECT_EQ(history.front().text, "Event 1");
    EXPECT_EQ(history.back().text, "Event 500");
    speech.speak("Later");
    EXPECT_EQ(history.back().text, "Event 500");
}

TEST_F(SpeechServiceTest, UnrememberedTextIsSpokenAndStillCountsForDuplicates) {
    speech.speak("Tempo 120", {.remember = false});
    clock.advance(0.1);
    speech.speak("Tempo 120");
    EXPECT_THAT(kit.texts("speak"), ElementsAre("Tempo 120"));
    EXPECT_THAT(speech.history(), IsEmpty());
}

TEST_F(SpeechServiceTest, RepeatLastWithNothingToRepeat) {
    EXPECT_EQ(speech.repeat_last(), "No previous announcement.");
    EXPECT_THAT(kit.calls(), IsEmpty());
}

TEST_F(SpeechServiceTest, RepeatLastSpeaksTheNewestEntryOnceUnderItsOwnSource) {
    speech.speak("First");
    speech.speak("Measure 5", from("navigation"));
    clock.advance(0.01);
    // Right after the same text from another source: heard.
    EXPECT_EQ(speech.repeat_last(), "Measure 5");
    clock.advance(0.1);
    // A second repeat within the window: silent, but the text is still returned.
    EXPECT_EQ(speech.repeat_last(), "Measure 5");
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"speak", "First", true}, KitCall{"speak", "Measure 5", true},
                                         KitCall{"speak", "Measure 5", true}));
    EXPECT_EQ(speech.history().size(), 2u);
    clock.advance(1.0);
    EXPECT_EQ(speech.repeat_last(), "Measure 5");
    EXPECT_EQ(kit.texts("speak").size(), 4u);
}

TEST(SpeechWithoutScreenReader, KeepsTheErrorAndStillRecordsHistory) {
    ManualClock clock(0.0);
    RecordingScreenReaderKit kit;
    kit.speech_start_error = "Speech Dispatcher could not be reached: no socket";
    SpeechService speech(kit, clock);
    EXPECT_FALSE(speech.available());
    EXPECT_EQ(speech.initialization_error(), "Speech Dispatcher could not be reached: no socket");
    speech.speak("Loaded Minuet");
    speech.output("Bar 1");
    EXPECT_THAT(kit.calls(), IsEmpty());
    EXPECT_EQ(speech.history().size(), 2u);
    clock.advance(1.0);
    EXPECT_EQ(speech.repeat_last(), "Bar 1");
}

TEST_F(SpeechServiceTest, AFailingKitIsIgnoredAndTheHistoryEntryStays) {
    kit.fail_every_call();
    EXPECT_NO_THROW(speech.speak("One"));
    EXPECT_NO_THROW(speech.output("Two"));
    EXPECT_EQ(speech.history().size(), 2u);
    EXPECT_THAT(kit.texts("speak"), ElementsAre("One"));
    EXPECT_THAT(kit.texts("output"), ElementsAre("Two"));
}

TEST_F(SpeechServiceTest, OutputGoesToTheCombinedOutputWithTheFlag) {
    speech.output("  G  major ", {.interrupt = false, .source = "harmony-recognition"});
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"output", "G major", false}));
    EXPECT_THAT(speech.history(), ElementsAre(Announcement{"G major", false, "harmony-recognition"}));
    clock.advance(0.1);
    speech.output("G major", from("harmony-recognition"));  // duplicates count for output too
    EXPECT_EQ(kit.calls().size(), 1u);
}

TEST_F(SpeechServiceTest, OutputWithoutAnInterruptFlagIsRepeatedWithTheTextAlone) {
    kit.refuse_output_interrupt();
    speech.output("G major");
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"output", "G major", std::nullopt}));
}

// ---------------------------------------------------------------------------
// Braille channel

TEST(BrailleServiceTest, PassesTheTextUnchanged) {
    RecordingScreenReaderKit kit;
    BrailleService braille(kit);
    EXPECT_TRUE(braille.available());
    braille.display("  \u2801\u2803  \u2809\n");
    braille.display("  \u2801\u2803  \u2809\n");  // no duplicate test either
    EXPECT_THAT(kit.texts("braille"), ElementsAre("  \u2801\u2803  \u2809\n", "  \u2801\u2803  \u2809\n"));
}

TEST(BrailleServiceTest, WithoutADisplayDoesNothing) {
    RecordingScreenReaderKit kit;
    kit.braille_start_error = "The braille display could not be reached through BRLTTY: connect: No such file";
    BrailleService braille(kit);
    EXPECT_FALSE(braille.available());
    EXPECT_EQ(braille.initialization_error(), *kit.braille_start_error);
    braille.display("\u2801");
    EXPECT_THAT(kit.calls(), IsEmpty());
}

TEST(BrailleServiceTest, AFailingDisplayIsIgnored) {
    RecordingScreenReaderKit kit;
    BrailleService braille(kit);
    kit.fail_every_call();
    EXPECT_NO_THROW(braille.display("\u2801"));
}

TEST(ScreenReaderServices, EachStartsItsOwnHalf) {
    ManualClock clock;
    RecordingScreenReaderKit kit;
    kit.braille_start_error = "no display";
    SpeechService speech(kit, clock);
    BrailleService braille(kit);
    EXPECT_TRUE(speech.available());
    EXPECT_FALSE(braille.available());
}

// ---------------------------------------------------------------------------
// Announcements

class AnnouncementServiceTest : public SpeechServiceTest {
protected:
    std::vector<std::string> status;
    std::vector<std::string> details;
    AnnouncementService announcer{speech, [this](const std::string& text) { status.push_back(text); },
                                  [this](const std::string& text) { details.push_back(text); }};
};

TEST_F(AnnouncementServiceTest, KeepsStatusBarDetailsPaneAndSpeechInStep) {
    announcer.announce("  Bar 3,  beat 2 ", {.details = ""});
    EXPECT_THAT(status, ElementsAre("Bar 3, beat 2"));
    EXPECT_THAT(details, ElementsAre(""));
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"speak", "Bar 3, beat 2", true}));
    EXPECT_THAT(speech.history(), ElementsAre(Announcement{"Bar 3, beat 2", true, "general"}));
    EXPECT_EQ(&announcer.speech(), &speech);
}

TEST_F(AnnouncementServiceTest, DetailsAreShownUncleanedAndOnlyWhenGiven) {
    announcer.announce("Key", {.details = "  Key:\n  G major  "});
    announcer.announce("Time", {.interrupt = false, .source = "information"});
    EXPECT_THAT(details, ElementsAre("  Key:\n  G major  "));
    EXPECT_THAT(status, ElementsAre("Key", "Time"));
    EXPECT_EQ(speech.history().back(), (Announcement{"Time", false, "information"}));
}

TEST_F(AnnouncementServiceTest, BlankTextEmptiesTheStatusBarAndSpeaksNothing) {
    announcer.announce("   ", {.details = "details"});
    EXPECT_THAT(status, ElementsAre(""));
    EXPECT_THAT(details, ElementsAre("details"));
    EXPECT_THAT(kit.calls(), IsEmpty());
}

TEST_F(AnnouncementServiceTest, BrailleGoesThroughTheCombinedOutput) {
    announcer.announce("Chord C major", {.braille = true, .source = "chord-navigation"});
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"output", "Chord C major", true}));
}

TEST_F(AnnouncementServiceTest, BrailleOnAnOutputWithoutInterruptFlagIsOutputOnceWithTheTextAlone) {
    kit.refuse_output_interrupt();
    announcer.announce("Chord C major", {.braille = true});
    EXPECT_THAT(kit.calls(), ElementsAre(KitCall{"output", "Chord C major", std::nullopt}));
}

TEST_F(AnnouncementServiceTest, ASetterErrorReachesTheCallerAndStopsTheLaterSteps) {
    AnnouncementService failing_status(
        speech, [](const std::string&) { throw std::runtime_error("status bar gone"); },
        [this](const std::string& text) { details.push_back(text); });
    EXPECT_THROW(failing_status.announce("Text", {.details = "more"}), std::runtime_error);
    EXPECT_THAT(details, IsEmpty());

    AnnouncementService failing_details(
        speech, [this](const std::string& text) { status.push_back(text); },
        [](const std::string&) { throw std::runtime_error("details pane gone"); });
    EXPECT_THROW(failing_details.announce("Text", {.details = "more"}), std::runtime_error);
    EXPECT_THAT(status, ElementsAre("Text"));
    EXPECT_THAT(kit.calls(), IsEmpty());
    EXPECT_THAT(speech.history(), IsEmpty());
}

}  // namespace
}  // namespace brisel
