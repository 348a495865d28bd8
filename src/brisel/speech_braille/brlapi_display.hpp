// The braille half of the system screen-reader kit: one BrlAPI connection to
// BRLTTY, showing this program's text on the braille display.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

class BrlapiDisplay {
public:
    // Connects to `host` with `auth` (BrlAPI's defaults when unset). The
    // display stays with the screen reader until the first `write`. Throws
    // ScreenReaderKitError.
    BrlapiDisplay(const std::optional<std::string>& host, const std::optional<std::string>& auth);
    ~BrlapiDisplay();
    BrlapiDisplay(const BrlapiDisplay&) = delete;
    BrlapiDisplay& operator=(const BrlapiDisplay&) = delete;

    // Takes the display (this program's terminal, or the whole display when
    // the terminal cannot be told; its keys stay with BRLTTY) when not held,
    // and shows UTF-8 `text` from the first cell, blanking the rest of the
    // line and cutting what does not fit, with the cursor (dots 7 and 8) on
    // the cell `cursor` (from 0) when given. Unicode braille (U+2800..U+28FF)
    // is shown dot for dot. Throws std::runtime_error when BRLTTY refuses or
    // has gone.
    void write(std::string_view text, std::optional<std::size_t> cursor = std::nullopt);
    // Leaves the display to the screen reader (BRLTTY shows what it had
    // underneath) until the next `write`. Throws std::runtime_error.
    void release();
    bool held() const;

private:
    void hold();

    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace brisel
