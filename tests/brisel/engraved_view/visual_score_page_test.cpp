// The texts of the engraved view's page protocol: the page itself, the three
// script calls, the title reports and the ready message.
#include "brisel/engraved_view/visual_score_page.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace brisel::visual_score {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PageText, FillsEveryPlaceholderAndAllowsOnlyItsOwnTwoScripts) {
    const std::string page = html_page("file:///opt/lirovel/verovio/verovio-toolkit-wasm.js", "N0nce+/=");
    EXPECT_THAT(page, Not(HasSubstr("__")));
    EXPECT_THAT(page, HasSubstr("<html lang=\"en\">"));
    EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\">"));
    EXPECT_THAT(page, HasSubstr("<title>BOOTING</title>"));
    EXPECT_THAT(page, HasSubstr("<div id=\"banner\">Loading Verovio WebAssembly…</div>"));
    EXPECT_THAT(page, HasSubstr("<script nonce=\"N0nce+/=\" defer "
                                "src=\"file:///opt/lirovel/verovio/verovio-toolkit-wasm.js\"></script>"));
    std::vector<std::string> tags;
    for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
        tags.push_back(page.substr(at, page.find('>', at) - at + 1));
    ASSERT_EQ(tags.size(), 2u);
    for (const auto& tag : tags) EXPECT_THAT(tag, HasSubstr("nonce=\"N0nce+/=\""));
    EXPECT_THAT(page, HasSubstr("content=\"default-src 'none'; script-src 'nonce-N0nce+/=' "));
    EXPECT_THAT(page, HasSubstr("report(\"ERROR\", \"Verovio JavaScript did not load. Check that"));
}

TEST(PageText, EachPageGetsAFreshNonce) {
    std::set<std::string> nonces;
    for (int i = 0; i < 20; ++i) nonces.insert(make_script_nonce());
    EXPECT_EQ(nonces.size(), 20u);
    EXPECT_EQ(nonces.begin()->size(), 24u) << "18 random bytes";
}

TEST(PageText, FileAddressesEscapeEverythingButPlainPathCharacters) {
    EXPECT_EQ(file_url("/opt/lirovel/verovio/verovio-toolkit-wasm.js"),
              "file:///opt/lirovel/verovio/verovio-toolkit-wasm.js");
    EXPECT_EQ(file_url("/home/ana/Mes partitions/#1 \"ré\"%?&.js"),
              "file:///home/ana/Mes%20partitions/%231%20%22r%C3%A9%22%25%3F%26.js");
    EXPECT_EQ(verovio_url("/opt/Lirovel app"), "file:///opt/Lirovel%20app/verovio/verovio-toolkit-wasm.js");
    EXPECT_EQ(page_base_url("/opt/Lirovel app"), "file:///opt/Lirovel%20app/verovio/");
}

TEST(PageText, StatesOutsideTheFiveBecomeCurrent) {
    for (const std::string_view state : HIGHLIGHT_STATES) EXPECT_EQ(normalise_state(state), state);
    for (const std::string_view state : {"", "Current", "WAITING", " correct", "sparkling"})
        EXPECT_EQ(normalise_state(state), "current") << state;
}

TEST(PageText, ALargeScoreGoesToThePageInPieces) {
    const struct {
        std::string score;
        std::vector<std::string> scripts;
    } cases[] = {
        {"ABCD", {"window.lirovelLoadMusicXml(\"ABCD\");"}},
        {"ABCDE", {"window.lirovelAppendMusicXml(\"ABCD\",true);", "window.lirovelLoadMusicXml(\"E\");"}},
        {"ABCDEFGHIJ",
         {"window.lirovelAppendMusicXml(\"ABCD\",true);", "window.lirovelAppendMusicXml(\"EFGH\",false);",
          "window.lirovelLoadMusicXml(\"IJ\");"}},
    };
    for (const auto& c : cases) EXPECT_EQ(load_scripts(c.score, 4), c.scripts) << c.score;
}

TEST(PageText, ScriptCallsWriteTheirArgumentsAsJson) {
    EXPECT_EQ(load_script("PHNjb3JlLz4="), "window.lirovelLoadMusicXml(\"PHNjb3JlLz4=\");");
    EXPECT_EQ(show_script(12, "waiting", std::nullopt), "window.lirovelShowIndex(12,\"waiting\");");
    EXPECT_EQ(state_script("incorrect"), "window.lirovelSetState(\"incorrect\");");
    EXPECT_EQ(state_script("a\"b\\c"), "window.lirovelSetState(\"a\\\"b\\\\c\");");

    EventTarget chord{2.5, 3, {60, 64, 67}, false};
    EXPECT_EQ(show_script(4, "current", chord),
              "window.lirovelShowIndex(4,\"current\",{\"onset\":2.5,\"pitches\":[60,64,67],\"rest\":false,"
              "\"staff\":3});");
    EventTarget rest{0.0, std::nullopt, {}, true};
    EXPECT_EQ(show_script(0, "current", rest),
              "window.lirovelShowIndex(0,\"current\",{\"onset\":0.0,\"pitches\":[],\"rest\":true});");
}

TEST(PageText, TitlesAreReadByTheirKind) {
    using Kind = TitleReport::Kind;
    const std::vector<std::tuple<std::string, Kind, std::string>> cases = {
        {"VRV_READY|6.3.0-425dd7b", Kind::verovio_ready, "6.3.0-425dd7b"},
        {"READY|6.3.0:2:41", Kind::ready, "6.3.0:2:41"},
        {"READY|", Kind::ready, ""},
        {"ERROR|Error: Verovio rejected the MusicXML data", Kind::error, "Error: Verovio rejected the MusicXML data"},
        {"ERROR|a|b", Kind::error, "a|b"},
        {"BOOTING", Kind::other, ""},
        {"READY", Kind::other, ""},
        {"ready|1:2:3", Kind::other, ""},
        {"", Kind::other, ""},
    };
    for (const auto& [title, kind, payload] : cases) {
        const TitleReport report = read_title(title);
        EXPECT_EQ(report.kind, kind) << title;
        EXPECT_EQ(report.payload, payload) << title;
    }
}

TEST(PageText, TheReadyMessageMarksMissingCountsWithAQuestionMark) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"6.3.0:2:41", "Visual score ready; Verovio 6.3.0; 2 pages; 41 rendered notes and rests."},
        {"6.3.0:1", "Visual score ready; Verovio 6.3.0; 1 page; ? rendered notes and rests."},
        {"6.3.0", "Visual score ready; Verovio 6.3.0; ? pages; ? rendered notes and rests."},
        {"", "Visual score ready; Verovio ; ? pages; ? rendered notes and rests."},
        {"6.3.0:1:0:extra", "Visual score ready; Verovio 6.3.0; 1 page; 0 rendered notes and rests."},
    };
    for (const auto& [payload, message] : cases) EXPECT_EQ(ready_message(payload), message) << payload;
}

}  // namespace
}  // namespace brisel::visual_score
