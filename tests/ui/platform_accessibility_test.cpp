// The toolkit's accessible objects as a screen reader asks them for their
// states: a live control answers its own states, and one whose widget is gone
// (a closed dialog's) answers "defunct" rather than nothing.
#include "brisel/ui/platform_accessibility.hpp"
#include "support/ui/wx_test_environment.hpp"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <memory>

namespace brisel {
namespace {

struct StateSetReleaser {
    void operator()(AtkStateSet* states) const { g_object_unref(states); }
};
using StateSet = std::unique_ptr<AtkStateSet, StateSetReleaser>;

StateSet states_of(AtkObject* object) { return StateSet(atk_object_ref_state_set(object)); }

TEST(PlatformAccessibilityTest, AControlWhoseWidgetIsGoneAnswersDefunctAndALiveOneItsOwnStates) {
    platform_accessibility::mend_defunct_state_sets();
    platform_accessibility::mend_defunct_state_sets();  // a second call changes nothing
    const struct {
        const char* kind;
        GtkWidget* (*make)();
    } cases[] = {
        {"button", [] { return gtk_button_new_with_label("OK"); }},
        // Its class's function calls the button's: the wrapper must not loop.
        {"toggle button", [] { return gtk_toggle_button_new_with_label("Loop"); }},
        {"check button", [] { return gtk_check_button_new_with_label("Repeat"); }},
        {"entry", [] { return gtk_entry_new(); }},
        {"label", [] { return gtk_label_new("Composer:"); }},
        {"window", [] { return gtk_window_new(GTK_WINDOW_TOPLEVEL); }},
        // Classes whose first widget is made after start-up, mended when
        // GTK announces their objects defunct.
        {"link button", [] { return gtk_link_button_new("file:///nowhere"); }},
        {"spin button", [] { return gtk_spin_button_new_with_range(0, 10, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        GtkWidget* widget = c.make();
        g_object_ref_sink(widget);
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        ASSERT_NE(accessible, nullptr);
        g_object_ref(accessible);  // as the AT-SPI bridge keeps it

        const StateSet live = states_of(accessible);
        ASSERT_NE(live, nullptr);
        EXPECT_TRUE(atk_state_set_contains_state(live.get(), ATK_STATE_ENABLED));
        EXPECT_FALSE(atk_state_set_contains_state(live.get(), ATK_STATE_DEFUNCT));

        gtk_widget_destroy(widget);
        g_object_unref(widget);
        const StateSet gone = states_of(accessible);
        EXPECT_NE(gone, nullptr) << "no state set once the widget is gone";
        if (gone) {
            EXPECT_TRUE(atk_state_set_contains_state(gone.get(), ATK_STATE_DEFUNCT));
        }
        g_object_unref(accessible);
    }
}

}  // namespace
}  // namespace brisel
