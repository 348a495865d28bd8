// Reads one accessible object of another program through AT-SPI, as a screen
// reader does, and prints it as JSON (or "null" when there is none):
//   atspi_query PID ROLE [NAME]
//   atspi_query PID ROLE --holding TEXT   (an object of that role whose text is TEXT)
//   atspi_query PID --table NAME           (a table named NAME: its rows, columns and selection)
// A process of its own, because libatspi keeps one bus connection per process
// while each test runs its own bus.
#include <atspi/atspi.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

std::string owned_text(gchar* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// Depth first below `object` until `visit` returns true; below an object
// only when `descend` allows it.
bool walk(AtspiAccessible* object, const std::function<bool(AtspiAccessible*)>& visit,
          const std::function<bool(AtspiAccessible*)>& descend = {}, int depth = 0) {
    if (!object || depth > 40) return false;
    if (visit(object)) return true;
    if (descend && !descend(object)) return false;
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        const bool found = walk(child, visit, descend, depth + 1);
        if (child) g_object_unref(child);
        if (found) return true;
    }
    return false;
}

// Where an entry being typed into may lie: not among the rows of a list or
// table (a file dialog's folder can hold thousands, each one a round trip to
// the program).
bool may_hold_entry(AtspiAccessible* object) {
    const std::string role = owned_text(atspi_accessible_get_role_name(object, nullptr));
    return role != "table" && role != "tree table" && role != "list" && role != "list box" && role != "tree";
}

nlohmann::json describe(AtspiAccessible* object, const std::string& role, const std::string& name) {
    nlohmann::json found = {{"name", name},
                            {"role", role},
                            {"description", owned_text(atspi_accessible_get_description(object, nullptr))},
                            {"text", ""},
                            {"focused", false}};
    if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
        const gint length = atspi_text_get_character_count(text, nullptr);
        found["text"] = owned_text(atspi_text_get_text(text, 0, length, nullptr));
        g_object_unref(text);
    }
    if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
        found["focused"] = static_cast<bool>(atspi_state_set_contains(states, ATSPI_STATE_FOCUSED));
        g_object_unref(states);
    }
    return found;
}

// What a screen reader reads of a table: its role and name, its column
// headers, every row's cells, the selected rows and the focused cell's row.
nlohmann::json describe_table(AtspiAccessible* object, const std::string& role, const std::string& name) {
    nlohmann::json found = {{"name", name}, {"role", role}, {"columns", nlohmann::json::array()},
                            {"rows", nlohmann::json::array()}, {"selected", nlohmann::json::array()}};
    AtspiTable* table = atspi_accessible_get_table_iface(object);
    if (!table) {
        found["table"] = false;
        return found;
    }
    found["table"] = true;
    const gint rows = atspi_table_get_n_rows(table, nullptr);
    const gint columns = atspi_table_get_n_columns(table, nullptr);
    for (gint column = 0; column < columns; ++column) {
        AtspiAccessible* header = atspi_table_get_column_header(table, column, nullptr);
        found["columns"].push_back(header ? owned_text(atspi_accessible_get_name(header, nullptr)) : "");
        if (header) g_object_unref(header);
    }
    for (gint row = 0; row < rows && row < 200; ++row) {
        nlohmann::json cells = nlohmann::json::array();
        for (gint column = 0; column < columns; ++column) {
            AtspiAccessible* cell = atspi_table_get_accessible_at(table, row, column, nullptr);
            cells.push_back(cell ? owned_text(atspi_accessible_get_name(cell, nullptr)) : "");
            if (cell) g_object_unref(cell);
        }
        found["rows"].push_back(cells);
    }
    if (GArray* selected = atspi_table_get_selected_rows(table, nullptr)) {
        for (guint i = 0; i < selected->len; ++i) found["selected"].push_back(g_array_index(selected, gint, i));
        g_array_unref(selected);
    }
    g_object_unref(table);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: atspi_query PID ROLE [NAME]\n";
        return 2;
    }
    const guint pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
    const std::string role = argv[2];
    const bool want_text = argc > 4 && std::string(argv[3]) == "--holding";
    const std::string wanted_text = want_text ? argv[4] : "";
    const std::optional<std::string> name =
        argc > 3 && !want_text ? std::optional<std::string>(argv[3]) : std::nullopt;
    if (atspi_init() < 0) return 1;

    // "--states": asks every object of the program for its state set, as a
    // screen reader does when it reads a window, and prints how many answered.
    const bool all_states = role == "--states";
    const bool want_table = role == "--table" && name;

    nlohmann::json result = nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications && result.is_null(); ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        if (atspi_accessible_get_process_id(application, nullptr) == pid && all_states) {
            int answered = 0;
            walk(application, [&](AtspiAccessible* object) {
                if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
                    ++answered;
                    g_object_unref(states);
                }
                return false;
            });
            result = answered;
        } else if (atspi_accessible_get_process_id(application, nullptr) == pid && want_table) {
            walk(application, [&](AtspiAccessible* object) {
                if (owned_text(atspi_accessible_get_name(object, nullptr)) != *name) return false;
                if (AtspiTable* table = atspi_accessible_get_table_iface(object)) {
                    g_object_unref(table);
                } else {
                    return false;  // the label that names the table has its name too
                }
                result = describe_table(object, owned_text(atspi_accessible_get_role_name(object, nullptr)), *name);
                return true;
            }, may_hold_entry);
        } else if (atspi_accessible_get_process_id(application, nullptr) == pid) {
            walk(application, [&](AtspiAccessible* object) {
                if (owned_text(atspi_accessible_get_role_name(object, nullptr)) != role) return false;
                const std::string object_name = owned_text(atspi_accessible_get_name(object, nullptr));
                if (name && object_name != *name) return false;
                auto described = describe(object, role, object_name);
                if (want_text && described["text"].get<std::string>() != wanted_text) return false;
                result = std::move(described);
                return true;
            }, want_text ? may_hold_entry : std::function<bool(AtspiAccessible*)>());
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    std::cout << result.dump() << '\n';
    return 0;
}
