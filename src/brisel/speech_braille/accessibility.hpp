// The three output services through which the program talks to the user's
// screen reader and braille display: speech (with duplicate suppression and
// a history), the braille-only channel, and announcements that keep the
// status bar, the details pane and speech in step. None of them raises
// because output failed: a kit that cannot start leaves its service
// unavailable with the error's text, and a failing kit call is ignored.
// All calls come from the main thread.
#pragma once

#include "brisel/speech_braille/screen_reader_kit.hpp"
#include "brisel/support/clock.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisel {

// Every spoken text carries one of these tags; it is kept in the history and
// is part of duplicate suppression.
namespace announcement_source {
inline constexpr std::string_view general = "general";
inline constexpr std::string_view repeat = "repeat";
inline constexpr std::string_view navigation = "navigation";
inline constexpr std::string_view navigation_boundary = "navigation-boundary";
inline constexpr std::string_view chord_navigation = "chord-navigation";
inline constexpr std::string_view information = "information";
inline constexpr std::string_view file_loading = "file-loading";
inline constexpr std::string_view settings = "settings";
inline constexpr std::string_view braille = "braille";
inline constexpr std::string_view playback = "playback";
inline constexpr std::string_view playback_mix = "playback-mix";
inline constexpr std::string_view midi = "midi";
inline constexpr std::string_view midi_teacher = "midi-teacher";
inline constexpr std::string_view practice = "practice";
inline constexpr std::string_view practice_session = "practice-session";
inline constexpr std::string_view search = "search";
inline constexpr std::string_view gps = "gps";
inline constexpr std::string_view explain = "explain";
inline constexpr std::string_view context = "context";
inline constexpr std::string_view harmony_recognition = "harmony-recognition";
inline constexpr std::string_view curiosity = "curiosity";
inline constexpr std::string_view music_reference = "music-reference";
inline constexpr std::string_view orvessa = "orvessa";
inline constexpr std::string_view soundfonts = "soundfonts";
inline constexpr std::string_view storage_manager = "storage_manager";
inline constexpr std::string_view diagnostics = "diagnostics";
}  // namespace announcement_source

// One entry of the speech history.
struct Announcement {
    std::string text;  // the cleaned text
    bool interrupt = true;
    std::string source = std::string(announcement_source::general);

    bool operator==(const Announcement&) const = default;
};

struct SpeakOptions {
    bool interrupt = true;  // cut off the speech in progress
    bool remember = true;   // add the text to the history
    std::string source = std::string(announcement_source::general);
};

class SpeechService {
public:
    static constexpr std::size_t DEFAULT_HISTORY_SIZE = 500;
    static constexpr double DEFAULT_DUPLICATE_WINDOW = 0.35;
    static constexpr std::string_view NO_PREVIOUS_ANNOUNCEMENT = "No previous announcement.";

    // Starts the kit's speech output once; a failure is kept, never retried
    // and never raised. `clock` must outlive the service.
    SpeechService(ScreenReaderKit& kit, const Clock& clock, std::size_t history_size = DEFAULT_HISTORY_SIZE,
                  double duplicate_window = DEFAULT_DUPLICATE_WINDOW);

    bool available() const { return output_ != nullptr; }
    const std::string& initialization_error() const { return initialization_error_; }

    // Runs of white space (Unicode's, tabs and line breaks included) become
    // one blank, and the ends are trimmed.
    static std::string clean(std::string_view text);

    // Speaks the cleaned text unless it is empty or repeats, from the same
    // source, the previous call made at most the duplicate window earlier.
    void speak(std::string_view text, const SpeakOptions& options = {});
    // As `speak`, through the kit's combined speech-and-braille output.
    void output(std::string_view text, const SpeakOptions& options = {});
    // Speaks the newest history entry again (source "repeat", not recorded)
    // and returns its text; "No previous announcement." when there is none.
    std::string repeat_last();
    // Oldest first; a copy.
    std::vector<Announcement> history() const;

private:
    // Cleans, filters and records; the cleaned text when it is to be output.
    std::optional<std::string> accept(std::string_view text, const SpeakOptions& options);
    bool is_immediate_duplicate(const std::string& text, const std::string& source);

    const Clock& clock_;
    std::unique_ptr<SpeechOutput> output_;
    std::string initialization_error_;
    std::size_t history_size_;
    std::deque<Announcement> history_;
    std::string last_text_;
    std::string last_source_;
    double last_time_ = 0.0;
    double duplicate_window_;
};

// The braille display alone: no speech, no cleaning, no history.
class BrailleService {
public:
    explicit BrailleService(ScreenReaderKit& kit);

    bool available() const { return output_ != nullptr; }
    const std::string& initialization_error() const { return initialization_error_; }

    // Sends `text` unchanged, with the display's cursor on the cell `cursor`
    // when given; does nothing when unavailable or not held.
    void display(std::string_view text, std::optional<std::size_t> cursor = std::nullopt);

    // The display is shared with the screen reader: while not held, texts are
    // dropped and the display is left to the screen reader; holding it again
    // takes it back with the next text. Held from the start.
    void hold(bool held);
    bool held() const { return held_; }

private:
    std::unique_ptr<BrailleOutput> output_;
    bool held_ = true;
    std::string initialization_error_;
};

struct AnnounceOptions {
    std::optional<std::string> details = std::nullopt;  // unset leaves the details pane as it is
    bool interrupt = true;
    bool braille = false;  // also show the text on the braille display
    std::string source = std::string(announcement_source::general);
};

// A text from `source`, cutting short what is being said unless `interrupt`
// is false: the options nearly every announcement takes.
inline AnnounceOptions from_source(std::string_view source, bool interrupt = true) {
    return {.interrupt = interrupt, .source = std::string(source)};
}

// Shows a text in the status bar, optionally fills the details pane, and
// speaks it, so that what is seen and what is heard stay in step.
class AnnouncementService {
public:
    using TextSetter = std::function<void(const std::string&)>;

    // `speech` must outlive the service.
    AnnouncementService(SpeechService& speech, TextSetter set_status, TextSetter set_details);

    SpeechService& speech() const { return speech_; }

    // An error raised by either setter reaches the caller, and the later
    // steps do not run.
    void announce(std::string_view text, const AnnounceOptions& options = {});

private:
    SpeechService& speech_;
    TextSetter set_status_;
    TextSetter set_details_;
};

}  // namespace brisel
