// The engraved view without its window: reading score files into MusicXML,
// the MIDI step and its temporary file, and the view's state machine driven
// by page reports, with a hand-driven timer.
#include "brisel/engraved_view/visual_score.hpp"

#include "brisel/support/base64.hpp"
#include "brisel/base/utf8.hpp"
#include "notation/midi_maker.hpp"
#include "notation/mxl_maker.hpp"
#include "notation/score_reader.hpp"
#include "support/engraved_scores.hpp"
#include "support/fake_time.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <map>

namespace brisel {
namespace {

namespace fs = std::filesystem;
using notation::testing::write_archive;
using test_support::ManualScheduler;
using test_support::ScopedEnv;
using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::AnyOf;
using ::testing::StartsWith;

using test_support::engraved_event;
using test_support::engraved_fixture;
using test_support::files_in;
fs::path corpus_score(const std::string& name) {
    return test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles" / name;
}

std::string container(const std::string& rootfiles) {
    return "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles>" + rootfiles + "</rootfiles></container>";
}

// ---------------------------------------------------------------- reading

class ReadMusicXml : public ::testing::Test {
protected:
    TempDir folder;
    const std::string score = test_support::read_file(engraved_fixture("chords-two-staves.musicxml"));
};

TEST_F(ReadMusicXml, ReadsPlainFilesWithoutTheirByteOrderMark) {
    test_support::write_file(folder / "a.musicxml", "\xEF\xBB\xBF" + score);
    test_support::write_file(folder / "b.XML", score);
    EXPECT_EQ(visual_score::read_musicxml(folder / "a.musicxml"), score);
    EXPECT_EQ(visual_score::read_musicxml(folder / "b.XML"), score);
}

TEST_F(ReadMusicXml, ScoresStoredInOtherEncodingsReachTheEngraverAsUtf8) {
    // The fixture is UTF-16 with a byte-order mark; the others are made from its text.
    const std::string stored = test_support::read_file(engraved_fixture("utf16-flute-and-piano.musicxml"));
    const std::string expected = visual_score::read_musicxml(engraved_fixture("utf16-flute-and-piano.musicxml"));
    EXPECT_THAT(expected, StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_THAT(expected, HasSubstr("<work-title>\u00c9tude f\u00fcr Fl\u00f6te</work-title>"));
    const std::string body = expected.substr(expected.find("?>") + 2);
    const auto utf16 = [](const std::string& text, bool big_endian) {
        std::string out;
        const std::u32string code_points = to_utf32(text);
        for (const char32_t c : code_points) {  // all of them in the Basic Multilingual Plane
            const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            out += big_endian ? std::string{high, low} : std::string{low, high};
        }
        return out;
    };
    const std::string declared_utf16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body;
    std::string latin1 = "<?xml version='1.0' encoding='ISO-8859-1'?>";
    for (const char32_t c : to_utf32(body)) latin1 += static_cast<char>(c);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"little-endian.musicxml", stored},
        {"big-endian.musicxml", "\xFE\xFF" + utf16(declared_utf16, true)},
        {"no-mark.xml", utf16(declared_utf16, false)},
        {"latin1.xml", latin1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(folder / c.name, c.bytes);
        const std::string text = visual_score::read_musicxml(folder / c.name);
        EXPECT_EQ(text.substr(text.find("?>")), expected.substr(expected.find("?>")));
        // The declaration names the encoding the text now has.
        const std::string declaration = text.substr(0, text.find("?>"));
        EXPECT_THAT(declaration, AnyOf(HasSubstr("encoding=\"UTF-8\""), HasSubstr("encoding='UTF-8'")));
    }
    // Inside a compressed score too.
    write_archive(folder / "utf16.mxl",
                  {{"META-INF/container.xml", container("<rootfile full-path=\"s.xml\"/>")}, {"s.xml", stored}});
    EXPECT_EQ(visual_score::read_musicxml(folder / "utf16.mxl"), expected);
    // Half a character at the end is no UTF-16 text.
    test_support::write_file(folder / "cut.musicxml", stored + "<");
    try {
        visual_score::read_musicxml(folder / "cut.musicxml");
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The score cut.musicxml is not valid UTF-16LE text.");
    }
}

TEST_F(ReadMusicXml, ReadsTheCompressedCorpusScore) {
    const std::string text = visual_score::read_musicxml(corpus_score("90a-Compressed-MusicXML.mxl"));
    EXPECT_THAT(text, StartsWith("<?xml"));
    EXPECT_THAT(text, HasSubstr("<score-partwise"));
}

TEST_F(ReadMusicXml, FindsTheScoreThroughTheFirstRootfileThatNamesAPath) {
    // Upper-case extension, a namespaced container, an empty path first, a
    // byte-order mark on the member.
    write_archive(folder / "song.MXL",
              {{"META-INF/container.xml",
                container("<rootfile full-path=\"\"/><rootfile full-path=\"music/song.xml\"/>"
                          "<rootfile full-path=\"other.xml\"/>")},
               {"music/song.xml", "\xEF\xBB\xBF" + score},
               {"other.xml", "<wrong/>"}});
    EXPECT_EQ(visual_score::read_musicxml(folder / "song.MXL"), score);

    write_archive(folder / "prefixed.mxl",
              {{"META-INF/container.xml",
                "<c:container xmlns:c=\"urn:x\"><c:rootfiles><c:rootfile full-path=\"s.xml\"/></c:rootfiles>"
                "</c:container>"},
               {"s.xml", score}});
    EXPECT_EQ(visual_score::read_musicxml(folder / "prefixed.mxl"), score);
}

TEST_F(ReadMusicXml, ExplainsEveryFileItCannotRead) {
    write_archive(folder / "no-container.mxl", {{"score.xml", score}});
    write_archive(folder / "no-rootfile.mxl",
              {{"META-INF/container.xml", container("<rootfile full-path=\"\"/><rootfiles/>")}, {"score.xml", score}});
    write_archive(folder / "missing-member.mxl",
              {{"META-INF/container.xml", container("<rootfile full-path=\"gone.xml\"/>")}});
    write_archive(folder / "broken-container.mxl", {{"META-INF/container.xml", "<container><rootfiles>"}});
    write_archive(folder / "latin1.mxl", {{"META-INF/container.xml", container("<rootfile full-path=\"s.xml\"/>")},
                                      {"s.xml", "<score-partwise><work-title>Caf\xE9</work-title>"}});
    test_support::write_file(folder / "not-a-zip.mxl", "this is not an archive");
    test_support::write_file(folder / "latin1.xml", "<score-partwise><work-title>Caf\xE9</work-title>");
    test_support::write_file(folder / "score.pdf", score);

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no-container.mxl", "MXL archive is missing its container file"},
        {"no-rootfile.mxl", "MXL container has no rootfile entry"},
        {"missing-member.mxl", "MXL archive is missing its container file"},
        {"broken-container.mxl", "Could not read broken-container.mxl: its META-INF/container.xml is not well-formed XML."},
        {"latin1.mxl", "The score latin1.mxl is not UTF-8 text."},
        {"not-a-zip.mxl", "Could not read not-a-zip.mxl: it is not a valid compressed MusicXML file (Not a zip archive)."},
        {"latin1.xml", "The score latin1.xml is not UTF-8 text."},
        {"missing.musicxml", "The score missing.musicxml could not be read: No such file or directory."},
        {"score.pdf", "Choose a MusicXML or MXL score"},
        {"score", "Choose a MusicXML or MXL score"},
    };
    for (const auto& [name, message] : cases) {
        try {
            visual_score::read_musicxml(folder / name);
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), StartsWith(message)) << name;
        }
    }
}

