// The speech and braille services against their real parts: a private
// speech-dispatcher whose output module writes down what it says, and BRLTTY
// driving a virtual braille display.
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/speech_braille/screen_reader_kit.hpp"
#include "brisel/speech_braille/brlapi_display.hpp"

#include "support/speech_dispatcher_daemon.hpp"
#include "support/test_support.hpp"
#include "support/virtual_braille_display.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <gtest/gtest.h>

namespace brisel {
namespace {

using test_support::PrivateSpeechDispatcher;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::VirtualBrailleDisplay;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Points the kit at this test's own daemon by its socket path. The braille settings stay empty
// because tests that use this helper open no display.
SystemKitSettings speech_at(const PrivateSpeechDispatcher& daemon) {
    return {.speech_socket = daemon.socket_path(), .braille_host = std::nullopt, .braille_auth = std::nullopt};
}

// The mirror of speech_at: host and key both come from the running display, so the display must be
// up before the settings are read from it.
SystemKitSettings braille_at(const VirtualBrailleDisplay& display) {
    return {.speech_socket = std::nullopt, .braille_host = display.host(), .braille_auth = display.auth()};
}

// ---------------------------------------------------------------------------
// Speech through speech-dispatcher

TEST(SpeechDispatcherKit, SpokenTextReachesTheSynthesizer) {
    // The daemon is declared before the kit and the service, so it is destroyed after them and
    // outlives every connection they hold.
    PrivateSpeechDispatcher daemon;
    const auto kit = make_system_screen_reader_kit(speech_at(daemon));
    SystemClock clock;
    SpeechService speech(*kit, clock);
    ASSERT_TRUE(speech.available()) << speech.initialization_error();
    // The doubled space and the line break with its following space must each arrive as one space,
    // as the list checked below shows.
    speech.speak("Loaded  Minuet in G.\n 42 notes, chords, and rests.");
    // Without interrupt = false this text could cut off the first one, and the list below would
    // hold one entry. The quotes, $HOME and `date` would come out changed if a shell ever read the
    // text.
    speech.speak("C\u266f4 quarter, \u00e9t\u00e9 'quoted' \"double\" $HOME `date`", {.interrupt = false});
    // Speaking is asynchronous. Texts are spoken in order, so once this last one is done the first
    // is done too and the list can be compared as a whole.
    EXPECT_TRUE(daemon.wait_until_spoken("C\u266f4 quarter, \u00e9t\u00e9 'quoted' \"double\" $HOME `date`"))
        << ::testing::PrintToString(daemon.spoken_texts());
    EXPECT_THAT(daemon.spoken_texts(), ElementsAre("Loaded Minuet in G. 42 notes, chords, and rests.",
                                                   "C\u266f4 quarter, \u00e9t\u00e9 'quoted' \"double\" $HOME `date`"));
}

TEST(SpeechDispatcherKit, TextsWithoutInterruptAreSpokenInOrder) {
    PrivateSpeechDispatcher daemon;
    const auto kit = make_system_screen_reader_kit(speech_at(daemon));
    const auto output = kit->create_speech_output();
    // Speaks to the output directly, without a SpeechService; the second argument is the interrupt
    // flag.
    for (const char* text : {"One", "Two", "Three"}) output->speak(text, false);
    ASSERT_TRUE(daemon.wait_until_spoken("Three"));
    EXPECT_THAT(daemon.spoken_texts(), ElementsAre("One", "Two", "Three"));
}

TEST(SpeechDispatcherKit, InterruptingCutsOffTheTextBeingSpoken) {
    // Three seconds for each text keep the first one unfinished while the next two calls arrive.
    PrivateSpeechDispatcher daemon(/*seconds_per_text=*/3.0);
    const auto kit = make_system_screen_reader_kit(speech_at(daemon));
    const auto output = kit->create_speech_output();
    output->speak("A long explanation of the harmony", true);
    // The interruption must meet a text already being spoken. Without this wait the first text
    // could be dropped before it began and would be missing from begun_texts.
    ASSERT_TRUE(daemon.wait_until_begun("A long explanation of the harmony"));
    output->speak("Queued behind it", false);
    // The interrupt has two texts to clear: the one being spoken and the one waiting behind it.
    output->speak("Measure 2", true);
    ASSERT_TRUE(daemon.wait_until_spoken("Measure 2"));
    // Only texts spoken to their end count here, so the first, cut off midway, is absent.
    EXPECT_THAT(daemon.spoken_texts(), ElementsAre("Measure 2"));
    // The first text did begin, while the queued one never did: an interrupt empties the queue as
    // well as stopping the voice.
    EXPECT_THAT(daemon.begun_texts(), ElementsAre("A long explanation of the harmony", "Measure 2"));
}

TEST(SpeechDispatcherKit, TheDefaultAddressComesFromTheEnvironment) {
    PrivateSpeechDispatcher daemon;
    // Set before the kit is made and kept until the test ends, so the address is there whenever
    // the kit or its output looks for it. The kit gets no settings here.
    const ScopedEnv address("SPEECHD_ADDRESS", daemon.address());
    const auto kit = make_system_screen_reader_kit();
    SystemClock clock;
    SpeechService speech(*kit, clock);
    ASSERT_TRUE(speech.available()) << speech.initialization_error();
    speech.speak("Hello");
    EXPECT_TRUE(daemon.wait_until_spoken("Hello"));
}

TEST(SpeechDispatcherKit, NobodyListeningLeavesSpeechUnavailableWithTheReason) {
    TempDir folder;
    // A path in a new, empty folder: no daemon listens there and no socket file exists yet.
    const auto socket = folder / "speechd.sock";
    const auto kit = make_system_screen_reader_kit(
        {.speech_socket = socket, .braille_host = std::nullopt, .braille_auth = std::nullopt});
    SystemClock clock;
    SpeechService speech(*kit, clock);
    EXPECT_FALSE(speech.available());
    EXPECT_THAT(speech.initialization_error(), HasSubstr("Speech Dispatcher could not be reached"));
    // The message has to name the address that was tried, so that a user can tell a wrong path
    // from a daemon that is not running.
    EXPECT_THAT(speech.initialization_error(), HasSubstr(socket.string()));
    // Nothing was started on demand.
    EXPECT_FALSE(std::filesystem::exists(socket));
    // An unavailable service still takes texts: nothing is heard, but the history grows by one.
    speech.speak("Still recorded");
    EXPECT_EQ(speech.history().size(), 1u);
}

TEST(SpeechDispatcherKit, ADaemonThatWentAwayNeitherRaisesNorEndsTheProgram) {
    PrivateSpeechDispatcher daemon;
    const auto kit = make_system_screen_reader_kit(speech_at(daemon));
    SystemClock clock;
    SpeechService speech(*kit, clock);
    ASSERT_TRUE(speech.available());
    speech.speak("Before");
    // Proves that the connection worked before the daemon is killed, so what follows tests a lost
    // connection and not one that was never made.
    ASSERT_TRUE(daemon.wait_until_spoken("Before"));
    daemon.kill();
    // Writing to the closed socket raises SIGPIPE, which would end the program.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(speech.speak("After " + std::to_string(i)));
    // The combined output takes its own call, so it is tried on the dead connection as well.
    EXPECT_NO_THROW(speech.output("Combined"));
    // Five entries: "Before", three times "After" and "Combined". Texts that could not be spoken
    // are recorded like the others.
    EXPECT_EQ(speech.history().size(), 5u);
}

// ---------------------------------------------------------------------------
// Braille through BRLTTY

TEST(BrlapiKit, TextSentThroughTheBrailleChannelArrivesAsCells) {
    VirtualBrailleDisplay display;
    const auto kit = make_system_screen_reader_kit(braille_at(display));
    BrailleService braille(*kit);
    ASSERT_TRUE(braille.available()) << braille.initialization_error();
    // The plain space between the cells has to arrive as the blank cell U+2800, which the expected
    // text below spells out.
    braille.display("\u2801\u2803\u2809 \u283c\u2801");
    EXPECT_TRUE(display.wait_until_shown("\u2801\u2803\u2809\u2800\u283c\u2801")) << display.cells();
    // Longer than the display: cut at its width.
    std::string long_line;
    // U+28FF takes three bytes in UTF-8, so the first 3 * columns bytes are exactly one full line.
    // With 40 columns, 45 cells are sent and the first 120 bytes are expected.
    for (int i = 0; i < display.columns() + 5; ++i) long_line += "\u28ff";
    braille.display(long_line);
    EXPECT_TRUE(display.wait_until_shown(std::string_view(long_line).substr(0, 3 * display.columns())))
        << display.cells();
    // Empty text blanks the line.
    braille.display("");
    // Waiting for an empty line shows that the full line before it was cleared and not left
    // standing.
    EXPECT_TRUE(display.wait_until_shown("")) << display.cells();
}

TEST(BrlapiKit, TheDisplayIsTakenOnlyToShowAndThenGivenBackToTheScreenReader) {
    VirtualBrailleDisplay display;
    // The screen reader: another BrlAPI client on the same terminal.
    BrlapiDisplay screen_reader(display.host(), display.auth());
    // The screen reader writes first, so the kit has to take over a display that is already in
    // use.
    screen_reader.write("\u280e\u2817");
    ASSERT_TRUE(display.wait_until_shown("\u280e\u2817")) << display.cells();

    const auto kit = make_system_screen_reader_kit(braille_at(display));
    BrailleService braille(*kit);
    ASSERT_TRUE(braille.available()) << braille.initialization_error();
    // The 1 is the cursor's cell, counted from zero. The second cell U+2803 gains dots 7 and 8,
    // which add 0xC0, and becomes U+28C3.
    braille.display("\u2801\u2803", 1);
    EXPECT_TRUE(display.wait_until_shown("\u2801\u28c3")) << display.cells();  // the cursor: dots 7 and 8

    // Given back, the screen reader's next text shows (BRLTTY repaints when
    // the screen reader writes, as it does on every change of focus).
    braille.hold(false);
    // One cell longer than the screen reader's first text, so the wait below cannot be met by that
    // old line coming back.
    screen_reader.write("\u280e\u2817\u2801");
    EXPECT_TRUE(display.wait_until_shown("\u280e\u2817\u2801")) << display.cells();
    braille.display("\u2809");  // dropped while the display is the screen reader's
    braille.hold(true);
    // Sent after the dropped text. Once this one shows, the dropped text has had its chance to
    // appear and the lines can be searched for it.
    braille.display("\u2819");
    EXPECT_TRUE(display.wait_until_shown("\u2819")) << display.cells();
    // Searches the lines the display has shown and not just the current one, because a dropped
    // text that flashed up briefly would already be overwritten.
    const std::vector<std::string> lines = display.lines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("\u2809"); }))
        << "a dropped text was shown";
}

