#include "brisel/ui/platform_accessibility.hpp"

#include "brisel/ui/accessible_naming.hpp"

#include <wx/stattext.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace brisel::platform_accessibility {

#ifdef __WXGTK__

namespace {

constexpr const char* PROVIDER_KEY = "lirovel-accessible-provider";

void delete_provider(gpointer provider) { delete static_cast<ControlAccessible*>(provider); }

// The widget that takes the focus, whose ATK object the screen reader reads
// (a multi-line text control's text view rather than its scrolled window).
GtkWidget* focus_widget(wxWindow& control) {
    GtkWidget* widget = control.GetConnectWidget();
    return widget ? widget : control.GetHandle();
}

AtkObject* atk_object_of(wxWindow& control) {
    GtkWidget* widget = focus_widget(control);
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

}  // namespace

bool available() { return true; }

bool keep_with_control(wxWindow& control, std::unique_ptr<ControlAccessible> accessible) {
    GtkWidget* widget = control.GetHandle();
    if (!widget) return false;
    g_object_set_data_full(G_OBJECT(widget), PROVIDER_KEY, accessible.release(), delete_provider);
    return true;
}

ControlAccessible* kept_with_control(wxWindow& control) {
    GtkWidget* widget = control.GetHandle();
    if (!widget) return nullptr;
    return static_cast<ControlAccessible*>(g_object_get_data(G_OBJECT(widget), PROVIDER_KEY));
}

void set_name(wxWindow& control, const std::string& name) {
    if (AtkObject* object = atk_object_of(control)) atk_object_set_name(object, name.c_str());
}

void set_value(wxWindow& control, const std::string& value) {
    AtkObject* object = atk_object_of(control);
    if (!object) return;
    // ATK announces a change of the description only once it holds one (its
    // getter would answer the tool tip before that), so the first value is
    // set after an empty one.
    if (object->description == nullptr) atk_object_set_description(object, "");
    atk_object_set_description(object, value.c_str());
}

void set_label_for(wxStaticText& label, wxWindow& control) {
    GtkWidget* label_widget = label.GetHandle();
    GtkWidget* target = focus_widget(control);
    if (label_widget && target && GTK_IS_LABEL(label_widget))
        gtk_label_set_mnemonic_widget(GTK_LABEL(label_widget), target);
}

#else

bool available() { return false; }
bool keep_with_control(wxWindow&, std::unique_ptr<ControlAccessible>) { return false; }
ControlAccessible* kept_with_control(wxWindow&) { return nullptr; }
void set_name(wxWindow&, const std::string&) {}
void set_value(wxWindow&, const std::string&) {}
void set_label_for(wxStaticText&, wxWindow&) {}

#endif

}  // namespace brisel::platform_accessibility
