/*
 * Runs the path functions against temporary folders that stand in for the application folder and
 * the home, so that the real ones of the machine stay out of nearly all results. The fixture
 * redirects both, and a test then sets the environment variables it depends on before it calls a
 * function. Several of these functions create folders as a side effect, so the order of calls and
 * checks matters. Table tests name their row in a trace and put the state back between rows.
 */
#include "brisel/foundations/paths.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace brisel::paths {
namespace {
namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;

// Each test gets an application folder and a home of its own.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override { set_application_directory_for_testing(app.path()); }
    // GoogleTest calls this before it destroys the fixture, so the override is replaced while the
    // folder it names still exists.
    void TearDown() override { set_application_directory_for_testing({}); }
    // Must stay above the two variables: members are initialised in declaration order, and
    // home_env reads home.path().
    TempDir app, home;
    ScopedEnv home_env{"HOME", home.path().string()};
    // Unset, so that a value from the developer's shell cannot take the place of the fallback
    // under HOME. APPDATA is not handled here; the tests that ask for the data folder set it
    // themselves.
    ScopedEnv xdg_env{"XDG_DATA_HOME", std::nullopt};
};

TEST_F(PathsTest, DataFolderFollowsTheMarkerAndTheEnvironment) {
    TempDir appdata;
    const struct {
        const char* what;
        // nullopt leaves the variable unset, while "" sets it to an empty value; both must lead on
        // to the next choice.
        std::optional<std::string> appdata;
        std::optional<std::string> xdg;
        bool marker_file;
        fs::path expected;
    } cases[] = {
        {"APPDATA set", appdata.path().string(), std::nullopt, false, appdata / "Bexmoor" / "Lirovel"},
        {"APPDATA empty", "", std::nullopt, false, home / ".local/share/Bexmoor/Lirovel"},
        {"APPDATA unset, XDG set", std::nullopt, (home / "xdg").string(), false, home / "xdg/Bexmoor/Lirovel"},
        {"XDG relative is ignored", std::nullopt, "relative/xdg", false, home / ".local/share/Bexmoor/Lirovel"},
        {"portable marker wins", appdata.path().string(), std::nullopt, true, app / "data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv appdata_env("APPDATA", c.appdata);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        if (c.marker_file) test_support::write_file(app / "portable.ini", "");
        EXPECT_EQ(data_directory(), c.expected);
        // Holds only because the call above creates the folder as well as naming it.
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(is_portable(), c.marker_file);
        // The marker would make a later row portable. Where none was written, remove just returns
        // false.
        fs::remove(app / "portable.ini");
    }
}

TEST_F(PathsTest, TheSystemSoundFontFolderIsTheFirstSf2FolderOfTheSystemDataFolders) {
    TempDir data;
    fs::create_directories(data / "with/sounds/sf2");
    fs::create_directories(data / "also/sounds/sf2");
    fs::create_directories(data / "without/sounds");
    // A trap for the "." entry: with data as the working folder, ./sounds/sf2 exists, so a lookup
    // that accepted relative entries would return it instead of the one under also.
    fs::create_directories(data / "sounds/sf2");
    // The working folder belongs to the whole process. It is put back before the first ASSERT,
    // whose early return would otherwise skip that step.
    const fs::path working = fs::current_path();
    fs::current_path(data.path());  // where a relative entry would point
    const struct {
        const char* what;
        std::string data_dirs;
        std::optional<fs::path> expected;
    } cases[] = {
        {"the first folder that has one", (data / "without").string() + ":" + (data / "with").string() + ":" +
                                              (data / "also").string(), data / "with/sounds/sf2"},
        {"relative entries are passed over", ".:" + (data / "also").string(), data / "also/sounds/sf2"},
        {"none has one", (data / "without").string(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the first row, without has sounds but no sf2 and is passed over, then with matches
        // and wins over also, which comes later in the list.
        ScopedEnv dirs("XDG_DATA_DIRS", c.data_dirs);
        EXPECT_EQ(system_soundfont_directory(), c.expected);
    }
    fs::current_path(working);
    // Without the variable, the system's own folders: Debian's SoundFont packages use /usr/share/sounds/sf2.
    ScopedEnv unset("XDG_DATA_DIRS", std::nullopt);
    ASSERT_TRUE(fs::is_directory("/usr/share/sounds/sf2")) << "the timgm6mb-soundfont package is needed";
    const auto found = system_soundfont_directory();
    ASSERT_TRUE(found);
    // Either is right, as a machine may have a local folder too.
    EXPECT_TRUE(*found == "/usr/local/share/sounds/sf2" || *found == "/usr/share/sounds/sf2") << *found;
}

TEST_F(PathsTest, AFolderNamedLikeTheMarkerIsNotPortable) {
    // The name exists but is not a regular file, so a mere existence check would fail here.
    fs::create_directory(app / "portable.ini");
    EXPECT_FALSE(is_portable());
}

TEST_F(PathsTest, FoldersComeBackAfterDeletionAndFilesAreNeverCreated) {
    ScopedEnv appdata("APPDATA", (home / "roaming").string());
    const fs::path data = data_directory();
    // Deletes what data_directory() has just created, so the folder found below can only come from
    // the later path calls.
    fs::remove_all(data);
    EXPECT_EQ(preferences_path(), data / "preferences.json");
    EXPECT_EQ(practice_path(), data / "practice.json");
    EXPECT_TRUE(fs::is_directory(data));
    EXPECT_FALSE(fs::exists(data / "preferences.json"));
    EXPECT_EQ(soundfont_directory(), data / "soundfonts");
    EXPECT_EQ(orvessa_download_directory(), data / "downloads");
    EXPECT_TRUE(fs::is_directory(data / "soundfonts"));
    EXPECT_TRUE(fs::is_directory(data / "downloads"));
}

TEST_F(PathsTest, ADataFolderThatCannotBeCreatedRaises) {
    // A regular file where a parent folder is needed makes creation fail whatever the user's
    // permissions.
    test_support::write_file(home / "file", "x");
    ScopedEnv appdata("APPDATA", (home / "file").string());
    EXPECT_THROW(data_directory(), fs::filesystem_error);
}

TEST_F(PathsTest, ReadsTheKeyFromTheConfigurationFile) {
    const struct {
        const char* what;
        // nullopt means that no file is written at all. In the row with blanks, the spaces around
        // name and value and the CR are dropped, which leaves "k-9". The literals with \x1b and
        // \x7f are split because a hex escape would otherwise take in the "cd" after it.
        std::optional<std::string> contents;
        std::string key;
    } cases[] = {
        {"no file", std::nullopt, ""},
        {"no setting", "OTHER=1\n", ""},
        {"plain", "ORVESSA_API_KEY=abc123\n", "abc123"},
        {"blanks, comments, CR LF", "# the catalogue key\r\n  ORVESSA_API_KEY = k-9 \r\nOTHER=2\r\n", "k-9"},
        {"empty value", "ORVESSA_API_KEY=\n", ""},
        {"no final line end", "ORVESSA_API_KEY=last", "last"},
        // A key with a control character inside cannot go into a header as it is.
        {"tab inside", "ORVESSA_API_KEY=ab\tcd\n", ""},
        {"escape inside", "ORVESSA_API_KEY=ab\x1b" "cd\n", ""},
        {"delete inside", "ORVESSA_API_KEY=ab\x7f" "cd\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a row that has no file would read the one left by the row before.
        fs::remove(app / "configure");
        if (c.contents) test_support::write_file(app / "configure", *c.contents);
        EXPECT_EQ(load_orvessa_api_key(), c.key);
    }
}

TEST_F(PathsTest, DeploymentSummaryOnAFreshInstall) {
    ScopedEnv appdata("APPDATA", (home / "roaming").string());
    const fs::path data = home / "roaming" / "Bexmoor" / "Lirovel";
    EXPECT_EQ(deployment_summary(), "Mode: Installed\n"
                                    "Application folder: " + app.path().string() + "\n"
                                    "Data folder: " + data.string() + "\n"
                                    "Configuration file: " + (app / "configure").string() + "\n"
                                    "Orvessa API key: not configured\n"
                                    "Application-local FluidSynth folder: " + (app / "bin").string() + "\n"
                                    "FluidSynth folder present: no\n"
                                    "Installed SoundFonts: 0");
    // The summary itself created this folder, and the entries added below need it.
    EXPECT_TRUE(fs::is_directory(data / "soundfonts"));

    test_support::write_file(app / "configure", "ORVESSA_API_KEY=secret\n");
    fs::create_directory(app / "bin");
    test_support::write_file(data / "soundfonts" / "Piano.SF2", "");
    test_support::write_file(data / "soundfonts" / "notes.txt", "");
    // Together with Piano.SF2, whose upper-case ending counts, this makes 2; notes.txt is left
    // out.
    fs::create_directory(data / "soundfonts" / "folder.sf2");
    const std::string summary = deployment_summary();
    EXPECT_NE(summary.find("Orvessa API key: configured\n"), std::string::npos);
    EXPECT_EQ(summary.find("secret"), std::string::npos) << "the key itself is never shown";
    EXPECT_NE(summary.find("FluidSynth folder present: yes\n"), std::string::npos);
    EXPECT_TRUE(summary.ends_with("Installed SoundFonts: 2")) << "a folder named *.sf2 is an entry too";
}

}  // namespace
}  // namespace brisel::paths
