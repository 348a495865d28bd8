#include "brisel/ui/accessible_naming.hpp"

#include "brisel/support/text.hpp"
#include "brisel/ui/platform_accessibility.hpp"
#include "brisel/ui/toolkit_assertions.hpp"

#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <stdexcept>

namespace brisel {

std::string _accessible_text(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            name += '&';
            ++i;
        }
    }
    name = trim(name);
    while (!name.empty() && name.back() == ':') name.pop_back();
    return name;
}

AccessibleAnswer NamedAccessible::GetName(int child_id) const {
    if (!_is_self(child_id)) return {};
    return {AccessibleStatus::ok, name};
}

void NamedAccessible::bind(wxWindow& control) { platform_accessibility::set_name(control, name); }

bool install_control_accessible(wxWindow& control, std::unique_ptr<ControlAccessible> accessible) {
    ControlAccessible* installed = accessible.get();
    if (!platform_accessibility::keep_with_control(control, std::move(accessible))) return false;
    installed->bind(control);
    return true;
}

ControlAccessible* control_accessible(wxWindow& control) { return platform_accessibility::kept_with_control(control); }

void _install_accessible_name(wxWindow& control, std::string_view text) {
    if (!platform_accessibility::available()) return;
    ControlAccessible* existing = control_accessible(control);
    if (existing && !dynamic_cast<NamedAccessible*>(existing)) return;  // it answers the name itself
    try {
        ToolkitAssertionsRaise raise;
        install_control_accessible(control, std::make_unique<NamedAccessible>(_accessible_text(text)));
    } catch (...) {
        // The name provider is a courtesy on top of the window name and label.
    }
}

namespace {

// Puts a text control's value back after its label was written, without a
// text-change event where the toolkit allows.
void restore_value(wxTextCtrl& text_control, const wxString& value) {
    try {
        text_control.ChangeValue(value);
    } catch (...) {
        try {
            text_control.SetValue(value);
        } catch (...) {
        }
    }
}

void set_window_label(wxWindow& control, const wxString& label) {
    auto* text_control = dynamic_cast<wxTextCtrl*>(&control);
    std::optional<wxString> saved_value;
    if (text_control) {
        try {
            saved_value = text_control->GetValue();
        } catch (...) {
        }
    }
    struct PutValueBack {
        wxTextCtrl* control;
        const std::optional<wxString>& value;
        ~PutValueBack() {
            if (control && value) restore_value(*control, *value);
        }
    } put_back{text_control, saved_value};
    try {
        ToolkitAssertionsRaise raise;
        control.SetLabel(label);
    } catch (const ToolkitAssertion&) {
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

void _set_accessible_identity(wxWindow& control, std::string_view text) {
    const std::string name = _accessible_text(text);
    const wxString wx_name = wxString::FromUTF8(name);
    absorbing_toolkit_assertions([&] { control.SetName(wx_name); });
    set_window_label(control, wx_name);
    _install_accessible_name(control, name);
}

void _name_panel(wxWindow& panel, const std::string& name) {
    panel.SetName(wxString::FromUTF8(name));
    constexpr std::string_view ROLE_WORD = " panel";
    std::string_view read = name;
    if (read.size() > ROLE_WORD.size() && read.ends_with(ROLE_WORD)) read.remove_suffix(ROLE_WORD.size());
    _install_accessible_name(panel, read);
}

void _associate_label(wxStaticText& label, wxWindow& control) {
    const std::string text = _accessible_text(label.GetLabel().utf8_string());
    label.SetName(wxString::FromUTF8(text + " label"));
    _set_accessible_identity(control, text);
    try {
        ToolkitAssertionsRaise raise;
        platform_accessibility::set_label_for(label, control);
    } catch (const ToolkitAssertion&) {
    } catch (const std::invalid_argument&) {
    }
}

void _associate_hint(wxStaticText& hint, wxWindow& control) {
    absorbing_toolkit_assertions([&] {
        // One line however the text is wrapped on screen.
        platform_accessibility::set_description(control, collapse_white_space(hint.GetLabel().utf8_string()));
        platform_accessibility::set_labels_nothing(hint);
        platform_accessibility::set_described_by(hint, control);
    });
}

void _leave_plain_texts_unlinked(wxWindow& window) {
    for (wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel()) continue;  // a window of its own
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && !platform_accessibility::label_target_is_set(*text))
            platform_accessibility::set_labels_nothing(*text);
        _leave_plain_texts_unlinked(*child);
    }
}

}  // namespace brisel