TEST_F(ReadMusicXml, RefusesACompressedScoreThatUnpacksTooLarge) {
    // Highly compressible: a few kilobytes on disk.
    const std::string huge(2 * 1024 * 1024 + 1, ' ');
    const std::string container_file = container("<rootfile full-path=\"s.xml\"/>");
    write_archive(folder / "bomb.mxl", {{"META-INF/container.xml", container_file}, {"s.xml", huge}});
    EXPECT_LT(fs::file_size(folder / "bomb.mxl"), 64u * 1024);
    // Everything unpacked counts: the container and the score together.
    const std::size_t unpacked = container_file.size() + huge.size();
    EXPECT_EQ(visual_score::read_musicxml(folder / "bomb.mxl", unpacked).size(), huge.size());
    EXPECT_THROW(
        {
            try {
                visual_score::read_musicxml(folder / "bomb.mxl", unpacked - 1);
            } catch (const std::runtime_error& error) {
                EXPECT_THAT(error.what(), HasSubstr("holds more MusicXML than the engraved view can show"));
                throw;
            }
        },
        std::runtime_error);
}

// ---------------------------------------------------------------- MIDI step

class MidiSource : public ::testing::Test {
protected:
    TempDir temporary;
    ScopedEnv tmpdir{"TMPDIR", temporary.path().string()};
};