TEST(BrlapiKit, TheDefaultHostAndKeyComeFromTheEnvironment) {
    VirtualBrailleDisplay display;
    // Host and key are both set before the kit is made without settings; the display can be
    // reached only when both are picked up.
    const ScopedEnv host("BRLAPI_HOST", display.host());
    const ScopedEnv auth("BRLAPI_AUTH", display.auth());
    const auto kit = make_system_screen_reader_kit();
    BrailleService braille(*kit);
    ASSERT_TRUE(braille.available()) << braille.initialization_error();
    braille.display("\u2813\u2811");
    EXPECT_TRUE(display.wait_until_shown("\u2813\u2811")) << display.cells();
}

TEST(BrlapiKit, AWrongKeyLeavesBrailleUnavailableWithTheReason) {
    VirtualBrailleDisplay display;
    TempDir folder;
    // The key file exists and can be read, so the refusal comes from its content and not from a
    // missing file.
    test_support::write_file(folder / "wrong.key", "0123456789abcdef0123456789abcdef");
    const auto kit = make_system_screen_reader_kit(
        {.speech_socket = std::nullopt, .braille_host = display.host(), .braille_auth = (folder / "wrong.key").string()});
    BrailleService braille(*kit);
    EXPECT_FALSE(braille.available());
    EXPECT_THAT(braille.initialization_error(), HasSubstr("could not be reached through BRLTTY"));
    // The first letter is left out so that the check holds whether the library writes the word
    // with a capital or not.
    EXPECT_THAT(braille.initialization_error(), HasSubstr("uthentication"));
    // Showing text on an unavailable service must do nothing and must not throw, so callers need
    // not ask available() first.
    EXPECT_NO_THROW(braille.display("\u2801"));
}

