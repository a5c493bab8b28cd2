#pragma once
// The ordered dictionary: a key-to-value map plus the list of its keys in order.
// Copies share the map and the order list; sorting gives only the sorted dictionary a new
// order list (the sort undo of the node tree relies on exactly this).
//
// V is PlistValue for plain values; the node tree instantiates it with child nodes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistEntryMap.h"
#include "model/PlistValue.h"
#include "model/TRVPropertyListValueType.h"
#include "platform/Log.h"

namespace orv {

inline bool sortedDictionaryValueIsAbsent(const PlistValue& v) { return v.isNone(); }
template <class T>
bool sortedDictionaryValueIsAbsent(const std::shared_ptr<T>& v) { return !v; }

// What "the very same object" means for indexOfObjectIdenticalTo.
inline const void* sortedDictionaryIdentity(const PlistValue& v) { return &v; }
template <class T>
const void* sortedDictionaryIdentity(const std::shared_ptr<T>& v) { return v.get(); }

using TRVKeyComparison = int (*)(std::string_view, std::string_view);

namespace sorted_dictionary_detail {
void logKeysNotConsistent();
void logAlreadyPresent(std::uint64_t position, const std::string& key);
void logNotAvailable(const std::string& key);
std::string formatAddress(const void* p);
}  // namespace sorted_dictionary_detail

template <class V>
class TRVMutableSortedDictionaryOf {
public:
    using Map = PlistEntryMap<V>;
    using KeyList = std::vector<std::string>;

    static std::shared_ptr<TRVMutableSortedDictionaryOf> dictionary() {
        return std::make_shared<TRVMutableSortedDictionaryOf>();
    }

    TRVMutableSortedDictionaryOf() : content_(std::make_shared<Map>()), keys_(std::make_shared<KeyList>()) {}
    explicit TRVMutableSortedDictionaryOf(std::size_t capacity) : TRVMutableSortedDictionaryOf() {
        content_->reserve(capacity);
        keys_->reserve(capacity);
    }

    // Keys ordered case-insensitively. Plain values only.
    static std::shared_ptr<TRVMutableSortedDictionaryOf> initWithDictionary(const PlistDictionary& d);
    // nullptr (and the consistency error logged) when the key sets differ.
    static std::shared_ptr<TRVMutableSortedDictionaryOf> initWithDictionary(const Map& d, const KeyList& sortedKeys);

    // The copy rule: share both parts.
    std::shared_ptr<TRVMutableSortedDictionaryOf> copy() const {
        return std::make_shared<TRVMutableSortedDictionaryOf>(*this);
    }

    const std::shared_ptr<Map>& contentDictionary() const { return content_; }
    const std::shared_ptr<KeyList>& sortedKeys() const { return keys_; }
    void setContentDictionary(std::shared_ptr<Map> m) {
        content_ = std::move(m);
        ++generation_;
    }
    void setSortedKeys(std::shared_ptr<KeyList> k) {
        keys_ = std::move(k);
        ++generation_;
    }

    // Changes with every change made through this dictionary (not through a copy sharing its
    // parts), so a cache of positions can tell it is out of date.
    std::uint64_t generation() const { return generation_; }

    std::size_t count() const { return content_->size(); }
    const KeyList& keys() const { return *keys_; }  // the keys in order (keyEnumerator)

    void setObject(V value, const std::string& key) {
        if (sortedDictionaryValueIsAbsent(value))
            return;
        auto [it, inserted] = content_->try_emplace(key, std::move(value));
        if (inserted)
            keys_->push_back(key);
        else
            it->second = std::move(value);
        ++generation_;
    }
    // Same as setObject for a key not yet present, without a second copy of the key text;
    // readers building a dictionary use it.
    void setObject(V value, std::string&& key) {
        if (sortedDictionaryValueIsAbsent(value))
            return;
        ++generation_;
        if (V* present = content_->get(key)) {
            *present = std::move(value);
            return;
        }
        keys_->push_back(key);
        content_->insertNew(std::move(key), std::move(value));
    }
    // For a key known to be absent: readers that have merged duplicate keys already use it.
    void appendNewObject(V&& value, std::string&& key) {
        ++generation_;
        keys_->push_back(key);
        content_->insertNew(std::move(key), std::move(value));
    }

    const V* objectForKey(const std::string& key) const { return content_->get(key); }
    V* objectForKey(const std::string& key) { return content_->get(key); }
    const V* valueForKey(const std::string& key) const { return objectForKey(key); }

    // Calls f(key, value) for every key in order that has an entry. Where the map holds its
    // entries in the same order (as readers build them), the two are walked side by side
    // instead of looking up every key.
    template <class F>
    void forEachInOrder(F&& f) const {
        auto it = content_->begin();
        const auto end = content_->end();
        for (const std::string& key : *keys_) {
            if (it != end && it->first == key) {
                f(key, it->second);
                ++it;
            } else if (const V* v = objectForKey(key)) {
                f(key, *v);
            }
        }
    }

