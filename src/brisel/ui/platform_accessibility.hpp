// The platform's accessibility objects beneath the naming functions. On GTK
// every widget has an ATK object, which Orca reads through AT-SPI: names go
// there, the score navigator's braille line goes into its description (ATK's
// value interface is numeric and read only for range controls, while Orca
// presents a change of the focused object's description), and a static text
// becomes the mnemonic label of the control it labels, which gives both ATK
// objects their "label for" and "labelled by" relations.
#pragma once

#include <memory>
#include <string>

class wxStaticText;
class wxWindow;

namespace brisel {

class ControlAccessible;

namespace platform_accessibility {

// False where the toolkit has no accessibility objects.
bool available();

// Makes the toolkit's accessible objects of destroyed widgets answer a state
// set that says "defunct" where they would answer none, which a screen
// reader reading the window asks of them. Once per process, on the main
// thread, after the toolkit has started; later calls do nothing.
void mend_defunct_state_sets();

// Gives every message box the program shows its title as its accessible name,
// which a screen reader announces: GTK names a message box after its kind
// ("Information", "Error") instead. Once per process, on the main thread,
// after the toolkit has started; later calls do nothing.
void name_message_boxes_by_title();

// Keeps `accessible` with the control until the control is destroyed,
// releasing the one kept before. False when it cannot be kept.
bool keep_with_control(wxWindow& control, std::unique_ptr<ControlAccessible> accessible);
ControlAccessible* kept_with_control(wxWindow& control);

// The name a screen reader reads for the control.
void set_name(wxWindow& control, const std::string& name);
// The text value a screen reader reads for the control; a change is announced
// to listening screen readers.
void set_value(wxWindow& control, const std::string& value);

// `label` labels `control` for the screen reader and for its mnemonic key.
void set_label_for(wxStaticText& label, wxWindow& control);

// The toolkit draws the status bar itself on GTK, so screen readers find no
// text in it: it is marked as the window's status bar, and its text is kept
// as its name, where a screen reader's "read the status bar" looks.
void mark_as_status_bar(wxWindow& status_bar);

}  // namespace platform_accessibility
}  // namespace brisel
