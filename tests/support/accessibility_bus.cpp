#include "support/accessibility_bus.hpp"

#include <atspi/atspi.h>

#include <signal.h>

#include <functional>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace {

std::string owned_text(gchar* text) {
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// Walks the tree below `object` depth first until `visit` returns true.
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

}  // namespace

PrivateAccessibilityBus::PrivateAccessibilityBus(const std::string& display) {
    const auto output = folder_ / "bus.txt";
    std::filesystem::create_directories(folder_ / "run");
    std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
    // The AT-SPI bus launcher, started by this bus when a program first asks
    // for it, inherits this environment: its socket goes in our runtime folder.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        std::map<std::string, std::optional<std::string>>{{"HOME", folder_.path().string()},
                                                          {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
                                                          {"DISPLAY", display}},
        output);
    const bool up = eventually([&] {
        if (!std::filesystem::exists(output)) return !daemon_->running();
        std::istringstream lines(read_file(output));
        std::string first;
        std::getline(lines, first);
        if (first.starts_with("unix:")) address_ = first;
        return !address_.empty() || !daemon_->running();
    });
    if (!up || address_.empty())
        throw std::runtime_error("dbus-daemon did not start: " +
                                 (std::filesystem::exists(output) ? read_file(output) : std::string()));
}

PrivateAccessibilityBus::~PrivateAccessibilityBus() {
    daemon_->send_signal(SIGTERM);
    daemon_->wait_for(std::chrono::seconds(10));
}

std::map<std::string, std::optional<std::string>> PrivateAccessibilityBus::program_environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", address_},
            {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
            {"NO_AT_BRIDGE", std::nullopt},
            {"GTK_A11Y", std::nullopt}};
}

std::optional<PrivateAccessibilityBus::Found> PrivateAccessibilityBus::find(pid_t pid, const std::string& role,
                                                                            const std::optional<std::string>& name) const {
    static const bool started = [] { return atspi_init() >= 0; }();
    if (!started) return std::nullopt;
    std::optional<Found> found;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application) continue;
        if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
            walk(application, [&](AtspiAccessible* object) {
                if (owned_text(atspi_accessible_get_role_name(object, nullptr)) != role) return false;
                const std::string object_name = owned_text(atspi_accessible_get_name(object, nullptr));
                if (name && object_name != *name) return false;
                found = Found{object_name, owned_text(atspi_accessible_get_description(object, nullptr)), role};
                if (AtspiText* text = atspi_accessible_get_text_iface(object)) {
                    const gint length = atspi_text_get_character_count(text, nullptr);
                    found->text = owned_text(atspi_text_get_text(text, 0, length, nullptr));
                    g_object_unref(text);
                }
                if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
                    found->focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
                    g_object_unref(states);
                }
                return true;
            });
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

}  // namespace test_support
