// Typing keys into another program: the window toolkit of the test process,
// started on the display given, types through the X server's test extension
// with wxUIActionSimulator. For the tests of the built program, which link
// the toolkit; one typer at a time in a process.
#pragma once

#include "support/test_support.hpp"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <memory>
#include <string>

namespace test_support {

// The window toolkit of this test process, on the display given: it only
// types keys there, through the X server's test extension.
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
    bool started() const { return started_; }

    void type(int key, int modifiers = wxMOD_NONE) {
        wxUIActionSimulator simulator;
        simulator.Char(key, modifiers);
    }
    // The File menu, its Recent scores submenu, and that submenu's first entry.
    void open_first_recent_score() {
        type('f', wxMOD_ALT);
        type(WXK_DOWN);
        type(WXK_RIGHT);
        type(WXK_RETURN);
    }

private:
    ScopedEnv display_;
    bool started_ = false;
    std::unique_ptr<wxEventLoop> loop_;
};

}  // namespace test_support
