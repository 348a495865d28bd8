// Downloading a score into the downloads folder: the kept name, the cache,
// the checks of the file, and that a failed download leaves the folder as it was.
#include "catalogue_fixture.hpp"

#include "brisel/catalogues/catalogue_transport.hpp"
#include "crash_log.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brisel::catalogues::CatalogueTransportError;
using brisel::catalogues::Json;
using brisel::orvessa::OrvessaClient;
using brisel::orvessa::ScoreRecord;
using catalogue_tests::CatalogueTest;
using catalogue_tests::folder_names;
using catalogue_tests::KEY;
using catalogue_tests::orvessa_message;
using test_support::ScriptedAnswer;

const fs::path CORPUS_MXL = test_support::corpus_dir() / "musicxml-test-suite" / "xmlFiles" / "90a-Compressed-MusicXML.mxl";
// A small whole score of the tests' own.
std::string sonata() { return test_support::read_file(test_support::fixtures_dir() / "main_window" / "sonata.musicxml"); }
const std::string CONTAINER =
    R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="score.xml"/></rootfiles></container>)";

ScoreRecord record(std::int64_t id, const std::string& title) {
    return ScoreRecord::from_json(Json{{"id", id}, {"title", title}});
}

// A ZIP archive of these members, stored without compression.
std::string archive(const std::vector<std::pair<std::string, std::string>>& members) {
    test_support::TempDir folder;
    const fs::path path = folder / "a.zip";
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : members) {
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(zip);
    return test_support::read_file(path);
}

ScriptedAnswer file_answer(const std::string& body, const std::string& disposition = "") {
    ScriptedAnswer answer{.headers = {{"Content-Type", "application/octet-stream"}}, .body = body};
    if (!disposition.empty()) answer.headers.emplace_back("Content-Disposition", disposition);
    return answer;
}

class ScoreDownloadTest : public CatalogueTest {
protected:
    OrvessaClient quick_client() const {
        return catalogue_tests::client_at(server.port(), 1.0, 1.0);
    }
    test_support::TempDir downloads;
};

