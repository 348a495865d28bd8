// The two modal settings dialogs: the live braille settings and the MIDI
// devices. Neither changes anything while it is shown. The opener runs one
// modally and, after OK, reads the live braille dialog's four controls itself
// or calls the MIDI dialog's `apply`; it destroys the dialog in every case.
// User-interface thread only.
#pragma once

#include "brisel/foundations/preferences.hpp"
#include "brisel/sound/midi_input.hpp"

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <string_view>

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxSpinCtrlDouble;

namespace brisel {

class LiveBrailleSettingsDialog : public wxDialog {
public:
    static constexpr int MINIMUM_WIDTH = 8;
    static constexpr int MAXIMUM_WIDTH = 160;
    static constexpr double MAXIMUM_REFRESH_INTERVAL = 60.0;

    // Shows the four live braille preferences; `preferences` is only read.
    LiveBrailleSettingsDialog(wxWindow* parent, const Preferences& preferences);

    // What the controls hold, for the opener after an OK result.
    bool enabled_value() const;
    int width_value() const;
    bool rolling_value() const;
    double refresh_interval_value() const;

    wxCheckBox* enabled = nullptr;
    wxSpinCtrl* width = nullptr;
    wxCheckBox* rolling = nullptr;
    // 0 turns the idle refresh off. A stored interval outside 0..60 seconds
    // is shown (and so handed back) at the nearer end of that range.
    wxSpinCtrlDouble* refresh_interval = nullptr;
};

// What the MIDI devices dialog uses of the main window; each part outlives the dialog.
struct MidiDevicesContext {
    // Lists the ports.
    MidiInputService& input;
    // Read to fill the form; `apply` writes the three settings besides the device.
    Preferences& preferences;
    // Closes the input, opens the named device (none for ""), stores its name
    // and saves the preferences; throws MidiInputError.
    std::function<void(const std::string& device)> connect;
    std::function<void()> save_preferences;
    // Says an error the dialog shows in a box, when no screen reader reads the box.
    std::function<void(const std::string& text)> announce;
    // The ports as listed before the dialog was made, or why that listing
    // failed; with neither, the dialog lists them itself.
    std::optional<std::vector<std::string>> listed = std::nullopt;
    std::optional<std::string> listing_failure = std::nullopt;
};

class MidiDevicesDialog : public wxDialog {
public:
    // Item 0 of the device list: no device, stored as the empty name.
    static constexpr std::string_view NO_MIDI_INPUT = "No MIDI input";

    // Lists the ports (a listing failure is shown in a "MIDI unavailable"
    // box while the dialog is built) and selects the stored settings.
    MidiDevicesDialog(wxWindow* parent, MidiDevicesContext context);

    // Reconnects the chosen device through the main window, then stores and
    // saves the three other settings: true. When the device cannot be
    // opened, shows why in a "MIDI input error" box and returns false with
    // the other choices dropped (the previous input is closed by then).
    bool apply();

    // The chosen device's name; empty for "No MIDI input" or no selection.
    std::string chosen_device() const;

    wxChoice* devices = nullptr;
    wxCheckBox* speak = nullptr;
    wxCheckBox* teacher = nullptr;
    wxChoice* program = nullptr;

private:
    void _load_devices();

    const MidiDevicesContext context_;
};

}  // namespace brisel
