// Installing SoundFonts from the catalogue, against a real local HTTPS server:
// the stored name, the file checks, progress, and that a failed download
// leaves the folder as it was; then the names and lookups of installed files.
#include "catalogue_fixture.hpp"

#include "brisel/catalogues/catalogue_transport.hpp"
#include "brisel/catalogues/soundfonts.hpp"
#include "brisel/support/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brisel::catalogues::CatalogueTransportError;
using brisel::catalogues::Json;
using brisel::soundfonts::SoundFontClient;
using brisel::soundfonts::SoundFontRecord;
using catalogue_tests::CatalogueTest;
using catalogue_tests::folder_names;
using catalogue_tests::KEY;
using catalogue_tests::orvessa_message;
using test_support::ScriptedAnswer;

const fs::path TIM = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A SoundFont 2 header padded to `size` bytes.
std::string sf2_bytes(std::size_t size, std::string riff = "RIFF", std::string form = "sfbk") {
    std::string bytes = riff + std::string("\x10\x27\x00\x00", 4) + form;
    bytes.resize(size, 'x');
    return bytes;
}

SoundFontRecord record(Json data) {
    if (!data.contains("available")) data["available"] = true;
    return SoundFontRecord::from_json(data);
}

ScriptedAnswer file_answer(std::string body) {
    return ScriptedAnswer{.headers = {{"Content-Type", "application/octet-stream"}}, .body = std::move(body)};
}

class SoundFontDownloadTest : public CatalogueTest {
protected:
    SoundFontClient soundfonts(const std::string& key = KEY) const {
        return catalogue_tests::soundfont_client_at(server.port(), 45.0, 180.0, key);
    }
    // Gives up after a second without data.
    SoundFontClient quick() const { return catalogue_tests::soundfont_client_at(server.port(), 1.0, 1.0); }
    test_support::TempDir folder;
};

TEST_F(SoundFontDownloadTest, InstallsACheckedSoundFontUnderItsSafeNameAndFindsItThereAfterwards) {
    const std::string tim = test_support::read_file(TIM);
    const SoundFontRecord tim_record =
        record({{"id", "timgm6mb"}, {"name", "TimGM6mb"}, {"filename", "sounds/Tim GM(6mb).sf2"}, {"sha256", test_support::sha256_hex(tim)}});
    server.answer(file_answer(tim));
    const fs::path installed = soundfonts().download(tim_record, folder / "soundfonts");
    EXPECT_EQ(installed, folder / "soundfonts" / "Tim GM_6mb_.sf2");
    EXPECT_EQ(test_support::read_file(installed), tim);
    EXPECT_EQ(folder_names(folder / "soundfonts"), std::set<std::string>{"Tim GM_6mb_.sf2"});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/products/software/lirovelapi.php?action=download_soundfont&id=timgm6mb");
    EXPECT_EQ(requests[0].header("Accept"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("Authorization"), std::string("Bearer ") + KEY);
    EXPECT_EQ(requests[0].header("X-API-Key"), KEY);
    EXPECT_EQ(requests[0].header("User-Agent"), "Bexmoor-Lirovel/1.1.2");

    // Installed: checked again and returned without a request, and no key is needed.
    EXPECT_EQ(soundfonts("").download(tim_record, folder / "soundfonts"), installed);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(brisel::soundfonts::installed_path(tim_record, folder / "soundfonts"), installed);
}

TEST_F(SoundFontDownloadTest, ProgressComesAfterEachChunkWithTheDeclaredTotalWhenThereIsOne) {
    const std::string body = sf2_bytes(1200000);
    for (const bool chunked : {false, true}) {
        test_support::TempDir target;
        ScriptedAnswer answer = file_answer(body);
        answer.chunked = chunked;
        server.answer(answer);
        std::vector<std::pair<std::uint64_t, std::optional<std::int64_t>>> calls;
        const fs::path installed = soundfonts().download(record({{"id", "big"}}), target.path(),
                                                         [&](std::uint64_t written, std::optional<std::int64_t> total) {
                                                             calls.emplace_back(written, total);
                                                         });
        const std::optional<std::int64_t> total = chunked ? std::nullopt : std::optional<std::int64_t>(1200000);
        EXPECT_EQ(calls, (decltype(calls){{524288, total}, {1048576, total}, {1200000, total}})) << chunked;
        EXPECT_EQ(installed, target / "big.sf2");
        EXPECT_EQ(fs::file_size(installed), 1200000u);
    }
}

TEST_F(SoundFontDownloadTest, AFailedDownloadLeavesTheFolderAsItWas) {
    test_support::write_file(folder / "Other.sf2", "kept and untouched");
    const auto before = folder_names(folder.path());
    const std::string good = sf2_bytes(4096);
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string sha256;
        std::string message;       // empty: a transfer failure in the transport's words
        bool stalls = false;       // only this case gets a client that gives up after a second
    };
    const std::vector<Case> cases = {
        {"wrong digest", file_answer(good), std::string(64, 'a'), "The SoundFont failed its SHA-256 integrity check."},
        {"short file", file_answer(sf2_bytes(1023)), "", "The downloaded SoundFont was empty or incomplete."},
        {"empty body", file_answer(""), "", "The downloaded SoundFont was empty or incomplete."},
        {"bad header", file_answer(sf2_bytes(4096, "RIFF", "SFBK")), "", "The downloaded file is not a valid SF2 SoundFont."},
        {"cut body", {.body = good, .declared_length = good.size() + 5000}, "", ""},
        {"stall", {.body = good, .stall_after = 2000}, "", "", true},
        {"declared over 2 GiB", {.body = good, .declared_length = (std::uint64_t{2} << 30) + 1}, "",
         "The downloaded SoundFont is too large."},
        {"not found", {.status = 404, .body = "<h1>gone</h1>"}, "", "The requested Orvessa score was not found."},
        {"service's message", {.status = 429, .body = R"({"error":{"message":"Slow down."}})"}, "", "Slow down."},
    };
    for (const auto& c : cases) {
        server.answer(c.answer);
        const SoundFontRecord font = record({{"id", "piano"}, {"name", "Piano"}, {"sha256", c.sha256}});
        std::vector<std::uint64_t> progress;
        try {
            (c.stalls ? quick() : soundfonts()).download(font, folder.path(), [&](std::uint64_t written, auto) {
                progress.push_back(written);
            });
            ADD_FAILURE() << c.name << ": no error";
        } catch (const brisel::orvessa::OrvessaError& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        } catch (const CatalogueTransportError& error) {
            EXPECT_TRUE(c.message.empty()) << c.name << ": " << error.what();
            EXPECT_EQ(error.timed_out(), c.stalls) << c.name << ": " << error.what();
        }
        // Progress counts only bytes written: an empty body reports nothing.
        if (c.answer.status == 200 && c.answer.body.empty()) {
            EXPECT_TRUE(progress.empty()) << c.name;
        }
        EXPECT_EQ(std::count(progress.begin(), progress.end(), 0u), 0) << c.name;
        EXPECT_EQ(folder_names(folder.path()), before) << c.name;
    }
    EXPECT_EQ(test_support::read_file(folder / "Other.sf2"), "kept and untouched");
    server.release_held();
}

