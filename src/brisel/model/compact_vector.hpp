// A list that costs one pointer while empty, for what most events of a score
// lack (articulations, fingerings, ornaments, a transposing part's concert
// pitches) and for short lists that every event has: a std::vector costs
// three pointers even when empty, and a document holds one per event.
#pragma once

#include "brisel/model/shared_text.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brisel {

// A vector of a few elements held in one block behind one pointer (null when
// empty). It reads like a std::vector (size, indexing, iteration, push_back),
// converts to and from one, and compares by its elements.
template <class T>
class CompactVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    CompactVector() noexcept = default;
    CompactVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    template <class U>
        requires std::constructible_from<T, const U&>
    CompactVector(const std::vector<U>& items) {
        assign(items.begin(), items.end());
    }
    template <class U>
        requires std::constructible_from<T, U&&>
    CompactVector(std::vector<U>&& items) {
        assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    template <std::input_iterator Iterator>
    CompactVector(Iterator first, Iterator last) {
        assign(first, last);
    }
    CompactVector(const CompactVector& other) { assign(other.begin(), other.end()); }
    CompactVector(CompactVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    CompactVector& operator=(const CompactVector& other) {
        if (this != &other) {
            CompactVector copy(other);
            swap(copy);
        }
        return *this;
    }
    CompactVector& operator=(CompactVector&& other) noexcept {
        if (this != &other) {
            clear();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    CompactVector& operator=(std::initializer_list<T> items) {
        CompactVector copy(items);
        swap(copy);
        return *this;
    }
    ~CompactVector() { clear(); }

    void swap(CompactVector& other) noexcept { std::swap(block_, other.block_); }

    size_type size() const noexcept { return block_ == nullptr ? 0 : header()->size; }
    bool empty() const noexcept { return size() == 0; }
    T* data() noexcept { return block_ == nullptr ? nullptr : items(); }
    const T* data() const noexcept { return block_ == nullptr ? nullptr : items(); }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    T& operator[](size_type position) noexcept { return data()[position]; }
    const T& operator[](size_type position) const noexcept { return data()[position]; }
    T& at(size_type position) { return data()[checked(position)]; }
    const T& at(size_type position) const { return data()[checked(position)]; }
    T& front() noexcept { return *begin(); }
    const T& front() const noexcept { return *begin(); }
    T& back() noexcept { return end()[-1]; }
    const T& back() const noexcept { return end()[-1]; }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <class... Arguments>
    T& emplace_back(Arguments&&... arguments) {
        // Made first: the arguments may refer to an element that growing moves.
        T item(std::forward<Arguments>(arguments)...);
        const size_type count = size();
        if (block_ == nullptr || count == header()->capacity) grow(count == 0 ? 1 : 2 * count);
        T* placed = ::new (static_cast<void*>(items() + count)) T(std::move(item));
        ++header()->size;
        return *placed;
    }
    void reserve(size_type capacity) {
        if (capacity > (block_ == nullptr ? 0 : header()->capacity)) grow(capacity);
    }
    // Empty again, holding nothing.
    void clear() noexcept {
        if (block_ == nullptr) return;
        std::destroy(begin(), end());
        ::operator delete(block_);
        block_ = nullptr;
    }

    operator std::span<const T>() const noexcept { return {data(), size()}; }
    template <class U>
        requires std::constructible_from<U, const T&>
    operator std::vector<U>() const {
        return std::vector<U>(begin(), end());
    }

    friend bool operator==(const CompactVector& a, const CompactVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    template <class U>
        requires(!std::same_as<U, T>) && requires(const T& t, const U& u) { t == u; }
    friend bool operator==(const CompactVector& a, const std::vector<U>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CompactVector& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    struct Header {
        std::uint32_t size = 0;
        std::uint32_t capacity = 0;
    };
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static constexpr std::size_t items_offset = (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);

    Header* header() const noexcept { return static_cast<Header*>(block_); }
    T* items() const noexcept {
        return std::launder(reinterpret_cast<T*>(static_cast<std::byte*>(block_) + items_offset));
    }
    size_type checked(size_type position) const {
        if (position >= size()) throw std::out_of_range("position past the end of the list");
        return position;
    }

    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        if constexpr (std::forward_iterator<Iterator>) {
            const auto count = static_cast<size_type>(std::distance(first, last));
            if (count == 0) return;
            grow(count);
        }
        try {
            for (; first != last; ++first) emplace_back(*first);
        } catch (...) {
            clear();
            throw;
        }
    }

    // A block for `capacity` elements, the present ones moved into it.
    void grow(size_type capacity) {
        if (capacity > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("list too long");
        void* block = ::operator new(items_offset + capacity * sizeof(T));
        Header* fresh = ::new (block) Header{0, static_cast<std::uint32_t>(capacity)};
        T* target = std::launder(reinterpret_cast<T*>(static_cast<std::byte*>(block) + items_offset));
        if (block_ != nullptr) {
            // Moving is noexcept for what these lists hold; copy where it is not.
            std::uninitialized_move(begin(), end(), target);
            fresh->size = header()->size;
            std::destroy(begin(), end());
            ::operator delete(block_);
        }
        block_ = block;
    }

    void* block_ = nullptr;
};

// Texts of a list that events repeat: the spoken names of a chord's pitches,
// articulations, fingerings.
using TextList = CompactVector<SharedText>;

}  // namespace brisel
