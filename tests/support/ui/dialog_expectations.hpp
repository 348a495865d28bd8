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
#include <wx/filedlg.h>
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

// What a file dialog offered.
struct FileDialogSeen {
    std::string title, wildcard;
    std::string directory;  // where it opens; empty when it was given none
    long style = 0;
    int filter = -1;
};

// Notes how a file dialog was set up and cancels it. (Choosing a file is
// tested with the real program, where the dialog is shown for real.)
class ExpectCancelledFileDialog : public wxExpectModalBase<wxFileDialog, ExpectCancelledFileDialog> {
public:
    explicit ExpectCancelledFileDialog(FileDialogSeen& seen) : seen_(&seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        seen_->title = dialog->GetMessage().utf8_string();
        seen_->wildcard = dialog->GetWildcard().utf8_string();
        seen_->style = dialog->GetWindowStyle();
        seen_->filter = dialog->GetFilterIndex();
        seen_->directory = dialog->GetDirectory().utf8_string();
        return wxID_CANCEL;
    }

private:
    FileDialogSeen* seen_;
};

}  // namespace test_support
