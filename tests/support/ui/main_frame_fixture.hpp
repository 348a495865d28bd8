// A test of the main window: private data and log folders, the harness of
// recording fakes, and helpers to build, load into and close the frame.
#pragma once

#include "brisel/ui/main_frame.hpp"
#include "support/test_support.hpp"
#include "support/ui/main_frame_harness.hpp"
#include "support/ui/main_frame_inside.hpp"

#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class MainFrameTest : public ::testing::Test {
protected:
    void TearDown() override;

    std::filesystem::path preferences_file() const { return roaming / "Bexmoor/Lirovel/preferences.json"; }
    std::filesystem::path log_file() const { return local / "Bexmoor/Lirovel/logs/lirovel.log"; }
    static std::filesystem::path fixture(const std::string& name) { return fixtures_dir() / "main_window" / name; }

    void store_preferences(const brisel::Preferences& preferences) const;
    brisel::Preferences saved_preferences() const;

    // Builds the frame from the harness's parts (not shown).
    brisel::MainFrame& make_frame();
    // Closes it as the window's close button does and waits until it is gone.
    void close_frame();
    bool frame_alive() const { return frame_ref_; }
    // Opens the file and waits until the load has been handled.
    void load(const std::filesystem::path& path);
    // Waits, handling events, until every SoundFont load the frame started has reported back.
    void wait_for_soundfont_loads();
    // Chooses the SoundFont as the SoundFont command does and waits until its load has reported.
    void choose_soundfont(const std::filesystem::path& path);
    std::string status() const;

    // Delivers a key to the navigator's key hook as the toolkit does; true
    // when the hook let it pass on.
    bool press(int code, std::string_view modifiers = "", wxChar typed = 0);
    // A letter key: typed as `upper` with Shift in `modifiers` ("C", "S", "A"), else in lower case.
    bool press_letter(char upper, std::string_view modifiers = "");
    // Chooses the menu item as the user does; it must be there and enabled.
    void choose_menu_item(const std::string& menu, const std::string& label);
    // "TEXT | SOURCE" of everything the frame's speech history gained since
    // the last call (or since the frame was made).
    std::vector<std::string> new_speech();

    TempDir roaming, local;
    ScopedEnv appdata{"APPDATA", roaming.path().string()};
    ScopedEnv localappdata{"LOCALAPPDATA", local.path().string()};
    MainFrameHarness harness;
    brisel::MainFrame* frame = nullptr;

private:
    wxWeakRef<brisel::MainFrame> frame_ref_;
    std::size_t heard_ = 0;
};

}  // namespace test_support