TEST_F(MidiSource, OtherScoresAreTheirOwnSource) {
    bool called = false;
    const auto convert = [&](const fs::path&, const fs::path& target) {
        called = true;
        return target;
    };
    const visual_score::VisualSource source = visual_score::visual_source("/scores/a.musicxml", convert);
    EXPECT_EQ(source.path, "/scores/a.musicxml");
    EXPECT_FALSE(source.temporary);
    EXPECT_FALSE(called);
}

TEST_F(MidiSource, AMidiFileBecomesATemporaryMusicXmlFile) {
    for (const std::string name : {"scale.mid", "scale.MIDI"}) {
        fs::path handed_over;
        const auto convert = [&](const fs::path& midi, const fs::path& target) {
            EXPECT_EQ(midi, fs::path("/scores") / name);
            EXPECT_TRUE(fs::exists(target)) << "an empty file is made first";
            handed_over = target;
            test_support::write_file(target, "<score-partwise/>");
            return target;
        };
        const visual_score::VisualSource source = visual_score::visual_source(fs::path("/scores") / name, convert);
        EXPECT_TRUE(source.temporary);
        EXPECT_EQ(source.path, handed_over);
        EXPECT_EQ(source.path.parent_path(), temporary.path());
        EXPECT_THAT(source.path.filename().string(), StartsWith("lirovel-"));
        EXPECT_EQ(source.path.extension(), ".musicxml");
        fs::remove(source.path);
    }
}

TEST_F(MidiSource, AFailedConversionLeavesNoFileBehind) {
    EXPECT_THROW(visual_score::visual_source("/scores/a.mid", visual_score::write_midi_as_musicxml),
                 std::runtime_error);
    try {
        visual_score::visual_source("/scores/a.mid", visual_score::write_midi_as_musicxml);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not read a.mid: the file does not exist.");
    }
    EXPECT_THAT(files_in(temporary.path()), IsEmpty());

    // A writer that reports another file than the one it was given.
    const visual_score::VisualSource source =
        visual_score::visual_source("/scores/a.mid", [&](const fs::path&, const fs::path&) {
            test_support::write_file(temporary / "elsewhere.musicxml", "<score-partwise/>");
            return temporary / "elsewhere.musicxml";
        });
    EXPECT_EQ(source.path, temporary / "elsewhere.musicxml");
    EXPECT_THAT(files_in(temporary.path()), ElementsAre(temporary / "elsewhere.musicxml"));
}

TEST_F(MidiSource, TheToolkitWritesTheMidiScoreAsMusicXml) {
    test_support::write_file(temporary / "piece.mid", notation::testing::little_midi_piece());
    const visual_score::VisualSource source =
        visual_score::visual_source(temporary / "piece.mid", visual_score::write_midi_as_musicxml);
    EXPECT_TRUE(source.temporary);
    EXPECT_THAT(source.path.filename().string(), StartsWith("lirovel-"));
    EXPECT_EQ(notation::read_score_file(source.path), notation::read_score_file(temporary / "piece.mid"));
    EXPECT_THAT(visual_score::read_musicxml(source.path), HasSubstr("<score-partwise version=\"4.0\">"));
    fs::remove(source.path);

    // A file that is no MIDI file fails in the reader's words and leaves nothing.
    test_support::write_file(temporary / "noise.mid", "MThd");
    EXPECT_THROW(visual_score::visual_source(temporary / "noise.mid", visual_score::write_midi_as_musicxml),
                 notation::ReadError);
    EXPECT_THAT(files_in(temporary.path()), ::testing::UnorderedElementsAre(temporary / "noise.mid", temporary / "piece.mid"));
}

