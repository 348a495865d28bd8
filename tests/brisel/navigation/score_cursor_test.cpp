// The cursor and the navigation moves over fixture event lists: which event
// is selected, which cue plays, what is spoken and shown, and in which order,
// with the real speech, announcement and cue services over recording kits.
#include "brisel/navigation/score_cursor.hpp"
#include "event_rows.hpp"
#include "support/fake_time.hpp"
#include "support/recording_cues.hpp"
#include "support/recording_screen_reader_kit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::EventRow;
using test::rows_document;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::string_literals;
using Move = std::function<void(ScoreCursor&)>;

// The main window's side of the cursor, recorded: every window part the
// cursor touches writes one line to the log ("navigator 3", "mix", "view 3",
// "braille 3", "context 3", "play 3 after 1 spoken", and "screen reader TEXT"
// for a text handed to the screen reader), the cue kit writes "cue KEY" to
// the same log, and speech goes to the recording screen-reader kit.
class RecordingCursor final : public ScoreCursor {
public:
    // The player is made here from cues_, once the members have been set up, and _cursor_earcons()
    // dereferences it without a check, so it has to exist before the first move.
    RecordingCursor() { earcons_ = cues_.make_player(); }

    // The cursor's own state, which the tests read and set.
    using ScoreCursor::_harmony_index;
    using ScoreCursor::_harmony_level;
    using ScoreCursor::_play_after_navigation;
    using ScoreCursor::chord_note_index;
    using ScoreCursor::current_index;

    // Null until a test assigns it, which stands for a window without a score. It is shared and
    // const, so several cursors can run over one document.
    std::shared_ptr<const ScoreDocument> document;
    // Off by default, so a selection asked to play afterwards stays silent until a test turns this
    // on.
    bool play_on_navigation = false;
    std::string status;
    std::string details;
    // The log is held by shared pointer because cues_ is given the same one, which puts cues and
    // window steps into one sequence. Clear it in place, as forget() does: a new vector assigned
    // here would not be the one handed to cues_.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    // The kit and the clock stand above speech because speech is built from both, and members are
    // built in the order of declaration.
    std::shared_ptr<test_support::RecordingScreenReaderKit> kit =
        std::make_shared<test_support::RecordingScreenReaderKit>();
    test_support::ManualClock clock;
    SpeechService speech{*kit, clock};
    // The two callbacks write the same strings as _set_status_text and _set_details_text, so a
    // test sees whichever wrote last. They capture this, so the cursor has to stay where it was
    // built.
    AnnouncementService announcer{speech, [this](const std::string& text) { status = text; },
                                  [this](const std::string& text) { details = text; }};
    // The concise mode words a plain selection as the pitch alone, for example "C sharp 4."; tests
    // of other wordings call set_mode first.
    NavigationAnnouncementFormatter formatter{"concise"};
    // The starting value is a text that no test expects, which lets a check for "" prove that an
    // empty text really was handed over.
    std::string screen_reader_text = "<never handed>";  // what the screen reader was handed last

    // Holds what the kit recorded since its calls were last cleared, so the count in a "play" line
    // starts from zero again after forget().
    std::vector<std::string> spoken() const { return kit->texts("speak"); }
    // "TEXT | SOURCE" for each history entry, oldest first.
    std::vector<std::string> spoken_with_sources() const {
        // This reads the speech service's history and not the kit, and forget() does not empty
        // that history. A test that wants only the last move here has to make its earlier
        // selections with announce off.
        std::vector<std::string> found;
        for (const auto& entry : speech.history()) found.push_back(entry.text + " | " + entry.source);
        return found;
    }
    // Each key press comes a second after the last, so none is a duplicate.
    template <class Action>
    void press(Action action) {
        // The clock moves before the action runs, so even the first press is a second away from a
        // selection made outside press().
        clock.advance(1.0);
        action();
    }
    // Empties only the log and the kit's calls. The selected event, the status, the details,
    // screen_reader_text and the speech history stay, so a move after it still has a previous
    // event to compare with.
    void forget() {
        log->clear();
        kit->clear_calls();
    }

protected:
    const ScoreDocument* _cursor_document() const override { return document.get(); }
    bool _cursor_plays_on_navigation() const override { return play_on_navigation; }
    SpeechService& _cursor_speech() override { return speech; }
    AnnouncementService& _cursor_announcer() override { return announcer; }
    EarconPlayer& _cursor_earcons() override { return *earcons_; }
    NavigationAnnouncementFormatter& _cursor_formatter() override { return formatter; }
    void _set_status_text(const std::string& text) override { status = text; }
    void _set_details_text(const std::string& text) override { details = text; }
    void _show_event_in_navigator(const ScoreEvent* event) override {
        log->push_back(event ? "navigator " + std::to_string(event->index) : "navigator none");
    }
    // Each hand-over replaces the remembered text, but an empty one writes no log line. That is
    // why the expected logs of ordinary selections do not mention the screen reader, and why tests
    // of an empty hand-over look at screen_reader_text.
    void _describe_event_for_screen_reader(std::string_view text) override {
        screen_reader_text = std::string(text);
        if (!text.empty()) log->push_back("screen reader " + screen_reader_text);
    }
    void _sync_mix_menu() override { log->push_back("mix"); }
    void _show_event_in_score_view(const ScoreEvent& event) override {
        log->push_back("view " + std::to_string(event.index));
    }
    void _show_braille_line(const ScoreEvent& event) override {
        log->push_back("braille " + std::to_string(event.index));
    }
    void _force_braille_context(const ScoreEvent& event) override {
        log->push_back("context " + std::to_string(event.index));
    }
    // Nothing is played. The line records how many texts the kit had received at this moment,
    // which proves the order: "play 2 after 1 spoken" means the wording came first, and 0 would
    // mean that it had not been spoken yet.
    void _play_current_note_or_chord() override {
        log->push_back("play " + std::to_string(current_index) + " after " + std::to_string(spoken().size()) +
                       " spoken");
    }

private:
    // Needs log, which is declared further up and therefore already exists when this is built.
    test_support::RecordingCues cues_{log};
    // Declared after cues_, from which it is made, so it is destroyed before cues_.
    std::unique_ptr<EarconPlayer> earcons_;
};

