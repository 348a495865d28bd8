#include "support/ui/main_frame_fixture.hpp"

#include "support/ui/wx_test_environment.hpp"

#include <wx/statusbr.h>

namespace test_support {

void MainFrameTest::TearDown() {
    if (frame_ref_) close_frame();
}

void MainFrameTest::store_preferences(const brisel::Preferences& preferences) const {
    brisel::PreferencesStore(preferences_file()).save(preferences);
}

brisel::Preferences MainFrameTest::saved_preferences() const { return brisel::PreferencesStore(preferences_file()).load(); }

brisel::MainFrame& MainFrameTest::make_frame() {
    frame = new brisel::MainFrame(harness.services());
    frame_ref_ = frame;
    return *frame;
}

void MainFrameTest::close_frame() {
    frame->Close(true);
    EXPECT_TRUE(run_events_until([&] { return !frame_ref_; })) << "the frame was not destroyed";
    frame = nullptr;
}

void MainFrameTest::load(const std::filesystem::path& path) {
    frame->open_score_path(path);
    EXPECT_TRUE(run_events_until([&] { return !frame->_loading; })) << "the load did not end";
}

std::string MainFrameTest::status() const { return frame->GetStatusBar()->GetStatusText(0).utf8_string(); }

}  // namespace test_support