// ---------------------------------------------------------------- staves

TEST(StaffOffsets, CountTheStavesOfThePartsBefore) {
    EXPECT_THAT(visual_score::staff_offsets(test_support::read_file(engraved_fixture("flute-and-piano.musicxml"))),
                ElementsAre(0, 1));
    EXPECT_THAT(visual_score::staff_offsets(test_support::read_file(engraved_fixture("chords-two-staves.musicxml"))),
                ElementsAre(0));
    EXPECT_THAT(visual_score::staff_offsets(test_support::read_file(corpus_score("43b-MultiStaff-DifferentKeys.xml"))),
                ElementsAre(0));
    EXPECT_THAT(visual_score::staff_offsets(test_support::read_file(corpus_score("41a-MultiParts-Partorder.xml"))),
                ElementsAre(0, 1, 2, 3));
    EXPECT_THAT(visual_score::staff_offsets(
                    "<score-timewise><part-list><score-part id='B'/><score-part id='A'/></part-list>"
                    "<measure><part id='A'><attributes><staves>2</staves></attributes></part><part id='B'/></measure>"
                    "</score-timewise>"),
                ElementsAre(0, 1))
        << "part-list order, timewise";
    EXPECT_THAT(visual_score::staff_offsets(
                    "<score-partwise><part-list><score-part id='B'/></part-list>"
                    "<part id='A'><measure><attributes><staves>2147483647</staves></attributes></measure></part>"
                    "<part id='C'><measure><attributes><staves>-3</staves></attributes></measure></part>"
                    "<part id='B'><measure><attributes><staves>2147483647</staves></attributes></measure></part>"
                    "</score-partwise>"),
                ElementsAre(0, 64, 128))
        << "listed parts first; absurd staff counts are bounded";
    EXPECT_THAT(visual_score::staff_offsets("not xml <"), IsEmpty());
}

// ---------------------------------------------------------------- the state machine

class RecordingHost final : public EngravedPageHost {
public:
    void show_page() override { ++pages; }
    void run_script(const std::string& script) override {
        if (failure) throw std::runtime_error(*failure);
        scripts.push_back(script);
    }
    void return_focus() override { ++focus_returns; }

    int pages = 0;
    int focus_returns = 0;
    std::vector<std::string> scripts;
    std::optional<std::string> failure;
};

class Controller : public ::testing::Test {
protected:
    static std::shared_ptr<ScoreDocument> document_of(const fs::path& path, std::vector<ScoreEvent> events) {
        return test_support::engraved_document(path, std::move(events));
    }
    static std::shared_ptr<ScoreDocument> piano() { return test_support::piano_document(); }
    void load(std::shared_ptr<const ScoreDocument> document) {
        messages.clear();
        view.load_score(std::move(document), [this](const std::string& message) { messages.push_back(message); });
    }
    // Runs the script queue.
    std::vector<std::string> sent() {
        scheduler.advance(0.035);
        return std::exchange(host.scripts, {});
    }
    void make_ready() {
        view._on_title_changed("VRV_READY|6.3.0");
        sent();
        view._on_title_changed("READY|6.3.0:1:8");
        sent();
    }
    std::string expected_load(const fs::path& path) {
        return visual_score::load_script(base64_encode(test_support::read_file(path)));
    }

    RecordingHost host;
    ManualScheduler scheduler;
    TempDir temporary;
    ScopedEnv tmpdir{"TMPDIR", temporary.path().string()};
    VisualScoreController view{host, scheduler};
    std::vector<std::string> messages;
};

