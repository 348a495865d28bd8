#include "brisel/ui/platform_accessibility.hpp"

#include "brisel/ui/accessible_naming.hpp"

#include <wx/stattext.h>
#include <wx/window.h>

#ifdef __WXGTK__
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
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

// A text value on one ATK object: GTK gives a panel no value interface, so
// the object is made an instance of a subtype of its own class that adds
// one. The subtype adds no data (the text is kept with the object), so the
// object's memory is laid out as before and it is freed as before.
constexpr const char* TEXT_VALUE_KEY = "lirovel-text-value";

const char* text_value(AtkValue* value) {
    const auto* text = static_cast<const std::string*>(g_object_get_data(G_OBJECT(value), TEXT_VALUE_KEY));
    return text ? text->c_str() : "";
}

void text_value_interface_init(gpointer interface, gpointer) {
    auto* value = static_cast<AtkValueIface*>(interface);
    // A text value has no number: the number is 0 in a range from 0 to 0.
    value->get_value_and_text = [](AtkValue* object, gdouble* number, gchar** text) {
        if (number) *number = 0;
        if (text) *text = g_strdup(text_value(object));
    };
    value->get_range = [](AtkValue*) { return atk_range_new(0, 0, nullptr); };
    value->get_increment = [](AtkValue*) { return 0.0; };
    value->set_value = [](AtkValue*, gdouble) {};
    const auto zero = [](AtkValue*, GValue* number) {
        g_value_init(number, G_TYPE_DOUBLE);
        g_value_set_double(number, 0);
    };
    value->get_current_value = zero;
    value->get_minimum_value = zero;
    value->get_maximum_value = zero;
    value->get_minimum_increment = zero;
    value->set_current_value = [](AtkValue*, const GValue*) { return FALSE; };
}

GType text_value_type(GType parent) {
    static std::unordered_map<GType, GType> types;  // by parent, main thread only
    if (const auto found = types.find(parent); found != types.end()) return found->second;
    GTypeQuery query;
    g_type_query(parent, &query);
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(query.class_size);
    info.instance_size = static_cast<guint16>(query.instance_size);
    const std::string name = std::string("LirovelTextValue") + g_type_name(parent);
    const GType type = g_type_register_static(parent, name.c_str(), &info, GTypeFlags(0));
    const GInterfaceInfo value_info{text_value_interface_init, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_VALUE, &value_info);
    types.emplace(parent, type);
    return type;
}

void give_text_value(AtkObject* object) {
    if (ATK_IS_VALUE(object)) {
        if (!g_object_get_data(G_OBJECT(object), TEXT_VALUE_KEY))
            g_object_set_data_full(G_OBJECT(object), TEXT_VALUE_KEY, new std::string,
                                   [](gpointer text) { delete static_cast<std::string*>(text); });
        return;
    }
    auto* instance = reinterpret_cast<GTypeInstance*>(object);
    GTypeClass* previous = instance->g_class;
    instance->g_class = static_cast<GTypeClass*>(g_type_class_ref(text_value_type(G_TYPE_FROM_CLASS(previous))));
    g_type_class_unref(previous);
    g_object_set_data_full(G_OBJECT(object), TEXT_VALUE_KEY, new std::string,
                           [](gpointer text) { delete static_cast<std::string*>(text); });
}

// The control a static text labels, or none, kept against wxWidgets, which
// ties each static text to the control that follows it in the tab order
// whenever it rebuilds that order.
constexpr const char* OWN_MNEMONIC_KEY = "lirovel-own-mnemonic-widget";

struct OwnMnemonicWidget {
    GWeakRef target;
};

void free_own_mnemonic_widget(gpointer data) {
    auto* own = static_cast<OwnMnemonicWidget*>(data);
    g_weak_ref_clear(&own->target);
    delete own;
}

void keep_own_mnemonic_widget(GObject* label, GParamSpec*, gpointer) {
    auto* own = static_cast<OwnMnemonicWidget*>(g_object_get_data(label, OWN_MNEMONIC_KEY));
    if (!own || gtk_widget_in_destruction(GTK_WIDGET(label))) return;
    auto* wanted = static_cast<GtkWidget*>(g_weak_ref_get(&own->target));
    // A control being destroyed is let go, as GTK itself does.
    GtkWidget* keep = wanted && !gtk_widget_in_destruction(wanted) ? wanted : nullptr;
    if (gtk_label_get_mnemonic_widget(GTK_LABEL(label)) != keep) gtk_label_set_mnemonic_widget(GTK_LABEL(label), keep);
    if (wanted) g_object_unref(wanted);
}

void hold_mnemonic_widget(GtkLabel* label, GtkWidget* target) {
    auto* own = static_cast<OwnMnemonicWidget*>(g_object_get_data(G_OBJECT(label), OWN_MNEMONIC_KEY));
    if (!own) {
        own = new OwnMnemonicWidget;
        g_weak_ref_init(&own->target, nullptr);
        g_object_set_data_full(G_OBJECT(label), OWN_MNEMONIC_KEY, own, free_own_mnemonic_widget);
        g_signal_connect(label, "notify::mnemonic-widget", G_CALLBACK(keep_own_mnemonic_widget), nullptr);
    }
    g_weak_ref_set(&own->target, target);
    gtk_label_set_mnemonic_widget(label, target);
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

// The session bus's address: the environment's, else the user's bus socket.
// Never D-Bus's X11 autolaunch, which would start a bus of its own.
std::string session_bus_address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return "";
    const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
    std::error_code error;
    return std::filesystem::exists(socket, error) ? "unix:path=" + socket.string() : "";
}

constexpr int BUS_ANSWER_MILLISECONDS = 1000;

}  // namespace

