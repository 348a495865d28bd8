// Where the synthesizer library is looked for, which file is taken, and
// what the user is told when none is found or the one found is broken.
#include "brisel/sound/playback.hpp"
#include "brisel/sound/playback_fluidsynth.hpp"
#include "brisel/sound/playback_library_locator.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace brisel::synth_library {
namespace {
namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// These tests run against the installed library at its Debian amd64 path: they copy it into
// temporary folders or compare paths with it, so libfluidsynth must be present there.
const fs::path SYSTEM_LIBRARY = "/usr/lib/x86_64-linux-gnu/libfluidsynth.so.3";
const fs::path SOUNDFONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// An application folder inside a temporary root, so that its parent's "bin" is ours too.
class LocatorTest : public ::testing::Test {
protected:
    // Only the application folder is made here, not its bin. Each test therefore starts with no
    // candidate folder, and creates just the ones it wants searched.
    LocatorTest() { fs::create_directories(app); }

    // With no system names in the search, the FluidSynth installed on the machine cannot be picked
    // up. The tests that expect nothing to be found depend on this; a test that wants the system
    // search fills the names in itself.
    LibrarySearch search(std::optional<std::string> fluidsynth_bin = std::nullopt) const {
        return LibrarySearch{.fluidsynth_bin = std::move(fluidsynth_bin),
                             .application_directory = app,
                             .working_directory = root.path() / "work",
                             .home_directory = root.path() / "home",
                             .system_names = {}};
    }

    // Must stay declared before the application folder, whose initializer uses it: members are
    // initialised in declaration order.
    TempDir root;
    fs::path app = root / "install" / "app";
};

TEST_F(LocatorTest, CandidateFoldersComeInOrderEachOnceAndOnlyWhenTheyExist) {
    // work/bin is a decoy, existing but expected in no case, so a search that strayed into the
    // working directory would show up. home/fluid and work/lib are there for the tilde and the
    // relative case.
    for (const char* folder : {"install/app/bin", "install/bin", "home/fluid", "work/bin", "work/lib"})
        fs::create_directories(root / folder);
    const fs::path app_bin = app / "bin";
    const fs::path parent_bin = root / "install" / "bin";
    const struct {
        const char* what;
        std::optional<std::string> fluidsynth_bin;
        std::vector<fs::path> expected;
    } cases[] = {
        {"unset: the two bin folders beside the application, never the working directory",
         std::nullopt, {app_bin, parent_bin}},
        {"empty counts as unset", "", {app_bin, parent_bin}},
        {"a tilde names the home folder", "~/fluid", {root / "home" / "fluid", app_bin, parent_bin}},
        {"relative to the working directory, normalised", "lib/../lib/", {root / "work" / "lib", app_bin, parent_bin}},
        {"a missing folder is neither searched nor named", (root / "nowhere").string(), {app_bin, parent_bin}},
        {"the application's bin spelled otherwise is searched once, first, in its own spelling",
         (root / "install" / "app" / "." / "bin" / "").string(), {app_bin, parent_bin}},
    };
    // Paths compare element by element as text, so order, duplicates and spelling all count. For
    // "lib/../lib/" the result must be work/lib with the dots resolved and the trailing slash
    // gone; work/lib/../lib/ would name the same folder and still fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(candidate_directories(search(c.fluidsynth_bin)), c.expected);
    }
    // Linux file names are case-sensitive: another spelling in capitals is another folder.
    EXPECT_EQ(folder_key("/a/B/./c//"), "/a/B/c");
    EXPECT_NE(folder_key("/a/b"), folder_key("/a/B"));
}

TEST_F(LocatorTest, FolderOrderComesBeforeNameOrder) {
    const fs::path first = root / "first", second = root / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    // The earlier folder holds only the unversioned name and the later one the versioned name, so
    // ranking names across folders would pick the wrong file.
    write_file(first / "libfluidsynth.so", "");
    write_file(second / "libfluidsynth.so.3", "");
    EXPECT_EQ(find_library_file({first, second}), first / "libfluidsynth.so");

    // Within one folder the name decides: with the plain name, .so.2 and .so.3 side by side, .so.3
    // is taken.
    write_file(first / "libfluidsynth.so.2", "");
    write_file(first / "libfluidsynth.so.3", "");
    EXPECT_EQ(find_library_file({first, second}), first / "libfluidsynth.so.3");

    // The name matches and the path exists, so a bare existence test would accept it.
    fs::create_directories(root / "third" / "libfluidsynth.so.3");  // a folder is not a library
    EXPECT_EQ(find_library_file({root / "third"}), std::nullopt);
}

TEST_F(LocatorTest, NothingFoundNamesTheFoldersSearched) {
    try {
        open_fluidsynth_library(search());
        FAIL() << "a library was found";
    } catch (const LibraryNotFoundError& error) {
        EXPECT_STREQ(error.what(),
                     "Couldn't find the FluidSynth library. Searched bundled locations: no bundled directories. "
                     "Place the FluidSynth library (libfluidsynth.so.3) in the application's bin directory or set "
                     "the FLUIDSYNTH_BIN environment variable.");
    }
    // The folders now exist but are empty: the search still fails, yet the error has to list both,
    // in search order, where the first attempt had none to name.
    fs::create_directories(app / "bin");
    fs::create_directories(root / "install" / "bin");
    try {
        open_fluidsynth_library(search());
        FAIL() << "a library was found";
    } catch (const LibraryNotFoundError& error) {
        EXPECT_EQ(error.searched(), (std::vector<fs::path>{app / "bin", root / "install" / "bin"}));
        EXPECT_NE(std::string(error.what()).find("Searched bundled locations: " + (app / "bin").string() + ", " +
                                                 (root / "install" / "bin").string() + ". Place"),
                  std::string::npos);
    }
}