TEST_F(Controller, ALargeScoreGoesToThePageOnePieceAtATurnOfTheEventLoop) {
    // Three pieces of Base64, and a little more.
    const fs::path large = temporary / "large.musicxml";
    test_support::write_file(large, "<score-partwise><!--" +
                                        std::string(visual_score::SCORE_PIECE_CHARACTERS * 9 / 4, 'x') +
                                        "--></score-partwise>");
    const std::vector<std::string> expected =
        visual_score::load_scripts(base64_encode(test_support::read_file(large)));
    ASSERT_EQ(expected.size(), 4u);
    view._on_title_changed("VRV_READY|6.3.0");
    load(document_of(large, {}));
    // (Compared whole, not printed: each piece is a quarter of a megabyte.)
    const std::string preparing = visual_score::text_script(visual_score::PREPARING_TEXT);
    EXPECT_TRUE(std::exchange(host.scripts, {}) == (std::vector<std::string>{preparing, expected[0]}))
        << "the first piece at once";
    for (std::size_t piece = 1; piece < expected.size(); ++piece) {
        scheduler.advance(VisualScoreController::PIECE_DELAY_SECONDS);
        EXPECT_TRUE(std::exchange(host.scripts, {}) == std::vector<std::string>{expected[piece]}) << "piece " << piece;
    }
    scheduler.advance(1);
    EXPECT_THAT(host.scripts, IsEmpty());

    // Another score loaded while the pieces go ends them; it is sent whole.
    load(document_of(large, {}));
    EXPECT_EQ(std::exchange(host.scripts, {}).size(), 2u);
    load(piano());
    scheduler.advance(1);
    EXPECT_TRUE(host.scripts == (std::vector<std::string>{
                                    preparing, expected_load(engraved_fixture("chords-two-staves.musicxml"))}))
        << host.scripts.size() << " scripts";
}

TEST_F(Controller, AScoreLoadedBeforeTheEngraverIsReadyIsSentOnceWhenItIs) {
    load(piano());
    EXPECT_THAT(sent(), IsEmpty());
    view._on_title_changed("BOOTING");
    EXPECT_THAT(sent(), IsEmpty());
    view._on_title_changed("VRV_READY|6.3.0");
    EXPECT_TRUE(view.verovio_ready());
    scheduler.advance(0.034);
    EXPECT_THAT(host.scripts, IsEmpty()) << "35 ms after the request";
    EXPECT_THAT(sent(), ElementsAre(expected_load(engraved_fixture("chords-two-staves.musicxml"))));
    EXPECT_THAT(sent(), IsEmpty());

    // Once the engraver is ready, a load blanks the view at once and goes out
    // through the queue.
    load(document_of(engraved_fixture("flute-and-piano.musicxml"), {}));
    EXPECT_THAT(host.scripts, ElementsAre(visual_score::text_script(visual_score::PREPARING_TEXT)));
    EXPECT_THAT(sent(), ElementsAre(visual_score::text_script(visual_score::PREPARING_TEXT),
                                    expected_load(engraved_fixture("flute-and-piano.musicxml"))));
}

TEST_F(Controller, TheReadyReportCompletesTheLoadAndShowsTheFirstEvent) {
    load(piano());
    view._on_title_changed("VRV_READY|6.3.0");
    sent();
    view._on_title_changed("READY|6.3.0:1");
    EXPECT_TRUE(view.score_ready());
    EXPECT_THAT(messages, ElementsAre("Visual score ready; Verovio 6.3.0; 1 page; ? rendered notes and rests."));
    EXPECT_EQ(host.focus_returns, 1);
    EXPECT_THAT(sent(), ElementsAre("window.lirovelShowIndex(0,\"current\",{\"onset\":0.0,\"pitches\":[72,76,79],"
                                    "\"rest\":false,\"staff\":1});"));
}

