#include "brisel/speech_braille/brlapi_display.hpp"

#include "brisel/speech_braille/screen_reader_kit.hpp"
#include "brisel/support/broken_pipe.hpp"
#include "brisel/base/utf8.hpp"

#include <brlapi.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace brisel {

struct BrlapiDisplay::Handle {
    explicit Handle(std::size_t size) : memory(std::malloc(size)) {
        if (!memory) throw std::bad_alloc();
    }
    ~Handle() { std::free(memory); }
    brlapi_handle_t* get() { return static_cast<brlapi_handle_t*>(memory); }
    void* memory;
    bool connected = false;
    bool held = false;  // in terminal mode: the display shows this program's text
};

namespace {

std::string last_error() { return brlapi_strerror(&brlapi_error); }

}  // namespace

BrlapiDisplay::BrlapiDisplay(const std::optional<std::string>& host, const std::optional<std::string>& auth)
    : handle_(std::make_unique<Handle>(brlapi_getHandleSize())) {
    const IgnoreBrokenPipe ignore_broken_pipe;
    brlapi_connectionSettings_t settings{};
    settings.host = host ? const_cast<char*>(host->c_str()) : nullptr;
    settings.auth = auth ? const_cast<char*>(auth->c_str()) : nullptr;
    if (brlapi__openConnection(handle_->get(), &settings, nullptr) < 0)
        throw ScreenReaderKitError("The braille display could not be reached through BRLTTY: " + last_error());
    handle_->connected = true;
    // The display is taken only when there is something to show (`write`):
    // until then, and after `release`, the screen reader keeps it.
}

void BrlapiDisplay::hold() {
    if (handle_->held) return;
    // A desktop program belongs to the terminal named by WINDOWPATH or its
    // controlling terminal; when neither tells, it takes the whole display.
    if (brlapi__enterTtyMode(handle_->get(), BRLAPI_TTY_DEFAULT, nullptr) < 0 &&
        brlapi__enterTtyModeWithPath(handle_->get(), nullptr, 0, nullptr) < 0)
        throw std::runtime_error("BRLTTY did not give the braille display to this program: " + last_error());
    handle_->held = true;
    // Panning and routing keys keep working for the screen reader.
    brlapi__ignoreAllKeys(handle_->get());
}

void BrlapiDisplay::release() {
    if (!handle_->held) return;
    const IgnoreBrokenPipe ignore_broken_pipe;
    handle_->held = false;
    if (brlapi__leaveTtyMode(handle_->get()) < 0)
        throw std::runtime_error("BRLTTY did not take the braille display back: " + last_error());
}

bool BrlapiDisplay::held() const { return handle_->held; }

BrlapiDisplay::~BrlapiDisplay() {
    if (!handle_->connected) return;
    const IgnoreBrokenPipe ignore_broken_pipe;
    if (handle_->held) brlapi__leaveTtyMode(handle_->get());
    brlapi__closeConnection(handle_->get());
}

void BrlapiDisplay::write(std::string_view text, std::optional<std::size_t> cursor) {
    const IgnoreBrokenPipe ignore_broken_pipe;
    hold();
    unsigned int columns = 0, rows = 0;
    if (brlapi__getDisplaySize(handle_->get(), &columns, &rows) < 0)
        throw std::runtime_error("BRLTTY did not tell the display's size: " + last_error());
    const std::size_t cells = std::size_t{columns} * rows;
    if (cells == 0) throw std::runtime_error("No braille display is attached to BRLTTY.");
    // BrlAPI counts characters, so a malformed byte becomes U+FFFD here rather
    // than failing the whole write. The text is cut to the display by us:
    // BRLTTY 6.5 ends itself when a client writes past the last cell. An
    // empty text blanks the line, as BrlAPI needs at least one character.
    std::u32string characters = to_utf32(text);
    if (characters.size() > cells) characters.resize(cells);
    if (characters.empty()) characters.push_back(U' ');
    const std::string shown = to_utf8(characters);
    brlapi_writeArguments_t arguments = BRLAPI_WRITEARGUMENTS_INITIALIZER;
    arguments.regionBegin = 1;
    arguments.regionSize = -static_cast<int>(characters.size());  // negative: blank the rest of the display
    arguments.text = shown.c_str();
    arguments.textSize = static_cast<int>(shown.size());
    arguments.charset = "UTF-8";
    // BrlAPI counts the cursor's cell from 1; a cell past the text has none.
    arguments.cursor = cursor && *cursor < characters.size() ? static_cast<int>(*cursor) + 1 : BRLAPI_CURSOR_OFF;
    if (brlapi__write(handle_->get(), &arguments) < 0)
        throw std::runtime_error("BRLTTY refused the braille text: " + last_error());
}

}  // namespace brisel