// Forty notes of one staff, four to a measure.
std::shared_ptr<const ScoreDocument> forty_events() {
    std::vector<EventRow> rows;
    // Event 6 gets measure 6 / 4 + 1 = 2 and offset 2, and event 39 measure 10 and offset 3.
    // Pitches climb by semitones from 60 and start again every twelve events, so event 1 is 61, C
    // sharp 4.
    for (int i = 0; i < 40; ++i) rows.push_back({.measure = i / 4 + 1, .offset = double(i % 4), .pitches = {60 + i % 12}});
    return rows_document(rows);
}

// --- Cursor and selection ---

TEST(ScoreCursor, AnIndexOutsideTheListIsClamped) {
    RecordingCursor cursor;
    cursor.document = forty_events();
    // Forty events have the indices 0 to 39, so a number far too large ends on 39 and a negative
    // one on 0.
    cursor._select_index(1000000);
    EXPECT_EQ(cursor.current_index, 39);
    cursor._select_index(-5);
    EXPECT_EQ(cursor.current_index, 0);
    ASSERT_NE(cursor.current_event(), nullptr);
    EXPECT_EQ(cursor.current_event()->index, 0);
}

TEST(ScoreCursor, WithoutAScoreNothingChangesAndNothingIsHeard) {
    RecordingCursor cursor;
    // The first four calls run with a null document, and each has to return before it touches the
    // index, the window or the speech. The empty document further down takes the same way out.
    cursor._select_index(3, {.play_after = true});
    cursor._select_index_with_braille_context(3);
    cursor._update_details("extra");
    cursor._place_cursor(2);
    cursor.document = rows_document({});  // an empty score is the same
    cursor._select_index(0);
    // The index -1 means that nothing is selected. It has to stay so here, since there is no event
    // 0 to clamp to.
    EXPECT_EQ(cursor.current_index, -1);
    EXPECT_EQ(cursor.current_event(), nullptr);
    EXPECT_THAT(*cursor.log, IsEmpty());
    EXPECT_THAT(cursor.spoken(), IsEmpty());
    EXPECT_EQ(cursor.status, "");
    EXPECT_EQ(cursor.details, "");
}

TEST(ScoreCursor, AnAnnouncedSelectionRunsItsStepsInOrder) {
    RecordingCursor cursor;
    cursor.document = forty_events();
    // Selected silently so that the next selection has an event to compare with, without which no
    // cue would play, and so that the history holds only the wording of event 1.
    cursor._select_index(0, {.announce = false});
    cursor.forget();

    cursor.press([&] { cursor._select_index(1); });
    // Events 0 and 1 share measure 1 and one staff, so the cue is the plain "move". The cue comes
    // after the window parts and before the braille line.
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 1", "mix", "view 1", "cue move", "braille 1"));
    EXPECT_THAT(cursor.spoken_with_sources(), ElementsAre("C sharp 4. | navigation"));
    const ScoreEvent& event = cursor.document->events[1];
    EXPECT_EQ(cursor.details, cursor.document->context_for(event));
    EXPECT_EQ(cursor.status, event.brief()) << "the wording does not replace the status text";
}

