#pragma once
// A plain (unordered, in the platform's sense) dictionary. Its enumeration order is the order
// in which keys were first set, so values read from a file keep the file's order. Small
// dictionaries are searched linearly; larger ones carry a hash index of positions.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/PlistValue.h"

namespace orv {

class PlistDictionary {
public:
    using Entry = std::pair<std::string, PlistValue>;

    PlistDictionary() = default;
    // Takes entries whose keys are all different, in their order.
    explicit PlistDictionary(std::vector<Entry> distinctEntries) : entries_(std::move(distinctEntries)) {}
    void reserve(std::size_t n) { entries_.reserve(n); }

    std::size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    const PlistValue* objectForKey(std::string_view key) const;
    PlistValue* objectForKey(std::string_view key);

    // A present key keeps its place and takes the new value (the last value wins).
    // An absent value (PlistValue()) is ignored.
    void setObject(PlistValue value, std::string key);
    bool removeObjectForKey(std::string_view key);
    void removeAllObjects();

private:
    std::size_t find(std::string_view key) const;  // entries_.size() when absent
    void rebuildIndex() const;
    void indexInsert(std::uint32_t position) const;

    std::vector<Entry> entries_;
    mutable std::vector<std::uint32_t> index_;  // open addressing; slot holds position + 1
};

}  // namespace orv