TEST_F(Controller, EventsCarryTheirStaffAcrossAllParts) {
    auto document = document_of(engraved_fixture("flute-and-piano.musicxml"),
                                {engraved_event(0, 0, 1, 0, {72}), engraved_event(1, 1, 1, 0, {72}), engraved_event(2, 1, 2, 0, {48})});
    load(document);
    make_ready();
    view.show_event(document->events[2]);
    EXPECT_THAT(sent(), ElementsAre(HasSubstr("window.lirovelShowIndex(2,\"current\",{\"onset\":0.0,\"pitches\":[48],"
                                              "\"rest\":false,\"staff\":3});")));

    // A part the MusicXML does not have: the page is not told a staff.
    auto strange = document_of(engraved_fixture("flute-and-piano.musicxml"), {engraved_event(0, 3, 1, 0, {72})});
    load(strange);
    view._on_title_changed("READY|6.3.0:1:3");
    sent();
    view.show_event(strange->events[0]);
    EXPECT_THAT(sent(), ElementsAre("window.lirovelShowIndex(0,\"current\",{\"onset\":0.0,\"pitches\":[72],"
                                    "\"rest\":false});"));
}

TEST_F(Controller, ABurstOfRequestsSendsOnlyTheLast) {
    auto document = piano();
    load(document);
    make_ready();
    view.show_event(document->events[1]);
    scheduler.advance(0.02);
    view.show_event(document->events[2]);
    scheduler.advance(0.02);
    view.show_event(document->events[5]);
    const auto scripts = sent();
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_THAT(scripts[0], StartsWith("window.lirovelShowIndex(5,\"current\","));

    // A state change right after a move re-colours the item already shown.
    view.show_event(document->events[3]);
    scheduler.advance(0.01);
    view.set_highlight_state("correct");
    EXPECT_THAT(sent(), ElementsAre("window.lirovelSetState(\"correct\");"));
}

TEST_F(Controller, StatesAreNormalisedAndKeptUntilTheScoreIsShown) {
    auto document = piano();
    load(document);
    view._on_title_changed("VRV_READY|6.3.0");
    view.show_event(document->events[2], "listening");
    EXPECT_EQ(view.highlight_state(), "listening");
    EXPECT_THAT(sent(), ElementsAre(StartsWith("window.lirovelLoadMusicXml(")));
    view.set_highlight_state("waiting");
    EXPECT_THAT(sent(), IsEmpty()) << "nothing is rendered yet";
    view._on_title_changed("READY|6.3.0:1:8");
    EXPECT_THAT(sent(), ElementsAre(StartsWith("window.lirovelShowIndex(0,\"waiting\",")));

    view.show_event(document->events[1], "sparkling");
    EXPECT_EQ(view.highlight_state(), "current");
    EXPECT_THAT(sent(), ElementsAre(StartsWith("window.lirovelShowIndex(1,\"current\",")));
    view.set_highlight_state("INCORRECT");
    EXPECT_THAT(sent(), ElementsAre("window.lirovelSetState(\"current\");"));

    // A new load starts again at "current".
    view.show_event(document->events[1], "correct");
    load(document);
    EXPECT_EQ(view.highlight_state(), "current");
}

TEST_F(Controller, EventsAreFoundByIdentityThenByValue) {
    auto document = piano();
    load(document);
    make_ready();
    const ScoreEvent copy = document->events[4];
    view.show_event(copy);
    EXPECT_THAT(sent(), ElementsAre(StartsWith("window.lirovelShowIndex(4,")));
    view.show_event(engraved_event(9, 0, 1, 7, {61}));
    EXPECT_THAT(sent(), IsEmpty());

    // Two equal events: the one held in the list is shown at its own position.
    auto twins = document_of(engraved_fixture("chords-two-staves.musicxml"), {engraved_event(0, 0, 1, 0, {72}), engraved_event(0, 0, 1, 0, {72})});
    load(twins);
    view._on_title_changed("READY|6.3.0:1:8");
    sent();
    view.show_event(twins->events[1]);
    EXPECT_THAT(sent(), ElementsAre(StartsWith("window.lirovelShowIndex(1,")));
    view.show_event(ScoreEvent(twins->events[1]));
    EXPECT_THAT(sent(), ElementsAre(StartsWith("window.lirovelShowIndex(0,")));
}

