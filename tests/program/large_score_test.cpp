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

#include <iostream>
#include <string>

namespace {
namespace fs = std::filesystem;

// One staff of `measures` whole notes, written compactly.
std::string long_single_staff_score(int measures) {
    static constexpr char steps[] = "CDEFGAB";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><score-partwise version=\"4.0\"><work><work-title>Long"
        "</work-title></work><part-list><score-part id=\"P1\"><part-name>Melody</part-name></score-part>"
        "</part-list><part id=\"P1\">";
    for (int measure = 1; measure <= measures; ++measure) {
        xml += "<measure number=\"" + std::to_string(measure) + "\">";
        if (measure == 1)
            xml += "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                   "<clef><sign>G</sign><line>2</line></clef></attributes>";
        xml += std::string("<note><pitch><step>") + steps[measure % 7] +
               "</step><octave>4</octave></pitch><duration>4</duration></note></measure>";
    }
    return xml + "</part></score-partwise>";
}

TEST(LargeScoreProgramTest, TheWindowAnswersWhileALargeScoreLoads) {
    constexpr int MEASURES = 16000;
    test_support::TempDir folder;
    const fs::path score = folder / "long.musicxml";
    test_support::write_file(score, long_single_staff_score(MEASURES));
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

}  // namespace