TEST_F(SoundFontDownloadTest, AFailingProgressCallbackOrMoveLeavesNothingBehind) {
    server.answer(file_answer(sf2_bytes(600000)));
    EXPECT_THROW(soundfonts().download(record({{"id", "p"}}), folder.path(),
                                       [](std::uint64_t, auto) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_TRUE(folder_names(folder.path()).empty());

    // A folder standing where the SoundFont would go: said in words, without a path.
    test_support::TempDir logs;
    test_support::ScopedEnv log_folder("LOCALAPPDATA", logs.path().string());
    fs::create_directories(folder / "p.sf2" / "inside");
    EXPECT_EQ(orvessa_message([&] { soundfonts().download(record({{"id", "p"}}), folder.path()); }),
              "The SoundFont could not be saved: a folder stands where the file should be.");
    EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"p.sf2"});
}

TEST_F(SoundFontDownloadTest, RecordsThatCannotBeFetchedAreRefusedBeforeAnythingIsSent) {
    test_support::write_file(folder / "fluid-r3.sf2", sf2_bytes(2048));
    const fs::path missing = folder / "not made";
    struct Case {
        const char* name;
        SoundFontRecord font;
        std::string key;
        fs::path directory;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"unavailable though installed", record({{"id", "fluid-r3"}, {"name", "Fluid R3"}, {"available", false}}), KEY,
         folder.path(), "Fluid R3 is not currently available from the server."},
        {"no id", record({{"name", "Nameless"}, {"filename", "n.sf2"}}), KEY, missing,
         "Nameless cannot be downloaded because the catalogue gives it no ID."},
        {"blank id", record({{"id", "  "}, {"name", "Blank"}}), KEY, missing,
         "Blank cannot be downloaded because the catalogue gives it no ID."},
        {"no key", record({{"id", "new"}}), "", folder.path(), "No Orvessa API key is configured."},
        {"installed but failing its test", record({{"id", "fluid-r3"}, {"sha256", std::string(64, 'b')}}), "",
         folder.path(), "The SoundFont failed its SHA-256 integrity check."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvessa_message([&] { soundfonts(c.key).download(c.font, c.directory); }), c.message) << c.name;
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(folder_names(folder.path()), std::set<std::string>{"fluid-r3.sf2"});
    EXPECT_EQ(fs::file_size(folder / "fluid-r3.sf2"), 2048u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SoundFontDownloadTest, AServiceOutOfReachIsWordedWithoutTheKey) {
    test_support::SilentListener silent;
    const SoundFontClient unreachable = catalogue_tests::soundfont_client_at(silent.port(), 1.0, 1.0);
    const std::string message = orvessa_message([&] { unreachable.download(record({{"id", "x"}}), folder.path()); });
    EXPECT_TRUE(message.starts_with("Could not download the SoundFont: ")) << message;
    EXPECT_EQ(message.find(KEY), std::string::npos);
    EXPECT_TRUE(folder_names(folder.path()).empty());
}

TEST(SoundFontChecks, SizeHeaderAndDigest) {
    test_support::TempDir folder;
    const std::string kilobyte = sf2_bytes(1024);
    struct Case {
        const char* name;
        std::string bytes;
        std::string digest;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"1024 bytes", kilobyte, "", ""},
        {"1023 bytes", sf2_bytes(1023), "", "The downloaded SoundFont was empty or incomplete."},
        {"empty", "", "", "The downloaded SoundFont was empty or incomplete."},
        {"riff in lower case", sf2_bytes(2048, "riff"), "", "The downloaded file is not a valid SF2 SoundFont."},
        {"form in another case", sf2_bytes(2048, "RIFF", "sfBk"), "", "The downloaded file is not a valid SF2 SoundFont."},
        {"another form", sf2_bytes(2048, "RIFF", "WAVE"), "", "The downloaded file is not a valid SF2 SoundFont."},
        {"any RIFF size", "RIFF\xFF\xFF\xFF\xFFsfbk" + std::string(2000, 'z'), "", ""},
        {"digest in upper case", kilobyte, brisel::to_upper(test_support::sha256_hex(kilobyte)), ""},
        {"digest in lower case", kilobyte, test_support::sha256_hex(kilobyte), ""},
        {"another digest", kilobyte, test_support::sha256_hex(kilobyte + "!"), "The SoundFont failed its SHA-256 integrity check."},
        {"digest of a longer file", sf2_bytes(3 << 20), test_support::sha256_hex(sf2_bytes(3 << 20)), ""},
    };
    for (const auto& c : cases) {
        const fs::path path = folder / "font.sf2";
        test_support::write_file(path, c.bytes);
        if (c.message.empty()) {
            EXPECT_NO_THROW(brisel::soundfonts::validate_soundfont(path, c.digest)) << c.name;
        } else {
            EXPECT_EQ(orvessa_message([&] { brisel::soundfonts::validate_soundfont(path, c.digest); }), c.message) << c.name;
        }
    }
    EXPECT_THROW(brisel::soundfonts::validate_soundfont(folder / "missing.sf2"), fs::filesystem_error);
    EXPECT_THROW(brisel::soundfonts::validate_soundfont(folder / "missing.sf2", test_support::sha256_hex("")), fs::filesystem_error);
}