TEST_F(Controller, ErrorsCompleteTheLoadOnceAndEveryReportReturnsTheFocus) {
    load(piano());
    view._on_title_changed("VRV_READY|6.3.0");
    sent();
    view._on_title_changed("ERROR|Verovio is not ready");
    EXPECT_FALSE(view.score_ready());
    view._on_title_changed("READY|6.3.0:1:8");
    EXPECT_THAT(messages, ElementsAre("Verovio is not ready"));
    EXPECT_EQ(host.focus_returns, 2);

    load(piano());
    view._on_web_error("");
    view._on_web_error("second");
    EXPECT_THAT(messages, ElementsAre("The visual score page could not be displayed."));
    EXPECT_FALSE(view.score_ready());

    load(piano());
    host.failure = "the page is gone";
    sent();
    EXPECT_THAT(messages, ElementsAre("Visual score script failed: the page is gone"));
    view._on_script_failed("again");
    EXPECT_THAT(messages, ::testing::SizeIs(1));
}

TEST_F(Controller, AScoreThatCannotBePreparedCompletesWithTheReason) {
    view._on_title_changed("VRV_READY|6.3.0");
    load(document_of(temporary / "missing.mxl", {}));
    EXPECT_THAT(messages, ElementsAre(StartsWith("The score missing.mxl could not be read")));
    load(document_of("/scores/song.mid", {}));
    EXPECT_THAT(messages, ElementsAre("Could not read song.mid: the file does not exist."));
    EXPECT_THAT(files_in(temporary.path()), IsEmpty());
    load(nullptr);
    EXPECT_THAT(messages, ElementsAre("There is no score to show."));
    // Each load of a score blanked the view; nothing else was sent.
    const std::string blank = visual_score::text_script(visual_score::PREPARING_TEXT);
    EXPECT_THAT(sent(), ElementsAre(blank, blank));
}

TEST_F(Controller, AScoreTooLargeToEngraveShowsWhyInsteadOfBeingEngraved) {
    // A plain file above the limit is not even read: its contents do not matter.
    const fs::path large = temporary / "large.musicxml";
    {
        std::ofstream out(large, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(visual_score::MAXIMUM_ENGRAVED_BYTES));
        out.put('\n');
    }
    const std::uintmax_t bytes = fs::file_size(large);
    const std::string text = visual_score::too_large_text(bytes);
    EXPECT_EQ(text, "The score is too large to engrave: its MusicXML is 17 MB, and the engraved view shows scores of "
                    "up to 16 MB. Reading, listening and braille work as usual.");
    view._on_title_changed("VRV_READY|6.3.0");
    load(document_of(large, {}));
    EXPECT_THAT(messages, ElementsAre(text));
    EXPECT_THAT(sent(), ElementsAre(visual_score::text_script(visual_score::PREPARING_TEXT),
                                    visual_score::text_script(text)));
    // Loaded before the page is ready, the text waits for it.
    view.clear();
    load(document_of(large, {}));
    view._on_title_changed("VRV_READY|6.3.0");
    EXPECT_THAT(sent(), ElementsAre(visual_score::text_script(text)));

    // The limit counts the MusicXML of a compressed score too.
    const visual_score::PreparedScore compressed =
        visual_score::prepare_score(test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles" /
                                        "90a-Compressed-MusicXML.mxl",
                                    visual_score::write_midi_as_musicxml, 100);
    EXPECT_TRUE(compressed.too_large);
    EXPECT_THAT(compressed.error, StartsWith("The score is too large to engrave"));
    EXPECT_TRUE(compressed.musicxml_base64.empty());
}

