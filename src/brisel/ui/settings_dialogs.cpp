/*
 * Builds two settings forms, each filled from the stored preferences in its constructor, and hands
 * the choices back in different ways. The live braille form has plain getters that read its
 * controls, and writes no preference itself. The MIDI form keeps a context of references and
 * callbacks: its constructor fills the port list through `_load_devices`, and `apply` later
 * connects the port found by `chosen_device` before it writes and saves the other choices. MIDI
 * failures in both steps are caught here and go through one error helper, which pairs a message
 * box with a spoken text.
 */
#include "brisel/ui/settings_dialogs.hpp"

#include "brisel/ui/accessible_naming.hpp"
#include "brisel/ui/dialog_building.hpp"
#include "brisel/ui/main_window_tables.hpp"
#include "brisel/ui/message_boxes.hpp"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>

namespace brisel {

namespace {

constexpr int LABEL_GAP = 8;
constexpr int INTRODUCTION_WRAP = 560;

// The length is passed along because a string_view need not end in a null character.
wxString text(std::string_view utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// A row of a label and the control it names; the caller may add more after them.
wxBoxSizer* labelled_row(wxStaticText& label, wxWindow& control) {
    // The row has no owner until the caller adds it to another sizer. The label and control
    // already belong to their parent window; the sizer only places them.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    _associate_label(label, control);
    row->Add(&label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, LABEL_GAP);
    row->Add(&control, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

// The spoken text joins caption and message, so a failure reads as "MIDI unavailable. " and then
// the reason. `announce` may be left empty: calling an empty std::function would throw, hence the
// test.
void show_error(wxWindow& parent, const std::string& message, const std::string& caption,
                const std::function<void(const std::string&)>& announce) {
    show_error_box(&parent, message, caption, [&] {
        if (announce) announce(caption + ". " + message);
    });
}

}  // namespace

// --- Live braille settings ---

LiveBrailleSettingsDialog::LiveBrailleSettingsDialog(wxWindow* parent, const Preferences& preferences)
    : wxDialog(parent, wxID_ANY, "Live Braille music settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    SetName("Live Braille music settings");
    auto* panel = new wxPanel(this, wxID_ANY);
    panel->SetName("Live Braille music settings panel");
    auto* root = new wxBoxSizer(wxVERTICAL);

    // Created in tab order: each label just before the control it names.
    auto* introduction = new wxStaticText(
        panel, wxID_ANY,
        "Send a rolling Braille music viewport to the active screen reader as you navigate the score.");
    // Wrapping breaks the sentence into lines of at most 560 pixels. Without it the fit further
    // down would widen the dialog to hold the whole sentence on one line.
    introduction->Wrap(INTRODUCTION_WRAP);
    root->Add(introduction, 0, wxEXPAND | wxALL, FORM_BORDER);

    enabled = new wxCheckBox(panel, wxID_ANY, "Enable live Braille music while navigating");
    enabled->SetValue(preferences.live_braille_enabled);
    // Read with the first control, which has the focus when the window opens.
    _associate_hint(*introduction, *enabled);
    root->Add(enabled, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    auto* width_label = new wxStaticText(panel, wxID_ANY, "Braille display width in cells:");
    // A stored width outside the range is brought to the nearer end before it is shown: 4 becomes
    // 8 and 200 becomes 160. `width_value` then returns that corrected number, even if the user
    // never touches the field.
    width = new wxSpinCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                           MINIMUM_WIDTH, MAXIMUM_WIDTH,
                           std::clamp(preferences.braille_cell_width, MINIMUM_WIDTH, MAXIMUM_WIDTH));
    root->Add(labelled_row(*width_label, *width), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    rolling = new wxCheckBox(panel, wxID_ANY, "Include previous and next measures for rolling context");
    rolling->SetValue(preferences.braille_rolling_context);
    root->Add(rolling, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    auto* refresh_label = new wxStaticText(panel, wxID_ANY, "Refresh Braille display every:");
    refresh_interval = new wxSpinCtrlDouble(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                            wxSP_ARROW_KEYS, 0.0, MAXIMUM_REFRESH_INTERVAL,
                                            preferences.braille_refresh_interval, 0.5);
    // The arrows move in steps of half a second, so one decimal place is needed to show values
    // such as 2.5.
    refresh_interval->SetDigits(1);
    // Kept in a variable, unlike the width row, because the hint still has to be added after the
    // field.
    wxBoxSizer* refresh_row = labelled_row(*refresh_label, *refresh_interval);
    auto* refresh_hint = new wxStaticText(panel, wxID_ANY, "seconds. Use 0 for navigation changes only.");
    // The units and what 0 means are read with the field.
    _associate_hint(*refresh_hint, *refresh_interval);
    refresh_row->AddSpacer(LABEL_GAP);
    refresh_row->Add(refresh_hint, 0, wxALIGN_CENTER_VERTICAL);
    root->Add(refresh_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    const DialogButtons buttons = _create_dialog_buttons(
        *panel, {.ok_name = "Save live Braille settings", .cancel_name = "Cancel live Braille settings"});
    root->Add(buttons.sizer, 0, wxEXPAND | wxALL, FORM_BORDER);
    panel->SetSizer(root);
    // The dialog's own size follows its contents, never below the minimum.
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(outer);
    // Each dimension is raised separately and neither is reduced: contents that fit in 580 by 340
    // give a window of 600 by 340.
    wxSize size = GetSize();
    size.IncTo(wxSize(600, 300));
    SetSize(size);

    _configure_dialog(*this, {.initial_focus = enabled,
                              .default_button = buttons.ok,
                              .escape_id = wxID_CANCEL,
                              .minimum_size = wxSize(600, 300)});
}

// These four getters read the controls at the moment of the call, so the opener must use them
// before it destroys the dialog.
bool LiveBrailleSettingsDialog::enabled_value() const { return enabled->GetValue(); }
int LiveBrailleSettingsDialog::width_value() const { return width->GetValue(); }
bool LiveBrailleSettingsDialog::rolling_value() const { return rolling->GetValue(); }
double LiveBrailleSettingsDialog::refresh_interval_value() const { return refresh_interval->GetValue(); }

// --- MIDI devices ---

MidiDevicesDialog::MidiDevicesDialog(wxWindow* parent, MidiDevicesContext context)
    : wxDialog(parent, wxID_ANY, "MIDI devices", wxDefaultPosition, wxSize(620, 390),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      context_(std::move(context)) {
    SetName("MIDI devices");
    auto* panel = new wxPanel(this, wxID_ANY);
    panel->SetName("MIDI device settings");
    auto* root = new wxBoxSizer(wxVERTICAL);
    const Preferences& preferences = context_.preferences;

    auto* devices_label = new wxStaticText(panel, wxID_ANY, "MIDI input device");
    devices = new wxChoice(panel, wxID_ANY);
    devices->SetName("MIDI input device");
    _associate_label(*devices_label, *devices);
    root->Add(devices_label, 0, wxLEFT | wxRIGHT | wxTOP, FORM_BORDER);
    root->Add(devices, 0, wxEXPAND | wxALL, FORM_BORDER);

    speak = new wxCheckBox(panel, wxID_ANY, "Speak played notes and chords");
    speak->SetName("Speak played notes and chords");
    speak->SetValue(preferences.midi_speak_notes);
    root->Add(speak, 0, wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    teacher = new wxCheckBox(panel, wxID_ANY, "Teacher mode: compare playing with the current score item");
    teacher->SetName("Teacher mode");
    teacher->SetValue(preferences.midi_teacher_mode);
    root->Add(teacher, 0, wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    auto* program_label = new wxStaticText(panel, wxID_ANY, "Live instrument");
    wxArrayString instruments;
    // Instruments are shown counted from 1 but stored counted from 0: a stored program of 0
    // selects the item that starts with "1. ". The item's position is the stored value, so the
    // list must stay in table order.
    for (std::size_t number = 0; number < GENERAL_MIDI_PROGRAMS.size(); ++number)
        instruments.Add(text(std::to_string(number + 1) + ". " + std::string(GENERAL_MIDI_PROGRAMS[number])));
    program = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, instruments);
    _associate_label(*program_label, *program);
    // A stored program below 0 selects the first instrument and one past the end selects the last.
    // The table must not be empty, since std::clamp needs an upper bound no lower than 0.
    program->SetSelection(std::clamp(preferences.midi_program, 0, static_cast<int>(GENERAL_MIDI_PROGRAMS.size()) - 1));
    root->Add(program_label, 0, wxLEFT | wxRIGHT | wxTOP, FORM_BORDER);
    root->Add(program, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FORM_BORDER);

    // Takes up the spare height, so the buttons stay at the bottom when the window is made taller.
    root->AddStretchSpacer();
    const DialogButtons buttons = _create_dialog_buttons(
        *panel, {.ok_name = "Save MIDI device settings", .cancel_name = "Cancel MIDI device settings"});
    root->Add(buttons.sizer, 0, wxEXPAND | wxALL, FORM_BORDER);
    panel->SetSizer(root);

    // Needs `devices` to exist already, because it fills that control and selects an item in it.
    _load_devices();
    _configure_dialog(*this, {.initial_focus = devices,
                              .default_button = buttons.ok,
                              .escape_id = wxID_CANCEL,
                              .minimum_size = wxSize(520, 390)});
}

// Takes the port names from the first source that applies: a recorded failure, a list made
// earlier, or a fresh listing from the input service.
void MidiDevicesDialog::_load_devices() {
    std::vector<std::string> names;
    try {
        // Thrown here so that a failure recorded earlier and one from listing now reach the same
        // handler. It is tested first, so it wins even if a list was also given.
        if (context_.listing_failure) throw MidiInputError(*context_.listing_failure);
        names = context_.listed ? *context_.listed : context_.input.input_names();
    } catch (const MidiInputError& error) {
        // Shown while the dialog is built; it still opens, with no device to choose.
        show_error(*this, error.what(), "MIDI unavailable", context_.announce);
    }
    // Done after the try block, so this entry is there even when the listing failed and `names` is
    // empty. The list is therefore never empty and index 0 is a valid fallback.
    names.insert(names.begin(), std::string(NO_MIDI_INPUT));
    wxArrayString items;
    for (const auto& name : names) items.Add(text(name));
    devices->Set(items);
    // The first item equal to the stored name; an empty or unplugged device
    // selects "No MIDI input", and of two ports with one name the first is chosen.
    const auto found = std::find(names.begin(), names.end(), context_.preferences.midi_input_device);
    // Positions in `names` and in the control match because both hold the same items in the same
    // order. With "No MIDI input", "Organ" and "Piano", a stored "Piano" gives index 2.
    devices->SetSelection(found == names.end() ? 0 : static_cast<int>(found - names.begin()));
}

std::string MidiDevicesDialog::chosen_device() const {
    const int selection = devices->GetSelection();
    if (selection == wxNOT_FOUND) return "";
    // Converted back to UTF-8, the encoding the names had when the list was filled, so the result
    // can be compared with stored and listed names.
    const std::string name = devices->GetString(selection).utf8_string();
    // A port that is itself called "No MIDI input" cannot be told from no device.
    return name == NO_MIDI_INPUT ? "" : name;
}

bool MidiDevicesDialog::apply() {
    try {
        // Comes before any preference is written here, so a failure returns with those three still
        // unchanged. It runs even when the chosen device is the one already stored.
        context_.connect(chosen_device());
    } catch (const MidiInputError& error) {
        show_error(*this, error.what(), "MIDI input error", context_.announce);
        return false;
    }
    // `context_` is const, but this member is a reference, so the preferences it refers to can
    // still be changed.
    Preferences& preferences = context_.preferences;
    preferences.midi_speak_notes = speak->GetValue();
    preferences.midi_teacher_mode = teacher->GetValue();
    // With nothing selected GetSelection returns -1, which is stored as 0, the first instrument.
    preferences.midi_program = std::max(program->GetSelection(), 0);
    // Follows all three assignments, so one save covers them together.
    context_.save_preferences();
    return true;
}

}  // namespace brisel