bool available() { return true; }

bool screen_reader_running() {
    const std::string address = session_bus_address();
    if (address.empty()) return false;
    // A connection of its own, not GIO's shared session connection, which
    // would stay with the first bus it found for the whole process.
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return false;
    }
    // Not started on demand: with no accessibility bus, no screen reader runs.
    GVariant* answer = g_dbus_connection_call_sync(
        connection, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "ScreenReaderEnabled"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, BUS_ANSWER_MILLISECONDS, nullptr, &error);
    bool enabled = false;
    if (answer) {
        GVariant* value = nullptr;
        g_variant_get(answer, "(v)", &value);
        if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) enabled = g_variant_get_boolean(value);
        if (value) g_variant_unref(value);
        g_variant_unref(answer);
    }
    g_clear_error(&error);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return enabled;
}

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

void set_description(wxWindow& control, const std::string& description) {
    AtkObject* object = atk_object_of(control);
    if (!object) return;
    // ATK announces a change of the description only once it holds one (its
    // getter would answer the tool tip before that), so the first text is
    // set after an empty one.
    if (object->description == nullptr) atk_object_set_description(object, "");
    atk_object_set_description(object, description.c_str());
}

void set_value(wxWindow& control, const std::string& value) {
    AtkObject* object = atk_object_of(control);
    if (!object) return;
    give_text_value(object);
    *static_cast<std::string*>(g_object_get_data(G_OBJECT(object), TEXT_VALUE_KEY)) = value;
}

void set_label_for(wxStaticText& label, wxWindow& control) {
    GtkWidget* label_widget = label.GetHandle();
    GtkWidget* target = focus_widget(control);
    if (label_widget && target && GTK_IS_LABEL(label_widget)) hold_mnemonic_widget(GTK_LABEL(label_widget), target);
}

void set_labels_nothing(wxStaticText& text) {
    GtkWidget* label_widget = text.GetHandle();
    if (label_widget && GTK_IS_LABEL(label_widget)) hold_mnemonic_widget(GTK_LABEL(label_widget), nullptr);
}

void set_described_by(wxStaticText& text, wxWindow& control) {
    AtkObject* description = atk_object_of(text);
    AtkObject* described = atk_object_of(control);
    if (!description || !described) return;
    atk_object_add_relationship(description, ATK_RELATION_DESCRIPTION_FOR, described);
    atk_object_add_relationship(described, ATK_RELATION_DESCRIBED_BY, description);
}

bool label_target_is_set(wxStaticText& text) {
    GtkWidget* label_widget = text.GetHandle();
    return label_widget && g_object_get_data(G_OBJECT(label_widget), OWN_MNEMONIC_KEY) != nullptr;
}

void settle_entry_carets(wxWindow& window) {
    for (wxWindow* child : window.GetChildren()) {
        if (child->IsTopLevel()) continue;
        GtkWidget* widget = focus_widget(*child);
        if (widget && GTK_IS_ENTRY(widget) && gtk_editable_get_editable(GTK_EDITABLE(widget)))
            gtk_editable_select_region(GTK_EDITABLE(widget), 0, -1);
        settle_entry_carets(*child);
    }
}

void mark_as_dialog(wxWindow& dialog) {
    GtkWidget* widget = dialog.GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    if (AtkObject* object = gtk_widget_get_accessible(widget)) atk_object_set_role(object, ATK_ROLE_DIALOG);
}

void keep_headers_out_of_tab_order(wxWindow& list) {
    GtkWidget* widget = focus_widget(list);
    if (!widget || !GTK_IS_TREE_VIEW(widget)) return;
    // A header that cannot be clicked takes no focus either; the rows stay
    // selectable and the headers are still read as the columns' names.
    // wxWidgets makes its columns clickable again as it sets them up, so
    // each is kept unclickable whenever that changes.
    const auto keep_unclickable = +[](GObject* object, GParamSpec*, gpointer) {
        auto* column = GTK_TREE_VIEW_COLUMN(object);
        if (gtk_tree_view_column_get_clickable(column)) gtk_tree_view_column_set_clickable(column, FALSE);
    };
    GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(widget));
    for (GList* at = columns; at; at = at->next) {
        auto* column = GTK_TREE_VIEW_COLUMN(at->data);
        gtk_tree_view_column_set_clickable(column, FALSE);
        g_signal_connect(column, "notify::clickable", G_CALLBACK(keep_unclickable), nullptr);
    }
    g_list_free(columns);
}

void mark_as_status_bar(wxWindow& status_bar) {
    if (AtkObject* object = atk_object_of(status_bar)) atk_object_set_role(object, ATK_ROLE_STATUSBAR);
}

#else

bool available() { return false; }
bool screen_reader_running() { return false; }
void mend_defunct_state_sets() {}
void name_message_boxes_by_title() {}
bool keep_with_control(wxWindow&, std::unique_ptr<ControlAccessible>) { return false; }
ControlAccessible* kept_with_control(wxWindow&) { return nullptr; }
void set_name(wxWindow&, const std::string&) {}
void set_description(wxWindow&, const std::string&) {}
void set_value(wxWindow&, const std::string&) {}
void set_label_for(wxStaticText&, wxWindow&) {}
void set_labels_nothing(wxStaticText&) {}
void set_described_by(wxStaticText&, wxWindow&) {}
bool label_target_is_set(wxStaticText&) { return false; }
void settle_entry_carets(wxWindow&) {}
void mark_as_dialog(wxWindow&) {}
void keep_headers_out_of_tab_order(wxWindow&) {}
void mark_as_status_bar(wxWindow&) {}

#endif

}  // namespace brisel::platform_accessibility
