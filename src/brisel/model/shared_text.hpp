// Texts that thousands of events repeat (a part's name, a voice, a dynamic, a
// clef, a pitch's spoken name), held once and shared by every event that
// carries them, so that a large score's document does not hold a copy per
// event.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace brisel {

// An immutable text that copies share: a copy counts a reference instead of
// copying the characters, and an empty text holds nothing at all. It reads as
// a `const std::string&` and compares by value, so it stands where a
// std::string stood. Copies may be made, read and dropped on several threads
// at once (the count is atomic and the characters never change).
class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(const char* text);
    SharedText(const std::string& text);
    SharedText(std::string&& text);
    explicit SharedText(std::string_view text);
    SharedText(const SharedText& other) noexcept : node_(other.node_) { hold(); }
    SharedText(SharedText&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    SharedText& operator=(const SharedText& other) noexcept {
        if (node_ != other.node_) {
            other.hold();
            release();
            node_ = other.node_;
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other) {
            release();
            node_ = other.node_;
            other.node_ = nullptr;
        }
        return *this;
    }
    ~SharedText() { release(); }

    const std::string& str() const noexcept { return node_ == nullptr ? no_text() : node_->text; }
    std::string_view view() const noexcept { return str(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    // What callers asked of the std::string that stood here.
    bool empty() const noexcept { return node_ == nullptr; }
    std::size_t size() const noexcept { return str().size(); }
    std::size_t length() const noexcept { return size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    char front() const { return str().front(); }
    char back() const { return str().back(); }
    char operator[](std::size_t position) const { return str()[position]; }
    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept { return view().find(text, from); }
    std::size_t find(char sign, std::size_t from = 0) const noexcept { return view().find(sign, from); }
    std::size_t rfind(std::string_view text, std::size_t from = std::string::npos) const noexcept {
        return view().rfind(text, from);
    }
    std::string substr(std::size_t from = 0, std::size_t count = std::string::npos) const {
        return str().substr(from, count);
    }
    bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }

    // Lets go of the text: empty again.
    void clear() noexcept { release(); }

    // Whether both are the very same shared copy (then they are equal).
    bool shares_with(const SharedText& other) const noexcept { return node_ == other.node_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept {
        return a.node_ == b.node_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept {
        return a.view().compare(b.view()) <=> 0;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept {
        return a.view().compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept {
        return a.view().compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept {
        return a.view().compare(b) <=> 0;
    }

private:
    struct Node {
        explicit Node(std::string&& characters) : text(std::move(characters)) {}
        std::atomic<std::size_t> references{1};
        const std::string text;
    };
    static const std::string& no_text() noexcept;
    void adopt(std::string&& text);
    // A new reference needs no ordering: the copied-from text keeps the node alive meanwhile.
    void hold() const noexcept {
        if (node_ != nullptr) node_->references.fetch_add(1, std::memory_order_relaxed);
    }
    // Most texts a document drops are empty: only a held text costs a call.
    void release() noexcept {
        if (node_ != nullptr) release_node();
    }
    void release_node() noexcept;

    Node* node_ = nullptr;
};

std::string operator+(const SharedText& a, const SharedText& b);
std::string operator+(const SharedText& a, const std::string& b);
std::string operator+(const std::string& a, const SharedText& b);
std::string operator+(std::string&& a, const SharedText& b);
std::string operator+(const SharedText& a, const char* b);
std::string operator+(const char* a, const SharedText& b);
std::string operator+(const SharedText& a, char b);
std::string operator+(char a, const SharedText& b);
std::ostream& operator<<(std::ostream& stream, const SharedText& text);

// Hands out one shared copy of each distinct text, so that every event of a
// load that carries the same words shares them. One pool serves one load on
// one thread; the texts it handed out outlive it.
class TextPool {
public:
    SharedText operator()(std::string_view text);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };
    std::unordered_set<SharedText, Hash, Equal> texts_;
};

}  // namespace brisel

// Hashes as the text's characters do, so equal texts hash equally whether
// they share a copy or not.
template <>
struct std::hash<brisel::SharedText> {
    std::size_t operator()(const brisel::SharedText& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};
