// The built program loading a large score that the test writes (no large
// file is kept in the repository): a watchdog pings the window as a window
// manager does while the score loads, and the longest wait for an answer is
// the longest time the main thread kept the window from keys and
// screen-reader queries. Live braille is on, so the braille line of the
// score's first page, which translates every measure of the staff, is made
// too.
#include "support/spoken_program.hpp"
#include "support/window_watchdog.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {
namespace fs = std::filesystem;

// One staff titled `title` of `measures` measures in 4/4, each of
// `notes_per_measure` notes of equal length (1, 2 or 4), written compactly.
std::string long_single_staff_score(const std::string& title, int measures, int notes_per_measure) {
    static constexpr char steps[] = "CDEFGAB";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"4.0\"><work><work-title>" +
                      title +
                      "</work-title></work><part-list><score-part id=\"P1\"><part-name>Melody</part-name>"
                      "</score-part></part-list><part id=\"P1\">";
    xml.reserve(static_cast<std::size_t>(measures) * (80 + 75 * static_cast<std::size_t>(notes_per_measure)));
    const std::string duration = std::to_string(4 / notes_per_measure);
    for (int measure = 1; measure <= measures; ++measure) {
        xml += "<measure number=\"" + std::to_string(measure) + "\">";
        if (measure == 1)
            xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                   "<clef><sign>G</sign><line>2</line></clef></attributes>";
        for (int note = 0; note < notes_per_measure; ++note)
            xml += std::string("<note><pitch><step>") + steps[(measure + note) % 7] +
                   "</step><octave>4</octave></pitch><duration>" + duration + "</duration></note>";
        xml += "</measure>";
    }
    return xml + "</part></score-partwise>";
}

TEST(LargeScoreProgramTest, TheWindowAnswersWhileALargeScoreLoads) {
    constexpr int MEASURES = 16000;
    test_support::TempDir folder;
    const fs::path score = folder / "long.musicxml";
    test_support::write_file(score, long_single_staff_score("Long", MEASURES, 1));
    test_support::SpokenProgram program(score, "\"live_braille_enabled\": true,\n  ");
    ASSERT_TRUE(test_support::eventually(
        [&] { return test_support::window_exists(test_support::SpokenProgram::TITLE, program.pid()); },
        std::chrono::seconds(60)))
        << program.output();
    test_support::WindowWatchdog watchdog(
        program.display(), test_support::window_id(test_support::SpokenProgram::TITLE, program.pid()));

    ASSERT_TRUE(program.open_recent_score("Loaded Long. " + std::to_string(MEASURES) + " notes, chords, and rests."));
    watchdog.stop();
    const double longest = watchdog.longest_wait();
    RecordProperty("longest_main_thread_stall_ms", std::to_string(static_cast<int>(longest * 1000)));
    std::cout << "Longest wait for the window while the score loaded: " << longest * 1000 << " ms ("
              << watchdog.answers() << " answers)\n";
    EXPECT_GT(watchdog.answers(), 0) << "the window never answered the watchdog";
    // Translating the staff's 16000 measures on the main thread kept the
    // window from its events for over 4 s in the sanitizer build; what is
    // left is the toolkit's own work, the largest part of it handing the
    // score to the engraved view's page. The bound is generous for a machine
    // loaded by parallel tests and the sanitizers; the figure is printed above.
    EXPECT_LT(longest, 1.0);

    EXPECT_TRUE(program.close("Long \u2014 Bexmoor Lirovel"));
}

TEST(LargeScoreProgramTest, ClosingTheWindowWhileAMillionEventsLoadEndsTheProgramCleanly) {
    constexpr int MEASURES = 250'000;  // a million quarter notes
    test_support::TempDir folder;
    const fs::path score = folder / "longer.musicxml";
    test_support::write_file(score, long_single_staff_score("Longer", MEASURES, 4));
    test_support::SpokenProgram program(score);

    ASSERT_TRUE(program.start_opening_recent_score());
    ASSERT_TRUE(program.speech.wait_until_spoken("Loading longer.musicxml.", std::chrono::seconds(60)))
        << program.spoken() << program.output();
    // The close comes one second into the load, while the file is still being read.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.type(WXK_F4, wxMOD_ALT);

    const std::optional<int> status = program.exit_status();
    ASSERT_TRUE(status) << "the program did not end; " << program.output();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "; " << program.output();
    const std::string output = program.output();
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    // The load was still running when the window closed.
    EXPECT_EQ(program.spoken().find("Loaded Longer"), std::string::npos) << program.spoken();
}

}  // namespace
