#include "model/PlistDictionary.h"

#include <functional>

namespace orv {

namespace {
constexpr std::size_t kLinearLimit = 12;
}

std::size_t PlistDictionary::find(std::string_view key) const {
    const std::size_t n = entries_.size();
    if (n <= kLinearLimit) {
        for (std::size_t i = 0; i < n; ++i)
            if (entries_[i].first == key)
                return i;
        return n;
    }
    if (index_.size() < 2 * n)
        rebuildIndex();
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
        std::uint32_t v = index_[slot];
        if (v == 0)
            return n;
        if (entries_[v - 1].first == key)
            return v - 1;
    }
}

void PlistDictionary::rebuildIndex() const {
    std::size_t size = 16;
    while (size < 4 * entries_.size())
        size <<= 1;
    index_.assign(size, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        indexInsert(static_cast<std::uint32_t>(i));
}

void PlistDictionary::indexInsert(std::uint32_t position) const {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(entries_[position].first) & mask;
    while (index_[slot] != 0)
        slot = (slot + 1) & mask;
    index_[slot] = position + 1;
}

const PlistValue* PlistDictionary::objectForKey(std::string_view key) const {
    std::size_t i = find(key);
    return i == entries_.size() ? nullptr : &entries_[i].second;
}

PlistValue* PlistDictionary::objectForKey(std::string_view key) {
    std::size_t i = find(key);
    return i == entries_.size() ? nullptr : &entries_[i].second;
}

void PlistDictionary::setObject(PlistValue value, std::string key) {
    if (value.isNone())
        return;
    std::size_t i = find(key);
    if (i != entries_.size()) {
        entries_[i].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    // Keep an existing index current while it still has room; otherwise find() rebuilds it.
    if (!index_.empty() && index_.size() >= 2 * entries_.size())
        indexInsert(static_cast<std::uint32_t>(entries_.size() - 1));
}

bool PlistDictionary::removeObjectForKey(std::string_view key) {
    std::size_t i = find(key);
    if (i == entries_.size())
        return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    index_.clear();
    return true;
}

void PlistDictionary::removeAllObjects() {
    entries_.clear();
    index_.clear();
}

}  // namespace orv
