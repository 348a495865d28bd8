/*
 * Drives one main window through its life in a test: make_frame builds it from the harness, the
 * helpers feed it files, keys and menu commands, and close_frame or TearDown destroys it. Work
 * that ends later is awaited by running events until a field of the frame, read through inside,
 * shows that it is done. Helpers that use the frame need make_frame first.
 */
#include "support/ui/main_frame_fixture.hpp"

#include "support/ui/wx_test_environment.hpp"

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

namespace test_support {

void MainFrameTest::choose_menu_item(const std::string& menu, const std::string& label) {
    wxMenuBar& bar = *frame->GetMenuBar();
    const int id = bar.FindMenuItem(wxString::FromUTF8(menu), wxString::FromUTF8(label));
    // A failed ASSERT leaves only this helper, not the test that called it, so later steps of the
    // test still run.
    ASSERT_NE(id, wxNOT_FOUND) << label;
    ASSERT_TRUE(bar.IsEnabled(id)) << label;
    wxCommandEvent chosen(wxEVT_MENU, id);
    chosen.SetEventObject(frame);
    frame->ProcessWindowEvent(chosen);
}

void MainFrameTest::TearDown() {
    // The weak reference is empty when no frame was made or it has already been destroyed, so a
    // test may close the frame itself.
    if (frame_ref_) close_frame();
}

void MainFrameTest::store_preferences(const brisel::Preferences& preferences) const {
    brisel::PreferencesStore(preferences_file()).save(preferences);
}

brisel::Preferences MainFrameTest::saved_preferences() const { return brisel::PreferencesStore(preferences_file()).load(); }

brisel::MainFrame& MainFrameTest::make_frame() {
    frame = new brisel::MainFrame(harness.services());
    frame_ref_ = frame;
    heard_ = 0;
    return *frame;
}

void MainFrameTest::close_frame() {
    // Close(true) cannot be vetoed, but a top-level window is deleted later from the event loop,
    // so events must run until the weak reference empties.
    frame->Close(true);
    EXPECT_TRUE(run_events_until([&] { return !frame_ref_; })) << "the frame was not destroyed";
    frame = nullptr;
}

void MainFrameTest::load(const std::filesystem::path& path) {
    frame->open_score_path(path);
    EXPECT_TRUE(run_events_until([&] { return !inside(frame)._loading; })) << "the load did not end";
}

void MainFrameTest::wait_for_soundfont_loads() {
    EXPECT_TRUE(run_events_until([&] { return inside(frame)._soundfont_loads_pending == 0; }))
        << "a SoundFont load did not end";
}

void MainFrameTest::choose_soundfont(const std::filesystem::path& path) {
    frame->_load_chosen_soundfont(path);
    wait_for_soundfont_loads();
}

bool MainFrameTest::press(int code, std::string_view modifiers, wxChar typed) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = code;
    key.m_uniChar = typed;
    key.m_controlDown = modifiers.find('C') != std::string_view::npos;
    key.m_shiftDown = modifiers.find('S') != std::string_view::npos;
    key.m_altDown = modifiers.find('A') != std::string_view::npos;
    key.SetEventObject(inside(frame).score_navigator);
    inside(frame).score_navigator->GetEventHandler()->ProcessEvent(key);
    return key.GetSkipped();
}

bool MainFrameTest::press_letter(char upper, std::string_view modifiers) {
    const bool shift = modifiers.find('S') != std::string_view::npos;
    // The key code stays upper case while the typed character follows Shift: 'E' without Shift
    // gives code 69 and character 'E' - 'A' + 'a' = 101, which is 'e'.
    return press(upper, modifiers, shift ? upper : upper - 'A' + 'a');
}

std::vector<std::string> MainFrameTest::new_speech() {
    std::vector<std::string> found;
    const auto history = inside(frame).speech->history();
    // heard_ counts the entries already returned: with heard_ at 2 and five entries, those at 2, 3
    // and 4 are returned and heard_ becomes 5.
    for (std::size_t i = heard_; i < history.size(); ++i) found.push_back(history[i].text + " | " + history[i].source);
    heard_ = history.size();
    return found;
}

std::string MainFrameTest::status() const { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

}  // namespace test_support
