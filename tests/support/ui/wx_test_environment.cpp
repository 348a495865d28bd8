#include "support/ui/wx_test_environment.hpp"

#include "brisel/ui/app.hpp"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "support/private_x_display.hpp"
#include "support/test_support.hpp"

#include <X11/Xlib.h>

#include <thread>

namespace test_support {
namespace {

class WxEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // A display of this test's own: keys typed into its windows and
        // pictures taken of them cannot reach or show another test's
        // windows, which a display shared by tests running side by side
        // would allow.
        display_ = std::make_unique<PrivateXDisplay>();
        display_env_ = std::make_unique<ScopedEnv>("DISPLAY", display_->name());
        static char name[] = "lirovel-tests";
        static char* arguments[] = {name, nullptr};
        int count = 1;
        // Under a burst of tests starting at once the display may refuse a
        // connection for a moment; wait until it takes one.
        ASSERT_TRUE(test_support::eventually([] {
            Display* display = XOpenDisplay(nullptr);
            if (display) XCloseDisplay(display);
            return display != nullptr;
        })) << "no X display at " << XDisplayName(nullptr) << ": run the tests under xvfb-run";
        before_toolkit_starts(display_->name());
        wxApp::SetInstance(new brisel::BriselApp());
        ASSERT_TRUE(wxEntryStart(count, arguments)) << "the window toolkit could not start";
        // A running loop object lets timers, deferred calls and Yield work in tests.
        loop_ = new wxEventLoop();
        wxEventLoopBase::SetActive(loop_);
    }
    void TearDown() override {
        wxEventLoopBase::SetActive(nullptr);
        delete loop_;
        wxEntryCleanup();
    }

private:
    std::unique_ptr<PrivateXDisplay> display_;
    std::unique_ptr<ScopedEnv> display_env_;
    wxEventLoopBase* loop_ = nullptr;
};

[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new WxEnvironment());

}  // namespace

[[gnu::weak]] void before_toolkit_starts(const std::string&) {}

void run_pending_events() {
    for (int round = 0; round < 5; ++round) {
        wxTheApp->ProcessPendingEvents();
        if (auto* loop = wxEventLoopBase::GetActive()) {
            while (loop->Pending()) loop->Dispatch();
        }
        wxTheApp->ProcessIdle();
    }
}

bool run_events_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        run_pending_events();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (auto* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(10);
    }
}

}  // namespace test_support
