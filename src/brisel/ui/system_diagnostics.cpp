#include "brisel/ui/system_diagnostics.hpp"

#include "brisel/base/version.hpp"
#include "brisel/housekeeping/housekeeping.hpp"
#include "brisel/speech_braille/accessibility.hpp"
#include "brisel/support/text.hpp"
#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cctype>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace brisel {

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8); }

std::string on_off(bool value) { return value ? "On" : "Off"; }

std::string upper_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    for (auto& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

// The screen reader reads the caption the user sees; the window name says more.
wxButton* named_button(wxWindow* parent, int id, const std::string& caption, const std::string& name) {
    auto* button = new wxButton(parent, id, text(caption));
    button->SetName(text(name));
    return button;
}

}  // namespace

SystemDiagnosticsDialog::SystemDiagnosticsDialog(wxWindow& parent, DiagnosticsContext context)
    : wxDialog(&parent, wxID_ANY, "Lirovel System Diagnostics", wxDefaultPosition, wxSize(720, 600),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      context_(std::move(context)) {
    SetName("Lirovel System Diagnostics");
    auto* panel = new wxPanel(this, wxID_ANY);
    // Creation order is the keyboard order: the report, then the buttons.
    auto* label = new wxStaticText(panel, wxID_ANY, "System diagnostics report");
    report = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    report->SetName("System diagnostics report");
    _associate_label(*label, *report);
    refresh_button = named_button(panel, wxID_ANY, "Refresh", "Refresh diagnostics");
    copy_button = named_button(panel, wxID_ANY, "Copy report", "Copy diagnostics report");
    storage_button = named_button(panel, wxID_ANY, "Open Storage Manager", "Open Storage Manager");
    close_button = named_button(panel, wxID_CLOSE, "Close", "Close diagnostics");
    refresh_button->Bind(wxEVT_BUTTON, &SystemDiagnosticsDialog::on_refresh, this);
    copy_button->Bind(wxEVT_BUTTON, &SystemDiagnosticsDialog::on_copy, this);
    // The storage manager opens above this window with the main window as its parent.
    storage_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { context_.open_storage_manager(); });
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _end_dialog(*this, wxID_CLOSE); });

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(refresh_button, 0, wxRIGHT, 8);
    row->Add(copy_button, 0, wxRIGHT, 8);
    row->Add(storage_button, 0, wxRIGHT, 8);
    row->AddStretchSpacer();
    row->Add(close_button, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(label, 0, wxALL, 12);
    sizer->Add(report, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    panel->SetSizer(sizer);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizer(outer);

    wxCommandEvent unused;
    on_refresh(unused);
    _configure_dialog(*this, {.initial_focus = report,
                              .default_button = close_button,
                              .escape_id = wxID_CLOSE,
                              .minimum_size = wxSize(620, 500)});
}

std::string diagnostics_report(const DiagnosticsFacts& facts) {
    const Preferences& preferences = facts.preferences;

    std::string storage_line = "Storage information is unavailable";
    std::string health_text = "Storage health could not be checked";
    if (facts.storage) {
        storage_line = "Total application data: " +
                       housekeeping::format_size(static_cast<std::int64_t>(facts.storage->total()));
        health_text = join(housekeeping::health_lines(*facts.storage), "; ");
    }

    std::vector<std::string> lines = {
        "Lirovel System Diagnostics",
        "",
        "Application",
        "Version: " + std::string(VERSION),
        std::string("Visual score: ") +
            (facts.engraved_view_ready ? "Ready" : "Waiting for a score or unavailable"),
        "",
        "Current score",
    };
    if (facts.score) {
        const ScoreDocument& document = *facts.score;
        std::set<int> parts;
        std::set<std::pair<int, int>> staves;
        for (const auto& event : document.events) {
            parts.insert(event.part_index);
            staves.emplace(event.part_index, event.staff_number);
        }
        lines.push_back("Title: " + document.title);
        lines.push_back("File format: " + upper_extension(document.path));
        lines.push_back("Score items: " + std::to_string(document.events.size()));
        lines.push_back("Parts: " + std::to_string(parts.size()));
        lines.push_back("Staves: " + std::to_string(staves.size()));
    } else {
        lines.push_back("No score is currently open");
    }
    const std::optional<std::filesystem::path>& soundfont = facts.soundfont;
    lines.push_back("");
    lines.push_back("Playback");
    lines.push_back("SoundFont: " + (soundfont ? soundfont->filename().string() : std::string("No SoundFont selected")));
    lines.push_back(std::string("Playback status: ") +
                    (facts.player_ready ? "Ready" : "Needs a SoundFont"));
    lines.push_back("Playback speed: " + std::to_string(std::lround(facts.playback_speed * 100)) + " percent");
    lines.push_back("Play while navigating: " + on_off(preferences.play_on_navigation));
    lines.push_back("");
    lines.push_back("MIDI");
    lines.push_back("Input device: " + (preferences.midi_input_device.empty() ? std::string("No MIDI input selected")
                                                                               : preferences.midi_input_device));
    lines.push_back("Live instrument program: " + std::to_string(preferences.midi_program + 1));
    lines.push_back("Speak played notes: " + on_off(preferences.midi_speak_notes));
    lines.push_back("");
    lines.push_back("Braille");
    lines.push_back("Live Braille music: " + on_off(preferences.live_braille_enabled));
    lines.push_back("Braille display width: " + counted(preferences.braille_cell_width, "cell"));
    lines.push_back(std::string("Braille output: ") +
                    (facts.braille_available ? "Available" : "Unavailable"));
    lines.push_back("");
    lines.push_back("Storage");
    lines.push_back(storage_line);
    lines.push_back("Storage health: " + health_text);
    if (!soundfont) {
        lines.push_back("");
        lines.push_back("Recommended action");
        lines.push_back("Open Playback, Manage SoundFonts, and choose or download a SoundFont.");
    }
    return join(lines, "\n");
}

void SystemDiagnosticsDialog::on_refresh(wxCommandEvent&) {
    report->ChangeValue(text(diagnostics_report(context_.facts())));
    report->SetInsertionPoint(0);
}

void SystemDiagnosticsDialog::on_copy(wxCommandEvent&) {
    wxClipboardLocker locker;
    if (!locker) return;
    if (!wxTheClipboard->SetData(new wxTextDataObject(report->GetValue()))) return;
    context_.announcer.announce("Diagnostics report copied.", {.source = std::string(announcement_source::diagnostics)});
}

}  // namespace brisel
