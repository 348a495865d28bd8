#include "brisel/ui/storage_manager.hpp"

#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <exception>
#include <vector>

namespace brisel {

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

constexpr std::string_view UNAVAILABLE = "Storage information is unavailable";

std::string size_text(std::uint64_t bytes) { return housekeeping::format_size(static_cast<std::int64_t>(bytes)); }

}  // namespace

std::string storage_summary(const housekeeping::StorageSnapshot& snapshot) {
    std::vector<std::string> lines = {
        "Lirovel Storage",
        "",
        "Downloaded scores: " + size_text(snapshot.downloaded_scores),
        "Downloaded SoundFonts: " + size_text(snapshot.soundfonts),
        "Practice history: " + size_text(snapshot.practice),
        "Settings: " + size_text(snapshot.settings),
        "Databases: " + size_text(snapshot.databases),
        "Logs: " + size_text(snapshot.logs),
        "Temporary files: " + size_text(snapshot.temporary),
        "Other application data: " + size_text(snapshot.other),
        "",
        "Total: " + size_text(snapshot.total()),
        "",
        "Storage health:",
    };
    for (const auto& issue : housekeeping::health_lines(snapshot)) lines.push_back("- " + issue);
    lines.push_back("");
    lines.push_back(
        "Practice history is never removed automatically. The current SoundFont is protected when deleting "
        "downloaded SoundFonts.");
    return join(lines, "\n");
}

StorageManagerDialog::StorageManagerDialog(wxWindow& parent, StorageManagerContext context)
    : wxDialog(&parent, wxID_ANY, "Lirovel Storage Manager", wxDefaultPosition, wxSize(680, 560),
               wxDEFAULT_DIALOG_STYLE),
      context_(context) {
    SetName("Lirovel Storage Manager");
    auto* panel = new wxPanel(this, wxID_ANY);
    _name_panel(*panel, "Storage Manager panel");

    // Creation order is the keyboard order: the summary, the actions, Close.
    auto* label = new wxStaticText(panel, wxID_ANY, "Storage usage and health");
    summary = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_DONTWRAP);
    _associate_label(*label, *summary);
    auto* actions_label = new wxStaticText(panel, wxID_ANY, "Storage actions:");
    actions_label->SetName("Storage Manager actions label");

    auto* actions = new wxWrapSizer(wxHORIZONTAL);
    using Handler = void (StorageManagerDialog::*)(wxCommandEvent&);
    const std::vector<std::pair<std::string, Handler>> buttons = {
        {"Refresh", &StorageManagerDialog::on_refresh},
        {"Clean temporary files", &StorageManagerDialog::on_clean_temp},
        {"Clean logs", &StorageManagerDialog::on_clean_logs},
        {"Compact databases", &StorageManagerDialog::on_compact},
        {"Delete downloaded scores", &StorageManagerDialog::on_delete_scores},
        {"Delete downloaded SoundFonts", &StorageManagerDialog::on_delete_soundfonts},
    };
    for (const auto& [caption, handler] : buttons) {
        auto* button = new wxButton(panel, wxID_ANY, text(caption));
        button->SetName(text(caption));
        button->Bind(wxEVT_BUTTON, handler, this);
        actions->Add(button, 0, wxALL, 4);
    }
    close_button = new wxButton(panel, wxID_CLOSE, "Close");
    // The screen reader reads the caption the user sees; the window name says more.
    close_button->SetName("Close Storage Manager");
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _end_dialog(*this, wxID_CLOSE); });

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(summary, 1, wxEXPAND | wxALL, 10);
    sizer->Add(actions_label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(actions, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    sizer->Add(close_button, 0, wxALIGN_RIGHT | wxALL, 10);
    panel->SetSizer(sizer);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);

    // Seen before the focused control, so Escape closes from anywhere.
    Bind(wxEVT_CHAR_HOOK, &StorageManagerDialog::_on_key, this);
    refresh();
    _configure_dialog(*this, {.initial_focus = summary,
                              .default_button = nullptr,
                              .escape_id = wxID_CLOSE,
                              .minimum_size = wxSize(580, 460)});
}

void StorageManagerDialog::refresh() {
    std::string value;
    try {
        value = storage_summary(context_.housekeeper().snapshot());
    } catch (const std::exception&) {
        // A folder that cannot be read must not keep the window from opening.
        value = std::string(UNAVAILABLE);
    }
    summary->ChangeValue(text(value));
}

void StorageManagerDialog::_on_key(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        _end_dialog(*this, wxID_CLOSE);
    } else {
        event.Skip();
    }
}

void StorageManagerDialog::_result(const std::string& result_text) {
    context_.announcer.announce(result_text, {.source = std::string(announcement_source::storage_manager)});
    refresh();
}

void StorageManagerDialog::_run_action(const std::function<std::string()>& action) {
    std::string result_text;
    try {
        result_text = action();
    } catch (const std::exception& error) {
        result_text = "Storage action failed: " + std::string(error.what());
    }
    _result(result_text);
}

bool StorageManagerDialog::_confirm(const std::string& message, const std::string& title) {
    wxMessageDialog box(this, text(message), text(title), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    return box.ShowModal() == wxID_YES;
}

void StorageManagerDialog::on_refresh(wxCommandEvent&) { _result("Storage information refreshed."); }

void StorageManagerDialog::on_clean_temp(wxCommandEvent&) {
    _run_action([this] {
        const auto cleaned = context_.housekeeper().clean_temporary_files(true);
        return "Removed " + counted(cleaned.files, "temporary file") + " and freed " + size_text(cleaned.bytes) + ".";
    });
}

void StorageManagerDialog::on_clean_logs(wxCommandEvent&) {
    _run_action([this] {
        const auto cleaned = context_.housekeeper().clean_logs();
        return "Removed " + counted(cleaned.files, "old log file") + " and freed " + size_text(cleaned.bytes) + ".";
    });
}

void StorageManagerDialog::on_compact(wxCommandEvent&) {
    _run_action([this] {
        const auto compacted = context_.housekeeper().compact_databases();
        std::string result_text = "Compacted " + counted(compacted.compacted, "database") + ".";
        if (!compacted.errors.empty()) {
            result_text += " Some databases could not be compacted: " + join(compacted.errors, "; ");
        }
        return result_text;
    });
}

void StorageManagerDialog::on_delete_scores(wxCommandEvent&) {
    if (!_confirm("Delete all downloaded Orvessa scores? Practice history will be kept.", "Delete downloaded scores")) {
        return;
    }
    _run_action([this] {
        const auto cleared = context_.housekeeper().clear_downloaded_scores();
        return "Deleted " + counted(cleared.files, "downloaded score file") + " and freed " + size_text(cleared.bytes) +
               ".";
    });
}

void StorageManagerDialog::on_delete_soundfonts(wxCommandEvent&) {
    if (!_confirm("Delete downloaded SoundFonts except the one currently selected?", "Delete downloaded SoundFonts")) {
        return;
    }
    _run_action([this] {
        const auto cleared = context_.housekeeper().clear_managed_soundfonts(context_.default_soundfont);
        return "Deleted " + counted(cleared.files, "SoundFont") + " and freed " + size_text(cleared.bytes) + ".";
    });
}

}  // namespace brisel