TEST(BrlapiKit, NoBrlttyLeavesBrailleUnavailable) {
    std::string host;
    {
        // The display lives only in this block. Its host name is kept, but by the time the kit
        // tries it nobody answers there.
        VirtualBrailleDisplay display;
        host = display.host();
    }
    // With "none" as the key setting no key file is involved, so the failure can only be about
    // reaching the host.
    const auto kit = make_system_screen_reader_kit({.speech_socket = std::nullopt, .braille_host = host, .braille_auth = "none"});
    BrailleService braille(*kit);
    EXPECT_FALSE(braille.available());
    EXPECT_THAT(braille.initialization_error(), HasSubstr("could not be reached through BRLTTY"));
}

TEST(BrlapiKit, ADisplayThatWentAwayNeitherRaisesNorEndsTheProgram) {
    VirtualBrailleDisplay display;
    const auto kit = make_system_screen_reader_kit(braille_at(display));
    BrailleService braille(*kit);
    ASSERT_TRUE(braille.available());
    braille.display("\u2801");
    // The text must be seen before the display stops, so that the later writes go to a connection
    // that once worked.
    ASSERT_TRUE(display.wait_until_shown("\u2801"));
    display.stop();
    // Several writes, because the first one to a closed connection can still succeed and only a
    // later one fail or raise the signal.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(braille.display("\u2803"));
}