// The measure number is compared first, then the staff number, and the part is left out. Going
// from staff 2 of one part to staff 1 of the next therefore sounds as "staff_up", although the
// reader moves on to a later part.
TEST(ScoreCursor, TheCueComparesOnlyMeasureAndStaffNumbers) {
    // Measure 4: part 0 staves 1 and 2, part 1 staff 1; measure 5: part 0 staff 2.
    const auto document = rows_document({
        {.part = 0, .staff = 1, .measure = 4, .pitches = {72}},
        {.part = 0, .staff = 2, .measure = 4, .pitches = {48}},
        {.part = 1, .staff = 1, .measure = 4, .pitches = {76}},
        {.part = 0, .staff = 2, .measure = 5, .offset = 0, .pitches = {50}},
    });
    struct Case {
        std::string name;
        int from;
        int to;
        std::string cue;
    };
    // The numbers are rows of the document above. From 0 to 3 both measure (4 to 5) and staff (1
    // to 2) change, and only the measure cue is heard. From 0 to 2 just the part changes, which
    // leaves "move".
    const std::vector<Case> cases = {
        {"measure 4 to 5, the staff changing too", 0, 3, "cue measure"},
        {"staff 2 to staff 1 within measure 4", 1, 0, "cue staff_up"},
        {"staff 1 to staff 2", 0, 1, "cue staff_down"},
        {"two parts, both on staff 1", 0, 2, "cue move"},
        {"staff 2 of part 1 to staff 1 of part 2", 1, 2, "cue staff_up"},
        {"the same event again", 2, 2, "cue move"},
    };
    for (const auto& c : cases) {
        // Each case gets its own cursor, so the event that the cue is compared with is exactly
        // c.from.
        RecordingCursor cursor;
        cursor.document = document;
        cursor._select_index(c.from, {.announce = false});
        cursor.forget();
        // With announce off the braille step drops out, so the expected log ends with the cue.
        cursor._select_index(c.to, {.announce = false});
        EXPECT_THAT(*cursor.log, ElementsAre("navigator " + std::to_string(c.to), "mix",
                                             "view " + std::to_string(c.to), c.cue))
            << c.name;
    }
}

TEST(ScoreCursor, TheFirstSelectionPlaysNoCue) {
    RecordingCursor cursor;
    cursor.document = forty_events();
    // There is no earlier event to compare measure or staff with, so the cue step is left out
    // while the other steps run as usual.
    cursor._select_index(5);
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 5", "mix", "view 5", "braille 5"));
}

TEST(ScoreCursor, AtVerbosityOffTheScreenReaderIsHandedTheEventInPlaceOfTheWording) {
    RecordingCursor cursor;
    cursor.formatter.set_mode("off");
    cursor.document = forty_events();
    cursor._select_index(0, {.announce = false});
    // The text is "" and no longer the starting marker, so the silent selection did hand something
    // over: an empty text, which clears what stood there.
    EXPECT_EQ(cursor.screen_reader_text, "") << "a silent selection is silent in the screen reader too";
    cursor.forget();
    // Event 4 opens measure 2 (4 / 4 + 1) while the cursor stands in measure 1, hence the
    // "measure" cue below. The brief text is both handed to the screen reader and shown as the
    // status.
    const std::string brief = cursor.document->events[4].brief();
    cursor.press([&] { cursor._select_index(4); });
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 4", "mix", "view 4", "cue measure", "braille 4", "screen reader " + brief));
    EXPECT_THAT(cursor.spoken(), IsEmpty());
    EXPECT_EQ(cursor.status, brief);

    cursor.forget();
    // The same event has the same measure and staff, so the cue is now "move", yet its text is
    // handed over once more.
    cursor.press([&] { cursor._select_index(4); });
    EXPECT_THAT(*cursor.log,
                ElementsAre("navigator 4", "mix", "view 4", "cue move", "braille 4", "screen reader " + brief))
        << "the same event selected again is handed again, to be spoken again";
}

TEST(ScoreCursor, WhileTheProgramSpeaksTheMovesOrFollowsPlaybackTheScreenReaderIsHandedNothing) {
    for (const std::string mode : {"concise", "normal", "detailed"}) {
        SCOPED_TRACE(mode);
        RecordingCursor cursor;
        cursor.formatter.set_mode(mode);
        cursor.document = forty_events();
        cursor._select_index(0, {.announce = false});
        cursor.press([&] { cursor._select_index(1); });
        // An empty text is expected here as well: the selection is spoken by the program, so the
        // screen reader gets nothing to say a second time.
        EXPECT_EQ(cursor.screen_reader_text, "");
        EXPECT_EQ(cursor.spoken().size(), 1u);
    }

    RecordingCursor following;
    following.formatter.set_mode("off");
    following.document = forty_events();
    // At "off" this announced selection hands over the text of event 0. Following to event 3 has
    // to replace it with an empty one, or the old text would still stand in screen_reader_text and
    // the check below would fail.
    following._select_index(0);
    following._place_cursor(3);
    EXPECT_EQ(following.screen_reader_text, "") << "the screen reader would speak every note that plays";
}

TEST(ScoreCursor, ASilentSelectionSkipsBrailleAndSpeechButNotTheCueOrThePlaying) {
    RecordingCursor cursor;
    cursor.play_on_navigation = true;
    cursor.document = forty_events();
    cursor._select_index(0, {.announce = false});
    cursor.forget();
    // Playing depends on play_after and the preference, both set here, and not on announce. The "0
    // spoken" in the log shows that it plays although no wording was given.
    cursor.press([&] { cursor._select_index(1, {.play_after = true, .announce = false}); });
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 1", "mix", "view 1", "cue move", "play 1 after 0 spoken"));
    EXPECT_THAT(cursor.spoken(), IsEmpty());
    // If the flag stayed set, a later selection made without play_after would play too.
    EXPECT_FALSE(cursor._play_after_navigation) << "the request is consumed";
}

