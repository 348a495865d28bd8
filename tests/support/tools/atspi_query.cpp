// Reads one accessible object of another program through AT-SPI, as a screen
// reader does, and prints it as JSON (or "null" when there is none):
//   atspi_query PID ROLE [NAME]
//   atspi_query PID ROLE --focused   (the object of that role that has the focus)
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

// Depth first below `object` until `visit` returns true.
bool walk(AtspiAccessible* object, const std::function<bool(AtspiAccessible*)>& visit, int depth = 0) {
    if (!object || depth > 40) return false;
    if (visit(object)) return true;
    const gint count = atspi_accessible_get_child_count(object, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        const bool found = walk(child, visit, depth + 1);
        if (child) g_object_unref(child);
        if (found) return true;
    }
    return false;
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: atspi_query PID ROLE [NAME]\n";
        return 2;
    }
    const guint pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
    const std::string role = argv[2];
    const bool want_focus = argc > 3 && std::string(argv[3]) == "--focused";
    const std::optional<std::string> name =
        argc > 3 && !want_focus ? std::optional<std::string>(argv[3]) : std::nullopt;
    if (atspi_init() < 0) return 1;

    // "--states": asks every object of the program for its state set, as a
    // screen reader does when it reads a window, and prints how many answered.
    const bool all_states = role == "--states";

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
        } else if (atspi_accessible_get_process_id(application, nullptr) == pid) {
            walk(application, [&](AtspiAccessible* object) {
                if (owned_text(atspi_accessible_get_role_name(object, nullptr)) != role) return false;
                const std::string object_name = owned_text(atspi_accessible_get_name(object, nullptr));
                if (name && object_name != *name) return false;
                auto described = describe(object, role, object_name);
                if (want_focus && !described["focused"].get<bool>()) return false;
                result = std::move(described);
                return true;
            });
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    std::cout << result.dump() << '\n';
    return 0;
}