// ---------------------------------------------------------------------------
// Both halves: an announcement with braille is spoken and shown

TEST(SystemKit, AnnouncementWithBrailleIsSpokenAndShown) {
    PrivateSpeechDispatcher daemon;
    VirtualBrailleDisplay display;
    const auto kit = make_system_screen_reader_kit(
        {.speech_socket = daemon.socket_path(), .braille_host = display.host(), .braille_auth = display.auth()});
    SystemClock clock;
    SpeechService speech(*kit, clock);
    BrailleService braille(*kit);
    ASSERT_TRUE(speech.available()) << speech.initialization_error();
    ASSERT_TRUE(braille.available()) << braille.initialization_error();
    std::string status;
    // The first callback keeps the announced text in status, which is compared below; the second
    // is given an empty function because this test looks at nothing it receives.
    AnnouncementService announcer(speech, [&](const std::string& text) { status = text; }, [](const std::string&) {});
    announcer.announce("\u2801\u2803 ready", {.braille = true});
    // Read without waiting: the callback has run by the time announce returns, unlike the speech
    // and braille, which arrive later.
    EXPECT_EQ(status, "\u2801\u2803 ready");
    EXPECT_TRUE(daemon.wait_until_spoken("\u2801\u2803 ready")) << ::testing::PrintToString(daemon.spoken_texts());
    // Only the first three cells are compared: the two braille characters and the space as a blank
    // cell. How the letters of "ready" turn into cells is left open.
    EXPECT_TRUE(display.wait_for_cells([](const std::string& cells) { return cells.starts_with("\u2801\u2803\u2800"); }))
        << display.cells();
    // The braille channel shares the display with the combined output.
    braille.display("\u2809");
    // A later text from the BrailleService must replace what the announcement put there, so
    // neither of the two ways to the display may lock the other out.
    EXPECT_TRUE(display.wait_until_shown("\u2809")) << display.cells();
}

TEST(SystemKit, SpeechStartsWithoutABrailleDisplay) {
    PrivateSpeechDispatcher daemon;
    // Braille is configured, but the test starts no display for it. The speech half must come up
    // regardless.
    const auto kit = make_system_screen_reader_kit(
        {.speech_socket = daemon.socket_path(), .braille_host = ":29999", .braille_auth = "none"});
    SystemClock clock;
    SpeechService speech(*kit, clock);
    ASSERT_TRUE(speech.available()) << speech.initialization_error();
    // Uses the combined output, the call that would also go to braille, so that the missing
    // display is met here and not only at start.
    speech.output("Spoken without a display");
    EXPECT_TRUE(daemon.wait_until_spoken("Spoken without a display"));
}

}  // namespace
}  // namespace brisel