TEST(ScoreCursor, PlayAfterNeedsThePreferenceAndPlaysAfterTheWording) {
    RecordingCursor cursor;
    cursor.document = forty_events();
    cursor._select_index(0);
    cursor.forget();

    // The request alone is not enough: with the preference off the log ends at the braille line.
    cursor.press([&] { cursor._select_index(1, {.play_after = true}); });
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 1", "mix", "view 1", "cue move", "braille 1"))
        << "play-on-navigation is off: nothing plays";

    cursor.play_on_navigation = true;
    cursor.forget();
    // Both conditions hold now. The kit was cleared just before, so "after 1 spoken" counts only
    // the wording of event 2.
    cursor.press([&] { cursor._select_index(2, {.play_after = true}); });
    EXPECT_THAT(*cursor.log,
                ElementsAre("navigator 2", "mix", "view 2", "cue move", "braille 2", "play 2 after 1 spoken"));

    cursor.forget();
    // The preference is still on, but this selection does not ask to play, so the request of the
    // previous one must not carry over.
    cursor.press([&] { cursor._select_index(3); });
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 3", "mix", "view 3", "cue move", "braille 3"))
        << "a selection made without play_after does not play";
}

TEST(ScoreCursor, AnySelectionResetsTheChordMemberAndTheHarmonyState) {
    RecordingCursor cursor;
    cursor.document = rows_document({{.pitches = {60, 64, 67}}, {.offset = 1, .pitches = {62}}});
    cursor._select_index(0);
    // The chord index counts from 0, so two steps go from C4 over E4 to G4 and leave it at 2.
    for (int i = 0; i < 2; ++i) cursor.press([&] { cursor._move_within_chord(1); });
    ASSERT_EQ(cursor.chord_note_index, 2);
    // Harmony values are set by hand, as no harmony command runs in this test; they only have to
    // differ from the reset values -1 and 0.
    cursor._harmony_index = 0;
    cursor._harmony_level = 2;

    cursor.press([&] { cursor._select_index(0); });  // the same event again
    EXPECT_EQ(cursor.chord_note_index, 0);
    EXPECT_EQ(cursor._harmony_index, -1);
    EXPECT_EQ(cursor._harmony_level, 0);
    // Only the kit is cleared, because spoken() reads the kit and the log is not looked at again.
    cursor.kit->clear_calls();
    // From index 0 one step reaches E4. Had the index stayed at 2, the spoken text would be "G4,
    // top of chord".
    cursor.press([&] { cursor._move_within_chord(1); });
    EXPECT_THAT(cursor.spoken(), ElementsAre("E4, note 2 of 3 of chord")) << "starts from the first member again";
}

TEST(ScoreCursor, ExtraDetailsGoBelowTheDescriptionAfterAnEmptyLine) {
    RecordingCursor cursor;
    cursor.document = forty_events();
    cursor._select_index(6);
    // The details are composed anew from the event's description and the extra text, while the
    // status goes on showing the brief text.
    cursor._update_details("Dynamic not marked");
    const ScoreEvent& event = cursor.document->events[6];
    EXPECT_EQ(cursor.details, cursor.document->context_for(event) + "\n\nDynamic not marked");
    EXPECT_EQ(cursor.status, event.brief());
}

TEST(ScoreCursor, TheWordingCountsDistinctMeasureNumbers) {
    // Measures numbered 0 (a pickup) to 32: 33 measures.
    std::vector<EventRow> rows;
    // Index and measure number agree because both start at 0. The total spoken is the number of
    // different measures, 33, and not the highest number, 32; the measure is spoken by its own
    // number, so the sixth one is "Measure 5".
    for (int measure = 0; measure <= 32; ++measure) rows.push_back({.measure = measure, .pitches = {60}});
    RecordingCursor cursor;
    cursor.formatter.set_mode("normal");
    cursor.document = rows_document(rows);
    cursor._select_index(5);
    EXPECT_THAT(cursor.spoken(), ElementsAre("Measure 5 of 33. Staff 1. C4. quarter note."));
}

TEST(ScoreCursor, ABrailleContextSelectionMarksTheClampedTargetFirst) {
    RecordingCursor cursor;
    cursor.document = forty_events();
    // The index 99 is clamped to 39 before the braille context is marked, so context and selection
    // name the same event. No cue follows because it is the first selection, and no braille line
    // because it is silent.
    cursor._select_index_with_braille_context(99, {.announce = false});
    EXPECT_THAT(*cursor.log, ElementsAre("context 39", "navigator 39", "mix", "view 39"));
}

