// The braille half of the system screen-reader kit: one BrlAPI connection to
// BRLTTY, showing this program's text on the braille display.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

class BrlapiDisplay {
public:
    // Connects to `host` with `auth` (BrlAPI's defaults when unset) and takes
    // this program's terminal, or the whole display when the terminal cannot
    // be told. The display's keys stay with BRLTTY. Throws ScreenReaderKitError.
    BrlapiDisplay(const std::optional<std::string>& host, const std::optional<std::string>& auth);
    ~BrlapiDisplay();
    BrlapiDisplay(const BrlapiDisplay&) = delete;
    BrlapiDisplay& operator=(const BrlapiDisplay&) = delete;

    // Shows UTF-8 `text` from the first cell, blanking the rest of the line
    // and cutting what does not fit. Unicode braille (U+2800..U+28FF) is shown
    // dot for dot. Throws std::runtime_error when BRLTTY refuses or has gone.
    void write(std::string_view text);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace brisel
