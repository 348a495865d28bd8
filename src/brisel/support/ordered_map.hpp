// A map that keeps its keys in the order they were first inserted, as the
// analysis texts list things in the order they were met.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel {

template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedMap {
public:
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // The value of `key`, inserted default-constructed at the end when absent.
    Value& operator[](const Key& key) {
        auto found = index_.find(key);
        if (found != index_.end()) return entries_[found->second].second;
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, Value{});
        return entries_.back().second;
    }

    // Sets the value; a new key goes to the end, an existing one keeps its place.
    void insert_or_assign(const Key& key, Value value) { (*this)[key] = std::move(value); }

    bool contains(const Key& key) const { return index_.count(key) != 0; }

    const Value& at(const Key& key) const {
        auto found = index_.find(key);
        if (found == index_.end()) throw std::out_of_range("key not in map");
        return entries_[found->second].second;
    }
    Value& at(const Key& key) { return const_cast<Value&>(std::as_const(*this).at(key)); }

    const Value* find(const Key& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        index_.clear();
    }

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    bool operator==(const OrderedMap& other) const { return entries_ == other.entries_; }

private:
    std::vector<value_type> entries_;
    std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace brisel
