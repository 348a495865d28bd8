// What the settings dialogs need of the main window.
#include "brisel/ui/main_frame.hpp"

namespace brisel {

void MainFrame::set_midi_device(const std::string& device) {
    midi->close();
    // Notes of the old device are dropped: a report still pending finds nothing.
    _midi_recent.clear();
    if (!device.empty()) midi->open(device);
    preferences.midi_input_device = device;
    _save_preferences();
}

}  // namespace brisel
