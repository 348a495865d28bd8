#include "brisel/ui/platform_accessibility.hpp"

#include "brisel/ui/accessible_naming.hpp"

#include <wx/stattext.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>

#include <unordered_map>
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
    if (!widget) widget = control.GetHandle();
    // A list of rows (wxDataViewCtrl) is a tree view inside a scrolled
    // window that wxWidgets connects to; the tree view is what is read.
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child && GTK_IS_TREE_VIEW(child)) return child;
    }
    return widget;
}

AtkObject* atk_object_of(wxWindow& control) {
    GtkWidget* widget = focus_widget(control);
    return widget ? gtk_widget_get_accessible(widget) : nullptr;
}

// GTK's accessible objects of a button, an entry, a label, a window and
// others answer no state set at all once their widget is destroyed, instead of
// one that says "defunct" as their base class does. The AT-SPI bridge keeps
// such objects (a closed dialog's, for one) and asks them for their states
// when a screen reader reads the window, and every null answer prints three
// "Atk-CRITICAL" lines and a "g_object_unref" one. Each accessible class's
// state-set function is therefore wrapped: what it answers is passed on, and
// a null answer becomes a fresh set holding "defunct".
using RefStateSet = AtkStateSet* (*)(AtkObject*);

// Each wrapped class's own function, by class (main thread only, like ATK).
std::unordered_map<GType, RefStateSet>& wrapped_functions() {
    static std::unordered_map<GType, RefStateSet> functions;
    return functions;
}

// The object and class level whose function runs now: a class's function
// that calls its parent class's slot reaches the wrapper again, which then
// goes on from the parent of that level instead of starting over.
struct StateSetCall {
    AtkObject* object = nullptr;
    GType level = 0;
};
thread_local StateSetCall current_call;

AtkStateSet* defunct_state_set() {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
}

AtkStateSet* ref_state_set_or_defunct(AtkObject* object) {
    const auto& functions = wrapped_functions();
    GType level = current_call.object == object && current_call.level != 0 ? g_type_parent(current_call.level)
                                                                            : G_OBJECT_TYPE(object);
    RefStateSet original = nullptr;
    for (; level != 0; level = g_type_parent(level)) {
        const auto found = functions.find(level);
        if (found != functions.end()) {
            original = found->second;
            break;
        }
    }
    AtkStateSet* states = nullptr;
    if (original) {
        const StateSetCall outer = current_call;
        current_call = {object, level};
        states = original(object);
        current_call = outer;
    }
    return states ? states : defunct_state_set();
}

// Wraps the state-set function of `type`'s class and of the classes above it,
// each once; a class that inherits the wrapper already needs nothing.
void wrap_class_chain(GType type) {
    for (; type != 0 && g_type_is_a(type, GTK_TYPE_ACCESSIBLE); type = g_type_parent(type)) {
        auto* object_class = static_cast<AtkObjectClass*>(g_type_class_peek(type));
        if (!object_class || !object_class->ref_state_set || object_class->ref_state_set == ref_state_set_or_defunct)
            continue;
        wrapped_functions()[type] = object_class->ref_state_set;
        object_class->ref_state_set = ref_state_set_or_defunct;
    }
}

void wrap_descendants(GType type) {
    wrap_class_chain(type);
    guint count = 0;
    GType* children = g_type_children(type, &count);
    for (guint i = 0; i < count; ++i) wrap_descendants(children[i]);
    g_free(children);
}

// GTK announces "defunct" when it unsets a widget from its accessible object,
// before anyone can ask that object for its states: the classes first used
// after start-up are wrapped then.
gboolean wrap_on_state_change(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count > 0) {
        if (GObject* object = G_OBJECT(g_value_peek_pointer(&values[0]))) wrap_class_chain(G_OBJECT_TYPE(object));
    }
    return TRUE;  // stay installed
}

// A message box is named once it is mapped, when its title is set and before
// a screen reader hears of it.
gboolean name_box_when_mapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count > 0) {
        auto* object = static_cast<GObject*>(g_value_peek_pointer(&values[0]));
        if (object && GTK_IS_MESSAGE_DIALOG(object)) {
            const char* title = gtk_window_get_title(GTK_WINDOW(object));
            AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(object));
            if (title && *title && accessible) atk_object_set_name(accessible, title);
        }
    }
    return TRUE;  // stay installed
}

}  // namespace

bool available() { return true; }

void name_message_boxes_by_title() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, name_box_when_mapped, nullptr, nullptr);
}

void mend_defunct_state_sets() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    wrap_descendants(GTK_TYPE_ACCESSIBLE);
    g_signal_add_emission_hook(g_signal_lookup("state-change", ATK_TYPE_OBJECT), 0, wrap_on_state_change, nullptr,
                               nullptr);
}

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

void mark_as_status_bar(wxWindow& status_bar) {
    if (AtkObject* object = atk_object_of(status_bar)) atk_object_set_role(object, ATK_ROLE_STATUSBAR);
}

#else

bool available() { return false; }
void mend_defunct_state_sets() {}
void name_message_boxes_by_title() {}
bool keep_with_control(wxWindow&, std::unique_ptr<ControlAccessible>) { return false; }
ControlAccessible* kept_with_control(wxWindow&) { return nullptr; }
void set_name(wxWindow&, const std::string&) {}
void set_value(wxWindow&, const std::string&) {}
void set_label_for(wxStaticText&, wxWindow&) {}
void mark_as_status_bar(wxWindow&) {}

#endif

}  // namespace brisel::platform_accessibility
