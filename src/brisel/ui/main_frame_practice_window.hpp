// The practice coach's view of the main window: the cursor, the engraved
// view's highlight, the summary window, and the player through solo and mute.
// A refused play comes back as the player's words, for the coach to say.
#pragma once

#include "brisel/ui/main_frame.hpp"

namespace brisel {

class MainFrame::PracticeWindow final : public PracticeCursor, public PracticePlayer {
public:
    explicit PracticeWindow(MainFrame& frame) : frame_(frame) {}

    std::shared_ptr<const ScoreDocument> score() const override { return frame_.document; }
    int current_index() const override { return frame_.current_index; }
    const ScoreEvent* current_event() const override { return frame_.current_event(); }
    void select(int index) override { frame_._select_index(index); }
    void highlight(std::string_view state) override { frame_._set_score_highlight(std::string(state)); }
    void show_summary(const std::string& summary) override {
        frame_._show_text_dialog("Practice session summary", summary, "Practice session summary text");
    }

    double speed() const override { return frame_.playback_speed; }
    std::vector<ScoreEvent> audible(const std::vector<ScoreEvent>& events) const override {
        return frame_._filter_playback_events(events);
    }
    std::optional<std::string> play(std::vector<ScoreEvent> events, double bpm,
                                    std::function<void()> on_complete) override {
        try {
            frame_._play_events_following_cursor(std::move(events), bpm, /*repeat=*/false, std::move(on_complete));
        } catch (const PlaybackError& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    }
    void stop() override { frame_._stop_player(); }

private:
    MainFrame& frame_;
};

}  // namespace brisel
