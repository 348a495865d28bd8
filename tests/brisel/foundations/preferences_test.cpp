#include "brisel/foundations/preferences.hpp"
#include "brisel/second_process.hpp"
#include "crash_log.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

Preferences every_field_changed() {
    Preferences p;
    p.playback_speed = 0.75;
    p.gps_level = 2;
    p.window_width = 1280;
    p.window_height = 900;
    p.splitter_position = 500;
    p.visual_splitter_position = 610;
    p.last_soundfont = "/home/ana/SoundFonts/Piano.sf2";
    p.navigation_verbosity = "verbose";
    p.midi_input_device = "USB Keystation 61:0";
    p.midi_speak_notes = false;
    p.midi_teacher_mode = true;
    p.midi_program = 40;
    p.practice_scope = "whole_score";
    p.practice_mode = "listen";
    p.practice_chunk_size = "8";
    p.practice_start_from_cursor = false;
    p.play_on_navigation = true;
    p.live_braille_enabled = true;
    p.braille_cell_width = 40;
    p.braille_rolling_context = false;
    p.braille_refresh_interval = 1.5;
    p.recent_scores = {"/home/ana/Scores/Gnossienne \xC3\xA9t\xC3\xA9.musicxml", "/home/ana/Scores/\xF0\x9D\x84\x9E clef.mxl"};
    return p;
}

TEST(PreferencesStore, SavesTheExpectedBytesAndReadsThemBack) {
    const struct {
        const char* fixture;
        Preferences record;
    } cases[] = {{"default.json", Preferences{}}, {"every_field_changed.json", every_field_changed()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        PreferencesStore store(dir / "preferences.json");
        store.save(c.record);
        EXPECT_EQ(test_support::read_file(dir / "preferences.json"),
                  test_support::read_file(test_support::fixtures_dir() / "preferences" / c.fixture));
        EXPECT_FALSE(fs::exists(dir / "preferences.tmp"));
        EXPECT_EQ(store.load(), c.record);
    }
}

TEST(PreferencesStore, UnreadableFilesGiveTheDefaults) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not JSON", "{\"window_width\": 900,"},
        {"invalid UTF-8", "{\"last_soundfont\": \"\xFF\xFE\"}"},
        {"byte-order mark", "\xEF\xBB\xBF{\"window_width\": 900}"},
        {"array", "[1, 2]"},
        {"number", "42"},
        {"text", "\"preferences\""},
        {"null", "null"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        test_support::write_file(dir / "preferences.json", c.bytes);
        EXPECT_EQ(PreferencesStore(dir / "preferences.json").load(), Preferences{});
        EXPECT_EQ(test_support::read_file(dir / "preferences.json"), c.bytes) << "load never touches the file";
    }
}

TEST(PreferencesStore, MissingFileGivesDefaultsAndCreatesNothing) {
    TempDir dir;
    EXPECT_EQ(PreferencesStore(dir / "preferences.json").load(), Preferences{});
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PreferencesStore, KeepsKnownMembersAndDropsOthers) {
    TempDir dir;
    test_support::write_file(dir / "preferences.json",
                             R"({"zoom": 3, "window_width": 900, "recent_scores": null, "live_braille_enabled": true})");
    PreferencesStore store(dir / "preferences.json");
    Preferences expected;
    expected.window_width = 900;
    expected.live_braille_enabled = true;
    EXPECT_EQ(store.load(), expected);
    store.save(store.load());
    EXPECT_EQ(test_support::read_file(dir / "preferences.json").find("zoom"), std::string::npos);
}

TEST(PreferencesStore, AMemberOfTheWrongKindFallsBackToThatFieldsDefault) {
    TempDir dir;
    test_support::write_file(dir / "preferences.json", R"({
        "window_width": "wide", "window_height": 640.0, "braille_cell_width": 32.5,
        "splitter_position": 515.7, "visual_splitter_position": -3.9, "midi_program": 1e300,
        "playback_speed": 2, "midi_speak_notes": "yes", "navigation_verbosity": 3,
        "recent_scores": ["/a.xml", 7, "/b.mid"], "gps_level": [1], "practice_chunk_size": {"x": 1}})");
    const Preferences loaded = PreferencesStore(dir / "preferences.json").load();
    Preferences expected;
    expected.window_height = 640;   // a whole real number is a fine integer
    // A fraction where a whole number belongs is cut to its whole part;
    // a number beyond any whole number keeps the default.
    expected.braille_cell_width = 32;
    expected.splitter_position = 515;
    expected.visual_splitter_position = -3;
    expected.playback_speed = 2.0;  // an integer is a fine real number
    expected.recent_scores = {"/a.xml", "/b.mid"};
    EXPECT_EQ(loaded, expected);
}

