// Hashing of value sequences, for maps keyed by short runs of numbers.
#pragma once

#include <cstddef>
#include <functional>
#include <ranges>

namespace brisel {

inline void hash_combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Equal sequences hash equally; for doubles 0.0 and -0.0 too, since
// std::hash<double> maps both to the same value as == requires.
struct SequenceHash {
    template <std::ranges::sized_range Values>
    std::size_t operator()(const Values& values) const noexcept {
        using T = std::ranges::range_value_t<Values>;
        std::size_t seed = std::ranges::size(values);
        for (const auto& value : values) hash_combine(seed, std::hash<T>{}(value));
        return seed;
    }
};

}  // namespace brisel
