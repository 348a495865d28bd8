#include "brisel/ui/wx_main_thread.hpp"
#include "crash_log.hpp"
#include "support/test_support.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <thread>

namespace brisel {
namespace {
namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::TempDir;
using ::testing::HasSubstr;

class UiTest : public ::testing::Test {
protected:
    TempDir roaming, local;
    ScopedEnv appdata{"APPDATA", roaming.path().string()};
    ScopedEnv localappdata{"LOCALAPPDATA", local.path().string()};
    fs::path log_file() const { return local / "Bexmoor/Lirovel/logs/lirovel.log"; }
};

TEST_F(UiTest, AnExceptionEscapingAnEventHandlerIsLoggedAndTheProgramRunsOn) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "handler test");
    auto* button = new wxButton(frame, wxID_ANY, "Play");
    int clicks = 0;
    button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        ++clicks;
        throw std::runtime_error("the synthesizer went away");
    });
    for (int i = 0; i < 2; ++i) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->HandleWindowEvent(click);  // the path a real click takes
    }
    EXPECT_EQ(clicks, 2);
    const std::string log = test_support::read_file(log_file());
    EXPECT_THAT(log, HasSubstr("\nUnhandled exception\n"));
    EXPECT_THAT(log, HasSubstr("std::runtime_error: the synthesizer went away\n"));
    frame->Destroy();
    test_support::run_pending_events();
}

// Deferred calls and timers run outside the toolkit's own guard around event
// handlers; an exception escaping them must not end the event loop either.
TEST_F(UiTest, AnExceptionEscapingADeferredCallOrATimerIsLoggedAndTheProgramRunsOn) {
    WxMainThreadPoster poster;
    WxScheduler scheduler;
    std::vector<std::string> ran;
    poster.post([&] {
        ran.push_back("posted");
        throw std::runtime_error("the score vanished");
    });
    poster.post([&] { ran.push_back("posted after"); });
    scheduler.call_later(0.0, [&] {
        ran.push_back("timer");
        throw std::logic_error("no such measure");
    });
    scheduler.call_later(0.02, [&] { ran.push_back("timer after"); });
    ASSERT_TRUE(test_support::run_events_until([&] { return ran.size() == 4; })) << ::testing::PrintToString(ran);
    const std::string log = test_support::read_file(log_file());
    EXPECT_THAT(log, HasSubstr("\nUnhandled exception\n"));
    EXPECT_THAT(log, HasSubstr("std::runtime_error: the score vanished\n"));
    EXPECT_THAT(log, HasSubstr("std::logic_error: no such measure\n"));
}

TEST_F(UiTest, SchedulerRunsTasksOnTheMainThreadAndCancelStopsThem) {
    WxScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.call_later(0.02, [&] { ran.push_back("second"); });
    scheduler.call_later(0.0, [&] { ran.push_back("first"); });
    const auto cancelled = scheduler.call_later(0.01, [&] { ran.push_back("cancelled"); });
    scheduler.cancel(cancelled);
    scheduler.cancel(cancelled);  // twice is harmless
    ASSERT_TRUE(test_support::run_events_until([&] { return ran.size() == 2; }));
    // Real timers that are both due by the time the loop looks may run in either order.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
}

TEST_F(UiTest, PosterDropsResultsForReceiversThatAreGone) {
    WxMainThreadPoster poster;
    const auto main_thread = std::this_thread::get_id();
    std::vector<std::string> received;
    bool on_main_thread = true;
    AliveToken alive = make_alive_token();
    AliveToken gone = make_alive_token();
    std::thread worker([&] {
        post_if_alive(poster, alive, [&] {
            on_main_thread = std::this_thread::get_id() == main_thread;
            received.push_back("kept");
        });
        post_if_alive(poster, gone, [&] { received.push_back("dropped"); });
    });
    worker.join();
    gone.reset();
    ASSERT_TRUE(test_support::run_events_until([&] { return !received.empty(); }));
    test_support::run_pending_events();
    EXPECT_EQ(received, std::vector<std::string>{"kept"});
    EXPECT_TRUE(on_main_thread);
}

}  // namespace
}  // namespace brisel
