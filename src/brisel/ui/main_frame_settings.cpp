// What the settings dialogs need of the main window.
#include "brisel/ui/main_frame.hpp"

namespace brisel {

void MainFrame::set_midi_device(const std::string& device) {
    midi->close();
    if (!device.empty()) midi->open(device);
    preferences.midi_input_device = device;
    _save_preferences();
}

}  // namespace brisel
