// The platform's accessibility objects beneath the naming functions. On GTK
// every widget has an ATK object, which Orca reads through AT-SPI: names go
// there; a description is what Orca reads after the name and speaks when it
// changes on the focused object; a text value is read only when asked for
// (Orca speaks a change of the focused object's value, so none is
// announced); and a static text becomes the mnemonic label of the control it
// labels, which gives both ATK objects their "label for" and "labelled by"
// relations.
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

// True when a screen reader says it runs: the accessibility bus's
// `org.a11y.Status` property `ScreenReaderEnabled` on the session bus, which
// Orca sets while it runs. False without a session bus or an accessibility
// bus (no screen reader can read the program then), and when the bus does
// not answer within a second. Asked afresh at every call; starts nothing.
bool screen_reader_running();

// Keeps `accessible` with the control until the control is destroyed,
// releasing the one kept before. False when it cannot be kept.
bool keep_with_control(wxWindow& control, std::unique_ptr<ControlAccessible> accessible);
ControlAccessible* kept_with_control(wxWindow& control);

// The name a screen reader reads for the control.
void set_name(wxWindow& control, const std::string& name);
// The text a screen reader reads after the control's name and role; every
// call with a text is announced to listening screen readers, which speak it
// when the control has the focus, even when the text is unchanged. An empty
// text is announced too, but a screen reader has nothing to say for it.
void set_description(wxWindow& control, const std::string& description);
// The control's text value, as the platform's value interface answers it to
// a screen reader that asks; no change is announced.
void set_value(wxWindow& control, const std::string& value);

// `label` labels `control` for the screen reader and for its mnemonic key,
// and goes on labelling it: wxWidgets ties every static text to the control
// that follows it in the tab order whenever it rebuilds that order, which
// would tie a label created after its control, or an introduction or a hint,
// to the wrong control.
void set_label_for(wxStaticText& label, wxWindow& control);
// `text` labels no control, and is never tied to the control after it.
void set_labels_nothing(wxStaticText& text);
// `text` describes `control` (its "description for" and "described by"
// relations): a screen reader reading a dialog's texts that belong to no
// control then leaves it out, as it reads it with the control.
void set_described_by(wxStaticText& text, wxWindow& control);
// True once set_label_for or set_labels_nothing has decided for the text.
bool label_target_is_set(wxStaticText& text);

// Puts each text entry inside `window` (spin controls included) in the state
// the toolkit gives it when it takes the keyboard focus: all its text
// selected, the caret at the end. A caret that moves as a control takes the
// focus makes Orca read the control as a bare text selection ("20
// selected") in place of its label, name and role.
void settle_entry_carets(wxWindow& window);

// A wxDialog is a plain GTK window, which its ATK object calls a "frame": it
// is given the dialog role, so a screen reader announces it as a dialog and
// reads it as one (with the texts that label no control).
void mark_as_dialog(wxWindow& dialog);

// The column headers of a list (a GTK tree view) are left out of the keyboard
// order: Shift+Tab from the rows would otherwise stop on a header, which Tab
// never reaches and which only reads "column header not selected".
void keep_headers_out_of_tab_order(wxWindow& list);

// The toolkit draws the status bar itself on GTK, so screen readers find no
// text in it: it is marked as the window's status bar, and its text is kept
// as its name, where a screen reader's "read the status bar" looks.
void mark_as_status_bar(wxWindow& status_bar);

}  // namespace platform_accessibility
}  // namespace brisel
