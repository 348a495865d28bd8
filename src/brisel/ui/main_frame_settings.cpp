// What the settings dialogs need of the main window.
#include "brisel/ui/main_frame.hpp"
#include "brisel/ui/settings_dialogs.hpp"

namespace brisel {

void MainFrame::set_midi_device(const std::string& device) {
    midi->close();
    // Notes of the old device are dropped: a report still pending finds nothing.
    _midi_recent.clear();
    if (!device.empty()) midi->open(device);
    preferences.midi_input_device = device;
    _save_preferences();
}

MidiDevicesContext MainFrame::_midi_devices_context() {
    return {.input = *midi,
            .preferences = preferences,
            .connect = [this](const std::string& device) { set_midi_device(device); },
            .save_preferences = [this] { _save_preferences(); },
            .announce = [this](const std::string& text) { announcer->announce(text, from_source(announcement_source::midi)); }};
}

}  // namespace brisel
