#include "brisel/ui/message_boxes.hpp"

#include "brisel/ui/platform_accessibility.hpp"

#include <wx/msgdlg.h>

namespace brisel {

int show_message_box(wxWindow* parent, const std::string& message, const std::string& caption, long style,
                     const std::function<void()>& speak) {
    // Asked at every box: the user may start or stop the screen reader at any time.
    if (speak && !platform_accessibility::screen_reader_running()) speak();
    return wxMessageBox(wxString::FromUTF8(message), wxString::FromUTF8(caption), style, parent);
}

void show_error_box(wxWindow* parent, const std::string& message, const std::string& caption,
                    const std::function<void()>& speak) {
    show_message_box(parent, message, caption, wxOK | wxICON_ERROR, speak);
}

}  // namespace brisel