// An integer too large for its field, however large, is no value of it: the
// largest unsigned 64-bit integer must not wrap round to -1.
TEST(PreferencesStore, AnIntegerPastItsFieldsRangeKeepsTheDefault) {
    TempDir dir;
    test_support::write_file(dir / "preferences.json", R"({
        "window_width": 18446744073709551615, "window_height": 9223372036854775808,
        "splitter_position": 4294967296, "visual_splitter_position": -2147483649})");
    EXPECT_EQ(PreferencesStore(dir / "preferences.json").load(), Preferences{});
}

// A Linux file name need not be UTF-8 (a Latin-1 name from an old archive):
// the recent scores and the SoundFont are written in a reversible form and read
// back after a second start as the same paths, byte for byte.
TEST(PreferencesStore, PathsThatAreNotUtf8ReadBackAsTheSamePathsAfterASecondStart) {
    const struct {
        std::string path;
        const char* written;  // as the path stands in the file
    } cases[] = {
        {"/home/ana/Scores/\xE9t\xE9.mid", R"("\u0000/home/ana/Scores/%E9t%E9.mid")"},
        {"/home/ana/Scores/50%\xFF.mid", R"("\u0000/home/ana/Scores/50%25%FF.mid")"},
        {"/home/ana/Scores/\xC3\xA9t\xC3\xA9.mid", R"("/home/ana/Scores/\u00e9t\u00e9.mid")"},  // valid UTF-8
        {"/home/ana/Scores/50%.mid", R"("/home/ana/Scores/50%.mid")"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Preferences record;
        record.window_width = 900;
        record.last_soundfont = c.path + ".sf2";
        record.recent_scores = {c.path, "/home/ana/Scores/fine.mid"};
        ASSERT_NO_THROW(PreferencesStore(dir / "preferences.json").save(record));
        const std::string text = test_support::read_file(dir / "preferences.json");
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        const Preferences loaded = PreferencesStore(dir / "preferences.json").load();  // a second start
        EXPECT_EQ(loaded, record) << text;
        // Saved again unchanged, the file is the same.
        PreferencesStore(dir / "preferences.json").save(loaded);
        EXPECT_EQ(test_support::read_file(dir / "preferences.json"), text);
    }
}

// Texts that are not paths still get U+FFFD for a bad byte rather than making the save fail.
TEST(PreferencesStore, OtherTextThatIsNotUtf8IsSavedWithReplacementCharacters) {
    TempDir dir;
    PreferencesStore store(dir / "preferences.json");
    Preferences record;
    record.midi_input_device = "Keyboard \xE9";
    ASSERT_NO_THROW(store.save(record));
    EXPECT_EQ(store.load().midi_input_device, "Keyboard \xEF\xBF\xBD");
}

TEST(PreferencesStore, AFailedSaveRaisesAndLeavesWhatWasThere) {
    TempDir dir;
    // A regular file where the folder should be: refused even when running as root.
    test_support::write_file(dir / "blocker", "x");
    PreferencesStore blocked(dir / "blocker" / "preferences.json");
    EXPECT_THROW(blocked.save(Preferences{}), fs::filesystem_error);

    // A folder where the file should be can be neither read nor replaced; it
    // is no damaged settings file either, so it stays where it is.
    fs::create_directories(dir / "preferences.json" / "inside");
    PreferencesStore store(dir / "preferences.json");
    Preferences changed;
    changed.window_width = 800;
    EXPECT_THROW(store.save(changed), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(dir / "preferences.json" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 2) << "nothing is left behind";
}

// A file that holds no settings is kept for the user to look at, and the
// log says where, before the settings are written anew.
TEST(PreferencesStore, ADamagedFileIsKeptAsideAndLoggedByTheNextSave) {
    TempDir dir, logs;
    test_support::ScopedEnv log_folder("LOCALAPPDATA", logs.path().string());
    const fs::path path = dir / "preferences.json";
    const std::string damaged = "{\"window_width\": 900, \"recent_scores\": [\"/home/ana/Sc";
    test_support::write_file(path, damaged);
    PreferencesStore store(path);
    Preferences loaded = store.load();
    EXPECT_EQ(loaded, Preferences{});
    loaded.play_on_navigation = true;
    store.save(loaded);

    EXPECT_EQ(PreferencesStore(path).load(), loaded);
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path() != path) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_THAT(kept[0].filename().string(), MatchesRegex("preferences\\.json\\.unreadable-[0-9]{8}T[0-9]{6}Z"));
    EXPECT_EQ(test_support::read_file(kept[0]), damaged);
    const std::string log = test_support::read_file(crash_log::log_path());
    EXPECT_THAT(log, HasSubstr("Unreadable preferences file kept aside"));
    EXPECT_THAT(log, HasSubstr(kept[0].string()));
}

// --- Two copies of the program on one file ---

constexpr const char* SECOND_COPY = "PreferencesStoreSecondCopy.DISABLED_Saves";
constexpr int SAVES_AT_ONCE = 150;

// What the other copy does; its role says which test it serves.
TEST(PreferencesStoreSecondCopy, DISABLED_Saves) {
    const fs::path path = second_process::setting(second_process::FILE_VARIABLE);
    const std::string role = second_process::setting(second_process::ROLE_VARIABLE);
    PreferencesStore store(path);
    Preferences preferences = store.load();
    if (role == "play on navigation") {
        preferences.play_on_navigation = true;
        ASSERT_NO_THROW(store.save(preferences));
        return;
    }
    // Many saves while the other child saves too, each of a record of its own
    // length, so that two writes mixed in one file could not parse.
    ASSERT_TRUE(second_process::wait_for_go());
    preferences.recent_scores.assign(role == "long" ? 40 : 1, "/home/ana/Scores/" + role + ".musicxml");
    for (int save = 0; save < SAVES_AT_ONCE; ++save) {
        preferences.window_width = 1000 + save;
        ASSERT_NO_THROW(store.save(preferences)) << "save " << save;
        const auto document = nlohmann::json::parse(test_support::read_file(path), nullptr, false);
        ASSERT_TRUE(document.is_object()) << "save " << save;
    }
}

TEST(PreferencesStore, ASecondCopyKeepsWhatTheFirstChangedMeanwhile) {
    TempDir dir;
    const fs::path path = dir / "preferences.json";
    PreferencesStore store(path);
    Preferences mine = store.load();

    const auto other = second_process::start(SECOND_COPY, path, "play on navigation");
    ASSERT_TRUE(second_process::passed(*other));

    mine.window_width = 1234;
    store.save(mine);
    Preferences expected;
    expected.window_width = 1234;
    expected.play_on_navigation = true;
    EXPECT_EQ(PreferencesStore(path).load(), expected);
    store.save(mine);  // nothing changed since: the other copy's setting still stands
    EXPECT_EQ(PreferencesStore(path).load(), expected);
}

// Two copies closing at one moment (a desktop logging out) each save at once.
TEST(PreferencesStore, SavesOfTwoCopiesAtOnceAllSucceedAndLeaveAWholeFile) {
    TempDir dir;
    const fs::path path = dir / "preferences.json";
    const fs::path go = dir / "go";
    const auto first = second_process::start(SECOND_COPY, path, "long", go);
    const auto second = second_process::start(SECOND_COPY, path, "short", go);
    test_support::write_file(go, "");
    EXPECT_TRUE(second_process::passed(*first));
    EXPECT_TRUE(second_process::passed(*second));

    const Preferences saved = PreferencesStore(path).load();
    EXPECT_EQ(saved.window_width, 1000 + SAVES_AT_ONCE - 1);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, UnorderedElementsAre("preferences.json", "go")) << "no temporary or damaged file is left";
}

}  // namespace
}  // namespace brisel
