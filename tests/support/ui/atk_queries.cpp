/*
 * Reads what assistive technology would find on a control: its name, description, value text and
 * relations, taken from the ATK object of its GTK widget. The queries all go through atk_object,
 * so the widget chosen there decides what they see. A missing string comes back as "<null>", so a
 * test can tell it from an empty one.
 */
#include "support/ui/atk_queries.hpp"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace test_support {

AtkObject* atk_object(wxWindow& control) {
    GtkWidget* widget = control.GetConnectWidget();
    // A list of rows is read on its tree view, not the scrolled window around it.
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child && GTK_IS_TREE_VIEW(child)) widget = child;
    }
    return gtk_widget_get_accessible(widget);
}

std::string atk_name(wxWindow& control) {
    const char* name = atk_object_get_name(atk_object(control));
    return name ? name : "<null>";
}

std::string atk_description(wxWindow& control) {
    const char* description = atk_object_get_description(atk_object(control));
    return description ? description : "<null>";
}

std::string atk_value_text(wxWindow& control) {
    AtkObject* object = atk_object(control);
    if (!ATK_IS_VALUE(object)) return "<no value>";
    gdouble number = 0;
    gchar* text = nullptr;
    atk_value_get_value_and_text(ATK_VALUE(object), &number, &text);
    std::string value = text ? text : "<null>";
    // The text was allocated for the caller and is already copied into value; g_free accepts null,
    // so the "<null>" case needs no branch.
    g_free(text);
    return value;
}

std::string atk_effective_label(wxWindow& control) {
    std::string label;
    for (const std::string& text : atk_relation_targets(control, ATK_RELATION_LABELLED_BY))
        label += (label.empty() ? "" : " ") + text;
    return label.empty() ? atk_name(control) : label;
}

std::vector<std::string> atk_relation_targets(wxWindow& control, AtkRelationType type) {
    std::vector<std::string> names;
    // This call hands over a reference, released at the end. The names are copied into strings
    // before that, as the relation and its targets belong to the set.
    AtkRelationSet* relations = atk_object_ref_relation_set(atk_object(control));
    if (!relations) return names;
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, type)) {
        GPtrArray* targets = atk_relation_get_target(relation);
        for (guint i = 0; i < targets->len; ++i) {
            const char* name = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, i)));
            names.emplace_back(name ? name : "<null>");
        }
    }
    g_object_unref(relations);
    return names;
}

}  // namespace test_support
