// A screen-reader kit that records every call instead of speaking, for tests
// of the logic around the speech and braille services (and of the windows
// that use them). Failures can be switched on per kind.
#pragma once

#include "brisel/speech_braille/screen_reader_kit.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct KitCall {
    std::string operation;           // "speak", "output" or "braille"
    std::string text;
    std::optional<bool> interrupt;   // none for "braille" and for an output without the flag

    bool operator==(const KitCall&) const = default;
};

class RecordingScreenReaderKit final : public brisel::ScreenReaderKit {
public:
    // Set before the services start: creating that output throws
    // ScreenReaderKitError with this message.
    std::optional<std::string> speech_start_error;
    std::optional<std::string> braille_start_error;

    // Every speak, output and braille call is recorded and then throws.
    void fail_every_call(bool fail = true) { state_->fail_calls = fail; }
    // The combined output refuses an interrupt flag (KitArgumentError) and
    // records only the calls made without one.
    void refuse_output_interrupt(bool refuse = true) { state_->refuse_output_interrupt = refuse; }

    std::vector<KitCall> calls() const { return state_->calls; }
    // The texts of one operation's calls, in order.
    std::vector<std::string> texts(std::string_view operation) const {
        std::vector<std::string> found;
        for (const auto& call : state_->calls)
            if (call.operation == operation) found.push_back(call.text);
        return found;
    }
    void clear_calls() { state_->calls.clear(); }

    std::unique_ptr<brisel::SpeechOutput> create_speech_output() override {
        if (speech_start_error) throw brisel::ScreenReaderKitError(*speech_start_error);
        return std::make_unique<Speech>(state_);
    }
    std::unique_ptr<brisel::BrailleOutput> create_braille_output() override {
        if (braille_start_error) throw brisel::ScreenReaderKitError(*braille_start_error);
        return std::make_unique<Braille>(state_);
    }

private:
    // Shared with the output objects, which may outlive the kit.
    struct State {
        std::vector<KitCall> calls;
        bool fail_calls = false;
        bool refuse_output_interrupt = false;

        void record(KitCall call) {
            calls.push_back(std::move(call));
            if (fail_calls) throw std::runtime_error("the screen reader went away");
        }
    };

    class Speech final : public brisel::SpeechOutput {
    public:
        explicit Speech(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void speak(std::string_view text, bool interrupt) override {
            state_->record({"speak", std::string(text), interrupt});
        }
        void output(std::string_view text, std::optional<bool> interrupt) override {
            if (interrupt && state_->refuse_output_interrupt)
                throw brisel::KitArgumentError("output() got an unexpected keyword argument 'interrupt'");
            state_->record({"output", std::string(text), interrupt});
        }

    private:
        std::shared_ptr<State> state_;
    };

    class Braille final : public brisel::BrailleOutput {
    public:
        explicit Braille(std::shared_ptr<State> state) : state_(std::move(state)) {}
        void braille(std::string_view text) override { state_->record({"braille", std::string(text), std::nullopt}); }

    private:
        std::shared_ptr<State> state_;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace test_support
