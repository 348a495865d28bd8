// The engraved view's page in a real browser engine (headless Chromium) with
// the staged engraver: its title reports, highlighting, clamping, matching of
// events to drawn items, error display and the polling limit.
#include "brisel/engraved_view/visual_score.hpp"
#include "brisel/engraved_view/visual_score_page.hpp"

#include "brisel/support/base64.hpp"
#include "support/engraved_scores.hpp"
#include "support/headless_chromium.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace brisel::visual_score {
namespace {

namespace fs = std::filesystem;
using test_support::HeadlessChromium;
using test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using test_support::engraved_fixture;

std::string js_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

std::string load_call(const fs::path& score) {
    return "window.lirovelLoadMusicXml(" + js_string(base64_encode(test_support::read_file(score))) + ")";
}

// The colour in which the first highlighted item is painted.
constexpr const char* HIGHLIGHT_FILL = R"JS(
  getComputedStyle(document.querySelector(
      ".lirovel-current use, .lirovel-waiting use, .lirovel-correct use, .lirovel-incorrect use, .lirovel-listening use")).fill
)JS";

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(fs::exists(test_support::app_dir() / VEROVIO_FOLDER / VEROVIO_SCRIPT))
            << "the engraver is not staged: run scripts/setup and build again";
    }

    // Writes the page, its engraver at `engraver`, and opens it.
    std::string write_page(const std::string& engraver) {
        const fs::path page = folder / "page.html";
        test_support::write_file(page, html_page(engraver, make_script_nonce()));
        return file_url(page);
    }
    std::string staged_engraver() const { return verovio_url(test_support::app_dir()); }

    void open_ready_page() {
        browser.open(write_page(staged_engraver()));
        ASSERT_TRUE(test_support::eventually([&] { return browser.title() != "BOOTING"; }, std::chrono::seconds(60)));
        ASSERT_THAT(browser.title(), StartsWith("VRV_READY|"));
    }
    std::string load(const std::string& name) {
        browser.evaluate(load_call(engraved_fixture(name)));
        return browser.title();
    }
    std::string banner() { return browser.evaluate("document.getElementById('banner').textContent").get<std::string>(); }
    std::string highlighted() { return browser.evaluate(test_support::HIGHLIGHTED_ITEMS_SCRIPT).get<std::string>(); }
    std::string show(const std::string& arguments) {
        return browser.evaluate("String(window.lirovelShowIndex(" + arguments + "))").get<std::string>();
    }

    TempDir folder;
    HeadlessChromium browser;
};

TEST_F(PageTest, ReportsTheEngraverReadyThenEngravesAScoreAndHighlightsItsFirstItem) {
    open_ready_page();
    const std::string version = browser.title().substr(std::string("VRV_READY|").size());
    EXPECT_THAT(version, StartsWith("6.3.0"));
    EXPECT_EQ(banner(), "Verovio ready. Waiting for score data…");

    // 3 chord notes, a note and a rest above; a note, a rest and a note below.
    EXPECT_EQ(load("chords-two-staves.musicxml"), "READY|" + version + ":1:8");
    EXPECT_EQ(highlighted(), "0:lirovel-current") << "the first item, without scrolling";
    EXPECT_EQ(banner(), "Visual item 1 of 8");
    EXPECT_EQ(browser.evaluate(HIGHLIGHT_FILL), "rgb(176, 20, 90)");
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('#notation > .page > svg').length"), 1);
}

TEST_F(PageTest, ClampsPositionsThatAreOutOfRangeOrNotWholeNumbers) {
    open_ready_page();
    ASSERT_THAT(load("chords-two-staves.musicxml"), StartsWith("READY|"));
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // arguments, returned text, highlighted item
        {"2.7, 'current'", "3", "2:lirovel-current"},
        {"'not a number', 'current'", "1", "0:lirovel-current"},
        {"-4, 'current'", "1", "0:lirovel-current"},
        {"999, 'current'", "8", "7:lirovel-current"},
        {"Infinity, 'current'", "1", "0:lirovel-current"},
        {"'5', 'waiting'", "6", "5:lirovel-waiting"},
    };
    for (const auto& [arguments, returned, item] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(show(arguments), returned);
        EXPECT_EQ(highlighted(), item);
        EXPECT_EQ(banner(), "Visual item " + returned + " of 8");
    }
}

