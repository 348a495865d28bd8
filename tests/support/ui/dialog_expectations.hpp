// Modal dialogs in tests are answered by wxWidgets' own testing hook
// (wxTEST_DIALOG), whose failures are reported to GoogleTest here instead of
// through a toolkit assertion. Include this header instead of <wx/testing.h>.
#pragma once

#include <gtest/gtest.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>

namespace test_support {
class GTestModalHook;
}
#define wxTEST_DIALOG_HOOK_CLASS test_support::GTestModalHook
#include <wx/msgdlg.h>
#include <wx/testing.h>

namespace test_support {

class GTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& message) override { ADD_FAILURE() << message.utf8_string(); }
};

// What a message box showed.
struct MessageBoxSeen {
    bool shown = false;
    std::string title;
    std::string message;
    long style = 0;
};

// Expects a message box, notes what it showed and answers OK.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    explicit ExpectMessageBox(MessageBoxSeen& seen) : seen_(&seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        seen_->shown = true;
        seen_->title = dialog->GetTitle().utf8_string();
        seen_->message = dialog->GetMessage().utf8_string();
        seen_->style = dialog->GetMessageDialogStyle();
        return wxID_OK;
    }

private:
    MessageBoxSeen* seen_;
};

// Expects a modal dialog of type T; `answer` looks at it (and may change its
// selection or value) and returns the identifier it ends with.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    explicit ExpectDialog(std::function<int(T&)> answer) : answer_(std::move(answer)) {}

protected:
    int OnInvoked(T* dialog) const override { return answer_(*dialog); }

private:
    std::function<int(T&)> answer_;
};

}  // namespace test_support
