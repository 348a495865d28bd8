#include "brisel/navigation/type_ahead.hpp"

#include "brisel/support/text.hpp"
#include "brisel/base/utf8.hpp"

namespace brisel {

namespace {

// The text is one code point typed again and again ("mmm").
bool one_letter_repeated(std::string_view folded) {
    const std::u32string letters = to_utf32(folded);
    if (letters.size() < 2) return false;
    for (const char32_t letter : letters) {
        if (letter != letters.front()) return false;
    }
    return true;
}

}  // namespace

TypeAhead::TypeAhead(std::vector<std::string> entries) {
    for (const std::string& entry : entries) folded_.push_back(case_fold(entry));
}

bool TypeAhead::typing(double now) const { return started_ && !typed_.empty() && now - last_ <= PAUSE_SECONDS; }

std::optional<int> TypeAhead::type(std::string_view typed, double now, int current) {
    if (!typing(now)) typed_.clear();
    typed_ += case_fold(typed);
    last_ = now;
    started_ = true;
    const int count = static_cast<int>(folded_.size());
    if (one_letter_repeated(typed_)) {
        const std::string letter = to_utf8(to_utf32(typed_).substr(0, 1));
        for (int step = 1; step <= count; ++step) {
            const int row = ((current < 0 ? -1 : current) + step + count) % count;
            if (folded_[static_cast<std::size_t>(row)].starts_with(letter)) return row;
        }
        return std::nullopt;
    }
    for (int row = 0; row < count; ++row) {
        if (folded_[static_cast<std::size_t>(row)].starts_with(typed_)) return row;
    }
    return std::nullopt;
}

}  // namespace brisel