TEST_F(PageTest, PaintsEachHighlightStateInItsColour) {
    open_ready_page();
    ASSERT_THAT(load("chords-two-staves.musicxml"), StartsWith("READY|"));
    const std::map<std::string, std::string> colours = {
        {"current", "rgb(176, 20, 90)"},   {"waiting", "rgb(21, 101, 192)"}, {"correct", "rgb(21, 128, 61)"},
        {"incorrect", "rgb(198, 40, 40)"}, {"listening", "rgb(106, 27, 154)"},
    };
    for (const auto& [state, colour] : colours) {
        SCOPED_TRACE(state);
        show("3, " + js_string(state));
        EXPECT_EQ(browser.evaluate(HIGHLIGHT_FILL), colour);
        // Re-colouring keeps the item and paints the new state.
        browser.evaluate("window.lirovelSetState('current')");
        EXPECT_EQ(highlighted(), "3:lirovel-current");
        browser.evaluate("window.lirovelSetState(" + js_string(state) + ")");
        EXPECT_EQ(highlighted(), "3:lirovel-" + state);
    }
    // An empty state is "current"; an unknown one is kept but drawn as "current".
    show("1, ''");
    EXPECT_EQ(highlighted(), "1:lirovel-current");
    show("1, 'sparkling'");
    EXPECT_EQ(highlighted(), "1:lirovel-current");
    EXPECT_EQ(browser.evaluate(HIGHLIGHT_FILL), "rgb(176, 20, 90)");
    // The bounding boxes the engraver adds stay invisible under a highlight.
    EXPECT_EQ(browser.evaluate("getComputedStyle(document.querySelector('.lirovel-current g.bounding-box rect')).fill"),
              "rgba(0, 0, 0, 0)");
}

TEST_F(PageTest, TheLastRequestedStateCarriesOverToTheNextScore) {
    open_ready_page();
    ASSERT_THAT(load("chords-two-staves.musicxml"), StartsWith("READY|"));
    browser.evaluate("window.lirovelSetState('listening')");
    ASSERT_THAT(load("flute-and-piano.musicxml"), StartsWith("READY|"));
    EXPECT_EQ(highlighted(), "0:lirovel-listening");
    EXPECT_EQ(banner(), "Visual item 1 of 3");
}

