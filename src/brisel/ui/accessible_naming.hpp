// Every control a screen reader can reach is named from the visible label a
// sighted user reads beside it, on three surfaces: the window name, the window
// label (a text control keeps its value) and an accessibility object kept with
// the control. wxWidgets has no accessibility objects on GTK, so there the
// object writes what it answers onto the control's ATK object, which is what
// Orca reads through AT-SPI; a static text tied to a control also becomes its
// GTK mnemonic label, which gives both ATK objects their label relations.
//
// Failures of these optional toolkit calls (a toolkit assertion, a refused
// argument) are absorbed where they happen; see each function.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class wxStaticText;
class wxWindow;

namespace brisel {

// The label rule: "&&" becomes "&", every other "&" (a mnemonic marker) goes,
// white space is trimmed from both ends, then every trailing colon goes.
std::string _accessible_text(std::string_view text);

// The child id that stands for the control itself in an accessibility query.
inline constexpr int ACCESSIBLE_SELF = 0;

enum class AccessibleStatus { ok, not_implemented };

// What an accessibility object answers: `not_implemented` (with no text)
// leaves the toolkit's default answer in force.
struct AccessibleAnswer {
    AccessibleStatus status = AccessibleStatus::not_implemented;
    std::optional<std::string> text;

    bool operator==(const AccessibleAnswer&) const = default;
};

// The accessibility object of one control, kept with the control for as long
// as it exists (see `install_control_accessible`).
class ControlAccessible {
public:
    virtual ~ControlAccessible() = default;
    virtual AccessibleAnswer GetName(int child_id) const = 0;

    // True for the control itself: child 0 (ACCESSIBLE_SELF).
    static bool _is_self(int child_id) { return child_id == ACCESSIBLE_SELF; }

protected:
    friend bool install_control_accessible(wxWindow& control, std::unique_ptr<ControlAccessible> accessible);
    // Puts the answers on the platform's accessibility object of `control`.
    virtual void bind(wxWindow& control) = 0;
};

// The name provider of one control: answers its fixed name for the control
// itself and leaves every child to the toolkit.
class NamedAccessible final : public ControlAccessible {
public:
    explicit NamedAccessible(std::string name) : name(std::move(name)) {}

    AccessibleAnswer GetName(int child_id) const override;

    const std::string name;

private:
    void bind(wxWindow& control) override;
};

// Installs `accessible` on the control, releasing the one installed before.
// False, with nothing installed, where the toolkit has no accessibility
// objects to carry it.
bool install_control_accessible(wxWindow& control, std::unique_ptr<ControlAccessible> accessible);
// The object installed on the control, or null.
ControlAccessible* control_accessible(wxWindow& control);

// Installs a NamedAccessible named by the label rule applied to `text`, unless
// the control carries an accessibility object of its own kind (the score
// navigator's). Any failure leaves the control as it was and is dropped.
void _install_accessible_name(wxWindow& control, std::string_view text);

// Names the control on all three surfaces with the label rule applied to `text`.
void _set_accessible_identity(wxWindow& control, std::string_view text);

// A panel named "<what> panel" for the window tree: a screen reader says the
// role after the name, so the name it reads leaves the word out ("Score
// statistics", heard "Score statistics panel", not "… panel panel").
void _name_panel(wxWindow& panel, const std::string& name);

// Ties a visible label to the control it labels: the label window is named
// after its text followed by " label", the control gets the label's text on
// all three surfaces, and the label becomes the control's mnemonic label,
// for good (wxWidgets would otherwise tie it to whatever control follows it).
void _associate_label(wxStaticText& label, wxWindow& control);

// A static text beside a control that says more about it than its label
// (units, what a value means) becomes the control's accessible description,
// which the screen reader reads after the label and value; it labels nothing
// and is not read again as a text of the dialog that belongs to no control.
void _associate_hint(wxStaticText& hint, wxWindow& control);

// Every static text inside `window` that no `_associate_label` tied to a
// control (an introduction, a hint, a status line) labels nothing: wxWidgets
// would tie each to the control after it, whose label the screen reader
// would then read as that text.
void _leave_plain_texts_unlinked(wxWindow& window);

}  // namespace brisel