TEST(ScoreCursor, FollowingAPlaybackMovesTheCursorSilently) {
    RecordingCursor cursor;
    cursor.document = rows_document({{.pitches = {60, 64}}, {.offset = 1, .pitches = {62}}});
    cursor._select_index(0);
    // The chord index and the harmony index are moved off their resting values first, so the
    // checks after the placing can show that it resets them as a selection does.
    cursor.press([&] { cursor._move_within_chord(1); });
    cursor._harmony_index = 0;
    cursor.forget();

    // A selection from event 0 to event 1 would play the "move" cue. Placing the cursor updates
    // only the navigator, the mix menu, the score view and the texts.
    cursor._place_cursor(1);
    EXPECT_EQ(cursor.current_index, 1);
    EXPECT_EQ(cursor.chord_note_index, 0);
    EXPECT_EQ(cursor._harmony_index, -1);
    EXPECT_THAT(*cursor.log, ElementsAre("navigator 1", "mix", "view 1")) << "no cue, braille or playing";
    EXPECT_THAT(cursor.spoken(), IsEmpty());
    EXPECT_EQ(cursor.status, cursor.document->events[1].brief());
}

// --- Navigation moves ---

// What one move did: the selected event, then the log and the speech.
struct MoveCase {
    std::string name;
    // The index selected silently before the move. It gives the cue its event for comparison and
    // leaves no trace in the log or the speech.
    int start;
    std::function<void(ScoreCursor&)> move;
    int selected;
    // The whole log of the move, compared exactly, so a step too many fails a case just as a
    // missing one does.
    std::vector<std::string> log;
    std::vector<std::string> spoken;  // "TEXT | SOURCE"
    // Left empty the status goes unchecked; it is mainly of use for the boundary messages, which
    // are shown as well as spoken.
    std::string status = "";           // when not empty: the status text after the move
};

void run_move_cases(const std::shared_ptr<const ScoreDocument>& document, const std::vector<MoveCase>& cases) {
    for (const auto& c : cases) {
        RecordingCursor cursor;
        cursor.document = document;
        // The start has to be silent because forget() leaves the speech history alone; an
        // announced start would turn up in spoken_with_sources() below.
        cursor._select_index(c.start, {.announce = false});
        cursor.forget();
        cursor.press([&] { c.move(cursor); });
        EXPECT_EQ(cursor.current_index, c.selected) << c.name;
        EXPECT_EQ(*cursor.log, c.log) << c.name;
        // Only what this move said: the start was selected silently.
        EXPECT_EQ(cursor.spoken_with_sources(), c.spoken) << c.name;
        if (!c.status.empty()) {
            EXPECT_EQ(cursor.status, c.status) << c.name;
        }
    }
}

// The sign gives the direction along the line: 1 is later in the score, -1 earlier.
const Move right_key = [](ScoreCursor& cursor) { cursor._move_along_current_line(1); };
const Move left_key = [](ScoreCursor& cursor) { cursor._move_along_current_line(-1); };
const Move home_key = [](ScoreCursor& cursor) { cursor._move_to_line_boundary(-1); };
const Move end_key = [](ScoreCursor& cursor) { cursor._move_to_line_boundary(1); };
// The second argument widens the move from the current line to the whole score.
const Move control_home_key = [](ScoreCursor& cursor) { cursor._move_to_line_boundary(-1, true); };
const Move control_end_key = [](ScoreCursor& cursor) { cursor._move_to_line_boundary(1, true); };
const Move control_right_key = [](ScoreCursor& cursor) { cursor._move_measure(1); };
const Move control_left_key = [](ScoreCursor& cursor) { cursor._move_measure(-1); };
// For the staves 1 means down, to a higher staff number or on to the next part.
const Move down_key = [](ScoreCursor& cursor) { cursor._switch_staff(1); };
const Move up_key = [](ScoreCursor& cursor) { cursor._switch_staff(-1); };
// Shift+Down walks towards the end of the pitch list, which in the chord C4, E4, G4 means upwards
// in pitch, to the message "top of chord".
const Move shift_down_key = [](ScoreCursor& cursor) { cursor._move_within_chord(1); };
const Move shift_up_key = [](ScoreCursor& cursor) { cursor._move_within_chord(-1); };

// A selection's log: with or without the braille context first.
std::vector<std::string> selected(int index, const std::string& cue, bool with_context = false) {
    // As an example, selected(3, "move", true) gives "context 3", "navigator 3", "mix", "view 3",
    // "cue move", "braille 3". The braille line is part of it, so the helper fits announced
    // selections only.
    const std::string i = std::to_string(index);
    std::vector<std::string> log;
    if (with_context) log.push_back("context " + i);
    // The s suffix is needed: the loop deduces one element type from the braces, and a plain "mix"
    // would not be a std::string like its neighbours.
    for (const std::string& line : {"navigator " + i, "mix"s, "view " + i, "cue " + cue, "braille " + i})
        log.push_back(line);
    return log;
}