TEST_F(PageTest, MatchesAnEventToItsDrawnItemsByTimePitchAndStaff) {
    open_ready_page();
    ASSERT_THAT(load("chords-two-staves.musicxml"), StartsWith("READY|"));
    // Event positions are those of the score's event list, which differs
    // from the drawing order; the description finds the right items.
    struct Case {
        std::string event;
        std::string returned;
        std::string items;
    };
    const std::vector<Case> cases = {
        {"0, 'current', {onset: 0, staff: 1, pitches: [72, 76, 79], rest: false}", "1",
         "0:lirovel-current 1:lirovel-current 2:lirovel-current"},
        {"1, 'current', {onset: 0, staff: 2, pitches: [48], rest: false}", "6", "5:lirovel-current"},
        {"2, 'current', {onset: 1, staff: 1, pitches: [74], rest: false}", "4", "3:lirovel-current"},
        {"3, 'current', {onset: 2, staff: 1, pitches: [], rest: true}", "5", "4:lirovel-current"},
        {"4, 'waiting', {onset: 2, staff: 2, pitches: [], rest: true}", "7", "6:lirovel-waiting"},
        {"5, 'current', {onset: 3, staff: 2, pitches: [43], rest: false}", "8", "7:lirovel-current"},
        // Nothing drawn fits: the position decides, as without a description.
        {"2, 'current', {onset: 2, staff: 1, pitches: [61], rest: false}", "3", "2:lirovel-current"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(show(c.event), c.returned);
        EXPECT_EQ(highlighted(), c.items);
    }
    // A chord's notes are re-coloured together.
    show("0, 'current', {onset: 0, staff: 1, pitches: [72, 76, 79], rest: false}");
    browser.evaluate("window.lirovelSetState('correct')");
    EXPECT_EQ(highlighted(), "0:lirovel-correct 1:lirovel-correct 2:lirovel-correct");
}

TEST_F(PageTest, TheStaffTellsApartTheSamePitchInTwoParts) {
    open_ready_page();
    ASSERT_THAT(load("flute-and-piano.musicxml"), StartsWith("READY|"));
    EXPECT_EQ(show("1, 'current', {onset: 0, staff: 2, pitches: [72], rest: false}"), "2");
    EXPECT_EQ(highlighted(), "1:lirovel-current");
    EXPECT_EQ(show("0, 'current', {onset: 0, staff: 1, pitches: [72], rest: false}"), "1");
    EXPECT_EQ(highlighted(), "0:lirovel-current");
}

TEST_F(PageTest, AScoreWithoutNotesOrRestsIsReadyWithNoItems) {
    open_ready_page();
    EXPECT_THAT(load("no-notes.musicxml"), ::testing::EndsWith(":1:0"));
    EXPECT_EQ(banner(), "Verovio ready. Waiting for score data…");
    EXPECT_EQ(show("0, 'current'"), "NO_ELEMENTS");
    EXPECT_EQ(highlighted(), "");
    browser.evaluate("window.lirovelSetState('waiting')");
    EXPECT_EQ(highlighted(), "");
}

TEST_F(PageTest, ARejectedScoreShowsItsErrorAsTextAndALaterScoreStillLoads) {
    open_ready_page();
    // The engraver takes almost any text as MusicXML; make it refuse this one.
    browser.evaluate(R"JS(
        window.realLoadData = verovio.toolkit.prototype.loadData;
        verovio.toolkit.prototype.loadData = function () { return false; };
    )JS");
    browser.evaluate(load_call(engraved_fixture("chords-two-staves.musicxml")));
    browser.evaluate("verovio.toolkit.prototype.loadData = window.realLoadData");
    EXPECT_EQ(browser.title(), "ERROR|Error: Verovio rejected the MusicXML data");
    EXPECT_THAT(browser.evaluate("document.querySelector('#notation > .error').textContent").get<std::string>(),
                HasSubstr("Verovio rejected the MusicXML data"));
    EXPECT_EQ(browser.evaluate("document.getElementById('notation').children.length"), 1);
    EXPECT_EQ(show("0, 'current'"), "NO_ELEMENTS");

    // Text that is not Base64 fails in decoding, and the error is text, not markup.
    browser.evaluate("window.lirovelLoadMusicXml('<img src=x>***')");
    EXPECT_THAT(browser.title(), StartsWith("ERROR|InvalidCharacterError: "));
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('#notation img').length"), 0);
    // Bytes that are not UTF-8.
    browser.evaluate("window.lirovelLoadMusicXml(" + js_string(base64_encode("\xC3\x28")) + ")");
    EXPECT_THAT(browser.title(), StartsWith("ERROR|TypeError: "));

    EXPECT_THAT(load("chords-two-staves.musicxml"), StartsWith("READY|"));
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('#notation .error').length"), 0);
}

TEST_F(PageTest, AScoreSentInPiecesIsEngravedAsAWhole) {
    open_ready_page();
    const std::string score = base64_encode(test_support::read_file(engraved_fixture("chords-two-staves.musicxml")));
    // Pieces of another score left over from a load that was given up.
    browser.evaluate("window.lirovelAppendMusicXml('PHdyb25n', true)");
    const std::vector<std::string> scripts = visual_score::load_scripts(score, 500);
    ASSERT_GT(scripts.size(), 2u);
    for (const std::string& script : scripts) browser.evaluate(script);
    EXPECT_THAT(browser.title(), StartsWith("READY|"));
    EXPECT_THAT(browser.title(), ::testing::EndsWith(":8")) << "the score's eight drawn notes and rests";
}

TEST_F(PageTest, AScoreStoredAsUtf16IsEngraved) {
    open_ready_page();
    const visual_score::PreparedScore prepared =
        visual_score::prepare_score(engraved_fixture("utf16-flute-and-piano.musicxml"), visual_score::write_midi_as_musicxml);
    ASSERT_EQ(prepared.error, "");
    browser.evaluate("window.lirovelLoadMusicXml(" + js_string(prepared.musicxml_base64) + ")");
    EXPECT_THAT(browser.title(), StartsWith("READY|"));
    EXPECT_EQ(browser.evaluate("document.querySelectorAll('#notation .error').length"), 0);
}

TEST_F(PageTest, MarkupInsideTheNotationCanNeitherRunNorLoadAnything) {
    open_ready_page();
    ASSERT_THAT(load("chords-two-staves.musicxml"), StartsWith("READY|"));
    // What a flaw in the engraver could let a score put into the page.
    browser.evaluate(R"JS(
        window.loaded = [];
        document.addEventListener("securitypolicyviolation", function (e) { window.loaded.push(e.violatedDirective); });
        document.querySelector(".page").insertAdjacentHTML("beforeend",
            '<img src="x" onerror="document.title=\'taken\'">' +
            '<iframe src="file:///etc/hostname"></iframe>' +
            '<svg><image href="file:///etc/hostname"/></svg>');
        var s = document.createElement("script");
        s.src = "data:text/javascript,document.title='taken'";
        document.body.appendChild(s);
    )JS");
    ASSERT_TRUE(test_support::eventually(
        [&] { return browser.evaluate("window.loaded.length").get<int>() >= 3; }, std::chrono::seconds(10)));
    EXPECT_THAT(browser.title(), StartsWith("READY|"));
    const std::string blocked = browser.evaluate("window.loaded.join(' ')").get<std::string>();
    EXPECT_THAT(blocked, HasSubstr("script-src"));
    EXPECT_THAT(blocked, HasSubstr("frame-src"));
    EXPECT_THAT(blocked, HasSubstr("img-src"));
}

TEST_F(PageTest, AScoreBeforeTheEngraverIsReadyAndAMissingEngraverAreReportedAsErrors) {
    // The page's timers run when the test says so, and their delays are kept.
    browser.run_before_each_page(R"JS(
        window.timerDelays = [];
        window.timerQueue = [];
        window.setTimeout = function (callback, delay) {
            window.timerDelays.push(delay);
            window.timerQueue.push(callback);
            return window.timerQueue.length;
        };
        window.runTimers = function (count) {
            for (var i = 0; i < count && window.timerQueue.length; i += 1) window.timerQueue.shift()();
        };
    )JS");
    browser.open(write_page(file_url(folder / "absent" / VEROVIO_SCRIPT)));
    EXPECT_EQ(browser.title(), "BOOTING");
    EXPECT_EQ(banner(), "Waiting for Verovio WebAssembly…");

    browser.evaluate(load_call(engraved_fixture("chords-two-staves.musicxml")));
    EXPECT_EQ(browser.title(), "ERROR|Verovio is not ready");
    EXPECT_EQ(browser.evaluate("document.getElementById('notation').children.length"), 0);

    // The engraver is looked for at start and then every 50 ms: the 301st look,
    // 15 seconds after the first, gives up.
    browser.evaluate("document.title = 'BOOTING'");
    browser.evaluate("window.runTimers(299)");
    EXPECT_EQ(browser.title(), "BOOTING");
    EXPECT_EQ(browser.evaluate("window.timerDelays.length"), 300);
    browser.evaluate("window.runTimers(1)");
    EXPECT_EQ(browser.title(), "ERROR|" + std::string(MISSING_ENGRAVER_TEXT));
    EXPECT_EQ(browser.evaluate("window.timerDelays.reduce(function (a, b) { return a + b; }, 0)"), 15'000);
    EXPECT_EQ(browser.evaluate("window.timerQueue.length"), 0) << "no more looks";
    EXPECT_EQ(banner(), "Waiting for Verovio WebAssembly…");
}

}  // namespace
}  // namespace brisel::visual_score
