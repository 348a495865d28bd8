// The live braille line. Its rules run against a scripted translator whose
// cells the tests choose; then the toolkit's own translator on a two-staff
// piano fixture, and BRLTTY's virtual display as the real braille display.
#include "brisel/speech_braille/live_braille.hpp"

#include "brisel/model/model.hpp"
#include "brisel/model/toolkit_items.hpp"
#include "brisel/base/utf8.hpp"
#include "notation/braille.hpp"
#include "notation/stop_point.hpp"
#include "support/fake_time.hpp"
#include "support/recording_screen_reader_kit.hpp"
#include "support/test_support.hpp"
#include "support/virtual_braille_display.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>

namespace brisel {
namespace {

using nlohmann::json;
using test_support::ManualScheduler;
using test_support::QueuedPoster;
using test_support::RecordingScreenReaderKit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace braille = notation::braille;

// ---------------------------------------------------------------------------
// Test music

// Cells by number of cells, so that the tests can count: "⠁⠃⠉…".
std::string cells(std::size_t count, char32_t first = U'\u2801') {
    std::u32string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char32_t>(first + i % 0x3f);
    return to_utf8(text);
}

std::string blanks(std::size_t count) { return to_utf8(std::u32string(count, U'\u2800')); }

std::size_t cell_length(const std::string& text) { return to_utf32(text).size(); }

// The cells [from, from + count) of a braille text.
std::string cells_of(const std::string& text, std::size_t from, std::size_t count) {
    return to_utf8(to_utf32(text).substr(from, count));
}

struct EventSpec {
    int measure = 1;
    double offset = 0;
    std::vector<int> midi;  // empty: a rest
    int staff = 1;
    std::string voice = "1";
    double duration = 1;
};

// Events numbered in the order given; every one on part 0.
ScoreEvent make_event(int index, const EventSpec& spec) {
    ScoreEvent event;
    event.index = index;
    event.measure_number = spec.measure;
    event.offset_in_measure = spec.offset;
    event.absolute_offset = 4.0 * (spec.measure - 1) + spec.offset;
    event.pitches_midi = spec.midi;
    event.is_rest = spec.midi.empty();
    event.staff_number = spec.staff;
    event.voice_id = spec.voice;
    event.duration_quarters = spec.duration;
    return event;
}

std::shared_ptr<const ScoreDocument> document_of(const std::vector<EventSpec>& specs,
                                                 std::map<int, std::string> keys = {},
                                                 std::map<int, std::string> times = {}) {
    auto document = std::make_shared<ScoreDocument>();
    for (std::size_t i = 0; i < specs.size(); ++i) document->events.push_back(make_event(static_cast<int>(i), specs[i]));
    document->key_signatures = std::move(keys);
    document->time_signatures = std::move(times);
    return document;
}

// ---------------------------------------------------------------------------
// A translator the tests script

// The first MIDI number of a toolkit item: its name in the script. A rest is
// -1 and a chord without notes -2.
int name_of(const notation::Event& item) {
    if (item.is_rest()) return -1;
    if (item.tones.empty()) return -2;
    return item.tones.front().pitch.midi();
}

std::vector<int> names_of(const notation::Measure& measure) {
    std::vector<int> names;
    for (const notation::Event& item : measure.events) names.push_back(name_of(item));
    return names;
}

// Writes a measure as the cells given for each of its events, one after the
// other in the measure's order, each event owning its cells and a line able
// to end before each; a text given for a whole list of events wins (its
// events then own nothing), and listed measures raise. A signature is
// written as the text given for it and raises when none is given. Every
// call is recorded.
class ScriptedTranslator final : public MusicBrailleTranslator {
public:
    struct MeasureCall {
        notation::Measure measure;
        braille::MeasureOptions options;
    };

    std::map<int, std::string> event_cells;
    std::map<std::vector<int>, std::string> measure_texts;
    std::set<std::vector<int>> failing_measures;
    std::map<std::string, std::string> signature_texts;  // "key E flat major", "time 3/4"

    mutable std::vector<MeasureCall> measure_calls;
    mutable int signature_calls = 0;

    std::string translate_part(const notation::Part& part, const braille::Options& options) const override {
        EXPECT_FALSE(options.show_heading);
        EXPECT_FALSE(options.show_first_measure_number);
        EXPECT_EQ(part.measures.size(), 1u);
        const notation::Measure& measure = part.measures.at(0);
        ++signature_calls;
        EXPECT_EQ(options.max_line_length, 80);
        EXPECT_TRUE(measure.events.empty());
        std::string name;
        if (!measure.key_signatures.empty()) name = "key " + measure.key_signatures.front().key_name();
        if (!measure.time_signatures.empty()) name = "time " + measure.time_signatures.front().text();
        const auto text = signature_texts.find(name);
        if (text == signature_texts.end()) throw braille::BrailleError("No sign for " + name);
        return text->second;
    }

    braille::MeasureBraille translate_measure(const notation::Measure& measure,
                                              const braille::MeasureOptions& options) const override {
        measure_calls.push_back({measure, options});
        const std::vector<int> names = names_of(measure);
        if (failing_measures.count(names)) throw braille::BrailleError("The measure cannot be written.");
        braille::MeasureBraille result;
        if (const auto text = measure_texts.find(names); text != measure_texts.end()) {
            result.text = text->second;
            for (std::size_t i = 0; i < names.size(); ++i) result.events.push_back({i, 0, 0});
            return result;
        }
        std::size_t at = 0;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string& cells = event_cells.at(names[i]);
            if (i > 0) result.breaks.push_back(at);
            result.events.push_back({i, at, at + cell_length(cells)});
            result.text += cells;
            at += cell_length(cells);
        }
        return result;
    }

