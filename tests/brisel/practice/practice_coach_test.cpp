// The practice coach without a window: teacher mode and guided sessions
// graded note group by note group, on a hand-driven scheduler, with a cursor
// and a player that record what the coach asks of them. What is said is read
// from the speech history, the records from the practice file.
#include "brisel/practice/practice_coach.hpp"

#include "brisel/sound/played_notes.hpp"
#include "support/fake_time.hpp"
#include "support/recording_screen_reader_kit.hpp"
#include "support/score_builder.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace brisel {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The cursor and the player of a window, as a log of what was asked of them:
// "select 2", "state waiting", "summary TEXT", "play 0 2 at 120", "stop".
class FakeWindow final : public PracticeCursor, public PracticePlayer {
public:
    std::shared_ptr<const ScoreDocument> score() const override { return document; }
    int current_index() const override { return index; }
    const ScoreEvent* current_event() const override {
        if (!document || index < 0 || index >= static_cast<int>(document->events.size())) return nullptr;
        return &document->events[static_cast<std::size_t>(index)];
    }
    void select(int to) override {
        index = to;
        calls.push_back("select " + std::to_string(to));
    }
    void highlight(std::string_view state) override { calls.push_back("state " + std::string(state)); }
    void show_summary(const std::string& summary) override { calls.push_back("summary " + summary); }

    double speed() const override { return playback_speed; }
    std::vector<ScoreEvent> audible(const std::vector<ScoreEvent>& events) const override {
        std::vector<ScoreEvent> kept;
        std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                     [&](const ScoreEvent& event) { return !muted_staves.contains(event.staff_number); });
        return kept;
    }
    std::optional<std::string> play(std::vector<ScoreEvent> events, double bpm,
                                    std::function<void()> on_complete) override {
        std::string call = "play";
        for (const ScoreEvent& event : events) call += " " + std::to_string(event.index);
        calls.push_back(call + " at " + std::to_string(static_cast<int>(bpm)));
        if (refusal) return refusal;
        completion = std::move(on_complete);
        return std::nullopt;
    }
    void stop() override { calls.push_back("stop"); }

    // The last play ends by itself.
    void finish_play() {
        ASSERT_TRUE(completion) << "nothing plays";
        std::exchange(completion, nullptr)();
    }
    std::vector<std::string> take_calls() { return std::exchange(calls, {}); }

    std::shared_ptr<const ScoreDocument> document;
    int index = -1;
    double playback_speed = 1.0;
    std::set<int> muted_staves;
    std::optional<std::string> refusal;
    std::function<void()> completion;
    std::vector<std::string> calls;
};

std::shared_ptr<const ScoreDocument> two_hands() {
    // Seven events: 0 C5, 1 C3, 2 the chord E4 G4 C5, 3 D5, 4 G2, 5 E5, 6 C3;
    // the right hand's are 0, 2, 3 (measure 1) and 5 (measure 2).
    return std::make_shared<const ScoreDocument>(
        load_score(test_support::fixtures_dir() / "main_window" / "two_hands.musicxml"));
}

class PracticeCoachTest : public ::testing::Test {
protected:
    PracticeCoachTest() {
        window.document = two_hands();
        window.index = 0;
    }

    // Notes struck together, handed over as the window hands them: graded,
    // then a failed write told after the reply.
    bool play(std::set<int> notes) {
        const bool taken = coach.grade(notes, _played_note_description(notes), teacher_mode);
        coach.announce_write_failure();
        return taken;
    }
    void wait(double seconds) { scheduler.advance(seconds); }
    // "TEXT | SOURCE" of everything said since the last call.
    std::vector<std::string> said() {
        std::vector<std::string> found;
        const auto history = speech.history();
        for (std::size_t i = heard_; i < history.size(); ++i) found.push_back(history[i].text + " | " + history[i].source);
        heard_ = history.size();
        return found;
    }
    std::string key() const { return practice_score_key(*window.document); }
    // What the file holds.
    PracticeStore saved() const { return PracticeStore(store_path, clock); }
    // A file that cannot be written: a folder stands where it goes.
    void break_the_practice_file() { fs::create_directories(store_path); }

