// What the main window uses of the engraved view of the score. The program's
// view is VisualScoreView; tests of the main window hand it a recording one.
#pragma once

#include "brisel/model/model.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class wxWindow;

namespace brisel {

class ScoreView {
public:
    using Completion = std::function<void(const std::string& message)>;

    virtual ~ScoreView() = default;
    // The view's window, a child of the pane it was made in.
    virtual wxWindow& window() = 0;
    // Shows the score; `on_complete` gets the view's one message about it.
    virtual void load_score(std::shared_ptr<const ScoreDocument> document, Completion on_complete = {}) = 0;
    // Highlights the event, in `state` when one is given ("current", "waiting", ...).
    virtual void show_event(const ScoreEvent& event, std::optional<std::string_view> state = std::nullopt) = 0;
    virtual void set_highlight_state(std::string_view state) = 0;
    // Forgets the score (and any temporary file made for it).
    virtual void clear() = 0;
    // True once the engraving toolkit has loaded and the open score is drawn.
    virtual bool ready() const { return false; }
};

}  // namespace brisel
