#include "brisel/ui/platform_windows.hpp"

#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace brisel::platform_windows {

void lay_out_before_first_show(wxTopLevelWindow& window) {
#ifdef __WXGTK__
    // Under a window manager, wxWidgets holds a new window back until the
    // manager has said how wide its borders are, and meanwhile realises the
    // GTK window with a placeholder allocation two pixels wide, which GTK then
    // lays the contents out in as the window appears: the menu bar, which
    // cannot be narrower than its titles, is squeezed into it and GTK reports
    // a critical error. Giving the GTK window its real size first means that
    // first layout is done at the size the window is shown at. wxWidgets
    // replaces only its own placeholder, so the size it keeps is unchanged.
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    if (!widget || gtk_widget_get_realized(widget)) return;
    const wxSize size = window.GetClientSize();
    GtkAllocation allocation{0, 0, size.GetWidth(), size.GetHeight()};
    gtk_widget_set_allocation(widget, &allocation);
#else
    (void)window;
#endif
}

bool modal_window_holds_the_input() {
#ifdef __WXGTK__
    // A modal window and an open menu take GTK's grab while they are shown.
    return gtk_grab_get_current() != nullptr;
#else
    return false;
#endif
}

}  // namespace brisel::platform_windows