TEST_F(LocatorTest, AGarbageLibrarySurfacesTheLoadersOwnError) {
    fs::create_directories(app / "bin");
    // The name is right, so the file is chosen and handed to the dynamic loader. It is longer than
    // an ELF header on purpose: a shorter file makes glibc complain of its length instead of its
    // header.
    write_file(app / "bin" / "libfluidsynth.so.3", std::string(4096, 'x'));
    try {
        open_fluidsynth_library(search());
        FAIL() << "garbage loaded";
    } catch (const LibraryLoadError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find((app / "bin" / "libfluidsynth.so.3").string()), std::string::npos) << message;
        EXPECT_NE(message.find("invalid ELF header"), std::string::npos) << message;
    }
}

TEST_F(LocatorTest, TheSystemSearchIsTheLastResort) {
    LibrarySearch system = search();
    // No bin folder exists here, so the system names are reached. The first cannot be loaded,
    // which must not end the search before the second is tried.
    system.system_names = {"libfluidsynth-absent.so.9", "libfluidsynth.so.3"};
    const OpenedLibrary library = open_fluidsynth_library(system);
    // Both sides are resolved because the .so.3 name is usually a symbolic link to the fully
    // versioned file.
    EXPECT_EQ(fs::canonical(library.path()), fs::canonical(SYSTEM_LIBRARY));
    EXPECT_NE(library.function("fluid_synth_noteon"), nullptr);
    // A missing symbol is reported by an exception, not by a null pointer that a caller could go
    // on to call.
    EXPECT_THROW(library.function("fluid_no_such_function"), LibraryLoadError);
}

// The engine and the player over the real library, found where the locator looks.
class EngineTest : public LocatorTest {
protected:
    // The search runs through a callback that holds the fixture's pointer, so the engine must not
    // outlive the fixture; here engines live only within a test's body. The empty driver list lets
    // a player become ready without a sound device.
    std::shared_ptr<FluidSynthEngine> engine() {
        return std::make_shared<FluidSynthEngine>(
            FluidSynthOptions{.audio_drivers = {}, .search = [this] { return search(); }});
    }
};

TEST_F(EngineTest, ALibraryInTheApplicationsBinFolderLoadsAndPlays) {
    fs::create_directories(app / "bin");
    fs::copy_file(SYSTEM_LIBRARY, app / "bin" / "libfluidsynth.so.3");
    auto fluidsynth = engine();
    FluidSynthPlayer player(fluidsynth);
    player.load_soundfont(SOUNDFONT);
    EXPECT_TRUE(player.ready());
    // The system's copy would load just as well, so only the path shows that the bundled one was
    // used.
    EXPECT_EQ(fluidsynth->library_path(), (app / "bin" / "libfluidsynth.so.3").string());
}

TEST_F(EngineTest, WithoutALibraryThePlayerExplainsWhatToInstallAndStaysEmpty) {
    FluidSynthPlayer player(engine());
    try {
        player.load_soundfont(SOUNDFONT);
        FAIL() << "a library was found";
    } catch (const PlaybackError& error) {
        // The folder suggested at the end comes from the player's static function, not from the
        // fixture's search, so it is not a folder under the temporary root.
        EXPECT_EQ(std::string(error.what()),
                  "FluidSynth could not be loaded. Searched no bundled directories and the system's libraries. "
                  "Install FluidSynth system-wide (on Debian or Ubuntu, the package libfluidsynth3), or place "
                  "libfluidsynth.so.3 in " +
                      FluidSynthPlayer::bundled_bin_directory().string() + ".");
        // The locator's own error is kept as the cause.
        EXPECT_THROW(std::rethrow_if_nested(error), LibraryNotFoundError);
    }
    EXPECT_FALSE(player.ready());
    EXPECT_EQ(player.current_soundfont(), std::nullopt);
    EXPECT_THROW(player.play_event({}), PlaybackError);
}

TEST_F(EngineTest, ALibraryPutInPlaceAfterAFailureIsFoundAtTheNextLoad) {
    auto fluidsynth = engine();
    FluidSynthPlayer player(fluidsynth);
    // The same engine and player are used again below, so this failure must not be remembered: the
    // folders have to be looked at afresh on the next load.
    EXPECT_THROW(player.load_soundfont(SOUNDFONT), PlaybackError);
    fs::create_directories(root / "install" / "bin");
    fs::copy_file(SYSTEM_LIBRARY, root / "install" / "bin" / "libfluidsynth.so.3");
    player.load_soundfont(SOUNDFONT);
    EXPECT_TRUE(player.ready());
    EXPECT_EQ(fluidsynth->library_path(), (root / "install" / "bin" / "libfluidsynth.so.3").string());
}

TEST_F(EngineTest, ABrokenLibraryReachesTheCallerAsTheLoadersErrorNotAsPlaybackError) {
    fs::create_directories(app / "bin");
    // The .so.2 name is accepted when no better one is present, so this file is tried and refused
    // by the loader. Unlike a library that is not found, which arrives as a PlaybackError, this
    // error keeps its own type.
    write_file(app / "bin" / "libfluidsynth.so.2", "garbage");
    FluidSynthPlayer player(engine());
    EXPECT_THROW(player.load_soundfont(SOUNDFONT), LibraryLoadError);
    EXPECT_FALSE(player.ready());
}

}  // namespace
}  // namespace brisel::synth_library