    std::size_t translations() const { return measure_calls.size(); }
};

// ---------------------------------------------------------------------------
// Fixture: a controller on a recording braille channel

class LiveBrailleTest : public ::testing::Test {
protected:
    LiveBrailleController make_controller(json width = 20, BrailleKeepAlive* keep_alive = nullptr) {
        return LiveBrailleController(braille_channel, {.width = std::move(width),
                                                       .rolling = true,
                                                       .viewport_callback = [this](const std::string& text) {
                                                           viewport.push_back(text);
                                                           channel_sends_at_viewport.push_back(kit.texts("braille").size());
                                                       },
                                                       .keep_alive = keep_alive,
                                                       .translator = &translator});
    }
    // A controller switched on, reading `document`.
    LiveBrailleController enabled_controller(std::shared_ptr<const ScoreDocument> document, int width = 20) {
        LiveBrailleController controller = make_controller(width);
        controller.configure(true, width);
        controller.set_document(std::move(document));
        return controller;
    }
    std::vector<std::string> channel() const { return kit.texts("braille"); }

    ScriptedTranslator translator;
    RecordingScreenReaderKit kit;
    BrailleService braille_channel{kit};
    std::vector<std::string> viewport;
    std::vector<std::size_t> channel_sends_at_viewport;  // what the channel had received when the viewport got a line
};

// ---------------------------------------------------------------------------
// Measure translation: the cells of each event

TEST_F(LiveBrailleTest, EachEventOwnsTheCellsTheTranslatorSaysItWrites) {
    // Three events, MIDI 60, 62 and 64, at offsets 0, 1 and 2.
    struct Case {
        std::string name;
        std::map<int, std::string> event_cells;
        std::map<int, CellRange> expected;  // by event index
    };
    const Case cases[] = {
        {"each event writes its own cells",
         {{60, cells(1)}, {62, cells(2, U'\u2811')}, {64, cells(1, U'\u2821')}},
         {{0, {0, 1}}, {1, {1, 3}}, {2, {3, 4}}}},
        {"an event that writes nothing has an empty range where the next event's cells begin",
         {{60, cells(1)}, {62, ""}, {64, cells(1, U'\u2821')}},
         {{0, {0, 1}}, {1, {1, 1}}, {2, {1, 2}}}},
        {"a last event that writes nothing stands past the text",
         {{60, cells(2)}, {62, cells(1, U'\u2811')}, {64, ""}},
         {{0, {0, 2}}, {1, {2, 3}}, {2, {3, 3}}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        translator = ScriptedTranslator{};
        translator.event_cells = test.event_cells;
        LiveBrailleController controller =
            enabled_controller(document_of({{.offset = 0, .midi = {60}}, {.offset = 1, .midi = {62}}, {.offset = 2, .midi = {64}}}));
        const BrailleMeasure& measure = controller._measure({0, 1}, 1);
        EXPECT_EQ(measure.ranges, test.expected);
        // A new measure costs one translation.
        EXPECT_EQ(translator.translations(), 1u);
    }
}

TEST_F(LiveBrailleTest, AMeasureWithoutEventsOrWhoseTranslationFailsIsEmptyAndCachedAsSuch) {
    translator.event_cells = {{60, cells(2)}, {62, cells(2)}};
    translator.failing_measures = {{62}};
    LiveBrailleController controller =
        enabled_controller(document_of({{.measure = 1, .midi = {60}}, {.measure = 2, .midi = {62}}}));

    EXPECT_EQ(controller._measure({0, 1}, 7), BrailleMeasure{});
    EXPECT_EQ(controller._measure({0, 2}, 1), BrailleMeasure{});  // staff 2 has nothing
    EXPECT_EQ(translator.translations(), 0u);

    EXPECT_EQ(controller._measure({0, 1}, 2), BrailleMeasure{});
    EXPECT_EQ(translator.translations(), 1u);
    EXPECT_EQ(controller._measure({0, 1}, 2), BrailleMeasure{});
    EXPECT_EQ(translator.translations(), 1u);
    EXPECT_EQ(controller.cached_measures(), 3u);
}

TEST_F(LiveBrailleTest, MeasuresAreTranslatedOncePerDocumentWhateverTheWidth) {
    translator.event_cells = {{60, cells(3)}, {62, cells(3)}};
    auto document = document_of({{.measure = 1, .midi = {60}}, {.measure = 2, .midi = {62}}});
    LiveBrailleController controller = enabled_controller(document);

    controller.show_event(&document->events[0]);
    EXPECT_EQ(translator.translations(), 2u);  // two measures
    controller.show_event(&document->events[1]);
    controller.configure(true, 30);
    controller.show_event(&document->events[0]);
    EXPECT_EQ(translator.translations(), 2u);
    EXPECT_EQ(controller.cached_measures(), 2u);

    controller.set_document(document);
    EXPECT_EQ(controller.cached_measures(), 0u);
    controller.show_event(&document->events[0]);
    EXPECT_EQ(translator.translations(), 4u);
}

TEST_F(LiveBrailleTest, APreparedLineTranslatesOnlyTheMeasuresItsPageShows) {
    // Forty measures of one 3-cell note each: from the staff's first cell, a
    // 20-cell page holds five measures (4 cells each with the blank), so
    // pages open at measures 1, 6, 11, 16, 21 and so on.
    translator.event_cells = {{60, cells(3)}};
    std::vector<EventSpec> specs;
    for (int measure = 1; measure <= 40; ++measure) specs.push_back({.measure = measure, .midi = {60}});
    auto document = document_of(specs);
    LiveBrailleController prepared = enabled_controller(document);
    prepared.prepare_staves();
    EXPECT_EQ(translator.translations(), 40u);  // every measure once
    EXPECT_EQ(prepared.cached_measures(), 0u);  // and no measure's braille kept
    LiveBrailleController controller = enabled_controller(document);
    controller.adopt_translations(std::move(prepared));

    std::string five_measures;
    for (int m = 0; m < 5; ++m) five_measures += cells(3) + blanks(1);
    const struct {
        std::size_t event;
        int page_measure;
        std::size_t cursor;
    } cases[] = {{19, 16, 16}, {15, 16, 0}, {32, 31, 8}, {39, 36, 16}};
    std::size_t translations = translator.translations();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.event);
        EXPECT_EQ(controller.show_event(&document->events[test.event]), five_measures);
        EXPECT_EQ(controller.shown_music()->measure_position, test.page_measure);
        EXPECT_EQ(controller.cursor(), test.cursor);
        // The page's five measures, each translated once.
        const std::size_t new_page = test.event == 15 ? 0 : 5;
        EXPECT_EQ(translator.translations(), translations + new_page);
        translations = translator.translations();
    }
    EXPECT_EQ(controller.cached_measures(), 15u);
}

TEST_F(LiveBrailleTest, EventsReachTheTranslatorInTheFilesOrderWithTheirVoicesAndOffsets) {
    translator.event_cells = {{60, cells(1, U'\u2801')}, {62, cells(1, U'\u2803')}, {64, cells(1, U'\u2809')},
                              {65, cells(1, U'\u2819')}, {67, cells(1, U'\u2811')}};
    // The file wrote voice 1 (60, 65) before voice 2 (62, 67, 64); the list's
    // order is by time.
    auto document = std::make_shared<ScoreDocument>(*document_of({
        {.offset = 1, .midi = {60}, .voice = "1"},
        {.offset = 0, .midi = {62}, .voice = "2"},
        {.offset = 2, .midi = {64}, .voice = "2"},
        {.offset = -0.5, .midi = {65}, .voice = "1"},  // before the measure: placed at its start
        {.offset = 1, .midi = {67}, .voice = "2"},
    }));
    const int places[] = {1, 2, 4, 0, 3};
    for (std::size_t i = 0; i < document->events.size(); ++i) {
        document->events[i].measure_position = 1;
        document->events[i].place_in_measure = places[i];
    }
    LiveBrailleController controller = enabled_controller(document);
    const BrailleMeasure& measure = controller._measure({0, 1}, 1);
    ASSERT_EQ(translator.translations(), 1u);
    const ScriptedTranslator::MeasureCall& call = translator.measure_calls.front();
    EXPECT_THAT(names_of(call.measure), ElementsAre(65, 60, 62, 67, 64));
    std::vector<std::string> voices;
    for (const notation::Event& item : call.measure.events) voices.push_back(item.voice);
    EXPECT_THAT(voices, ElementsAre("1", "1", "2", "2", "2"));
    EXPECT_EQ(call.measure.events[0].offset, notation::Rational(0));
    EXPECT_EQ(call.measure.events[1].offset, notation::Rational(1));
    // The cells follow that order too.
    EXPECT_EQ(measure.ranges.at(3), (CellRange{0, 1}));
    EXPECT_EQ(measure.ranges.at(0), (CellRange{1, 2}));
    EXPECT_EQ(measure.ranges.at(2), (CellRange{4, 5}));
}

TEST_F(LiveBrailleTest, EachEventBecomesARestNoteOrChordWithItsDurationAndTie) {
    struct Case {
        std::string name;
        ScoreEvent event;
        notation::EventKind kind;
        std::vector<int> pitches;
        std::optional<std::string> tie;
    };
    const auto event = [](std::vector<int> midi, bool rest, std::string tie) {
        ScoreEvent made = make_event(0, {.midi = std::move(midi), .duration = 1.0 / 3.0});
        made.is_rest = rest;
        made.tie_type = std::move(tie);
        return made;
    };
    const Case cases[] = {
        {"a rest never takes a tie", event({}, true, "start"), notation::EventKind::rest, {}, std::nullopt},
        {"a note with its tie", event({61}, false, "start"), notation::EventKind::note, {61}, "start"},
        {"a tie the toolkit refuses is left off", event({61}, false, "halfway"), notation::EventKind::note, {61}, std::nullopt},
        {"a chord keeps its stored order", event({67, 60, 64}, false, "stop"), notation::EventKind::chord, {67, 60, 64}, "stop"},
        {"no pitches and no rest: an empty chord", event({}, false, ""), notation::EventKind::chord, {}, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const notation::Event item = event_to_toolkit_item(test.event, true);
        EXPECT_EQ(item.kind, test.kind);
        std::vector<int> pitches;
        for (const notation::Pitch& pitch : item.pitches()) pitches.push_back(pitch.midi());
        EXPECT_EQ(pitches, test.pitches);
        EXPECT_EQ(item.duration, notation::Rational(1, 3));
        const notation::Tie* tie = item.tie();
        EXPECT_EQ(tie ? std::optional<std::string>(tie->type) : std::nullopt, test.tie);
        EXPECT_EQ(event_to_toolkit_item(test.event, false).tie(), nullptr);
    }
}

TEST_F(LiveBrailleTest, AnEventOfTheLoaderBecomesTheToolkitItemTheScoreWrites) {
    // A G flat and B flat chord, a triplet eighth tied from the first tone,
    // with a printed flat; MIDI alone would say F sharp and A sharp.
    ScoreEvent event = make_event(0, {.midi = {66, 70}, .duration = 1.0 / 3.0});
    event.written_tones = {WrittenTone{.step = 'G', .alter_quarters = -2, .octave = 4, .printed_accidental = 3, .tie = 1},
                           WrittenTone{.step = 'B', .alter_quarters = -2, .octave = 4}};
    event.written_value = WrittenValue{.offset = notation::Rational(2, 3), .length = notation::Rational(1, 3), .type = 7,
                                       .in_tuplet = true, .tuplet_normal_type = 7, .tuplet_actual = 3, .tuplet_normal = 2};
    event.articulations = {"staccato"};
    event.voice_id = "2";
    const notation::Event item = event_to_toolkit_item(event, true);
    ASSERT_EQ(item.kind, notation::EventKind::chord);
    EXPECT_EQ(item.tones[0].pitch, (notation::Pitch{'G', -1, 4}));
    EXPECT_EQ(item.tones[0].accidental, "flat");
    ASSERT_TRUE(item.tones[0].tie);
    EXPECT_EQ(item.tones[0].tie->type, "start");
    EXPECT_EQ(item.tones[1].pitch, (notation::Pitch{'B', -1, 4}));
    EXPECT_FALSE(item.tones[1].tie);
    EXPECT_EQ(item.duration, notation::Rational(1, 3));
    EXPECT_EQ(item.type, "eighth");
    ASSERT_EQ(item.tuplets.size(), 1u);
    EXPECT_EQ(item.tuplets[0], (notation::Tuplet{3, 2, "eighth"}));
    EXPECT_EQ(item.voice, "2");
    EXPECT_THAT(item.articulations, ElementsAre("staccato"));
    EXPECT_EQ(toolkit_offset(event), notation::Rational(2, 3));
    EXPECT_FALSE(event_to_toolkit_item(event, false).tones[0].tie);
}

TEST_F(LiveBrailleTest, TheKeyTimeAndChordDirectionInForceReachTheTranslator) {
    // A document made without the file's measures: its key and time texts
    // and its hands decide.
    translator.event_cells = {{48, cells(1)}, {60, cells(1)}, {62, cells(1)}};
    auto document = std::make_shared<ScoreDocument>(*document_of(
        {{.measure = 1, .midi = {60}}, {.measure = 2, .midi = {62}}, {.measure = 1, .midi = {48}, .staff = 2}},
        {{1, "E flat major"}, {2, "D major"}}, {{1, "3/4"}, {2, "C"}}));
    document->events[0].staff_label = "right hand";
    document->events[1].staff_label = "right hand";
    document->events[2].staff_label = "left hand";
    LiveBrailleController controller = enabled_controller(document);
    struct Expected {
        StaffLine line;
        int measure;
        int fifths;
        std::string time;
        braille::ChordDirection direction;
    };
    for (const Expected& expected : {Expected{{0, 1}, 1, -3, "3/4", braille::ChordDirection::downward},
                                     Expected{{0, 1}, 2, 2, "4/4", braille::ChordDirection::downward},
                                     Expected{{0, 2}, 1, -3, "3/4", braille::ChordDirection::upward}}) {
        SCOPED_TRACE(expected.measure);
        translator.measure_calls.clear();
        controller._measure(expected.line, expected.measure);
        ASSERT_EQ(translator.measure_calls.size(), 1u);
        const auto& call = translator.measure_calls.front();
        ASSERT_TRUE(call.options.key);
        EXPECT_EQ(call.options.key->fifths, expected.fifths);
        ASSERT_TRUE(call.options.time);
        EXPECT_EQ(call.options.time->text(), expected.time);
        EXPECT_EQ(call.options.chord_direction, expected.direction);
        EXPECT_EQ(call.measure.number, expected.measure);
    }
}

TEST_F(LiveBrailleTest, AFailureWhileBuildingTheLineLeavesItAsItWasAndIsLoggedOnce) {
    translator.event_cells = {{60, cells(2)}, {62, cells(2, U'\u2811')}};
    std::vector<std::string> logged;
    auto document = document_of({{.midi = {60}}, {.offset = 1, .midi = {60}}, {.measure = 2, .midi = {62}, .staff = 2}});
    auto broken = std::make_shared<ScoreDocument>(*document);
    broken->events[1].pitches_midi = {500};  // no MIDI number
    LiveBrailleController controller = enabled_controller(broken);
    controller.set_error_log([&](const std::string& text) { logged.push_back(text); });
    EXPECT_ANY_THROW(controller._measure({0, 1}, 1));
    EXPECT_EQ(controller.cached_measures(), 0u);

    // A good line first: the failing one leaves it on the display and the navigator.
    const std::string good = controller.show_event(&broken->events[2]);
    ASSERT_FALSE(good.empty());
    EXPECT_EQ(controller.show_event(&broken->events[0]), "");
    EXPECT_EQ(controller.show_event(&broken->events[1]), "");
    EXPECT_THAT(viewport, ElementsAre(good));
    EXPECT_THAT(channel(), ElementsAre(good));
    EXPECT_EQ(controller.cursor_for(good), controller.cursor());
    ASSERT_EQ(logged.size(), 1u);  // the same failure, once
    EXPECT_THAT(logged[0], ::testing::HasSubstr("The live braille line could not be built"));
    // A new document may log it again.
    controller.set_document(broken);
    controller.show_event(&broken->events[0]);
    EXPECT_EQ(logged.size(), 2u);

    LiveBrailleController without_document = make_controller();
    EXPECT_THROW(without_document._measure({0, 1}, 1), std::logic_error);
    EXPECT_THROW(without_document._measure_positions({0, 1}), std::logic_error);
}

// A measure that cannot be built on the loading thread stops no load: each
// line of its staff then fails as a line that joins the staff itself fails,
// logged once, and the other staves' lines are shown.
TEST_F(LiveBrailleTest, AStaffThatFailsWhilePreparedFailsItsLinesAsWhenTheLineJoinsIt) {
    translator.event_cells = {{60, cells(2)}, {62, cells(2, U'\u2811')}};
    auto broken = std::make_shared<ScoreDocument>(*document_of(
        {{.midi = {60}}, {.measure = 2, .midi = {60}}, {.measure = 3, .midi = {62}, .staff = 2}}));
    broken->events[1].pitches_midi = {500};  // no MIDI number, in the staff's second measure
    std::vector<std::string> joining_log;
    LiveBrailleController joining = enabled_controller(broken);
    joining.set_error_log([&](const std::string& text) { joining_log.push_back(text); });
    EXPECT_EQ(joining.show_event(&broken->events[0]), "");
    ASSERT_EQ(joining_log.size(), 1u);

    LiveBrailleController loading = enabled_controller(broken);
    EXPECT_NO_THROW(loading.prepare_staves());
    std::vector<std::string> logged;
    LiveBrailleController controller = enabled_controller(broken);
    controller.set_error_log([&](const std::string& text) { logged.push_back(text); });
    controller.adopt_translations(std::move(loading));
    EXPECT_EQ(controller.show_event(&broken->events[2]), cells(2, U'\u2811') + blanks(18));
    EXPECT_EQ(controller.show_event(&broken->events[0]), "");
    EXPECT_EQ(controller.show_event(&broken->events[1]), "");
    EXPECT_THAT(logged, ElementsAre(joining_log[0]));
}

// A load asked to stop (the window closes) stops its braille preparation too.
TEST_F(LiveBrailleTest, PreparingTheStavesStopsWhenTheLoadIsAskedToStop) {
    translator.event_cells = {{60, cells(2)}};
    auto document = document_of({{.measure = 1, .midi = {60}}, {.measure = 2, .midi = {60}}});
    LiveBrailleController loading = enabled_controller(document);
    std::stop_source stop;
    stop.request_stop();
    const notation::StopScope scope(stop.get_token());
    EXPECT_THROW(loading.prepare_staves(), notation::Stopped);
    EXPECT_EQ(translator.translations(), 0u);
}

TEST_F(LiveBrailleTest, MeasuresFollowTheirPositionsAndWithoutPositionsTheirNumbers) {
    auto by_number = document_of({
        {.measure = 3, .midi = {60}},
        {.measure = 1, .midi = {60}},
        {.measure = 3, .offset = 1, .midi = {60}},
        {.measure = 2, .midi = {60}, .staff = 2},
        {.measure = 0, .midi = {60}},
    });
    LiveBrailleController controller = enabled_controller(by_number);
    EXPECT_THAT(controller._measure_positions({0, 1}), ElementsAre(0, 1, 3));
    EXPECT_THAT(controller._measure_positions({0, 2}), ElementsAre(2));
    EXPECT_THAT(controller._measure_positions({1, 1}), IsEmpty());

    // Numbered 24, 46 (an unnumbered bar) and 25 in the file's order.
    auto by_position = std::make_shared<ScoreDocument>(
        *document_of({{.measure = 24, .midi = {60}}, {.measure = 46, .midi = {62}}, {.measure = 25, .midi = {64}}}));
    for (int i = 0; i < 3; ++i) by_position->events[static_cast<std::size_t>(i)].measure_position = i + 1;
    translator.event_cells = {{60, cells(1, U'\u2801')}, {62, cells(1, U'\u2803')}, {64, cells(1, U'\u2809')}};
    controller.set_document(by_position);
    EXPECT_THAT(controller._measure_positions({0, 1}), ElementsAre(1, 2, 3));
    EXPECT_EQ(controller.show_event(&by_position->events[1]), "\u2801\u2800\u2803\u2800\u2809" + blanks(15));
    EXPECT_EQ(controller.cursor(), 2u);
}

// ---------------------------------------------------------------------------
// One line from the translator's lines, and the context signs

TEST(LiveBrailleSingleLine, LinesAreTrimmedAndJoinedByOneBlankCell) {
    const std::pair<std::string, std::string> cases[] = {
        {"\u2800\u2801\u2803 \r\n\t\u2809\u2800\u2819\u2800\n\n", "\u2801\u2803\u2800\u2809\u2800\u2819"},
        {"\u2801\r\u2803\r\r\u2809", "\u2801\u2800\u2803\u2800\u2809"},
        {"\u2801\u2800\u2800\u2803", "\u2801\u2800\u2800\u2803"},  // cells inside a line stay
        {" \t\u2800\r\n", ""},
        {"", ""},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(LiveBrailleController::_single_line(value), expected) << value;
}

TEST_F(LiveBrailleTest, ContextSignsComeFromTheDocumentsTextsOrAreEmpty) {
    translator.signature_texts = {{"key E flat major", "\u2823\u2823\u2823 \n"}, {"time 3/4", "\u283c\u2809\u2832"},
                                  {"time 6/8", "\u283c\u280b\n\u2826"}};
    LiveBrailleController controller = make_controller();
    EXPECT_EQ(controller._translate_context_key("E flat major"), "\u2823\u2823\u2823");
    EXPECT_EQ(controller._translate_context_time("3/4"), "\u283c\u2809\u2832");
    EXPECT_EQ(controller._translate_context_time("6/8"), "\u283c\u280b\u2800\u2826");
    const int calls = translator.signature_calls;
    EXPECT_EQ(controller._translate_context_key("H major"), "");    // not a key
    EXPECT_EQ(controller._translate_context_key("2 sharps"), "");   // a signature no key name fits
    EXPECT_EQ(controller._translate_context_time("3/x"), "");       // not a time signature
    EXPECT_EQ(translator.signature_calls, calls);
    EXPECT_EQ(controller._translate_context_key("G major"), "");    // the translator raises
    EXPECT_EQ(translator.signature_calls, calls + 1);
}

// ---------------------------------------------------------------------------
// The line: pages, context, what is sent

// The staff of the worked example: measures of 9, 8 and 6 cells; events e0 to
// e7 start at cells 0, 3, 6 | 10, 14 | 19, 21, 23 of the staff's music.
class WorkedExample : public LiveBrailleTest {
protected:
    void SetUp() override {
        translator.event_cells = {{60, cells(3, U'\u2801')}, {62, cells(3, U'\u2809')}, {64, cells(3, U'\u2811')},
                                  {65, cells(4, U'\u2819')}, {67, cells(4, U'\u2821')}, {69, cells(2, U'\u2829')},
                                  {71, cells(2, U'\u2831')}, {72, cells(2, U'\u2839')}};
        translator.signature_texts = {{"key D major", "\u2829\u2829"}, {"time 2/4", "\u283c\u2803"}};
    }
    std::shared_ptr<const ScoreDocument> staff(bool with_context) {
        std::map<int, std::string> keys, times;
        if (with_context) {
            keys = {{1, "D major"}};
            times = {{1, "2/4"}};
        }
        return document_of({{.measure = 1, .offset = 0, .midi = {60}},
                            {.measure = 1, .offset = 1, .midi = {62}},
                            {.measure = 1, .offset = 2, .midi = {64}},
                            {.measure = 2, .offset = 0, .midi = {65}},
                            {.measure = 2, .offset = 2, .midi = {67}},
                            {.measure = 3, .offset = 0, .midi = {69}},
                            {.measure = 3, .offset = 1, .midi = {71}},
                            {.measure = 3, .offset = 2, .midi = {72}}},
                           keys, times);
    }
    std::string music() const {
        return cells(3, U'\u2801') + cells(3, U'\u2809') + cells(3, U'\u2811') + blanks(1) + cells(4, U'\u2819') +
               cells(4, U'\u2821') + blanks(1) + cells(2, U'\u2829') + cells(2, U'\u2831') + cells(2, U'\u2839');
    }
    const std::string context = "\u2829\u2829\u2800\u283c\u2803";
};

TEST_F(WorkedExample, TheFirstPageCarriesTheContextAndTheSecondPageOnlyMusic) {
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    // Page 0 holds e0 to e3 (capacity 14); page 1 opens at e4 (cell 14).
    for (int e = 0; e <= 3; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(controller.show_event(&document->events[e]), context + blanks(1) + cells_of(music(), 0, 14));
    }
    for (int e = 4; e <= 7; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(controller.show_event(&document->events[e]), cells_of(music(), 14, 11) + blanks(9));
    }
}

TEST_F(WorkedExample, WithoutContextTheFirstPageTakesTheWholeWidthAndNeverCutsAnEvent) {
    auto document = staff(false);
    LiveBrailleController controller = enabled_controller(document);
    // Measures 1 and 2 and the blank after them: e5 (cells 19 and 20) would
    // be cut after its first cell, so the page ends before it and e5 opens page 1.
    const std::string first_page = cells_of(music(), 0, 19) + blanks(1);
    for (int e = 0; e <= 4; ++e) EXPECT_EQ(controller.show_event(&document->events[e]), first_page) << e;
    const std::string second_page = cells_of(music(), 19, 6) + blanks(14);
    for (int e = 5; e <= 7; ++e) EXPECT_EQ(controller.show_event(&document->events[e]), second_page) << e;
}

TEST_F(WorkedExample, TheCursorStandsOnTheEventsFirstCell) {
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    // Page 0 shows the 5 context cells and a blank before the music; page 1
    // starts at cell 14 of the music.
    const std::pair<int, std::size_t> cases[] = {{0, 6}, {1, 9}, {3, 16}, {4, 0}, {5, 5}, {7, 9}};
    for (const auto& [e, cell] : cases) {
        const std::string line = controller.show_event(&document->events[e]);
        EXPECT_EQ(controller.cursor(), cell) << e;
        EXPECT_EQ(controller.cursor_for(line), cell) << e;
        EXPECT_EQ(controller.cursor_for(blanks(20)), std::nullopt);
    }
    controller.clear();
    EXPECT_EQ(controller.cursor(), std::nullopt);
}

TEST_F(WorkedExample, AContextAsWideAsTheLineLeavesTheFirstPageOneCellOfMusic) {
    translator.signature_texts = {{"key D major", cells(10)}, {"time 2/4", cells(9)}};  // 20 cells with the blank
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    const std::string context_line = cells(10) + blanks(1) + cells(9);
    EXPECT_EQ(controller.show_event(&document->events[0]), context_line);
    // Every later event with a start of its own is on a later page, music only.
    EXPECT_EQ(controller.show_event(&document->events[1]), cells_of(music(), 3, 20));
    EXPECT_EQ(controller.show_event(&document->events[3]), cells_of(music(), 3, 20));
    EXPECT_EQ(controller.show_event(&document->events[7]), cells_of(music(), 23, 2) + blanks(18));

    translator.signature_texts["time 2/4"] = cells(12);  // wider than the line: cut to it
    controller.set_document(document);
    EXPECT_EQ(controller.show_event(&document->events[0]), cells_of(cells(10) + blanks(1) + cells(12), 0, 20));
}

TEST_F(WorkedExample, TheContextIsTheOneInForceAtTheCursorsMeasure) {
    auto changed = std::make_shared<ScoreDocument>(*staff(true));
    changed->key_signatures[2] = "C major";  // no sign: only the time remains
    translator.signature_texts["key C major"] = "";
    const std::string time_only = "\u283c\u2803";
    LiveBrailleController controller = enabled_controller(changed);
    EXPECT_EQ(controller.show_event(&changed->events[0]), context + blanks(1) + cells_of(music(), 0, 14));
    // From measure 2 the shorter context leaves 17 cells: e4 (cells 14 to 17)
    // would still be cut there, so the page ends before it and e4 opens the second page.
    EXPECT_EQ(controller.show_event(&changed->events[3]), time_only + blanks(1) + cells_of(music(), 0, 14) + blanks(3));
    EXPECT_EQ(controller.show_event(&changed->events[4]), cells_of(music(), 14, 11) + blanks(9));
    EXPECT_EQ(controller.show_event(&changed->events[5]), cells_of(music(), 14, 11) + blanks(9));
}

TEST_F(WorkedExample, ForcingTheContextChangesNothing) {
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    const std::string plain = controller.show_event(&document->events[6]);
    controller.force_context_on_next_update(&document->events[6]);
    EXPECT_EQ(controller.show_event(&document->events[6]), plain);
}

TEST_F(WorkedExample, EveryLineIsExactlyTheWidth) {
    auto document = staff(true);
    for (const int width : {8, 9, 13, 20, 24, 40}) {
        LiveBrailleController controller = enabled_controller(document, width);
        for (const ScoreEvent& event : document->events)
            EXPECT_EQ(cell_length(controller.show_event(&event)), static_cast<std::size_t>(width)) << width;
    }
}

TEST_F(WorkedExample, ANewWidthCutsThePagesAnew) {
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    const std::string at_twenty = controller.show_event(&document->events[0]);
    controller.configure(true, "20");
    EXPECT_EQ(controller.show_event(&document->events[0]), at_twenty);
    controller.configure(false, 20.7, false);
    EXPECT_FALSE(controller.rolling());
    controller.configure(true, 10);
    // At 10 cells the context leaves 4: page 0 ends after e0, since e1
    // (cells 3 to 5) would be cut; page 1 holds e1, e2 and the blank, since
    // e3 would be cut there; page 2 holds measure 2.
    EXPECT_EQ(controller.show_event(&document->events[0]), context + blanks(1) + cells_of(music(), 0, 3) + blanks(1));
    EXPECT_EQ(controller.show_event(&document->events[1]), cells_of(music(), 3, 7) + blanks(3));
    EXPECT_EQ(controller.show_event(&document->events[2]), cells_of(music(), 3, 7) + blanks(3));
    EXPECT_EQ(controller.show_event(&document->events[3]), cells_of(music(), 10, 9) + blanks(1));
}

TEST(LiveBrailleWidth, AnyValueBecomesAWidthOfEightToOneHundredSixty) {
    const std::pair<json, int> cases[] = {
        {20, 20},      {7, 8},          {161, 160},    {-3, 8},      {20.9, 20},         {-0.5, 8},
        {"30", 30},    {" 30 ", 30},    {"abc", 20},   {"20.5", 20}, {json(), 20},       {true, 8},
        {false, 8},    {json::array({40}), 20},        {json::object(), 20},             {"", 20},
        {std::numeric_limits<double>::quiet_NaN(), 20}, {std::numeric_limits<double>::infinity(), 20},
        {1e300, 160},  {std::numeric_limits<std::uint64_t>::max(), 160},
    };
    for (const auto& [value, width] : cases) EXPECT_EQ(LiveBrailleController::_validated_width(value), width) << value;
}

TEST_F(WorkedExample, NothingIsShownWhenDisabledWithoutDocumentOrEventOrForAnEventNotOnItsStaff) {
    auto document = staff(true);
    LiveBrailleController controller = make_controller();
    controller.set_document(document);
    EXPECT_EQ(controller.show_event(&document->events[0]), "");  // disabled
    controller.configure(true, 20);
    EXPECT_EQ(controller.show_event(nullptr), "");
    ScoreEvent stranger = document->events[0];
    stranger.index = 99;
    EXPECT_EQ(controller.show_event(&stranger), "");
    stranger = document->events[0];
    stranger.staff_number = 2;
    EXPECT_EQ(controller.show_event(&stranger), "");
    controller.set_document(nullptr);
    EXPECT_EQ(controller.show_event(&document->events[0]), "");
    EXPECT_THAT(viewport, IsEmpty());
    EXPECT_THAT(channel(), IsEmpty());
    EXPECT_EQ(translator.translations(), 0u);
}

TEST_F(WorkedExample, MeasuresThatFailShowAsTheirSeparatorsOnly) {
    translator.failing_measures = {{60, 62, 64}, {65, 67}, {69, 71, 72}};
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    // Three empty measures leave two separating blanks; no event has a cell,
    // so all stay on the first page, with the context.
    EXPECT_EQ(controller.show_event(&document->events[6]), context + blanks(15));
    EXPECT_THAT(channel(), ElementsAre(context + blanks(15)));

    // A staff of one measure that fails shows nothing.
    auto single = document_of({{.midi = {60}}, {.offset = 1, .midi = {62}}, {.offset = 2, .midi = {64}}});
    controller.set_document(single);
    EXPECT_EQ(controller.show_event(&single->events[1]), "");
    EXPECT_EQ(channel().size(), 1u);
}

TEST_F(WorkedExample, EventsOfAMeasureThatFailsHaveNoCellsAndStayOnThePageTheyFollow) {
    translator.failing_measures = {{60, 62, 64}};
    auto document = staff(false);
    LiveBrailleController controller = enabled_controller(document, 8);
    // The music is an empty measure 1, a blank, measure 2, a blank, measure 3.
    const std::string joined = blanks(1) + cells(4, U'\u2819') + cells(4, U'\u2821') + blanks(1) + cells(2, U'\u2829') +
                               cells(2, U'\u2831') + cells(2, U'\u2839');
    // The first events have no cells and stand where their measure is: the
    // first page opens at cell 0 and holds them and e3; e4 (cells 5 to 8)
    // would be cut and opens the second, and e6 (cells 12 and 13) the third.
    for (int e = 0; e <= 3; ++e)
        EXPECT_EQ(controller.show_event(&document->events[e]), cells_of(joined, 0, 5) + blanks(3)) << e;
    for (int e = 4; e <= 5; ++e)
        EXPECT_EQ(controller.show_event(&document->events[e]), cells_of(joined, 5, 7) + blanks(1)) << e;
    for (int e = 6; e <= 7; ++e)
        EXPECT_EQ(controller.show_event(&document->events[e]), cells_of(joined, 12, 4) + blanks(4)) << e;
}

TEST_F(WorkedExample, TheViewportGetsEachLineBeforeTheBrailleChannel) {
    auto document = staff(true);
    LiveBrailleController controller = enabled_controller(document);
    const std::string line = controller.show_event(&document->events[2]);
    EXPECT_THAT(viewport, ElementsAre(line));
    EXPECT_THAT(channel(), ElementsAre(line));
    EXPECT_THAT(channel_sends_at_viewport, ElementsAre(0u));

    // A receiver that raises does not keep the line from the display.
    controller.set_viewport_callback([](const std::string&) { throw std::runtime_error("gone"); });
    EXPECT_EQ(controller.show_event(&document->events[6]), cells_of(music(), 14, 11) + blanks(9));
    EXPECT_EQ(channel().size(), 2u);
    // No receiver at all.
    controller.set_viewport_callback(nullptr);
    controller.show_event(&document->events[0]);
    EXPECT_EQ(channel().size(), 3u);
}

TEST_F(WorkedExample, WithAKeepAliveTheLineGoesThroughItAndNeverAlsoToTheChannel) {
    ManualScheduler timers;
    QueuedPoster main_thread;
    std::vector<std::string> kept;
    std::vector<std::size_t> viewport_lines_at_send;
    BrailleKeepAlive keep_alive(
        [&](const std::string& text) {
            kept.push_back(text);
            viewport_lines_at_send.push_back(viewport.size());
        },
        main_thread, timers);
    keep_alive.configure(true, 3.0);
    auto document = staff(true);
    LiveBrailleController controller = make_controller(20, &keep_alive);
    controller.configure(true, 20);
    controller.set_document(document);

    const std::string line = controller.show_event(&document->events[5]);
    EXPECT_THAT(viewport, ElementsAre(line));
    EXPECT_THAT(kept, ElementsAre(line));
    EXPECT_THAT(viewport_lines_at_send, ElementsAre(1u));
    EXPECT_EQ(keep_alive.viewport(), line);
    EXPECT_THAT(channel(), IsEmpty());

    // Clearing: the receiver is emptied, the keep-alive forgets its line, and
    // the blank line goes straight to the channel.
    controller.clear();
    EXPECT_THAT(viewport, ElementsAre(line, ""));
    EXPECT_EQ(keep_alive.viewport(), "");
    EXPECT_THAT(kept, ElementsAre(line));
    EXPECT_THAT(channel(), ElementsAre(blanks(20)));

    // Without the keep-alive the channel takes the lines again.
    controller.set_keep_alive(nullptr);
    controller.show_event(&document->events[5]);
    EXPECT_THAT(channel(), ElementsAre(blanks(20), line));
    EXPECT_THAT(kept, ElementsAre(line));
}

TEST_F(WorkedExample, ClearingWhileDisabledBlanksNothing) {
    LiveBrailleController controller = make_controller(12);
    controller.clear();
    EXPECT_THAT(viewport, ElementsAre(""));
    EXPECT_THAT(channel(), IsEmpty());
    controller.configure(true, 12);
    controller.clear();
    EXPECT_THAT(viewport, ElementsAre("", ""));
    EXPECT_THAT(channel(), ElementsAre(blanks(12)));
}

// ---------------------------------------------------------------------------
// The real braille display

// Fingering follows its note and the words and fermata stand where the score
// writes them, so the live line writes them as the export does; the
// transcriber's compact forms stay out of it.
TEST(LiveBrailleFingering, TheLiveLineWritesFingeringButNoCompactForms) {
    RecordingScreenReaderKit kit;
    BrailleService channel{kit};
    LiveBrailleController live(channel, {.width = 40});
    live.configure(true, 40);
    live.set_document(std::make_shared<const ScoreDocument>(
        load_score(test_support::fixtures_dir() / "notation" / "teaching_piece.musicxml")));
    // "Andante" and "dolce" at the first note (two word signs need no separator), then G 1, A 2, B 3.
    EXPECT_EQ(live._measure({0, 1}, 1).text, "⠜⠠⠁⠝⠙⠁⠝⠞⠑⠜⠙⠕⠇⠉⠑⠐⠳⠁⠪⠃⠺⠇");
    // C with the change of finger 4 to 5, a rest under a fermata.
    EXPECT_EQ(live._measure({0, 1}, 2).text, "⠨⠝⠂⠉⠅⠧⠣⠇");
    live.set_document(std::make_shared<const ScoreDocument>(
        load_score(test_support::fixtures_dir() / "notation" / "compact_forms.musicxml")));
    EXPECT_EQ(live._measure({0, 1}, 4).text, "⠐⠹⠫⠗");  // the repeated measure written out
}

TEST(LiveBrailleDisplay, TheLineArrivesOnTheBrailleDisplay) {
    test_support::VirtualBrailleDisplay display;
    const auto kit = make_system_screen_reader_kit(
        {.speech_socket = std::nullopt, .braille_host = display.host(), .braille_auth = display.auth()});
    BrailleService channel(*kit);
    ASSERT_TRUE(channel.available()) << channel.initialization_error();
    auto document = std::make_shared<const ScoreDocument>(
        load_score(test_support::fixtures_dir() / "braille" / "two_staff_piano.musicxml"));
    LiveBrailleController live(channel, {.width = display.columns()});
    live.configure(true, display.columns());
    live.set_document(document);
    const std::string line = live.show_event(&document->events.back());
    ASSERT_EQ(cell_length(line), static_cast<std::size_t>(display.columns()));
    // The display's cursor (dots 7 and 8) stands on the event's first cell.
    ASSERT_TRUE(live.cursor());
    std::u32string with_cursor = to_utf32(line);
    with_cursor[*live.cursor()] |= 0xC0;
    EXPECT_TRUE(display.wait_for_cells([&](const std::string& shown) { return shown == to_utf8(with_cursor); }))
        << display.cells();
    live.clear();
    EXPECT_TRUE(display.wait_until_shown("")) << display.cells();
}

}  // namespace
}  // namespace brisel
