// Numbers the distinct keys of a long sequence 0, 1, 2, ... in the order they
// are first met, in one flat table with no allocation per key, so that the
// analysis of a score of a million events keeps its keys where the processor
// finds them quickly. A key is a run of `width` whole numbers (all keys of
// one table have the same width, at least one), hashed and compared by its bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace brisel {

template <class Value>
class KeyNumbers {
    static_assert(std::is_integral_v<Value>, "keys are runs of whole numbers");

public:
    explicit KeyNumbers(std::size_t width) : width_(width < 1 ? 1 : width) {}

    // The number of the key at `key` (`width` values); a key not met before gets the next number.
    std::uint32_t number(const Value* key) {
        if (2 * (size() + 1) > slots_.size()) grow();
        std::size_t slot = first_slot(key);
        for (; slots_[slot] != empty; slot = next(slot))
            if (same(slots_[slot], key)) return slots_[slot];
        slots_[slot] = static_cast<std::uint32_t>(size());
        values_.insert(values_.end(), key, key + width_);
        return slots_[slot];
    }

    std::optional<std::uint32_t> find(const Value* key) const {
        if (slots_.empty()) return std::nullopt;
        for (std::size_t slot = first_slot(key); slots_[slot] != empty; slot = next(slot))
            if (same(slots_[slot], key)) return slots_[slot];
        return std::nullopt;
    }

    // The key numbered `number`: `width` values.
    const Value* key(std::uint32_t number) const { return values_.data() + std::size_t{number} * width_; }
    std::size_t size() const { return values_.size() / width_; }
    std::size_t width() const { return width_; }

private:
    static constexpr std::uint32_t empty = 0xffffffffu;

    std::uint64_t hash(const Value* key) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(key);
        const std::size_t length = width_ * sizeof(Value);
        std::uint64_t h = 0x9e3779b97f4a7c15ull ^ length;
        for (std::size_t at = 0; at < length; at += 8) {
            std::uint64_t chunk = 0;
            std::memcpy(&chunk, bytes + at, length - at < 8 ? length - at : 8);
            h = (h ^ chunk) * 0xbf58476d1ce4e5b9ull;
            h ^= h >> 31;
        }
        h ^= h >> 30;
        h *= 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }

    bool same(std::uint32_t number, const Value* key) const {
        return std::memcmp(this->key(number), key, width_ * sizeof(Value)) == 0;
    }
    std::size_t first_slot(const Value* key) const { return static_cast<std::size_t>(hash(key)) & (slots_.size() - 1); }
    std::size_t next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }

    void grow() {
        slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), empty);
        for (std::uint32_t number = 0; number < size(); ++number) {
            std::size_t slot = first_slot(key(number));
            while (slots_[slot] != empty) slot = next(slot);
            slots_[slot] = number;
        }
    }

    std::size_t width_;
    std::vector<std::uint32_t> slots_;  // a power of two, at most half full
    std::vector<Value> values_;         // the keys, one after another
};

}  // namespace brisel
