#include "brisel/model/shared_text.hpp"

#include <ostream>
#include <utility>

namespace brisel {

const std::string& SharedText::no_text() noexcept {
    static const std::string empty;
    return empty;
}

SharedText::SharedText(const char* text) {
    if (text != nullptr && *text != '\0') adopt(std::string(text));
}

SharedText::SharedText(const std::string& text) {
    if (!text.empty()) adopt(std::string(text));
}

SharedText::SharedText(std::string&& text) {
    if (!text.empty()) adopt(std::move(text));
}

SharedText::SharedText(std::string_view text) {
    if (!text.empty()) adopt(std::string(text));
}

void SharedText::adopt(std::string&& text) {
    text.shrink_to_fit();
    node_ = new Node(std::move(text));
}

void SharedText::release_node() noexcept {
    // The last holder deletes; acquire-release so that it sees every other holder done.
    if (node_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
    node_ = nullptr;
}

std::string operator+(const SharedText& a, const SharedText& b) { return a.str() + b.str(); }
std::string operator+(const SharedText& a, const std::string& b) { return a.str() + b; }
std::string operator+(const std::string& a, const SharedText& b) { return a + b.str(); }
std::string operator+(std::string&& a, const SharedText& b) { return std::move(a) + b.str(); }
std::string operator+(const SharedText& a, const char* b) { return a.str() + b; }
std::string operator+(const char* a, const SharedText& b) { return a + b.str(); }
std::string operator+(const SharedText& a, char b) { return a.str() + b; }
std::string operator+(char a, const SharedText& b) { return a + b.str(); }

std::ostream& operator<<(std::ostream& stream, const SharedText& text) { return stream << text.str(); }

SharedText TextPool::operator()(std::string_view text) {
    if (text.empty()) return {};
    if (const auto found = texts_.find(text); found != texts_.end()) return *found;
    return *texts_.emplace(text).first;
}

}  // namespace brisel