    test_support::TempDir folder;
    const fs::path store_path = folder / "practice.json";
    test_support::ManualClock clock;
    test_support::ManualScheduler scheduler{&clock};
    test_support::RecordingScreenReaderKit kit;
    // Every announcement is kept, also one that repeats the one before: here
    // the point is what the coach says, not how speech thins out repeats.
    SpeechService speech{kit, clock, SpeechService::DEFAULT_HISTORY_SIZE, /*duplicate_window=*/-1.0};
    AnnouncementService announcer{speech, [](const std::string&) {}, [](const std::string&) {}};
    PracticeStore store{store_path, clock};
    FakeWindow window;
    bool teacher_mode = true;
    PracticeCoach coach{{.scheduler = scheduler,
                         .announcer = announcer,
                         .store = store,
                         .clock = clock,
                         .cursor = window,
                         .player = window}};

private:
    std::size_t heard_ = 0;
};

// --- Who takes the notes ---

TEST_F(PracticeCoachTest, ASessionTakesTheNotesFirstThenTeacherModeOtherwiseNobody) {
    struct Case {
        std::string name;
        bool teacher;
        bool session;
        bool taken;
        std::string reply;
    };
    const Case cases[] = {
        {"neither", false, false, false, ""},
        {"teacher mode", true, false, true, "Correct. C5. right hand. | midi-teacher"},
        {"a session, teacher mode off", false, true, true, "Correct. | practice-session"},
        {"a session and teacher mode", true, true, true, "Correct. | practice-session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coach.end_score();
        window.index = 0;
        if (c.session) {
            ASSERT_TRUE(coach.start_session(PracticeOptions{}));
        }
        said();
        teacher_mode = c.teacher;
        EXPECT_EQ(play({72}), c.taken);
        const std::vector<std::string> replies = said();
        if (c.reply.empty()) {
            EXPECT_THAT(replies, IsEmpty());
        } else {
            EXPECT_THAT(replies, ElementsAre(c.reply));
        }
        wait(1.0);
    }
}

// --- Teacher mode ---

TEST_F(PracticeCoachTest, TeacherModeGradesEachGroupAgainstTheTargetOfItsMomentAndMovesOnAlongTheHand) {
    window.playback_speed = 0.5;
    // Right-hand targets: 0 C5, 2 the chord E4 G4 C5, 3 D5, 5 E5. Each group
    // is struck `after` seconds past the one before; the move to the next
    // target waits 450 ms, and notes that come first make it at once and
    // answer that target.
    const struct {
        double after;
        std::set<int> notes;
        int before;  // where the cursor stands when the notes come
        std::vector<std::string> replies;
        std::vector<std::string> calls;  // of the cursor, from the pause before to the reply
        int cursor;
    } steps[] = {
        {0.0, {72}, 0, {"Correct. C5. right hand."}, {"state correct"}, 0},
        {0.1, {64, 67, 72}, 0, {"Correct. C major chord, E in the bass. right hand."},
         {"select 2", "state waiting", "state correct"}, 2},
        {0.2, {72}, 2, {"Not quite. You played C5. Missing D5. Extra C5. Expected D5 in right hand."},
         {"select 3", "state waiting", "state incorrect"}, 3},
        {0.5, {74}, 3, {"Correct. D5. right hand."}, {"state correct"}, 3},
        {0.5, {76}, 5, {"Correct. E5. right hand.", "Correct. End of the selected right hand practice line."},
         {"select 5", "state waiting", "state correct"}, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.replies.front());
        said();
        window.take_calls();
        wait(step.after);
        EXPECT_EQ(window.index, step.before);
        EXPECT_TRUE(play(step.notes));
        std::vector<std::string> replies;
        for (const std::string& text : said()) {
            ASSERT_TRUE(text.ends_with(" | midi-teacher")) << text;
            replies.push_back(text.substr(0, text.size() - 15));
        }
        EXPECT_EQ(replies, step.replies);
        EXPECT_EQ(window.take_calls(), step.calls);
        EXPECT_EQ(window.index, step.cursor);
    }
    wait(1.0);
    EXPECT_THAT(window.calls, IsEmpty()) << "no move is left waiting";
    EXPECT_EQ(scheduler.pending(), 0u);

    PracticeStore file = saved();
    const MeasurePractice& first = file._stats(key(), 1);
    EXPECT_EQ(first.attempts, 4);
    EXPECT_EQ(first.successful_attempts, 3);
    EXPECT_DOUBLE_EQ(first.total_tempo, 4 * 60.0) << "120 times the speed of 0.5, each time";
    ASSERT_EQ(first.mistakes.size(), 1u);
    EXPECT_EQ(first.mistakes[0].kind, "Teacher mode mismatch");
    EXPECT_EQ(first.mistakes[0].expected, "D5");
    EXPECT_EQ(first.mistakes[0].actual, "C5; missing D5; extra C5");
    EXPECT_EQ(file._stats(key(), 2).attempts, 1) << "the E5 of measure 2";
}

TEST_F(PracticeCoachTest, TheReadersOwnMoveOrAnotherScoreCancelsTheWaitingMove) {
    play({72});
    window.index = 1;  // the reader moves on meanwhile
    wait(1.0);
    EXPECT_EQ(window.index, 1) << "the reader's own move wins";

    window.index = 0;
    play({72});
    window.document = two_hands();  // the same file opened again: another document
    window.index = 0;
    wait(1.0);
    EXPECT_EQ(window.index, 0);
    EXPECT_THAT(window.calls, Contains("state correct"));
    EXPECT_THAT(window.calls, ::testing::Not(Contains("select 2")));
}

TEST_F(PracticeCoachTest, OnARestTheHandsNextNoteIsTheTargetAndAfterTheLastOneNothingIs) {
    window.document = test::ScoreBuilder("Rests").note(72, 0, 1).rest(1, 1).note(74, 2, 1).rest(3, 1).shared();
    window.index = 1;
    play({74});
    EXPECT_THAT(said(), ElementsAre("Correct. D5. staff 1. | midi-teacher",
                                    "Correct. End of the selected staff 1 practice line. | midi-teacher"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 2", "state correct"));

    window.index = 3;
    play({74});
    EXPECT_THAT(said(), ElementsAre("The selected hand has no further notes to practise. | midi-teacher"));
    EXPECT_THAT(window.take_calls(), IsEmpty());
    EXPECT_EQ(saved().data().find(key())->find("1")->attempts, 1) << "only the answer to D5 is recorded";
}

TEST_F(PracticeCoachTest, WithoutAScoreTheNotesAreNamedAndNothingIsRecorded) {
    window.document = nullptr;
    window.index = -1;
    EXPECT_TRUE(play({60}));
    EXPECT_THAT(said(),
                ElementsAre("You played C4. Open a score and select a note or chord for teacher mode. | midi-teacher"));
    EXPECT_FALSE(fs::exists(store_path));
}

TEST_F(PracticeCoachTest, AFailedWriteInTeacherModeIsToldAfterTheReplyAndGradingGoesOn) {
    break_the_practice_file();
    play({72});
    EXPECT_THAT(said(), ElementsAre("Correct. C5. right hand. | midi-teacher",
                                    "Practice records could not be saved: Is a directory. | practice"));
    wait(0.45);
    EXPECT_EQ(window.index, 2) << "the next target is still taken";
    EXPECT_EQ(window.calls.back(), "state waiting");
    play({60});  // wrong: the mistake is kept beside the attempts for the next save
    EXPECT_THAT(said(), ElementsAre(StartsWith("Not quite."),
                                    "Practice records could not be saved: Is a directory. | practice"));
    coach.announce_write_failure();
    EXPECT_THAT(said(), IsEmpty()) << "a failure is told once";
    const MeasurePractice& kept = store._stats(key(), 1);
    EXPECT_EQ(kept.attempts, 2);
    EXPECT_EQ(kept.mistakes.size(), 1u);
}

// A diary entry that could not be saved is told as the failure alone: a
// "saved" or "recorded" before it would say the opposite.
TEST_F(PracticeCoachTest, ADiaryEntryThatCouldNotBeSavedIsToldOnlyAsTheFailure) {
    break_the_practice_file();
    coach.record_attempt(true);
    EXPECT_THAT(said(), ElementsAre("Practice records could not be saved: Is a directory. | practice"));
    coach.record_mistake(Mistake{1, "Wrong pitch", "C5", "D5", std::nullopt, ""});
    EXPECT_THAT(said(), ElementsAre("Practice records could not be saved: Is a directory. | practice"));

    fs::remove(store_path);
    coach.record_attempt(true);
    EXPECT_THAT(said(), ElementsAre(StartsWith("Practice attempt saved. Measure 1: 2 attempts, 100 percent successful")));
    coach.record_mistake(Mistake{1, "Rhythm", "", "", std::nullopt, ""});
    EXPECT_THAT(said(), ElementsAre("Recorded rhythm in measure 1. | general"));
    EXPECT_EQ(saved().data().find(key())->find("1")->mistakes.size(), 2u) << "the unsaved mistake was saved with these";
}

TEST(PracticeScoreKey, IsTheResolvedPathAndSurvivesTheFileGoing) {
    test_support::TempDir folder;
    fs::create_directories(folder / "scores");
    test_support::write_file(folder / "scores" / "piece.musicxml", "<score-partwise/>");
    fs::create_directory_symlink(folder / "scores", folder / "link");
    ScoreDocument document;
    document.path = folder / "link" / ".." / "link" / "piece.musicxml";
    const std::string key = practice_score_key(document);
    EXPECT_EQ(key, fs::canonical(folder / "scores" / "piece.musicxml").string());
    fs::remove(folder / "scores" / "piece.musicxml");
    EXPECT_EQ(practice_score_key(document), key);
}

// --- Guided sessions ---

class GuidedSessionTest : public PracticeCoachTest {
protected:
    // The right hand from the cursor's first event, in chunks of `chunk`.
    void start(const std::string& mode, const std::string& chunk = "4") {
        ASSERT_TRUE(coach.ready_to_start(/*input_connected=*/true));
        ASSERT_TRUE(coach.start_session(PracticeOptions{.mode = mode, .chunk_size = chunk}));
    }
    bool awaiting() const { return coach.session() && coach.session()->awaiting_input; }
};

TEST_F(GuidedSessionTest, TeacherModePromptsGradesAndFinishesWithARecordAndASummary) {
    start("teacher");
    EXPECT_THAT(said(), ElementsAre("Practice session started. teacher mode, current staff. 4 score items. | "
                                    "practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state waiting"));
    wait(0.25);
    EXPECT_THAT(said(), ElementsAre("Measure 1. right hand. Play C5 when you are ready. | practice-session"));

    play({72});
    EXPECT_THAT(said(), ElementsAre("Correct. | practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state correct"));
    wait(0.35);
    EXPECT_THAT(window.take_calls(), ElementsAre("select 2", "state waiting"));
    play({64, 67});
    EXPECT_THAT(said(), ElementsAre("Not quite. You played Chord: E4, G4. Missing C5. Try the same item again. | "
                                    "practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("state incorrect", "select 2", "state incorrect"));
    for (const std::set<int>& notes : {std::set<int>{64, 67, 72}, std::set<int>{74}}) {
        play(notes);
        wait(0.35);
    }
    said();
    window.take_calls();
    play({76});
    EXPECT_THAT(said(), ElementsAre("Excellent. That completes the session. | practice-session"));
    EXPECT_NE(coach.session(), nullptr) << "the finish waits";
    teacher_mode = false;
    EXPECT_FALSE(play({76})) << "a session completed but not yet finished takes no more notes";
    said();
    window.take_calls();
    wait(0.65);
    const std::vector<std::string> summary = said();
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_THAT(summary[0], StartsWith("Practice session complete. 4 score items completed"));
    const std::string text = summary[0].substr(0, summary[0].size() - std::string(" | practice-session").size());
    EXPECT_THAT(window.take_calls(), ElementsAre("stop", "state current", "summary " + text));
    EXPECT_EQ(coach.session(), nullptr);

    const PracticeStore file = saved();
    ASSERT_NE(file.sessions().find(key()), nullptr);
    ASSERT_EQ(file.sessions().find(key())->size(), 1u);
    const PracticeSessionRecord& record = file.sessions().find(key())->front();
    EXPECT_EQ(record.mode, "teacher");
    EXPECT_EQ(record.attempts, 5);
    EXPECT_EQ(record.correct_attempts, 4);
    EXPECT_EQ(file.data().find(key())->find("1")->mistakes.at(0).kind, "Practice session mismatch");
}

TEST_F(GuidedSessionTest, AnAnswerBeforeTheNextTargetIsSelectedCancelsThatSelection) {
    start("teacher");
    wait(0.25);
    // A fluent player: each answer comes 100 ms after the one before, while
    // the selection of the next target still waits its 350 ms.
    const struct {
        std::set<int> notes;
        int answered;
        std::string reply;
    } answers[] = {
        {{72}, 0, "Correct."},
        {{64, 67, 72}, 2, "Correct."},
        {{74}, 3, "Correct."},
        {{76}, 5, "Excellent. That completes the session."},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.reply);
        said();
        window.take_calls();
        play(answer.notes);
        EXPECT_THAT(said(), ElementsAre(answer.reply + " | practice-session"));
        EXPECT_THAT(window.take_calls(), ElementsAre("select " + std::to_string(answer.answered), "state correct"));
        wait(0.1);
        EXPECT_THAT(window.calls, IsEmpty()) << "the cursor stays on the answer";
    }
    // Until the finish, nothing speaks over the last reply or moves the cursor.
    wait(0.5);
    EXPECT_THAT(said(), IsEmpty());
    EXPECT_THAT(window.calls, IsEmpty());
    wait(0.1);
    EXPECT_THAT(said(), ElementsAre(StartsWith("Practice session complete. ")));
}

TEST_F(GuidedSessionTest, ListenAndRepeatPlaysTheChunkReplaysItAndHalvesItAfterTwoMisses) {
    window.playback_speed = 0.5;
    start("listen_repeat", "2");
    EXPECT_THAT(said(), ElementsAre("Practice session started. listen and repeat mode, current staff. 4 score items. "
                                    "| practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state listening"));
    wait(0.35);
    EXPECT_THAT(said(), ElementsAre("Measure 1. Listen. | practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state listening", "play 0 2 at 60"));
    EXPECT_FALSE(awaiting());
    window.finish_play();
    EXPECT_TRUE(awaiting());
    EXPECT_THAT(said(), ElementsAre("Your turn. | practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state waiting"));

    play({60});
    EXPECT_THAT(said(), ElementsAre("Not quite. You played C4. Missing C5. Extra C4. Let's hear that chunk again. | "
                                    "practice-session"));
    EXPECT_FALSE(awaiting());
    wait(0.65);
    EXPECT_THAT(window.calls, Contains("play 0 2 at 60"));
    window.finish_play();
    said();
    play({60});
    EXPECT_THAT(said(), ElementsAre(HasSubstr("Let's make that chunk smaller and try again.")));
    EXPECT_EQ(coach.session()->current_chunk(), std::vector<int>{0}) << "only the first half replays";
    wait(0.65);
    EXPECT_EQ(window.calls.back(), "play 0 at 60");
    EXPECT_THAT(said(), ElementsAre("Measure 1. Listen. | practice-session"));

    coach.stop_session();
    EXPECT_THAT(said(), ElementsAre(StartsWith("Practice session stopped. ")));
    window.take_calls();
    window.finish_play();  // a completion of the stopped session's chunk
    wait(1.0);
    EXPECT_THAT(said(), IsEmpty());
    EXPECT_THAT(window.calls, IsEmpty());
}

TEST_F(GuidedSessionTest, AChunkThePlayerRefusesIsSaidAndTheAnswerIsStillAwaited) {
    window.refusal = "Choose a SoundFont from the Playback menu first.";
    start("listen_repeat", "2");
    said();
    wait(0.35);
    EXPECT_THAT(said(), ElementsAre("Measure 1. Listen. | practice-session",
                                    "Choose a SoundFont from the Playback menu first. | practice-session"));
    EXPECT_TRUE(awaiting()) << "the user may answer without having heard it";
    play({72});
    EXPECT_THAT(said(), ElementsAre("Correct. | practice-session"));
}

TEST_F(GuidedSessionTest, AChunkThatSoloAndMuteSilenceIsSaidAndNotPlayed) {
    window.muted_staves = {1};
    start("listen_repeat", "2");
    said();
    window.take_calls();
    wait(0.35);
    EXPECT_THAT(said(), ElementsAre("The current practice chunk contains no audible notes with the present solo and "
                                    "mute settings. | practice-session"));
    EXPECT_THAT(window.calls, IsEmpty());
}

TEST_F(GuidedSessionTest, RepeatingThePromptNamesTheTargetOrPlaysTheChunkAgain) {
    coach.repeat_prompt();
    coach.stop_session();
    EXPECT_THAT(said(), ElementsAre("No practice session is running. | practice-session",
                                    "No practice session is running. | practice-session"));

    start("teacher");
    wait(0.25);
    said();
    window.index = 4;  // the reader looked elsewhere
    window.take_calls();
    coach.repeat_prompt();
    EXPECT_THAT(said(), ElementsAre("Measure 1. right hand. Play C5 when you are ready. | practice-session"));
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state waiting"));

    start("listen_repeat", "2");
    wait(0.35);
    window.take_calls();
    coach.repeat_prompt();
    EXPECT_FALSE(awaiting());
    EXPECT_THAT(window.take_calls(), ElementsAre("stop"));
    wait(0.15);
    EXPECT_THAT(window.take_calls(), ElementsAre("select 0", "state listening", "play 0 2 at 120"));
}

TEST_F(GuidedSessionTest, AStopThenAStartWithinTheFinishPauseLeavesTheNewSessionRunning) {
    start("teacher");
    const std::vector<std::set<int>> answers = {{72}, {64, 67, 72}, {74}, {76}};
    for (const std::set<int>& notes : answers) {
        wait(0.35);
        play(notes);
    }
    ASSERT_NE(coach.session(), nullptr);
    EXPECT_FALSE(coach.session()->active());
    coach.stop_session();
    window.index = 0;
    start("teacher");
    wait(0.7);
    ASSERT_NE(coach.session(), nullptr) << "the old finish does nothing to the new session";
    EXPECT_TRUE(coach.session()->active());
    EXPECT_EQ(saved().sessions().find(key())->size(), 1u) << "only the stopped session is recorded";
}

TEST_F(GuidedSessionTest, AStopDuringAPendingStepLeavesTheCursorAndHighlightAlone) {
    start("teacher");
    wait(0.25);
    play({72});  // right: the next target waits 350 ms
    coach.stop_session();
    said();
    window.take_calls();
    wait(1.0);
    EXPECT_EQ(window.index, 0);
    EXPECT_THAT(window.calls, IsEmpty());
    EXPECT_THAT(said(), IsEmpty());
}

TEST_F(GuidedSessionTest, AnotherScoreEndsTheSessionWithoutARecordOrAWord) {
    start("teacher");
    said();
    window.take_calls();
    coach.end_score();
    wait(1.0);
    EXPECT_EQ(coach.session(), nullptr);
    EXPECT_THAT(said(), IsEmpty()) << "the pending prompt belonged to the ended session";
    EXPECT_THAT(window.calls, IsEmpty());
    EXPECT_FALSE(fs::exists(store_path));
}

TEST_F(GuidedSessionTest, StartingASessionDropsAWaitingTeacherMove) {
    play({72});  // teacher mode: the move to 2 waits
    window.index = 0;
    start("teacher");
    window.take_calls();
    wait(0.45);
    EXPECT_EQ(window.index, 0);
    EXPECT_THAT(window.calls, IsEmpty());
}

TEST_F(GuidedSessionTest, ASessionNeedsAnEventUnderTheCursorAnInputAndSomethingToPractise) {
    window.index = -1;
    EXPECT_FALSE(coach.ready_to_start(true));
    EXPECT_FALSE(coach.start_session(PracticeOptions{}));
    window.index = 0;
    EXPECT_FALSE(coach.ready_to_start(false));
    EXPECT_TRUE(coach.ready_to_start(true));
    EXPECT_FALSE(coach.start_session(PracticeOptions{.scope = "rehearsal"}));
    EXPECT_THAT(said(), ElementsAre("Open a score and select a note or chord before starting practice. | "
                                    "practice-session",
                                    "Connect a MIDI input device before starting a practice session. | practice-session",
                                    "No playable notes or chords were found in that practice scope. | "
                                    "practice-session"));
    EXPECT_EQ(coach.session(), nullptr);
    EXPECT_THAT(window.calls, IsEmpty());
}

TEST_F(GuidedSessionTest, AFailedSaveIsToldAfterTheRepliesAndTheSummaryAndTheSessionStillEnds) {
    start("teacher");
    break_the_practice_file();
    wait(0.25);
    said();
    play({72});
    EXPECT_THAT(said(), ElementsAre("Correct. | practice-session",
                                    "Practice records could not be saved: Is a directory. | practice"));
    coach.stop_session();
    const std::vector<std::string> stopped = said();
    ASSERT_EQ(stopped.size(), 2u);
    EXPECT_THAT(stopped[0], StartsWith("Practice session stopped. "));
    EXPECT_EQ(stopped[1], "Practice records could not be saved: Is a directory. | practice");
    EXPECT_THAT(window.calls.back(), StartsWith("summary Practice session stopped. ")) << "the window comes last";
    EXPECT_EQ(coach.session(), nullptr);
    EXPECT_EQ(store.sessions().find(key())->size(), 1u) << "the record stays in memory for the next save";
}

}  // namespace
}  // namespace brisel