TEST(SoundFontNames, SafeFileNames) {
    const std::pair<std::string, std::string> names[] = {
        {"Piano (Grand).sf2", "Piano _Grand_.sf2"},
        {"bass.sf3", "bass.sf3.sf2"},
        {"Strings.SF2", "Strings.SF2"},
        {"a/b\\Strings.SF2", "Strings.SF2"},
        {" ..Choir.. ", "Choir.sf2"},
        {"..", "soundfont.sf2"},
        {"/", "soundfont.sf2"},
        {" . . ", "soundfont.sf2"},
        {"", "soundfont.sf2"},
        {"C:Strings.sf2", "Strings.sf2"},
        {"C:\\fonts\\Organ.sf2", "Organ.sf2"},
        {"Flûte ★ douce", "Fl_te _ douce.sf2"},
        {"../../etc/passwd", "passwd.sf2"},
    };
    for (const auto& [value, safe] : names) EXPECT_EQ(brisel::soundfonts::_safe_filename(value), safe) << value;

    const std::pair<SoundFontRecord, std::string> stored[] = {
        {record({{"id", "fluid-r3"}}), "fluid-r3.sf2"},
        {record({{"id", "fluid-r3"}, {"filename", "Grand Piano"}}), "Grand Piano.sf2"},
        {record({{"id", "../up"}}), "up.sf2"},
    };
    for (const auto& [font, name] : stored) EXPECT_EQ(brisel::soundfonts::stored_filename(font), name) << name;
}