TEST(ControllerOffTheMainThread, TheScoreIsPreparedOnAThreadAndOnlyTheLatestLoadIsShown) {
    RecordingHost host;
    ManualScheduler scheduler;
    auto main_thread = std::make_shared<test_support::QueuedPoster>();
    VisualScoreController view(host, scheduler, visual_score::write_midi_as_musicxml, main_thread);
    view._on_title_changed("VRV_READY|6.3.0");
    std::vector<std::string> messages;
    const auto collect = [&](const std::string& message) { messages.push_back(message); };
    view.load_score(test_support::engraved_document(engraved_fixture("chords-two-staves.musicxml"), {}), collect);
    view.load_score(test_support::engraved_document(engraved_fixture("flute-and-piano.musicxml"), {}), collect);
    // The load returns at once; the results arrive through the main thread.
    EXPECT_FALSE(view.script_waiting());
    ASSERT_TRUE(test_support::eventually([&] { return main_thread->queued() == 2; }, std::chrono::seconds(30)));
    main_thread->run_all();
    scheduler.advance(0.035);
    const std::string blank = visual_score::text_script(visual_score::PREPARING_TEXT);
    EXPECT_THAT(host.scripts,
                ElementsAre(blank, blank,
                            visual_score::load_script(base64_encode(
                                test_support::read_file(engraved_fixture("flute-and-piano.musicxml"))))))
        << "the first score's late result is dropped";
}

TEST_F(Controller, AFailedLoadDoesNotLeaveTheScoreBeforeItToBeSent) {
    load(piano());  // the engraver is not ready yet: the score waits
    load(document_of(temporary / "gone.musicxml", {}));
    view._on_title_changed("VRV_READY|6.3.0");
    EXPECT_THAT(sent(), IsEmpty());
}

TEST_F(Controller, TheTemporaryMusicXmlOfAMidiScoreLivesWhileItIsShown) {
    const fs::path midi = test_support::corpus_dir() / "midi-test-files" / "midi" / "test-c-major-scale.mid";
    VisualScoreController midi_view(host, scheduler, [](const fs::path&, const fs::path& target) {
        fs::copy_file(engraved_fixture("chords-two-staves.musicxml"), target, fs::copy_options::overwrite_existing);
        return target;
    });
    midi_view.load_score(document_of(midi, {}));
    ASSERT_TRUE(midi_view.temporary_musicxml());
    const fs::path first = *midi_view.temporary_musicxml();
    EXPECT_TRUE(fs::exists(first));
    midi_view._on_title_changed("VRV_READY|6.3.0");
    EXPECT_THAT(sent(), ElementsAre(expected_load(engraved_fixture("chords-two-staves.musicxml"))));

    midi_view.load_score(document_of(midi, {}));
    const fs::path second = *midi_view.temporary_musicxml();
    EXPECT_FALSE(fs::exists(first)) << "the next load deletes the file of the score before";
    EXPECT_TRUE(fs::exists(second));

    midi_view.load_score(piano());
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(midi_view.temporary_musicxml());

    midi_view.load_score(document_of(midi, {}));
    const fs::path third = *midi_view.temporary_musicxml();
    midi_view.clear();
    EXPECT_FALSE(fs::exists(third));

    {
        VisualScoreController closing(host, scheduler, [](const fs::path&, const fs::path& target) { return target; });
        closing.load_score(document_of(midi, {}));
        EXPECT_THAT(files_in(temporary.path()), ::testing::SizeIs(1));
    }
    EXPECT_THAT(files_in(temporary.path()), IsEmpty()) << "nothing is left when the view goes";

    // A file someone else removed is no error.
    midi_view.load_score(document_of(midi, {}));
    fs::remove(*midi_view.temporary_musicxml());
    midi_view.clear();
    EXPECT_FALSE(midi_view.temporary_musicxml());
}

TEST_F(Controller, ClearingForgetsTheScoreAndReloadsThePage) {
    auto document = piano();
    load(document);
    make_ready();
    view.set_highlight_state("waiting");
    sent();
    view.clear();
    EXPECT_EQ(host.pages, 1);
    EXPECT_FALSE(view.verovio_ready());
    EXPECT_FALSE(view.score_ready());
    EXPECT_EQ(view.highlight_state(), "current");
    EXPECT_EQ(view.document(), nullptr);
    view.show_event(document->events[0]);
    EXPECT_THAT(sent(), IsEmpty());
    view._on_title_changed("VRV_READY|6.3.0");
    EXPECT_THAT(sent(), IsEmpty()) << "no score to send after clearing";
}

}  // namespace
}  // namespace brisel
