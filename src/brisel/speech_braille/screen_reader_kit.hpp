// The screen-reader output kit: what the speech and braille services sit on.
// On Linux its speech half is speech-dispatcher and its braille half BrlAPI
// (BRLTTY); each half starts on its own, so a missing braille daemon never
// silences speech. Tests hand the services a recording kit instead.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brisel {

// The kit could not start an output object; the message is kept by the
// service and shown by the diagnostics report.
class ScreenReaderKitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by a combined output that takes no interrupt flag; the caller then
// repeats the call without one.
class KitArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One speech output object of the kit. Calls may throw; the services ignore
// every error.
class SpeechOutput {
public:
    virtual ~SpeechOutput() = default;
    // `interrupt` true cuts off the speech in progress before speaking.
    virtual void speak(std::string_view text, bool interrupt) = 0;
    // Speech and braille together. Without `interrupt` the call carries no
    // interrupt flag at all (for outputs that refuse one).
    virtual void output(std::string_view text, std::optional<bool> interrupt) = 0;
};

// One braille output object of the kit: the text goes to the display alone.
class BrailleOutput {
public:
    virtual ~BrailleOutput() = default;
    virtual void braille(std::string_view text) = 0;
    // The text with the display's cursor (dots 7 and 8) on the cell `cursor`
    // counts from 0; an output without a cursor shows the text alone.
    virtual void braille_with_cursor(std::string_view text, std::size_t cursor) {
        (void)cursor;
        braille(text);
    }
    // Gives the display back to the screen reader until the next text.
    virtual void release() {}
};

class ScreenReaderKit {
public:
    virtual ~ScreenReaderKit() = default;
    // Each throws ScreenReaderKitError (or any other error) when its half
    // cannot start. Every call makes a new, separate object.
    virtual std::unique_ptr<SpeechOutput> create_speech_output() = 0;
    virtual std::unique_ptr<BrailleOutput> create_braille_output() = 0;
};

// Where the system kit finds its daemons. Unset members take the usual
// places: speech-dispatcher's default socket (or $SPEECHD_ADDRESS), and
// BrlAPI's default host and key (or $BRLAPI_HOST and $BRLAPI_AUTH).
struct SystemKitSettings {
    std::optional<std::filesystem::path> speech_socket;
    std::optional<std::string> braille_host;  // BrlAPI host, such as ":1"
    std::optional<std::string> braille_auth;  // BrlAPI authorisation, such as "keyfile:/path"
};

// The kit of this platform. Creating it connects to nothing; each speech
// output opens its own speech-dispatcher connection (never starting the
// daemon on demand), while the braille outputs and the combined outputs of one
// kit share one BrlAPI connection, so the program makes one kit for both
// services.
std::unique_ptr<ScreenReaderKit> make_system_screen_reader_kit(SystemKitSettings settings = {});

}  // namespace brisel
