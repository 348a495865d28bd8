// The braille display is shared with the screen reader: the program takes it
// only while the score navigator has the focus and there is a line to show,
// and gives it back when the focus moves to a menu, a dialog or another
// window, or live braille is switched off, so that the screen reader's own
// braille shows there.
#include "brisel/ui/main_frame.hpp"

#include "crash_log.hpp"

#include <wx/modalhook.h>

namespace brisel {

void MainFrame::_log_braille_failure(const std::string& message) {
    crash_log::write(crash_log::header("Live braille") + message + "\n");
}

// Only the navigator with the focus takes the display: a move that comes
// while the user is in a menu, a dialog or another window (the end of a
// followed play, teacher mode moving on) leaves it to the screen reader.
void MainFrame::_take_braille_display() {
    if (!live_braille->enabled() || !current_event() || !_navigator_focused || _menu_open || _open_dialogs > 0) return;
    braille_output->hold(true);
}

void MainFrame::_give_back_braille_display() {
    if (!braille_output->held()) return;
    braille_output->hold(false);
}

void MainFrame::_on_navigator_focus(bool focused) {
    _navigator_focused = focused;
    if (!focused) {
        _give_back_braille_display();
        return;
    }
    // Back in the navigator: the line is shown again at once.
    if (const ScoreEvent* event = current_event(); event && live_braille->enabled()) {
        _take_braille_display();
        live_braille->show_event(event);
    }
}

void MainFrame::_on_menu_open(bool open) {
    _menu_open = open;
    if (open) _give_back_braille_display();
    else _on_navigator_focus(_navigator_focused);
}

namespace {

// Every modal dialog of the program (its own, the file dialogs and the
// message boxes) gives the display back while it is open.
class BrailleDialogHook final : public wxModalDialogHook {
public:
    explicit BrailleDialogHook(std::function<void(bool)> on_dialog) : on_dialog_(std::move(on_dialog)) {}

protected:
    int Enter(wxDialog*) override {
        on_dialog_(true);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { on_dialog_(false); }

private:
    std::function<void(bool)> on_dialog_;
};

}  // namespace

void MainFrame::_install_braille_dialog_hook() {
    auto hook = std::make_unique<BrailleDialogHook>(
        [this, frame_alive = std::weak_ptr<const bool>(alive_)](bool open) {
            if (!frame_alive.expired()) _on_dialog(open);
        });
    hook->Register();
    braille_dialog_hook_ = std::move(hook);
}

void MainFrame::_remove_braille_dialog_hook() {
    if (braille_dialog_hook_) braille_dialog_hook_->Unregister();
    braille_dialog_hook_.reset();
}

void MainFrame::_on_dialog(bool open) {
    if (open) {
        if (_open_dialogs++ == 0) _navigator_before_dialog = _navigator_focused || FindFocus() == score_navigator;
        _give_back_braille_display();
        return;
    }
    if (_open_dialogs > 0 && --_open_dialogs > 0) return;
    if (!_navigator_before_dialog) return;
    // The focus goes back to the navigator once the dialog has gone.
    CallAfter([this, frame_alive = std::weak_ptr<const bool>(alive_)] {
        if (!frame_alive.expired() && _open_dialogs == 0) _on_navigator_focus(true);
    });
}

void MainFrame::_set_live_braille_enabled(bool enabled) {
    preferences.live_braille_enabled = enabled;
    _apply_live_braille_preferences();
    announcer->announce(enabled ? "Live Braille music on." : "Live Braille music off.",
                        {.source = std::string(announcement_source::settings)});
}

void MainFrame::_apply_live_braille_preferences() {
    const bool enabled = preferences.live_braille_enabled;
    live_braille->configure(enabled, preferences.braille_cell_width, preferences.braille_rolling_context);
    braille_keep_alive->configure(enabled, preferences.braille_refresh_interval);
    _save_preferences();
    if (const ScoreEvent* event = current_event(); enabled && event) {
        _take_braille_display();
        live_braille->show_event(event);
    } else {
        // Leaving the display takes the last music line off it: the screen
        // reader's own braille shows there again.
        live_braille->clear();
        _give_back_braille_display();
    }
}

}  // namespace brisel