// Piano: voice 1 of the right hand ends before voice 2; the left hand; a flute in measure 2.
std::shared_ptr<const ScoreDocument> voices_and_staves() {
    // Rows 3 and 4 force the fallbacks: voice 1 has nothing after offset 1, so Right has to go on
    // in voice 2 at offset 2, and after row 4 the right hand has nothing left, so only the score's
    // order remains.
    return rows_document({
        {.voice = "1", .offset = 0, .pitches = {72}},              // 0: C5
        {.voice = "2", .offset = 0, .pitches = {64}},              // 1: E4
        {.staff = 2, .offset = 0, .pitches = {48}},                // 2: C3
        {.voice = "1", .offset = 1, .pitches = {74}},              // 3: D5, voice 1's last
        {.voice = "2", .offset = 2, .pitches = {65}},              // 4: F4, the right hand's last
        {.staff = 2, .offset = 2, .pitches = {55}},                // 5: G3, the left hand's last
        {.part = 1, .measure = 2, .offset = 0, .pitches = {69}},   // 6: A4, the score's last
    });
}

TEST(NavigationMoves, AlongTheCurrentLineThenTheStaffThenTheScore) {
    // At either end of the score the move stops with this one cue; no window part is updated,
    // since the selected event stays.
    const auto boundary = std::vector<std::string>{"cue boundary"};
    // The log tells which rule found the target. Along the voice or the staff (0 to 3, 3 to 4) the
    // braille context is marked first; a target taken from the score's order (4 to 5, or 2 back to
    // 1) comes without it.
    run_move_cases(voices_and_staves(), {
        {"Right along voice 1", 0, right_key, 3, selected(3, "move", true), {"D5. | navigation"}},
        {"Right after voice 1 ends: the staff's next event, voice 2", 3, right_key, 4, selected(4, "move", true),
         {"F4. | navigation"}},
        {"Right after the staff ends: the score's next event", 4, right_key, 5, selected(5, "staff_down"),
         {"G3. | navigation"}},
        {"Right into another part", 5, right_key, 6, selected(6, "measure"), {"A4. | navigation"}},
        {"Right on the score's last event", 6, right_key, 6, boundary, {"End of score. | navigation-boundary"},
         "End of score."},
        {"Left on event 0", 0, left_key, 0, boundary, {"Beginning of score. | navigation-boundary"},
         "Beginning of score."},
        {"Left along voice 1", 3, left_key, 0, selected(0, "move", true), {"C5. | navigation"}},
        {"Left from voice 2's first: the staff's earlier event", 1, left_key, 0, selected(0, "move", true),
         {"C5. | navigation"}},
        {"Left from the left hand's first: the score's previous event", 2, left_key, 1, selected(1, "staff_up"),
         {"E4. | navigation"}},
    });
}

TEST(NavigationMoves, ToTheStartOrEndOfTheLineOrTheScore) {
    const auto boundary = std::vector<std::string>{"cue boundary"};
    // Home and End stay in the voice, so End from row 1 reaches row 4 and End from row 0 stops at
    // row 3. With Control the score's first or last event is selected again even when the cursor
    // is on it, with the braille context and no boundary message.
    run_move_cases(voices_and_staves(), {
        {"Home goes to the voice's first", 3, home_key, 0, selected(0, "move"), {"C5. | navigation"}},
        {"End goes to the voice's last", 0, end_key, 3, selected(3, "move"), {"D5. | navigation"}},
        {"Home on the voice's first", 0, home_key, 0, boundary,
         {"Beginning of current staff. | navigation-boundary"}, "Beginning of current staff."},
        {"End on the voice's last", 3, end_key, 3, boundary, {"End of current staff. | navigation-boundary"},
         "End of current staff."},
        {"End in voice 2 stays in voice 2", 1, end_key, 4, selected(4, "move"), {"F4. | navigation"}},
        {"Control+Home on event 0 selects it again", 0, control_home_key, 0, selected(0, "move", true),
         {"C5. | navigation"}},
        {"Control+End selects the score's last", 2, control_end_key, 6, selected(6, "measure", true),
         {"A4. | navigation"}},
    });
}

// The moves along a line walk from the cursor when events stand at their own
// index, as the loader numbers them; a list in another order is read whole.
// Both give the same target from every event.
TEST(NavigationMoves, ALineMoveFindsTheSameTargetWhateverTheListsOrder) {
    const auto document = voices_and_staves();
    const std::vector<ScoreEvent>& in_order = document->events;
    // Each event one place from its index.
    std::vector<ScoreEvent> rotated(in_order.begin() + 1, in_order.end());
    // The rotated list holds the events 1 to 6 and then 0, so no event stands at its own index and
    // the walk from the cursor cannot be used.
    rotated.push_back(in_order.front());
    for (const ScoreEvent& event : in_order) {
        for (int direction : {-1, 1}) {
            SCOPED_TRACE("event " + std::to_string(event.index) + ", direction " + std::to_string(direction));
            // The same event has a different place in each list, so a result that was a mere place
            // in the list would differ here.
            EXPECT_EQ(navigation::along_current_line(in_order, event, direction),
                      navigation::along_current_line(rotated, event, direction));
            // The last argument is false, as for plain Home and End, so the boundary looked for is
            // that of the line and not of the score.
            EXPECT_EQ(navigation::to_line_boundary(in_order, event, direction, false),
                      navigation::to_line_boundary(rotated, event, direction, false));
        }
    }
}