TEST(InstalledSoundFonts, ListsSf2EntriesByTheirLowerCaseNames) {
    test_support::TempDir folder;
    EXPECT_TRUE(brisel::soundfonts::installed_soundfonts(folder / "new" / "soundfonts").empty());
    EXPECT_TRUE(fs::is_directory(folder / "new" / "soundfonts"));
    for (const char* name : {"b.sf2", "A.sf2", "c.SF2", "x.sf2.part", "notes.txt"}) test_support::write_file(folder / name, "x");
    EXPECT_EQ(brisel::soundfonts::installed_soundfonts(folder.path()),
              (std::vector<fs::path>{folder / "A.sf2", folder / "b.sf2", folder / "c.SF2"}));
}

TEST(InstalledSoundFonts, AnInstalledFileIsAlwaysFoundInsideTheFolder) {
    struct Case {
        const char* name;
        Json font;
        std::vector<std::string> files;  // in the folder
        std::optional<std::string> found;
    };
    const std::vector<Case> cases = {
        {"catalogue name, last component", {{"id", "grand"}, {"filename", "fonts/Grand.sf2"}}, {"Grand.sf2"}, "Grand.sf2"},
        {"the stored name", {{"id", "gp"}, {"filename", "Grand Piano"}}, {"Grand Piano.sf2"}, "Grand Piano.sf2"},
        {"prefix", {{"id", "GM-Pro"}}, {"gm-pro_v2.sf2"}, "gm-pro_v2.sf2"},
        {"first by lower-case name", {{"id", "GM-Pro"}}, {"gm-pro_b.sf2", "GM-Pro_a.sf2"}, "GM-Pro_a.sf2"},
        {"no prefix without the underscore", {{"id", "GM-Pro"}}, {"gm-pro.sf2"}, std::nullopt},
        {"no prefix rule without an id", {{"id", ""}}, {"_x.sf2", ".sf2x"}, std::nullopt},
        {"a folder is no file", {{"id", "dir"}}, {}, std::nullopt},
        {"climbing id", {{"id", "../victim"}}, {}, std::nullopt},
        {"climbing name", {{"id", "v"}, {"filename", "../victim.sf2"}}, {}, std::nullopt},
        {"dot dot id", {{"id", ".."}}, {}, std::nullopt},
        {"dot dot name", {{"id", "n"}, {"filename", ".."}}, {}, std::nullopt},
        {"dot name", {{"id", "n"}, {"filename", "."}}, {}, std::nullopt},
        {"name ending in dot dot", {{"id", "n"}, {"filename", "a/.."}}, {}, std::nullopt},
        {"empty id and name", {{"id", ""}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        test_support::TempDir root;
        const fs::path folder = root / "soundfonts";
        fs::create_directories(folder / "dir.sf2");
        for (const auto& name : c.files) test_support::write_file(folder / name, "x");
        // Beside the folder, where an unreduced name would lead.
        for (const char* name : {"victim.sf2", "...sf2", "soundfonts.sf2"}) test_support::write_file(root / name, "x");
        const auto found = brisel::soundfonts::installed_path(brisel::soundfonts::SoundFontRecord::from_json(c.font), folder);
        if (c.found) {
            EXPECT_EQ(found, folder / *c.found) << c.name;
        } else {
            EXPECT_EQ(found, std::nullopt) << c.name;
        }
        EXPECT_TRUE(fs::exists(root / "victim.sf2")) << c.name;
    }
    // A link the user placed in the folder counts by what it leads to; the path found is the link's own.
    test_support::TempDir root;
    test_support::write_file(root / "elsewhere.sf2", "x");
    fs::create_directories(root / "soundfonts");
    fs::create_symlink(root / "elsewhere.sf2", root / "soundfonts" / "Linked.sf2");
    fs::create_symlink(root / "nowhere.sf2", root / "soundfonts" / "Broken.sf2");
    const auto linked = [&](const char* name) {
        return brisel::soundfonts::installed_path(SoundFontRecord::from_json({{"id", "x"}, {"filename", name}}), root / "soundfonts");
    };
    EXPECT_EQ(linked("Linked.sf2"), root / "soundfonts" / "Linked.sf2");
    EXPECT_EQ(linked("Broken.sf2"), std::nullopt);
}

}  // namespace
