// The live braille line on real music, with the toolkit's translator: every
// event of every corpus file shows its own cells with the cursor on its first
// cell, each measure written as the whole score's translation writes it, and
// no page ending inside an event; then small scores for what the line must
// show as written (spelling, accidentals in the key, rests, measures in the
// file's order, "4" and "4a", values braille cannot write).
#include "brisel/analysis/intelligence.hpp"
#include "brisel/model/model_loading.hpp"
#include "brisel/model/toolkit_items.hpp"
#include "brisel/navigation/navigation_moves.hpp"
#include "brisel/speech_braille/braille_export.hpp"
#include "brisel/speech_braille/live_braille.hpp"
#include "brisel/base/utf8.hpp"
#include "notation/braille.hpp"
#include "notation/score_reader.hpp"
#include "support/recording_screen_reader_kit.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace brisel {
namespace {

namespace braille = notation::braille;
namespace fs = std::filesystem;
using test_support::RecordingScreenReaderKit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The staff's events of one measure in the file's order.
std::vector<const ScoreEvent*> measure_events(const ScoreDocument& document, const StaffLine& line, int position) {
    std::vector<const ScoreEvent*> events;
    for (const ScoreEvent& event : document.events)
        if (event.part_index == line.part_index && event.staff_number == line.staff_number &&
            event.measure_order() == position)
            events.push_back(&event);
    std::stable_sort(events.begin(), events.end(), [](const ScoreEvent* a, const ScoreEvent* b) {
        return a->place_in_measure < b->place_in_measure;
    });
    return events;
}

// One staff's measure of the file, as the whole part's translation writes it
// (the same measure writer, with what the part has in force at the measure:
// key, time, chord direction and slurs), and the file's events it holds: the
// oracle for the line's measure, built from the file and not from the document.
struct FileMeasure {
    braille::MeasureBraille braille;
    std::size_t events = 0;
};

std::optional<FileMeasure> file_measure(const notation::Part& part, std::size_t m, int staff,
                                        const braille::MeasureOptions& in_force) {
    const notation::Measure& source = part.measures[m];
    const bool single = std::max(1, part.staff_count) == 1 &&
                        std::all_of(part.measures.begin(), part.measures.end(), [](const notation::Measure& measure) {
                            return std::all_of(measure.events.begin(), measure.events.end(),
                                               [](const notation::Event& event) { return event.staff <= 1; });
                        });
    notation::Measure own = source;
    own.events.clear();
    const auto elsewhere = [&](int mark_staff) { return !(single || mark_staff == staff || mark_staff == 0); };
    // The staff's own keys, its events being written as one staff's.
    std::erase_if(own.key_signatures, [&](const notation::KeySignature& mark) { return elsewhere(mark.staff); });
    for (notation::KeySignature& key : own.key_signatures) key.staff = 0;
    std::erase_if(own.dynamics, [&](const notation::Dynamic& mark) { return elsewhere(mark.staff); });
    std::erase_if(own.words, [&](const notation::Words& mark) { return elsewhere(mark.staff); });
    std::erase_if(own.hairpins, [&](const notation::Hairpin& mark) { return elsewhere(mark.staff); });
    std::erase_if(own.pedals, [&](const notation::Pedal& mark) { return elsewhere(mark.staff); });
    std::erase_if(own.navigation_marks, [&](const notation::NavigationMark& mark) { return elsewhere(mark.staff); });
    std::erase_if(own.rehearsal_marks, [&](const notation::RehearsalMark& mark) { return elsewhere(mark.staff); });
    braille::MeasureOptions options = in_force;
    options.slurs.clear();
    for (std::size_t e = 0; e < source.events.size(); ++e) {
        const notation::Event& event = source.events[e];
        if (std::max(1, event.staff) != staff || event.is_unpitched()) continue;
        own.events.push_back(event);
        options.slurs.push_back(e < in_force.slurs.size() ? in_force.slurs[e] : braille::SlurMarks{});
    }
    FileMeasure result;
    result.events = own.events.size();
    try {
        result.braille = braille::translate_measure(own, options);
    } catch (const braille::BrailleError&) {
        return std::nullopt;  // a measure whose times overflow: the line shows nothing for it
    }
    return result;
}

// A staff's music as the line joins it, with each event's cells in it and where each measure starts.
struct StaffMusic {
    std::u32string music;
    std::map<int, CellRange> cells;
    std::map<int, std::size_t> measure_starts;
    std::vector<std::size_t> cuts;  // where a line may end
};

StaffMusic staff_music(LiveBrailleController& live, const StaffLine& line) {
    StaffMusic joined;
    bool first = true;
    for (const int position : live._measure_positions(line)) {
        if (!first) joined.music += U'\u2800';
        first = false;
        joined.measure_starts[position] = joined.music.size();
        const BrailleMeasure& measure = live._measure(line, position);
        joined.cuts.push_back(joined.music.size());
        for (const std::size_t at : measure.breaks) joined.cuts.push_back(joined.music.size() + at);
        joined.cuts.push_back(joined.music.size() + to_utf32(measure.text).size());
        for (const auto& [index, range] : measure.ranges)
            joined.cells[index] = {joined.music.size() + range.start, joined.music.size() + range.end};
        joined.music += to_utf32(measure.text);
    }
    return joined;
}

// The cuts of the staff's music outside every event that fits a page.
std::vector<std::size_t> cuts_outside_events(const StaffMusic& joined, std::size_t width) {
    std::vector<char> inside(joined.music.size() + 1, 0);
    for (const auto& [index, range] : joined.cells)
        if (range.end - range.start >= 2 && range.end - range.start <= width)
            for (std::size_t at = range.start + 1; at < range.end; ++at) inside[at] = 1;
    std::vector<std::size_t> cuts;
    for (const std::size_t cut : joined.cuts)
        if (!inside[cut]) cuts.push_back(cut);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// A page of the staff's music: its cells [start, end), after the context or not.
struct ExpectedPage {
    std::size_t start = 0;
    std::size_t end = 0;
    bool with_context = false;
};

// The page that holds `place`: pages
// cut from the staff's first cell on, each as full as the width allows while
// ending at one of `cuts`; the first page leaves room for the context (or,
// when that leaves too little for the first stretch, holds that music
// alone); a page opens after the blanks that end the page before.
ExpectedPage expected_page(const StaffMusic& joined, const std::vector<std::size_t>& cuts, std::size_t width,
                           std::size_t context_cells, std::size_t place) {
    const std::u32string& music = joined.music;
    const auto end_within = [&](std::size_t start, std::size_t capacity) -> std::optional<std::size_t> {
        if (start + capacity >= music.size()) return music.size();
        const auto after = std::upper_bound(cuts.begin(), cuts.end(), start + capacity);
        if (after != cuts.begin() && *std::prev(after) > start) return std::optional<std::size_t>(*std::prev(after));
        return std::optional<std::size_t>();
    };
    const auto skip_blanks = [&](std::size_t at) {
        while (at < music.size() && music[at] == U'\u2800') ++at;
        return at;
    };
    const std::size_t context_width = context_cells == 0 ? 0 : context_cells + 1;
    const std::size_t first_capacity = context_width < width ? width - context_width : 1;
    ExpectedPage page;
    std::size_t start = 0;
    if (const auto end = end_within(0, first_capacity)) {
        page = {0, *end, true};
        start = *end;
    } else if (const auto whole = end_within(0, width); whole && first_capacity > 1) {
        page = {0, *whole, false};
        start = *whole;
    } else {
        page = {0, first_capacity, true};
        const auto beyond = std::upper_bound(cuts.begin(), cuts.end(), std::size_t{0});
        start = beyond != cuts.end() ? *beyond : music.size();
    }
    for (start = skip_blanks(start); start < music.size() && start <= place; start = skip_blanks(page.end)) {
        page = {start, end_within(start, width).value_or(start + width), false};
    }
    return page;
}

// The context before the first page's music at the event: its key and time signs.
std::u32string context_of(const LiveBrailleController& live, const ScoreDocument& document, const ScoreEvent& event) {
    std::u32string context;
    const std::string key = document.written_key_for(event);
    const std::string time = document.time_signature_for(event);
    for (const std::string& part : {is_known_signature_text(key) ? live._translate_context_key(key) : std::string(),
                                    is_known_signature_text(time) ? live._translate_context_time(time) : std::string()}) {
        if (part.empty()) continue;
        if (!context.empty()) context += U'\u2800';
        context += to_utf32(part);
    }
    return context;
}

std::size_t context_cells(const LiveBrailleController& live, const ScoreDocument& document, const ScoreEvent& event) {
    return context_of(live, document, event).size();
}

std::set<std::pair<int, int>> staves_of(const ScoreDocument& document) {
    std::set<std::pair<int, int>> staves;
    for (const ScoreEvent& event : document.events) staves.insert({event.part_index, event.staff_number});
    return staves;
}

struct Counts {
    long measures = 0;
    long events = 0;
};

// The line's rules on one score, read from `file` both as the program reads
// it and as the oracle does:
// - each measure's cells are those of the file's measure as the whole part's
//   translation writes it, and each event owns the cells written for it;
// - every event that has cells is on the line shown for it, with the cursor
//   on its first cell, and its cells whole when they fit the page;
// - no page ends or begins inside an event whose cells fit a page.
void expect_the_line_shows_the_score(const fs::path& file, const std::vector<int>& widths, Counts& counts) {
    notation::Score score;
    try {
        score = notation::read_score_file(file);
    } catch (const std::exception&) {
        return;  // a file the reader refuses has no line
    }
    const auto document = std::make_shared<const ScoreDocument>(document_from_score(score, file));
    RecordingScreenReaderKit kit;
    BrailleService channel(kit);
    for (const int width : widths) {
        LiveBrailleController live(channel, {.width = width});
        live.configure(true, width);
        live.set_document(document);
        for (const auto& [part_index, staff] : staves_of(*document)) {
            const StaffLine line{part_index, staff};
            const notation::Part& part = score.parts.at(static_cast<std::size_t>(part_index));
            const std::vector<braille::MeasureOptions> in_force = braille::staff_measure_options(part, staff);
            for (const int position : live._measure_positions(line)) {
                SCOPED_TRACE(file.filename().string() + ", part " + std::to_string(part_index) + ", staff " +
                             std::to_string(staff) + ", measure at " + std::to_string(position));
                const std::size_t m = static_cast<std::size_t>(position - 1);
                const std::optional<FileMeasure> expected = file_measure(part, m, staff, in_force.at(m));
                const BrailleMeasure& shown = live._measure(line, position);
                if (!expected) continue;
                const std::vector<const ScoreEvent*> events = measure_events(*document, line, position);
                ASSERT_EQ(events.size(), expected->events);
                ASSERT_EQ(shown.text, expected->braille.text);
                for (const braille::EventCells& cells : expected->braille.events)
                    EXPECT_EQ(shown.ranges.at(events.at(cells.event)->index), (CellRange{cells.start, cells.end}))
                        << "event " << events.at(cells.event)->index;
                ++counts.measures;
            }
            const StaffMusic joined = staff_music(live, line);
            const std::vector<std::size_t> cuts = cuts_outside_events(joined, static_cast<std::size_t>(width));
            std::vector<CellRange> fitting;
            for (const auto& [index, range] : joined.cells)
                if (range.end - range.start >= 2 && range.end - range.start <= static_cast<std::size_t>(width))
                    fitting.push_back(range);
            for (const ScoreEvent& event : document->events) {
                if (event.part_index != part_index || event.staff_number != staff) continue;
                SCOPED_TRACE(file.filename().string() + ", width " + std::to_string(width) + ", event " +
                             std::to_string(event.index));
                const std::u32string shown = to_utf32(live.show_event(&event));
                if (joined.music.empty()) continue;
                ASSERT_EQ(shown.size(), static_cast<std::size_t>(width));
                const std::optional<LiveBrailleController::ShownMusic> page = live.shown_music();
                ASSERT_TRUE(page);
                const std::size_t start_cell = joined.measure_starts.at(page->measure_position) + page->start_in_measure;
                const std::size_t page_end = start_cell + page->cells;
                const auto known = joined.cells.find(event.index);
                const std::size_t place = known != joined.cells.end() ? known->second.start
                                              : joined.measure_starts.at(event.measure_order());
                const ExpectedPage whole = expected_page(joined, cuts, static_cast<std::size_t>(width),
                                                         context_cells(live, *document, event), place);
                EXPECT_EQ(start_cell, whole.start) << "the page is not where the staff's pages fall";
                EXPECT_EQ(page->cells, std::min(whole.end - whole.start, width - std::min<std::size_t>(width, page->line_offset)));
                for (const CellRange& range : fitting) {
                    const bool ends_inside = range.start < page_end && page_end < range.end && page_end < joined.music.size();
                    const bool begins_inside = range.start < start_cell && start_cell < range.end;
                    EXPECT_FALSE(ends_inside || (begins_inside && start_cell != 0))
                        << "a page of cells " << start_cell << " to " << page_end << " cuts the event at "
                        << range.start << " to " << range.end << ": " << to_utf8(shown);
                }
                const CellRange own = joined.cells.at(event.index);
                if (own.start == own.end) continue;  // nothing of its own to show (not printed, no length)
                ++counts.events;
                if (start_cell > own.start) {
                    // Only a first page too narrow for the context and any music leaves an event off.
                    EXPECT_EQ(page->cells, std::min<std::size_t>(joined.music.size(), width - page->line_offset));
                    continue;
                }
                if (page->line_offset >= static_cast<std::size_t>(width)) {
                    // The context fills the first page's line: no music, and no cursor, on it.
                    EXPECT_FALSE(live.cursor());
                    continue;
                }
                ASSERT_TRUE(live.cursor()) << to_utf8(shown);
                EXPECT_EQ(*live.cursor(), page->line_offset + own.start - start_cell);
                const std::size_t visible = std::min(own.end, page_end) - own.start;
                if (own.end - own.start <= page->cells) {
                    EXPECT_EQ(visible, own.end - own.start) << to_utf8(shown);
                }
                EXPECT_EQ(shown.substr(*live.cursor(), visible), joined.music.substr(own.start, visible))
                    << to_utf8(shown);
            }
        }
    }
}

std::vector<fs::path> score_files(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() &&
            (extension == ".xml" || extension == ".musicxml" || extension == ".mxl" || extension == ".mid"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One test per corpus folder, so that each stays well within ctest's time.
class EveryCorpusEvent : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryCorpusEvent, ShowsItsOwnCellsWrittenAsTheScoreWritesThemOnAPageThatCutsNoEvent) {
    const std::vector<fs::path> files = score_files(test_support::corpus_dir() / GetParam());
    ASSERT_FALSE(files.empty());
    Counts counts;
    for (const fs::path& file : files) expect_the_line_shows_the_score(file, {20, 40}, counts);
    EXPECT_GT(counts.measures, 100);
    EXPECT_GT(counts.events, 1000);
}

INSTANTIATE_TEST_SUITE_P(Folders, EveryCorpusEvent,
                         ::testing::Values("musicxml-test-suite", "tonal-dev", "midi-test-files"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char c : std::string(info.param))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// The cello's double stops are counted upward, as in bass clef, on every
// measure of the line, as the part's translation counts them, even after the
// change to tenor clef.
TEST(LiveBrailleOnFixtures, TheTwoStaffPianoALeadingRestAndACellosDoubleStopsKeepTheLinesRules) {
    Counts counts;
    for (const char* name : {"two_staff_piano.musicxml", "leading_rest.musicxml", "cello_double_stops.musicxml"})
        expect_the_line_shows_the_score(test_support::fixtures_dir() / "braille" / name, {8, 20, 40}, counts);
    EXPECT_GT(counts.events, 20);
}

// Every event's line, cursor and shown music as pages cut from the staff's
// first cell over the whole staff's music give them (the oracle joins every
// measure through _measure), both on a line that joins the staff itself and
// on one that takes over what a loading thread prepared (every measure
// translated by a few threads, a staff of more than
// PREPARED_STRETCH_MEASURES measures joined from stretches). Counts the
// lines compared.
void expect_whole_staff_pages(const std::shared_ptr<const ScoreDocument>& document, const std::string& name,
                              const std::vector<int>& widths, long& compared) {
    RecordingScreenReaderKit kit;
    BrailleService channel(kit);
    for (const int width : widths) {
        const auto cells_wide = static_cast<std::size_t>(width);
        const auto make_line = [&] {
            auto line = std::make_unique<LiveBrailleController>(channel, LiveBrailleSettings{.width = width});
            line->configure(true, width);
            line->set_document(document);
            return line;
        };
        const std::unique_ptr<LiveBrailleController> joining = make_line();
        const std::unique_ptr<LiveBrailleController> prepared = make_line();
        {
            const std::unique_ptr<LiveBrailleController> loading = make_line();
            loading->prepare_staves();
            prepared->adopt_translations(std::move(*loading));
        }
        for (const auto& [part_index, staff] : staves_of(*document)) {
            const StaffLine line{part_index, staff};
            const StaffMusic joined = staff_music(*joining, line);
            const std::vector<std::size_t> cuts = cuts_outside_events(joined, cells_wide);
            for (const ScoreEvent& event : document->events) {
                if (event.part_index != part_index || event.staff_number != staff) continue;
                SCOPED_TRACE(name + ", width " + std::to_string(width) + ", part " + std::to_string(part_index) +
                             ", staff " + std::to_string(staff) + ", event " + std::to_string(event.index));
                const std::string from_joining = joining->show_event(&event);
                const std::string from_prepared = prepared->show_event(&event);
                if (joined.music.empty()) {
                    EXPECT_EQ(from_joining, "");
                    EXPECT_EQ(from_prepared, "");
                    continue;
                }
                const auto known = joined.cells.find(event.index);
                const std::optional<CellRange> own =
                    known != joined.cells.end() ? std::optional<CellRange>(known->second) : std::nullopt;
                const std::size_t place = own ? own->start : joined.measure_starts.at(event.measure_order());
                const std::u32string context = context_of(*joining, *document, event);
                const ExpectedPage page = expected_page(joined, cuts, cells_wide, context.size(), place);
                std::u32string expected;
                if (page.with_context && !context.empty()) expected = context + U'\u2800';
                const std::size_t offset = expected.size();
                if (page.start < joined.music.size()) expected += joined.music.substr(page.start, page.end - page.start);
                expected.resize(cells_wide, U'\u2800');
                std::optional<std::size_t> cursor;
                if (own && own->start >= page.start) {
                    const std::size_t into = own->start - page.start;
                    if ((into < page.end - page.start || (own->start == own->end && into == page.end - page.start)) &&
                        offset + into < cells_wide)
                        cursor = offset + into;
                }
                ASSERT_EQ(from_joining, to_utf8(expected));
                EXPECT_EQ(joining->cursor(), cursor);
                ASSERT_EQ(from_prepared, from_joining);
                EXPECT_EQ(prepared->cursor(), cursor);
                const auto shown = joining->shown_music();
                const auto prepared_shown = prepared->shown_music();
                ASSERT_TRUE(shown && prepared_shown);
                EXPECT_EQ(joined.measure_starts.at(shown->measure_position) + shown->start_in_measure, page.start);
                EXPECT_EQ(std::tie(shown->measure_position, shown->start_in_measure, shown->cells, shown->line_offset),
                          std::tie(prepared_shown->measure_position, prepared_shown->start_in_measure,
                                   prepared_shown->cells, prepared_shown->line_offset));
                ++compared;
            }
        }
    }
}

// Long staves (chorales of 30 to 40 measures, the Prelude's piano staves),
// a chorale whose time changes, eight parts at once, and files whose every
// measure brings a new key or time, so that the first page's room for the
// context changes along the staff.
TEST(LiveBraillePages, EveryLineIsThePageOfTheWholeStaffsMusicThatHoldsItsEvent) {
    const fs::path corpus = test_support::corpus_dir();
    long compared = 0;
    for (const fs::path& file : {corpus / "tonal-dev" / "bwv17.7.mxl", corpus / "tonal-dev" / "bwv846.mxl",
                                 corpus / "tonal-dev" / "bwv304.mxl", corpus / "tonal-dev" / "bwv120.8-a.mxl",
                                 corpus / "musicxml-test-suite" / "xmlFiles" / "13a-KeySignatures.xml",
                                 corpus / "musicxml-test-suite" / "xmlFiles" / "11a-TimeSignatures.xml"}) {
        const auto document = std::make_shared<const ScoreDocument>(load_score(file));
        expect_whole_staff_pages(document, file.filename().string(), {20, 32, 40, 80}, compared);
    }
    EXPECT_GT(compared, 5000);
}

// ---------------------------------------------------------------------------
// Small scores

// A one-part score of the given measures (their inner MusicXML).
std::string score_text(const std::string& measures) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="4.0"><part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
<part id="P1">)" + measures + "</part></score-partwise>";
}

class SmallScore : public ::testing::Test {
protected:
    std::shared_ptr<const ScoreDocument> load(const std::string& measures) {
        const fs::path file = folder / ("score" + std::to_string(++count) + ".musicxml");
        test_support::write_file(file, score_text(measures));
        path = file;
        document = std::make_shared<const ScoreDocument>(load_score(file));
        return document;
    }
    LiveBrailleController& live(int width = 40) {
        controller = std::make_unique<LiveBrailleController>(channel, LiveBrailleSettings{.width = width});
        controller->configure(true, width);
        controller->set_document(document);
        return *controller;
    }
    // The event's own cells on the line shown for it, from the cursor on.
    std::string cells_at_cursor(const ScoreEvent& event) {
        const std::u32string line = to_utf32(controller->show_event(&event));
        const auto range = controller->_measure({event.part_index, event.staff_number}, event.measure_order())
                               .ranges.at(event.index);
        if (!controller->cursor()) return "(no cursor)";
        return to_utf8(line.substr(*controller->cursor(), range.end - range.start));
    }
    const ScoreEvent& event(int index) const { return document->events.at(static_cast<std::size_t>(index)); }

    test_support::TempDir folder;
    fs::path path;
    int count = 0;
    std::shared_ptr<const ScoreDocument> document;
    RecordingScreenReaderKit kit;
    BrailleService channel{kit};
    std::unique_ptr<LiveBrailleController> controller;
};

std::string note(const std::string& step, int alter, int octave, int duration, const std::string& type,
                 const std::string& more = "") {
    return "<note><pitch><step>" + step + "</step>" + (alter != 0 ? "<alter>" + std::to_string(alter) + "</alter>" : "") +
           "<octave>" + std::to_string(octave) + "</octave></pitch><duration>" + std::to_string(duration) +
           "</duration>" + more + "<type>" + type + "</type></note>";
}

std::string attributes(int fifths, const std::string& mode, const std::string& time, int divisions = 1) {
    const auto slash = time.find('/');
    return "<attributes><divisions>" + std::to_string(divisions) + "</divisions><key><fifths>" +
           std::to_string(fifths) + "</fifths>" + (mode.empty() ? "" : "<mode>" + mode + "</mode>") +
           "</key><time><beats>" + time.substr(0, slash) + "</beats><beat-type>" + time.substr(slash + 1) +
           "</beat-type></time></attributes>";
}

TEST_F(SmallScore, NotesAreSpelledAsWrittenAndMarkedAsTheKeyAndTheMeasureNeed) {
    // G flat major: G flat 6 needs no sign (the key gives it), nor does the
    // left hand's G flat octave; an E sharp, which no MIDI number spells,
    // takes its sharp.
    load("<measure number=\"1\">" + attributes(-6, "", "4/4") +
         "<attributes><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
         "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
         note("G", -1, 6, 4, "whole", "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
         note("G", -1, 2, 4, "whole", "<voice>5</voice><staff>2</staff>") +
         note("G", -1, 3, 4, "whole", "<chord/><voice>5</voice><staff>2</staff>") + "</measure>" +
         "<measure number=\"2\">" + note("E", 1, 5, 4, "whole", "<voice>1</voice>") + "</measure>");
    LiveBrailleController& line = live();
    EXPECT_EQ(line._measure({0, 1}, 1).text, "⠰⠷");
    EXPECT_EQ(line._measure({0, 2}, 1).text, "⠘⠷⠤");  // the left hand counts up from G flat 2
    EXPECT_EQ(line._measure({0, 1}, 2).text, "⠩⠨⠯");
    // The first page: six flats, the time, then the music.
    EXPECT_EQ(line.show_event(&event(0)).substr(0, std::string("⠼⠋⠣⠀⠼⠙⠲⠀⠰⠷").size()), "⠼⠋⠣⠀⠼⠙⠲⠀⠰⠷");
}

TEST_F(SmallScore, AFlatTheMinorKeyGivesTakesNoSignAndANaturalAndTheFlatAgainDo) {
    // G minor (two flats): E flat, E natural, E flat again, D.
    load("<measure number=\"1\">" + attributes(-2, "minor", "4/4") + note("E", -1, 4, 1, "quarter") +
         note("E", 0, 4, 1, "quarter", "<accidental>natural</accidental>") +
         note("E", -1, 4, 1, "quarter", "<accidental>flat</accidental>") + note("D", 0, 4, 1, "quarter") + "</measure>");
    EXPECT_EQ(live()._measure({0, 1}, 1).text, "⠐⠫⠡⠫⠣⠫⠱");
    EXPECT_EQ(document->key_signature_for(event(0)), "G minor");
}

TEST_F(SmallScore, ARestInTheMiddleOfAMeasureTakesTheCursorOnItsOwnCell) {
    load("<measure number=\"1\">" + attributes(0, "", "4/4") + note("C", 0, 5, 1, "quarter") +
         "<note><rest/><duration>1</duration><type>quarter</type></note>" + note("E", 0, 5, 1, "quarter") +
         note("G", 0, 5, 1, "quarter") + "</measure>");
    live();
    EXPECT_EQ(controller->show_event(&event(1)), "⠼⠙⠲⠀⠨⠹⠧⠫⠳" + to_utf8(std::u32string(31, U'\u2800')));
    EXPECT_EQ(controller->cursor(), 6u);  // the rest's ⠧, not E's cell after it
    const std::string expected[] = {"⠨⠹", "⠧", "⠫", "⠳"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cells_at_cursor(event(i)), expected[i]) << i;
}

TEST_F(SmallScore, EachVoiceOfAMeasureOwnsTheCellsWrittenForIt) {
    // Voice 1: C5 half, G4 and A4 quarters; voice 2: E4 half, D4 half.
    load("<measure number=\"1\">" + attributes(0, "", "4/4") + note("C", 0, 5, 2, "half", "<voice>1</voice>") +
         note("G", 0, 4, 1, "quarter", "<voice>1</voice>") + note("A", 0, 4, 1, "quarter", "<voice>1</voice>") +
         "<backup><duration>4</duration></backup>" + note("E", 0, 4, 2, "half", "<voice>2</voice>") +
         note("D", 0, 4, 2, "half", "<voice>2</voice>") + "</measure>");
    live();
    EXPECT_EQ(controller->_measure({0, 1}, 1).text, "⠨⠝⠐⠳⠪⠣⠜⠐⠏⠕");
    // By time: C5, E4 (voice 2), then G4, D4 and A4.
    std::map<std::string, std::string> by_name;
    for (const ScoreEvent& each : document->events) by_name[each.event_name()] = cells_at_cursor(each);
    EXPECT_EQ(by_name["C5"], "⠨⠝");
    EXPECT_EQ(by_name["G4"], "⠐⠳");
    EXPECT_EQ(by_name["A4"], "⠪");
    EXPECT_EQ(by_name["E4"], "⠐⠏");  // after the in-accord sign, on the note
    EXPECT_EQ(by_name["D4"], "⠕");
}

TEST_F(SmallScore, AnUnnumberedBarKeepsItsPlaceItsTimeSignatureAndItsNumber) {
    // Measures 1 and 2 in 4/4, an unnumbered bar in 3/4, then 3 and 4 in 4/4.
    load("<measure number=\"1\">" + attributes(0, "", "4/4") + note("C", 0, 5, 4, "whole") + "</measure>" +
         "<measure number=\"2\">" + note("D", 0, 5, 4, "whole") + "</measure>" +
         "<measure number=\"X1\" implicit=\"yes\"><attributes><time><beats>3</beats><beat-type>4</beat-type></time>"
         "</attributes>" + note("E", 0, 5, 3, "half", "<dot/>") + "</measure>" +
         "<measure number=\"3\"><attributes><time><beats>4</beats><beat-type>4</beat-type></time></attributes>" +
         note("F", 0, 5, 4, "whole") + "</measure>" + "<measure number=\"4\">" + note("G", 0, 5, 4, "whole") +
         "</measure>");
    ASSERT_EQ(document->events.size(), 5u);
    // The unnumbered bar is named above the last bar, and stays third in order.
    EXPECT_EQ(event(2).measure_number, 5);
    EXPECT_EQ(event(2).measure_position, 3);
    EXPECT_THAT(live()._measure_positions({0, 1}), ElementsAre(1, 2, 3, 4, 5));
    EXPECT_EQ(document->time_signature_for(event(2)), "3/4");
    EXPECT_EQ(document->time_signature_for(event(3)), "4/4");
    EXPECT_THAT(document->context_for(event(2)), HasSubstr("Time signature: 3/4\n"));
    EXPECT_THAT(document->context_for(event(2)), HasSubstr("Measure 5, beat 1."));
    // Every bar from it to the end shows its own cells under the cursor (each
    // measure on the line opens with an octave mark).
    const std::string expected[] = {"⠨⠽", "⠨⠵", "⠨⠏⠄", "⠨⠿", "⠨⠷"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cells_at_cursor(event(i)), expected[i]) << i;
    // Moving by measure goes through it in its place.
    EXPECT_EQ(navigation::to_neighbouring_measure(document->events, event(1), 1).index, 2);
    EXPECT_EQ(navigation::to_neighbouring_measure(document->events, event(2), 1).index, 3);
    EXPECT_EQ(navigation::to_neighbouring_measure(document->events, event(3), -1).index, 2);
    // Its phrase block is the first four bars, spoken by their numbers.
    const ScoreAnalysis analysis = analyse_score(document);
    EXPECT_EQ(analysis.phrase_for(event(2)), (PhraseRegion{1, 1, 3}));
    EXPECT_EQ(analysis.phrase_for(event(4)), (PhraseRegion{2, 4, 4}));
    // The line: the bars in the file's order, each change of time before its
    // bar, after the time in force at the cursor (4/4 in the last bar, 3/4 in
    // the unnumbered one).
    EXPECT_TRUE(controller->show_event(&event(4)).starts_with("⠼⠙⠲⠀⠨⠽⠀⠨⠵⠀⠼⠉⠲⠀⠨⠏⠄⠀⠼⠙⠲⠀⠨⠿⠀⠨⠷"))
        << controller->show_event(&event(4));
    EXPECT_TRUE(controller->show_event(&event(2)).starts_with("⠼⠉⠲⠀⠨⠽⠀⠨⠵⠀⠼⠉⠲⠀⠨⠏⠄"))
        << controller->show_event(&event(2));
}

TEST_F(SmallScore, BarsFourAndFourAAreTwoMeasures) {
    load("<measure number=\"3\">" + attributes(0, "", "2/4") + note("C", 0, 5, 2, "half") + "</measure>" +
         "<measure number=\"4\">" + note("D", 0, 5, 2, "half") + "</measure>" + "<measure number=\"4a\">" +
         note("E", 0, 5, 1, "quarter") + note("F", 0, 5, 1, "quarter") + "</measure>" + "<measure number=\"5\">" +
         note("G", 0, 5, 2, "half") + "</measure>");
    ASSERT_EQ(document->events.size(), 5u);
    EXPECT_EQ(event(1).measure_number, 4);
    EXPECT_EQ(event(2).measure_number, 4);  // spoken as the file numbers it
    LiveBrailleController& line = live();
    EXPECT_THAT(line._measure_positions({0, 1}), ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(line._measure({0, 1}, 2).text, "⠨⠕");
    EXPECT_EQ(line._measure({0, 1}, 3).text, "⠨⠫⠻");
    const std::string expected[] = {"⠨⠝", "⠨⠕", "⠨⠫", "⠻", "⠨⠗"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cells_at_cursor(event(i)), expected[i]) << i;
    EXPECT_EQ(navigation::to_neighbouring_measure(document->events, event(1), 1).index, 2);  // from "4" to "4a"
    EXPECT_EQ(document->events_at_position(3).size(), 2u);
    EXPECT_EQ(document->events_at_position(2).size(), 1u);
}

TEST_F(SmallScore, TheFocusedPreviewOfATripletWritesItsValue) {
    load("<measure number=\"1\"><attributes><divisions>3</divisions></attributes>" +
         note("C", 0, 5, 1, "eighth", "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                                      "</time-modification>") +
         note("D", 0, 5, 1, "eighth", "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                                      "</time-modification>") +
         note("E", 0, 5, 1, "eighth", "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                                      "</time-modification>") +
         note("F", 0, 5, 3, "quarter") + "</measure>");
    const std::string written[] = {"⠆⠨⠙", "⠆⠨⠑", "⠆⠨⠋"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        FocusedBraille preview;
        ASSERT_NO_THROW(preview = focused_item_to_braille(*document, event(i)));
        EXPECT_EQ(preview.unicode_braille, written[i]);
    }
}

TEST_F(SmallScore, AValueBrailleCannotWriteIsANoteForItAloneBesideTheOtherVoice) {
    // A viola's three quarters, and in a second voice a rest of one division
    // (of 480 to the quarter) with no type.
    load("<measure number=\"1\">" + attributes(0, "", "3/4", 480) + "<attributes><clef><sign>C</sign><line>3</line></clef></attributes>" +
         note("C", 0, 4, 480, "quarter", "<voice>1</voice>") + note("D", 0, 4, 480, "quarter", "<voice>1</voice>") +
         note("E", 0, 4, 480, "quarter", "<voice>1</voice>") + "<backup><duration>1440</duration></backup>" +
         "<note><rest/><duration>1</duration><voice>2</voice></note></measure>");
    const std::string voice_one = "⠐⠹⠱⠫";
    const std::string note_text = "⠈⠨⠣";
    const std::string measure = live()._measure({0, 1}, 1).text;
    EXPECT_TRUE(measure.starts_with(voice_one + "⠣⠜")) << measure;
    EXPECT_THAT(measure, HasSubstr(note_text));
    EXPECT_EQ(cells_at_cursor(event(0)), "⠐⠹");
    // The export writes the same and names the measure.
    const braille::Translation exported =
        braille::translate_score_noting(notation::read_score_file(path), braille::transcriber_options());
    EXPECT_THAT(exported.braille, HasSubstr(voice_one));
    ASSERT_EQ(exported.unwritten.size(), 1u);
    EXPECT_THAT(exported.unwritten[0], HasSubstr("a rest lasting 1/480 quarter notes"));
}

// A measure that begins a new key or time has the signature before it on the
// line, as in the export; the cursor stays on the note.
TEST_F(SmallScore, AMeasureThatBeginsANewKeyOrTimeHasTheSignatureBeforeIt) {
    load("<measure number=\"1\">" + attributes(2, "", "2/4") + note("C", 1, 5, 2, "half") + "</measure>" +
         "<measure number=\"2\">" + attributes(0, "", "3/4") + note("C", 0, 5, 3, "half", "<dot/>") + "</measure>" +
         "<measure number=\"3\">" + note("D", 0, 5, 3, "half", "<dot/>") + "</measure>");
    LiveBrailleController& line = live();
    EXPECT_EQ(line._measure({0, 1}, 1).text, "⠨⠝");
    // D major to C major: two naturals cancel its sharps, then 3/4.
    EXPECT_EQ(line._measure({0, 1}, 2).text, "⠡⠡⠼⠉⠲⠀⠨⠝⠄");
    EXPECT_EQ(line._measure({0, 1}, 3).text, "⠨⠕⠄");
    EXPECT_EQ(cells_at_cursor(event(1)), "⠨⠝⠄");
    EXPECT_TRUE(controller->show_event(&event(0)).starts_with("⠩⠩⠀⠼⠃⠲⠀⠨⠝⠀⠡⠡⠼⠉⠲⠀⠨⠝⠄⠀⠨⠕⠄"))
        << controller->show_event(&event(0));
}

// Each staff of a piano part reads its own key: G major above, F major and
// then B flat major below.
TEST_F(SmallScore, EachStaffShowsAndReadsItsOwnKey) {
    load("<measure number=\"1\"><attributes><divisions>1</divisions><key number=\"1\"><fifths>1</fifths></key>"
         "<key number=\"2\"><fifths>-1</fifths></key><time><beats>4</beats><beat-type>4</beat-type></time>"
         "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
         "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
         note("G", 0, 4, 4, "whole", "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
         note("B", -1, 2, 4, "whole", "<voice>5</voice><staff>2</staff>") + "</measure>" +
         "<measure number=\"2\"><attributes><key number=\"2\"><fifths>-2</fifths></key></attributes>" +
         note("E", 0, 4, 4, "whole", "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
         note("E", -1, 3, 4, "whole", "<voice>5</voice><staff>2</staff>") + "</measure>");
    ASSERT_EQ(document->events.size(), 4u);
    LiveBrailleController& line = live();
    const auto on_staff = [&](int staff, int measure) -> const ScoreEvent& {
        for (const ScoreEvent& each : document->events)
            if (each.staff_number == staff && each.measure_number == measure) return each;
        throw std::logic_error("no such event");
    };
    EXPECT_TRUE(line.show_event(&on_staff(1, 1)).starts_with("⠩⠀⠼⠙⠲⠀⠐⠷")) << line.show_event(&on_staff(1, 1));
    EXPECT_TRUE(line.show_event(&on_staff(2, 1)).starts_with("⠣⠀⠼⠙⠲⠀⠘⠾")) << line.show_event(&on_staff(2, 1));
    // E natural is in G major: no sign, and no signature on the upper staff.
    EXPECT_EQ(line._measure({0, 1}, 2).text, "⠐⠯");
    // E flat is in B flat major, which stands before the lower staff's measure.
    EXPECT_EQ(line._measure({0, 2}, 2).text, "⠣⠣⠀⠸⠯");
    EXPECT_TRUE(line.show_event(&on_staff(2, 2)).starts_with("⠣⠣⠀⠼⠙⠲⠀⠘⠾⠀⠣⠣⠀⠸⠯")) << line.show_event(&on_staff(2, 2));
}

// The pedal marks and the hairpin of the left hand stand in the left hand's
// music only.
TEST_F(SmallScore, ADirectionOfOneStaffStaysOnThatStaff) {
    load("<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
         "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
         "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>" +
         note("C", 0, 5, 4, "whole", "<voice>1</voice>") + "<backup><duration>4</duration></backup>" +
         "<direction><direction-type><pedal type=\"start\"/></direction-type><staff>2</staff></direction>"
         "<direction><direction-type><wedge type=\"crescendo\"/></direction-type><staff>2</staff></direction>" +
         note("C", 0, 3, 2, "half", "<voice>5</voice><staff>2</staff>") + note("G", 0, 3, 2, "half", "<voice>5</voice><staff>2</staff>") +
         "<direction><direction-type><pedal type=\"stop\"/></direction-type><offset>-1</offset><staff>2</staff></direction>"
         "<direction><direction-type><wedge type=\"stop\"/></direction-type><staff>2</staff></direction></measure>");
    LiveBrailleController& line = live();
    EXPECT_EQ(line._measure({0, 1}, 1).text, "⠨⠽");
    // A crescendo over the two halves, the pedal pressed after the first and
    // released after the second.
    EXPECT_EQ(line._measure({0, 2}, 1).text, "⠜⠉⠸⠝⠣⠉⠗⠸⠣⠉⠜⠒");
}

// A dynamic moved back by its offset is the dynamic of the note it stands
// at: on the line and in the model.
TEST_F(SmallScore, ADirectionsOffsetPlacesItAtItsNote) {
    load("<measure number=\"1\">" + attributes(0, "", "4/4") + note("C", 0, 5, 1, "quarter") +
         note("D", 0, 5, 1, "quarter") +
         "<direction><direction-type><dynamics><p/></dynamics></direction-type><offset>-1</offset></direction>" +
         note("E", 0, 5, 2, "half") + "</measure>");
    EXPECT_EQ(live()._measure({0, 1}, 1).text, "⠨⠹⠜⠏⠨⠱⠏");
    EXPECT_EQ(event(0).dynamic.str(), "");
    EXPECT_EQ(event(1).dynamic.str(), "p");
    EXPECT_EQ(event(2).dynamic.str(), "p");
}

// A piano piece of 600 measures: the right hand's beats in quarters, eighths,
// sixteenths and chords, the left hand's in quarters and rests, a new key
// every 150 measures (of another width each, so that the first page's room
// changes along the staff) and three beats a bar in measures 301 to 450.
// Each staff is longer than the stretches the loading thread joins, which
// its threads share.
TEST_F(SmallScore, ALongStaffsLinesAreItsWholeMusicsPagesWhetherPreparedOrNot) {
    constexpr int MEASURES = 600;
    const int keys[] = {0, 3, -4, 6};
    static constexpr char steps[] = "CDEFGAB";
    const auto step = [](int at) { return std::string(1, steps[at % 7]); };
    std::string measures;
    for (int m = 1; m <= MEASURES; ++m) {
        const int beats = m >= 301 && m <= 450 ? 3 : 4;
        measures += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1)
            measures += attributes(0, "major", "4/4", 4) +
                        "<attributes><staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                        "<clef number=\"2\"><sign>F</sign><line>4</line></clef></attributes>";
        else if (m % 150 == 1)
            measures += "<attributes><key><fifths>" + std::to_string(keys[m / 150]) + "</fifths></key></attributes>";
        if (m == 301) measures += "<attributes><time><beats>3</beats><beat-type>4</beat-type></time></attributes>";
        if (m == 451) measures += "<attributes><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
        for (int b = 0; b < beats; ++b) {
            const int at = m * 3 + b;
            switch ((m + b) % 4) {
                case 0: measures += note(step(at), 0, 4, 4, "quarter", "<voice>1</voice>"); break;
                case 1:
                    for (int i = 0; i < 2; ++i) measures += note(step(at + i), 0, 5, 2, "eighth", "<voice>1</voice>");
                    break;
                case 2:
                    for (int i = 0; i < 4; ++i) measures += note(step(at + 2 * i), 0, 4, 1, "16th", "<voice>1</voice>");
                    break;
                default:
                    measures += note(step(at), 0, 4, 4, "quarter", "<voice>1</voice>") +
                                note(step(at + 2), 0, 4, 4, "quarter", "<chord/><voice>1</voice>") +
                                note(step(at + 4), 0, 4, 4, "quarter", "<chord/><voice>1</voice>");
            }
        }
        measures += "<backup><duration>" + std::to_string(beats * 4) + "</duration></backup>";
        for (int b = 0; b < beats; ++b) {
            if ((m + b) % 3 == 0) measures += "<note><rest/><duration>4</duration><voice>5</voice><type>quarter</type><staff>2</staff></note>";
            else measures += note(step(m + b), 0, 3, 4, "quarter", "<voice>5</voice><staff>2</staff>");
        }
        measures += "</measure>";
    }
    load(measures);
    long compared = 0;
    expect_whole_staff_pages(document, "600 measures", {20, 32, 40, 80}, compared);
    EXPECT_GT(compared, 4 * 4000);
}

}  // namespace
}  // namespace brisel