TEST(NavigationMoves, ByMeasureToTheFirstEventOfTheNeighbouringNumber) {
    // The measure numbers 3, 4, 8 and 10 leave gaps on purpose, and measures 3 and 4 have two
    // staves to show that the first event wins over the cursor's own staff.
    const auto document = rows_document({
        {.staff = 1, .measure = 3, .pitches = {72}},   // 0
        {.staff = 2, .measure = 3, .pitches = {48}},   // 1
        {.staff = 1, .measure = 4, .pitches = {74}},   // 2
        {.staff = 2, .measure = 4, .pitches = {50}},   // 3
        {.staff = 1, .measure = 8, .pitches = {76}},   // 4
        {.staff = 1, .measure = 10, .pitches = {77}},  // 5: measure 9 is missing
    });
    // The move looks for the current number plus or minus one. From row 4 that is 9, which does
    // not occur, so the boundary message comes although measure 10 follows. From row 1 it is 4,
    // whose first event is row 2 on the upper staff.
    run_move_cases(document, {
        {"Control+Right from the left hand: measure 4's first, the top staff", 1, control_right_key, 2,
         selected(2, "measure"), {"D5. | navigation"}},
        {"Control+Left", 3, control_left_key, 0, selected(0, "measure"), {"C5. | navigation"}},
        {"Control+Right over a gap in the numbers", 4, control_right_key, 4, {"cue boundary"},
         {"End of score. | navigation-boundary"}},
        {"Control+Left before the first measure", 1, control_left_key, 1, {"cue boundary"},
         {"Beginning of score. | navigation-boundary"}},
    });
}

TEST(NavigationMoves, BetweenStavesAtTheSamePosition) {
    // Offsets count as one position within a small tolerance: 1.0 and 1.0004 match, 2.0 and 2.002
    // do not. From row 6 the lower staff's row 7 is therefore passed over for the next part.
    const auto document = rows_document({
        {.part = 0, .staff = 1, .offset = 0, .pitches = {72}},                   // 0
        {.part = 0, .staff = 2, .offset = 0, .pitches = {48}},                   // 1
        {.part = 1, .staff = 1, .offset = 0, .pitches = {76}},                   // 2
        {.part = 1, .staff = 2, .offset = 0, .pitches = {52}},                   // 3
        {.part = 0, .staff = 1, .offset = 1.0, .pitches = {74}},                 // 4
        {.part = 0, .staff = 2, .offset = 1.0004, .pitches = {50}},              // 5: the same position
        {.part = 0, .staff = 1, .offset = 2.0, .pitches = {76}},                 // 6
        {.part = 0, .staff = 2, .offset = 2.002, .pitches = {52}},               // 7: not the same position
        {.part = 1, .staff = 1, .voice = "1", .offset = 2.0, .pitches = {79}},   // 8
        {.part = 1, .staff = 1, .voice = "2", .offset = 2.0, .pitches = {67}},   // 9
    });
    // The cue is the one used at the ends of the score, but the message has the source "general"
    // in place of "navigation-boundary".
    const auto nothing = std::vector<std::string>{"cue boundary"};
    // Within a part the neighbouring staff is taken. Beyond it the staff number decides: down from
    // row 1 on staff 2 leads to row 3, also staff 2, and not to row 2. As the numbers are equal,
    // the cue there is "move".
    run_move_cases(document, {
        {"Down to the part's lower staff", 0, down_key, 1, selected(1, "staff_down"), {"C3. | navigation"}},
        {"Down from the last staff of a part: the next part, same staff number first", 1, down_key, 3,
         selected(3, "move"), {"E3. | navigation"}},
        {"Up within the second part", 3, up_key, 2, selected(2, "staff_up"), {"E5. | navigation"}},
        {"Up to the previous part: nearest staff number", 2, up_key, 0, selected(0, "move"), {"C5. | navigation"}},
        {"Offsets 1.0 and 1.0004 are one position", 4, down_key, 5, selected(5, "staff_down"), {"D3. | navigation"}},
        {"1.0 and 1.002 are not; two voices on the target: the earlier", 6, down_key, 8, selected(8, "move"),
         {"G5. | navigation"}},
        {"Another voice of the same staff is never a target", 8, down_key, 8, nothing,
         {"No other staff at this position. | general"}, "No other staff at this position."},
        {"Up from the top staff of the first part", 0, up_key, 0, nothing,
         {"No other staff at this position. | general"}},
        {"Up from the second voice reaches the first part", 9, up_key, 6, selected(6, "move"), {"E5. | navigation"}},
    });
}

