// The Linux screen-reader kit: speech through speech-dispatcher, braille
// through BrlAPI.
#include "brisel/speech_braille/screen_reader_kit.hpp"

#include "brisel/speech_braille/brlapi_display.hpp"
#include "brisel/speech_braille/speech_dispatcher.hpp"

#include <utility>

namespace brisel {
namespace {

// One BrlAPI connection serves every output object of a kit: two clients of
// one program on one terminal would hide each other's text on the display.
class SharedBrailleDisplay {
public:
    explicit SharedBrailleDisplay(SystemKitSettings settings) : settings_(std::move(settings)) {}

    // Connects on first use only; a failure is kept and given again.
    BrlapiDisplay& display() {
        if (!tried_) {
            tried_ = true;
            try {
                display_ = std::make_unique<BrlapiDisplay>(settings_.braille_host, settings_.braille_auth);
            } catch (const std::exception& error) {
                error_ = error.what();
            }
        }
        if (!display_) throw ScreenReaderKitError(error_);
        return *display_;
    }

    const SystemKitSettings& settings() const { return settings_; }

private:
    SystemKitSettings settings_;
    bool tried_ = false;
    std::unique_ptr<BrlapiDisplay> display_;
    std::string error_;
};

class SystemBrailleOutput final : public BrailleOutput {
public:
    explicit SystemBrailleOutput(std::shared_ptr<SharedBrailleDisplay> shared) : shared_(std::move(shared)) {}
    void braille(std::string_view text) override { shared_->display().write(text); }
    void braille_with_cursor(std::string_view text, std::size_t cursor) override {
        shared_->display().write(text, cursor);
    }
    void release() override { shared_->display().release(); }

private:
    std::shared_ptr<SharedBrailleDisplay> shared_;
};

class SystemSpeechOutput final : public SpeechOutput {
public:
    explicit SystemSpeechOutput(std::shared_ptr<SharedBrailleDisplay> shared)
        : shared_(std::move(shared)), speech_(shared_->settings().speech_socket) {}

    void speak(std::string_view text, bool interrupt) override { speech_.say(text, interrupt); }

    // Speech first, then the display; a display that cannot be reached never
    // keeps the text from being spoken. Without a flag the text queues, as a
    // screen reader's combined output does.
    void output(std::string_view text, std::optional<bool> interrupt) override {
        speech_.say(text, interrupt.value_or(false));
        shared_->display().write(text);
    }

private:
    std::shared_ptr<SharedBrailleDisplay> shared_;
    SpeechDispatcherConnection speech_;
};

class SystemScreenReaderKit final : public ScreenReaderKit {
public:
    explicit SystemScreenReaderKit(SystemKitSettings settings)
        : shared_(std::make_shared<SharedBrailleDisplay>(std::move(settings))) {}

    std::unique_ptr<SpeechOutput> create_speech_output() override { return std::make_unique<SystemSpeechOutput>(shared_); }

    std::unique_ptr<BrailleOutput> create_braille_output() override {
        shared_->display();  // throws when BRLTTY cannot be reached
        return std::make_unique<SystemBrailleOutput>(shared_);
    }

private:
    std::shared_ptr<SharedBrailleDisplay> shared_;
};

}  // namespace

std::unique_ptr<ScreenReaderKit> make_system_screen_reader_kit(SystemKitSettings settings) {
    return std::make_unique<SystemScreenReaderKit>(std::move(settings));
}

}  // namespace brisel
