// Real keys typed into another program on a display of the test's own: the
// window toolkit of the test process, started on that display, types through
// the X server's test extension (wxUIActionSimulator). Header only: the
// program tests that use it link the toolkit, the shared test helpers do not.
#pragma once

#include "support/test_support.hpp"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

namespace test_support {

class KeyTyper {
public:
    explicit KeyTyper(const std::string& display) : display_("DISPLAY", display) {
        static char name[] = "lirovel-key-typer";
        static char* arguments[] = {name, nullptr};
        int count = 1;
        wxApp::SetInstance(new wxApp());
        started_ = wxEntryStart(count, arguments);
        loop_ = std::make_unique<wxEventLoop>();
        wxEventLoopBase::SetActive(loop_.get());
    }
    ~KeyTyper() {
        wxEventLoopBase::SetActive(nullptr);
        loop_.reset();
        if (started_) wxEntryCleanup();
    }
    KeyTyper(const KeyTyper&) = delete;
    KeyTyper& operator=(const KeyTyper&) = delete;

    bool started() const { return started_; }

    void type(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator simulator;
        simulator.Char(key, modifiers);
    }

private:
    ScopedEnv display_;
    bool started_ = false;
    std::unique_ptr<wxEventLoop> loop_;
};

}  // namespace test_support