TEST(NavigationMoves, ThroughTheNotesOfAChord) {
    const auto document = rows_document({
        {.pitches = {60, 64, 67}},     // 0: C4 E4 G4
        {.offset = 1, .pitches = {69}},  // 1: A4
        {.offset = 2, .pitches = {}},    // 2: a rest
    });
    // One cursor serves the whole walk, since the place within the chord has to last from one key
    // press to the next.
    RecordingCursor cursor;
    cursor.document = document;
    cursor._select_index(0, {.announce = false});
    cursor.forget();
    // The chord index goes 0, 1, 2 and stays at 2. The third press repeats the top note with the
    // same cue and does not sound the boundary.
    for (int i = 0; i < 3; ++i) cursor.press([&] { shift_down_key(cursor); });
    EXPECT_THAT(cursor.spoken_with_sources(),
                ElementsAre("E4, note 2 of 3 of chord | information", "G4, top of chord | information",
                            "G4, top of chord | information"));
    EXPECT_THAT(*cursor.log, ElementsAre("cue chord_note", "cue chord_note", "cue chord_note"))
        << "the event stays: no navigator, view or braille";
    EXPECT_EQ(cursor.current_index, 0);
    // The spoken note goes into the details as extra text below the event's description, while the
    // status keeps describing the whole event.
    EXPECT_EQ(cursor.details, document->context_for(document->events[0]) + "\n\nG4, top of chord");
    EXPECT_EQ(cursor.status, document->events[0].brief());

    // Back down the index goes 2, 1, 0 and stays at 0. Nothing was cleared in between, so the list
    // below holds all six spoken texts.
    cursor.press([&] { shift_up_key(cursor); });
    cursor.press([&] { shift_up_key(cursor); });
    cursor.press([&] { shift_up_key(cursor); });
    EXPECT_THAT(cursor.spoken(), ElementsAre("E4, note 2 of 3 of chord", "G4, top of chord", "G4, top of chord",
                                             "E4, note 2 of 3 of chord", "C4, bottom of chord",
                                             "C4, bottom of chord"));

    // In a chord of one note the only member is both first and last, and "bottom" is what gets
    // spoken. A rest has no member to move to, so it sounds the boundary cue and gives a message
    // with a source of its own.
    run_move_cases(document, {
        {"a single note is the bottom", 1, shift_up_key, 1, {"cue chord_note"}, {"A4, bottom of chord | information"}},
        {"Shift+Up on a rest", 2, shift_up_key, 2, {"cue boundary"},
         {"The current rest has no pitches. | chord-navigation"}, "The current rest has no pitches."},
        {"Shift+Down on a rest", 2, shift_down_key, 2, {"cue boundary"},
         {"The current rest has no pitches. | chord-navigation"}},
    });
}

TEST(NavigationMoves, WithoutAScoreOnlyTheChordMoveSpeaks) {
    RecordingCursor cursor;
    // These ten moves need a current event or a score to start from and return without a cue or a
    // word when there is none.
    for (const Move& move : {right_key, left_key, home_key, end_key, control_home_key, control_end_key,
                             control_right_key, control_left_key, down_key, up_key})
        cursor.press([&] { move(cursor); });
    EXPECT_THAT(*cursor.log, IsEmpty());
    EXPECT_THAT(cursor.spoken(), IsEmpty());

    // No event at all is treated like an event without pitches, so the text still speaks of a
    // rest.
    cursor.press([&] { shift_up_key(cursor); });
    EXPECT_THAT(*cursor.log, ElementsAre("cue boundary"));
    EXPECT_THAT(cursor.spoken_with_sources(), ElementsAre("The current rest has no pitches. | chord-navigation"));
}

TEST(NavigationMoves, MovesMadeByTheReaderArePlayedWhenTheReaderWantsIt) {
    RecordingCursor cursor;
    cursor.play_on_navigation = true;
    cursor.document = voices_and_staves();
    cursor._select_index(0, {.announce = false});
    cursor.forget();
    // The moves ask for the playing themselves, with no option set by the test: Right goes from
    // row 0 to 3, Left back to 0, Down to row 2 in the left hand, and Up to row 0, which comes
    // before row 1 at the same offset.
    cursor.press([&] { right_key(cursor); });
    cursor.press([&] { left_key(cursor); });
    cursor.press([&] { down_key(cursor); });
    cursor.press([&] { up_key(cursor); });  // two voices above: the earlier
    std::vector<std::string> plays;
    // Keeps only the "play" lines, since the rest of each move's log is covered by the cases
    // above.
    for (const auto& line : *cursor.log)
        if (line.rfind("play ", 0) == 0) plays.push_back(line);
    // The kit is not cleared between the presses, so the counts climb from 1 to 4: each wording
    // was spoken before its own note was played.
    EXPECT_THAT(plays, ElementsAre("play 3 after 1 spoken", "play 0 after 2 spoken", "play 2 after 3 spoken",
                                   "play 0 after 4 spoken"));
}

}  // namespace
}  // namespace brisel