TEST_F(ScoreDownloadTest, KeepsACheckedScoreUnderItsIdAndTitleAndServesItAgainFromTheFolder) {
    const std::string score = test_support::read_file(CORPUS_MXL);
    server.answer(file_answer(score, R"(attachment; filename="Ave Maria.MXL")"));
    const fs::path kept = client().download(record(42, "Ave Maria"), downloads.path());
    EXPECT_EQ(kept, downloads / "42_Ave_Maria.mxl");
    EXPECT_EQ(test_support::read_file(kept), score);
    EXPECT_EQ(folder_names(downloads.path()), std::set<std::string>{"42_Ave_Maria.mxl"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.target, "/products/software/lirovelapi.php?action=download&id=42");
    EXPECT_EQ(request.header("Accept"), "application/vnd.recordare.musicxml, application/octet-stream");
    EXPECT_EQ(request.header("X-API-Key"), KEY);
    EXPECT_EQ(request.header("User-Agent"), "Bexmoor-Lirovel/1.1.2");

    // Served from the folder: no request, and no key needed.
    EXPECT_EQ(client("").download(record(42, "Another title"), downloads.path()), kept);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ScoreDownloadTest, OnlyAKeptScoreFileOfThatIdCountsAsCached) {
    fs::create_directories(downloads / "7_folder.mxl");
    test_support::write_file(downloads / "7_notes.pdf", "%PDF");
    test_support::write_file(downloads / "7_half.part", "<x/>");
    test_support::write_file(downloads / "77_other.mxl", "damaged");
    test_support::write_file(downloads / "score_7_1.part", "<x/>");
    EXPECT_FALSE(brisel::orvessa::_existing_cached_score(downloads.path(), 7));
    // A kept score is found whatever the case of its extension, and served
    // without a request or a key.
    test_support::write_file(downloads / "7_Old.MXL", test_support::read_file(CORPUS_MXL));
    EXPECT_EQ(brisel::orvessa::_existing_cached_score(downloads.path(), 7), downloads / "7_Old.MXL");
    EXPECT_EQ(client("").download(record(7, "x"), downloads.path()), downloads / "7_Old.MXL");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ScoreDownloadTest, AKeptFileThatNoLongerReadsAsAScoreIsFetchedAgain) {
    const std::string score = sonata();
    struct Case {
        const char* name;
        std::string kept_name;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"damaged archive", "7_Old.MXL", "damaged"},
        {"login page", "7_Old.musicxml", "<!DOCTYPE html><html><body>Please sign in</body></html>"},
        {"cut short", "7_Old.xml", score.substr(0, score.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(downloads / c.kept_name, c.kept);
        server.answer(file_answer(score, R"(attachment; filename="Sonata.musicxml")"));
        const std::size_t asked = server.requests().size();
        const fs::path kept = client().download(record(7, "Sonata"), downloads.path());
        EXPECT_EQ(server.requests().size(), asked + 1);
        EXPECT_EQ(kept, downloads / "7_Sonata.musicxml");
        EXPECT_EQ(test_support::read_file(kept), score);
        EXPECT_EQ(folder_names(downloads.path()), std::set<std::string>{"7_Sonata.musicxml"});
        fs::remove(kept);
    }
}

TEST_F(ScoreDownloadTest, ScoresWithoutAnIdOrAKeyMakeNoRequest) {
    test_support::write_file(downloads / "0_x.mxl", "kept");
    test_support::write_file(downloads / "-1_x.mxl", "kept");
    for (const std::int64_t id : {0, -1}) {
        EXPECT_EQ(orvessa_message([&] { client().download(record(id, "x"), downloads.path()); }),
                  "This score has no Orvessa ID, so it cannot be downloaded.");
    }
    EXPECT_EQ(orvessa_message([&] { client(" ").download(record(5, "x"), downloads.path()); }),
              "No Orvessa API key is configured.");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ScoreDownloadTest, TheServersFileNameChoosesTheExtensionOnly) {
    const std::string plain = "<?xml version=\"1.0\"?><score-partwise/>";
    const std::string packed = archive({{"META-INF/container.xml", CONTAINER}, {"score.xml", plain}});
    struct Case {
        const char* name;
        std::int64_t id;
        std::string title;
        std::string body;
        std::string disposition;
        std::string kept;
    };
    const std::string long_title(150, 'a');
    const std::vector<Case> cases = {
        {"musicxml", 1, "Sonata", plain, R"(attachment; filename="Sonata.musicxml")", "1_Sonata.musicxml"},
        {"unknown extension", 2, "Notes", packed, "attachment; filename=notes.txt", "2_Notes.mxl"},
        {"no header", 3, "Prélude", packed, "", "3_Pr_lude.mxl"},
        {"climbs out of the folder", 4, "../../etc/passwd", plain, R"(attachment; filename="../../../outside.xml")",
         "4_etc_passwd.xml"},
        {"blank before the semicolon", 5, "?!", packed, "attachment; filename=Sonata.xml ; size=3", "5_score.mxl"},
        {"long title", 6, long_title, plain, R"(inline; FILENAME="a.XML")", "6_" + long_title.substr(0, 100) + ".xml"},
    };
    for (const auto& c : cases) {
        server.answer(file_answer(c.body, c.disposition));
        const fs::path kept = client().download(record(c.id, c.title), downloads.path());
        EXPECT_EQ(kept, downloads / c.kept) << c.name;
        EXPECT_EQ(kept.parent_path(), downloads.path()) << c.name;
    }
    EXPECT_EQ(folder_names(downloads.path()).size(), cases.size());
    EXPECT_FALSE(fs::exists(downloads.path().parent_path() / "outside.xml"));
}

TEST(ScoreFileNames, DispositionAndSafeNames) {
    struct Disposition {
        const char* value;
        const char* name;
    };
    const Disposition dispositions[] = {
        {R"(attachment; filename="Ave Maria.MXL")", "Ave Maria.MXL"},
        {R"(attachment; filename="C:\scores\x\a.xml")", "a.xml"},
        {"attachment; filename=dir/sub/b.musicxml", "b.musicxml"},
        {"attachment; filename=Sonata.xml ; x=1", "Sonata.xml "},
        {R"(attachment; filename="")", ""},
        {"attachment; filename*=UTF-8''a.xml", ""},
        {"attachment; myfilename=c.xml", "c.xml"},
        {"attachment; filename = d.xml", ""},
        {"", ""},
    };
    for (const auto& d : dispositions) EXPECT_EQ(brisel::orvessa::_filename_from_disposition(d.value), d.name) << d.value;
    struct Safe {
        std::string title;
        std::string safe;
    };
    const Safe titles[] = {
        {"Ave Maria", "Ave_Maria"}, {"Prélude", "Pr_lude"}, {"   ", "score"}, {"...", "score"}, {"!?", "score"},
        {"._Etude No. 1_.", "Etude_No._1"}, {"a  --  b", "a_--_b"}, {std::string(99, 'b') + " c", std::string(99, 'b') + "_"},
    };
    for (const auto& t : titles) EXPECT_EQ(brisel::orvessa::_safe_filename(t.title), t.safe) << t.title;
}

TEST(ScoreFileChecks, EachCheckWordsItsFailure) {
    const std::string container = CONTAINER;
    std::string damaged = archive({{"META-INF/container.xml", container}, {"score.xml", "<score-partwise>notes</score-partwise>"}});
    damaged[damaged.find("notes")] = 'N';
    struct Case {
        const char* name;
        std::string bytes;
        std::string extension;
        std::string message;  // empty: passes
    };
    const std::vector<Case> cases = {
        {"15 bytes", "<score-partwis>", ".xml", "The downloaded score file was empty or incomplete."},
        {"15 bytes archive", std::string(15, 'P'), ".mxl", "The downloaded score file was empty or incomplete."},
        {"16 bytes pass the size check", "<score-partwise>", ".xml", "The downloaded score is incomplete or damaged."},
        {"a whole score", "<score-partwise version=\"4.0\"><part-list/></score-partwise>", ".xml", ""},
        {"a timewise score", "<?xml version=\"1.0\"?>\n<score-timewise/>", ".musicxml", ""},
        {"a login page", "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>Sign in</title></head></html>",
         ".musicxml", "The downloaded file is not a MusicXML score."},
        {"well-formed but no score", "<?xml version=\"1.0\"?><opus><title>Songs</title></opus>", ".xml",
         "The downloaded file is not a MusicXML score."},
        {"a score cut short", "<score-partwise><part-list><score-part id=\"P1\">", ".xml",
         "The downloaded score is incomplete or damaged."},
        {"blank lines first", "\r\n\n\t \v\f<score-partwise/>", ".musicxml", ""},
        {"byte-order mark", "\xEF\xBB\xBF<score-partwise/>", ".xml", "The downloaded score does not look like MusicXML."},
        {"513 blanks", std::string(513, ' ') + "<score-partwise/>", ".xml", "The downloaded score does not look like MusicXML."},
        {"511 blanks", std::string(511, ' ') + "<score-partwise/>", ".xml", ""},
        {"plain XML as an archive", "<?xml version=\"1.0\"?><score-partwise/>", ".mxl",
         "The downloaded MXL score is not a valid archive."},
        {"only the container", archive({{"META-INF/container.xml", container}}), ".mxl",
         "The downloaded MXL archive contains no MusicXML score."},
        {"a container and its score", archive({{"META-INF/container.xml", container}, {"score.xml", "<score-partwise/>"}}),
         ".mxl", ""},
        {"a score the container does not name", archive({{"META-INF/container.xml", container}, {"other.xml", "<score-partwise/>"}}),
         ".mxl", "The downloaded MXL archive contains no MusicXML score."},
        {"the named member is a page", archive({{"META-INF/container.xml", container}, {"score.xml", "<html>x</html>"}}),
         ".mxl", "The downloaded MXL archive contains no MusicXML score."},
        {"the named score is cut", archive({{"META-INF/container.xml", container}, {"score.xml", "<score-partwise><part"}}),
         ".mxl", "The downloaded score is incomplete or damaged."},
        {"a score without a container", archive({{"score.musicxml", "<score-partwise/>"}}), ".mxl",
         "The downloaded MXL archive contains no MusicXML score."},
        {"only images", archive({{"cover.png", std::string(40, 'p')}, {"back.jpg", "jpeg"}}), ".mxl",
         "The downloaded MXL archive contains no MusicXML score."},
        {"a damaged member", damaged, ".mxl", "The downloaded MXL archive is damaged near score.xml."},
        {"the corpus archive", test_support::read_file(CORPUS_MXL), ".mxl", ""},
    };
    test_support::TempDir folder;
    for (const auto& c : cases) {
        const fs::path path = folder / "file";
        test_support::write_file(path, c.bytes);
        if (c.message.empty()) {
            EXPECT_NO_THROW(brisel::orvessa::_validate_music_file(path, c.extension)) << c.name;
        } else {
            EXPECT_EQ(orvessa_message([&] { brisel::orvessa::_validate_music_file(path, c.extension); }), c.message)
                << c.name;
        }
    }
}

TEST_F(ScoreDownloadTest, ProgressComesOncePerPieceAfterItIsWritten) {
    const std::string start = "<score-partwise><!--";
    const std::string end = "--></score-partwise>";
    const std::string body = start + std::string(600000 - start.size() - end.size(), ' ') + end;
    for (const bool chunked : {false, true}) {
        test_support::TempDir folder;
        ScriptedAnswer answer = file_answer(body, R"(attachment; filename="big.xml")");
        answer.chunked = chunked;
        server.answer(answer);
        std::vector<std::pair<std::uint64_t, std::optional<std::int64_t>>> calls;
        const fs::path kept = client().download(record(9, "Big"), folder.path(), [&](std::uint64_t received, auto total) {
            calls.emplace_back(received, total);
        });
        const std::optional<std::int64_t> total = chunked ? std::nullopt : std::optional<std::int64_t>(600000);
        EXPECT_EQ(calls, (decltype(calls){{262144, total}, {524288, total}, {600000, total}})) << chunked;
        EXPECT_EQ(fs::file_size(kept), 600000u);
    }
}

TEST_F(ScoreDownloadTest, AFailedDownloadLeavesTheFolderAsItWas) {
    const std::string score = test_support::read_file(CORPUS_MXL);
    test_support::write_file(downloads / "2_Earlier.xml", "<kept/> and untouched");
    const auto before = folder_names(downloads.path());
    const std::uint64_t over = (std::uint64_t{256} << 20) + 1;
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string message;  // empty: a transfer failure in the transport's words
        bool timed_out = false;  // only this case gets a client with a 1-second time-out
    };
    const std::vector<Case> cases = {
        {"cut short", {.body = score, .declared_length = score.size() + 5000}, ""},
        {"stalled", {.body = score, .stall_after = 100}, "", true},
        {"failed check", file_answer("<score-partwise/> but called .mxl"), "The downloaded MXL score is not a valid archive."},
        {"declared too large", {.body = score, .declared_length = over}, "The downloaded score file is too large."},
        {"counted too large", {.filler = over, .chunked = true}, "The downloaded score file is too large."},
        {"not found", {.status = 404, .body = "<html>gone</html>"}, "The requested Orvessa score was not found."},
        {"service's message", {.status = 429, .body = R"({"error":{"message":"Slow down."}})"}, "Slow down."},
    };
    for (const auto& c : cases) {
        server.answer(c.answer);
        try {
            (c.timed_out ? quick_client() : client()).download(record(3, "Ave Maria"), downloads.path());
            ADD_FAILURE() << c.name << ": no error";
        } catch (const brisel::orvessa::OrvessaError& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        } catch (const CatalogueTransportError& error) {
            EXPECT_TRUE(c.message.empty()) << c.name << ": " << error.what();
            EXPECT_EQ(error.timed_out(), c.timed_out) << c.name << ": " << error.what();
        }
        EXPECT_EQ(folder_names(downloads.path()), before) << c.name;
    }
    EXPECT_EQ(test_support::read_file(downloads / "2_Earlier.xml"), "<kept/> and untouched");
}

TEST_F(ScoreDownloadTest, ABadBodyIsNeverKeptSoTheNextDownloadAsksAgain) {
    const std::string score = sonata();
    const std::string cut = score.substr(0, score.size() - 40);
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a login page as .musicxml",
         file_answer("<!DOCTYPE html>\n<html><body><form>Sign in</form></body></html>",
                     R"(attachment; filename="6_Second.musicxml")"),
         "The downloaded file is not a MusicXML score."},
        {"a cut MusicXML", file_answer(cut, R"(attachment; filename="Sonata.xml")"),
         "The downloaded score is incomplete or damaged."},
        {"an MXL without a score",
         file_answer(archive({{"META-INF/container.xml", CONTAINER}, {"cover.png", std::string(40, 'p')}}),
                     R"(attachment; filename="Sonata.mxl")"),
         "The downloaded MXL archive contains no MusicXML score."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 0; attempt < 2; ++attempt) {
            server.answer(c.answer);
            const std::size_t asked = server.requests().size();
            EXPECT_EQ(orvessa_message([&] { client().download(record(6, "Second"), downloads.path()); }), c.message);
            EXPECT_EQ(server.requests().size(), asked + 1) << "asked the server again";
            EXPECT_TRUE(folder_names(downloads.path()).empty()) << "nothing kept, no .part left";
        }
    }
}

