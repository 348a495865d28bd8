#include "brisel/speech_braille/accessibility.hpp"

#include "brisel/support/text.hpp"

#include <utility>

namespace brisel {
namespace {

// Clock readings are sums of floating-point seconds, so a gap meant to be
// exactly the window can come out a few ulps over it; a nanosecond of slack
// (the clock's own resolution) keeps "exactly the window" a duplicate.
constexpr double CLOCK_RESOLUTION = 1e-9;

// Runs a kit call; output never fails the caller.
template <class Call>
void ignoring_errors(Call&& call) noexcept {
    try {
        std::forward<Call>(call)();
    } catch (...) {
    }
}

// Starts one kit output object, keeping the error's text when it cannot start.
template <class Create>
auto start_output(Create&& create, std::string& error) {
    decltype(create()) output;
    try {
        output = create();
        if (!output) error = "The screen-reader output could not be started.";
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "The screen-reader output could not be started.";
    }
    return output;
}

}  // namespace

// ---------------------------------------------------------------------------
// SpeechService

SpeechService::SpeechService(ScreenReaderKit& kit, const Clock& clock, std::size_t history_size, double duplicate_window)
    : clock_(clock), history_size_(history_size), duplicate_window_(duplicate_window) {
    output_ = start_output([&] { return kit.create_speech_output(); }, initialization_error_);
}

std::string SpeechService::clean(std::string_view text) { return collapse_white_space(text); }

bool SpeechService::is_immediate_duplicate(const std::string& text, const std::string& source) {
    const double now = clock_.monotonic();
    const bool duplicate =
        text == last_text_ && source == last_source_ && now - last_time_ <= duplicate_window_ + CLOCK_RESOLUTION;
    // A dropped call still counts as the previous one, so a burst of repeats
    // stays silent however long it lasts.
    last_text_ = text;
    last_source_ = source;
    last_time_ = now;
    return duplicate;
}

std::optional<std::string> SpeechService::accept(std::string_view text, const SpeakOptions& options) {
    std::string cleaned = clean(text);
    if (cleaned.empty()) return std::nullopt;
    if (is_immediate_duplicate(cleaned, options.source)) return std::nullopt;
    if (options.remember && history_size_ > 0) {
        if (history_.size() >= history_size_) history_.pop_front();
        history_.push_back(Announcement{cleaned, options.interrupt, options.source});
    }
    // Without a screen reader the history still grows.
    if (!output_) return std::nullopt;
    return cleaned;
}

void SpeechService::speak(std::string_view text, const SpeakOptions& options) {
    const auto cleaned = accept(text, options);
    if (!cleaned) return;
    ignoring_errors([&] { output_->speak(*cleaned, options.interrupt); });
}

void SpeechService::output(std::string_view text, const SpeakOptions& options) {
    const auto cleaned = accept(text, options);
    if (!cleaned) return;
    ignoring_errors([&] {
        try {
            output_->output(*cleaned, options.interrupt);
        } catch (const KitArgumentError&) {
            // This output takes no interrupt flag: say it without one.
            output_->output(*cleaned, std::nullopt);
        }
    });
}

std::string SpeechService::repeat_last() {
    if (history_.empty()) return std::string(NO_PREVIOUS_ANNOUNCEMENT);
    std::string text = history_.back().text;
    speak(text, {.interrupt = true, .remember = false, .source = std::string(announcement_source::repeat)});
    return text;
}

std::vector<Announcement> SpeechService::history() const { return {history_.begin(), history_.end()}; }

// ---------------------------------------------------------------------------
// BrailleService

BrailleService::BrailleService(ScreenReaderKit& kit) {
    output_ = start_output([&] { return kit.create_braille_output(); }, initialization_error_);
}

void BrailleService::display(std::string_view text, std::optional<std::size_t> cursor) {
    if (!output_ || !held_) return;
    ignoring_errors([&] {
        if (cursor) output_->braille_with_cursor(text, *cursor);
        else output_->braille(text);
    });
}

void BrailleService::hold(bool held) {
    if (held == held_) return;
    held_ = held;
    if (!held && output_) ignoring_errors([&] { output_->release(); });
}

// ---------------------------------------------------------------------------
// AnnouncementService

AnnouncementService::AnnouncementService(SpeechService& speech, TextSetter set_status, TextSetter set_details)
    : speech_(speech), set_status_(std::move(set_status)), set_details_(std::move(set_details)) {}

void AnnouncementService::announce(std::string_view text, const AnnounceOptions& options) {
    const std::string cleaned = SpeechService::clean(text);
    set_status_(cleaned);  // also when empty: the status bar is then emptied
    if (options.details) set_details_(*options.details);
    const SpeakOptions speak_options{.interrupt = options.interrupt, .remember = true, .source = options.source};
    if (options.braille) {
        speech_.output(cleaned, speak_options);
    } else {
        speech_.speak(cleaned, speak_options);
    }
}

}  // namespace brisel