    void removeAllObjects() {
        content_->clear();
        keys_->clear();
        ++generation_;
    }

    const std::string* keyAtIndex(std::uint64_t i) const {
        return i < keys_->size() ? &(*keys_)[i] : nullptr;
    }
    const V* objectAtIndex(std::uint64_t i) const {
        const std::string* key = keyAtIndex(i);
        return key ? objectForKey(*key) : nullptr;
    }
    V* objectAtIndex(std::uint64_t i) {
        const std::string* key = keyAtIndex(i);
        return key ? objectForKey(*key) : nullptr;
    }

    // Linear: a scan of the map for the identical value, then of the order for its key.
    std::uint64_t indexOfObjectIdenticalTo(const void* identity) const {
        if (!identity)
            return kNotFound;
        for (const auto& [key, value] : *content_) {
            if (sortedDictionaryIdentity(value) == identity) {
                auto it = std::find(keys_->begin(), keys_->end(), key);
                return it == keys_->end() ? kNotFound : static_cast<std::uint64_t>(it - keys_->begin());
            }
        }
        return kNotFound;
    }

    void insertObject(V value, const std::string& key, std::uint64_t position) {
        if (sortedDictionaryValueIsAbsent(value) || position > keys_->size())
            return;
        if (content_->count(key)) {
            sorted_dictionary_detail::logAlreadyPresent(position, key);
            return;
        }
        keys_->insert(keys_->begin() + static_cast<std::ptrdiff_t>(position), key);
        content_->emplace(key, std::move(value));
        ++generation_;
    }

    void replaceKey(const std::string& oldKey, const std::string& newKey) {
        if (oldKey == newKey)
            return;
        auto pos = std::find(keys_->begin(), keys_->end(), oldKey);
        if (pos == keys_->end()) {
            sorted_dictionary_detail::logNotAvailable(oldKey);
            return;
        }
        content_->rekey(oldKey, newKey);
        *pos = newKey;
        ++generation_;
    }

    void removeObjectAtIndex(std::uint64_t i) {
        if (i >= keys_->size())
            return;
        content_->erase((*keys_)[i]);
        keys_->erase(keys_->begin() + static_cast<std::ptrdiff_t>(i));
        ++generation_;
    }
    void removeObjectsInRange(std::uint64_t first, std::uint64_t count) {
        if (first >= keys_->size())
            return;
        const auto begin = keys_->begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = begin + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(count, keys_->size() - first));
        for (auto it = begin; it != end; ++it)
            content_->erase(*it);
        keys_->erase(begin, end);
        ++generation_;
    }

    // A new order list replaces the old one; the old list object is left as it was.
    void sortKeysUsingSelector(TRVKeyComparison compare) {
        if (!compare)
            return;
        auto sorted = std::make_shared<KeyList>(*keys_);
        std::stable_sort(sorted->begin(), sorted->end(),
                         [compare](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
        keys_ = std::move(sorted);
        ++generation_;
    }

    template <class Describe>
    std::string description(Describe describeValue) const {
        std::string out = "TRVMutableSortedDictionary<" + sorted_dictionary_detail::formatAddress(this) + ">: {\n";
        for (const auto& key : *keys_) {
            const V* v = objectForKey(key);
            out += "\t'" + key + "': " + (v ? describeValue(*v) : std::string("(null)")) + "\n";
        }
        out += "}\n";
        return out;
    }

private:
    std::shared_ptr<Map> content_;
    std::shared_ptr<KeyList> keys_;
    std::uint64_t generation_ = 0;
};

template <class V>
std::shared_ptr<TRVMutableSortedDictionaryOf<V>> TRVMutableSortedDictionaryOf<V>::initWithDictionary(
    const Map& d, const KeyList& sortedKeys) {
    bool consistent = d.size() == sortedKeys.size();
    if (consistent) {
        for (const auto& k : sortedKeys)
            if (!d.count(k)) {
                consistent = false;
                break;
            }
    }
    if (!consistent) {
        sorted_dictionary_detail::logKeysNotConsistent();
        return nullptr;
    }
    auto result = std::make_shared<TRVMutableSortedDictionaryOf>();
    *result->content_ = d;
    *result->keys_ = sortedKeys;
    return result;
}

// Plain values: the case-insensitive order of the platform's string comparison.
template <>
std::shared_ptr<TRVMutableSortedDictionaryOf<PlistValue>>
TRVMutableSortedDictionaryOf<PlistValue>::initWithDictionary(const PlistDictionary& d);

extern template class TRVMutableSortedDictionaryOf<PlistValue>;

}  // namespace orv