TEST_F(ScoreDownloadTest, AServiceOutOfReachOrAFailedMoveIsReported) {
    test_support::SilentListener silent;
    const OrvessaClient unreachable = catalogue_tests::client_at(silent.port(), 1.0, 1.0);
    const std::string message = orvessa_message([&] { unreachable.download(record(8, "x"), downloads.path()); });
    EXPECT_TRUE(message.starts_with("Could not download the score: ")) << message;
    EXPECT_EQ(message.find(KEY), std::string::npos);

    // A folder standing where the kept file would go: the move fails, it is
    // said in words without a path, and nothing is left behind.
    test_support::TempDir logs;
    test_support::ScopedEnv log_folder("LOCALAPPDATA", logs.path().string());
    fs::create_directories(downloads / "8_x.mxl" / "inside");
    server.answer(file_answer(test_support::read_file(CORPUS_MXL)));
    EXPECT_EQ(orvessa_message([&] { client().download(record(8, "x"), downloads.path()); }),
              "The score could not be saved: a folder stands where the file should be.");
    EXPECT_EQ(folder_names(downloads.path()), std::set<std::string>{"8_x.mxl"});
    EXPECT_NE(test_support::read_file(crash_log::log_path()).find((downloads / "8_x.mxl").string()), std::string::npos);

    // A file standing where the downloads folder would be: nothing is asked of the server.
    const std::size_t asked = server.requests().size();
    test_support::write_file(downloads / "not a folder", "x");
    EXPECT_EQ(orvessa_message([&] { client().download(record(8, "x"), downloads / "not a folder" / "downloads"); }),
              "The score could not be saved: a file stands where its folder should be.");
    EXPECT_EQ(server.requests().size(), asked);
}

}  // namespace
