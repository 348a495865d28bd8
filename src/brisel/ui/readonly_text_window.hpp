// The modal window that shows one long text for reading line by line with
// the screen reader: a label reading the title, a multi-line read-only text
// control holding the text, and a Close button. The score statistics, the
// focused braille preview, the practice report, the practice session summary
// and the announcement history all use it; they differ only in the names of
// its parts, the Close button's border and the sizes (the layouts below).
// Main thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace brisel {

struct ReadonlyTextLayout {
    std::string title;
    std::string panel_name;
    // The text control's window name until the label names it after itself.
    std::string control_name;
    std::string label;
    std::string close_name;
    int close_border = 0;  // the sides of the Close button's 10-pixel border (wxLEFT, ...)
    wxSize size;
    wxSize minimum_size;
};

// The layout `_show_readonly_text` uses: parts named after `name`.
ReadonlyTextLayout readonly_text_layout(const std::string& title, const std::string& name);
// The layout `_show_text_dialog` uses: panel and Close button named after the title.
ReadonlyTextLayout text_dialog_layout(const std::string& title, const std::string& control_name);
// The announcement history window's own values.
ReadonlyTextLayout announcement_history_layout();

class ReadonlyTextWindow : public wxDialog {
public:
    // Builds the window, not yet shown. Escape, caught before the focused
    // control sees it, ends the modal loop with the Cancel identifier; the
    // Close button ends it with the Close identifier.
    ReadonlyTextWindow(wxWindow* parent, const ReadonlyTextLayout& layout, const std::string& text);

    wxPanel* panel = nullptr;
    wxTextCtrl* text_control = nullptr;
    wxStaticText* label = nullptr;
    wxButton* close_button = nullptr;

private:
    void end(int result);
};

// Shows the window modally above `parent` and destroys it once it is closed.
void show_readonly_text_window(wxWindow* parent, const ReadonlyTextLayout& layout, const std::string& text);

}  // namespace brisel
