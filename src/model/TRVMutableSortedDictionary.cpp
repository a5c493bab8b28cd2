#include "model/TRVMutableSortedDictionary.h"

#include <cstdio>

#include "platform/TextCompare.h"

namespace orv {

namespace sorted_dictionary_detail {

constexpr const char* kClassName = "TRVMutableSortedDictionary";

void logKeysNotConsistent() {
    Log::write(LogLevel::Error, kClassName, "keys not consistent with dictionary.");
}

void logAlreadyPresent(std::uint64_t position, const std::string& key) {
    Log::write(LogLevel::Error, kClassName,
               "cannot insert object at position " + std::to_string(position) + " because object with key " + key +
                   " already present!");
}

void logNotAvailable(const std::string& key) {
    Log::write(LogLevel::Error, kClassName, "key '" + key + "' is not available and cannot be replaced.");
}

std::string formatAddress(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

}  // namespace sorted_dictionary_detail

template <>
std::shared_ptr<TRVMutableSortedDictionaryOf<PlistValue>>
TRVMutableSortedDictionaryOf<PlistValue>::initWithDictionary(const PlistDictionary& d) {
    KeyList keys;
    keys.reserve(d.count());
    Map map;
    map.reserve(d.count());
    for (const auto& [k, v] : d) {
        keys.push_back(k);
        map.emplace(k, v);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return caseInsensitiveCompare(a, b) < 0; });
    return initWithDictionary(map, keys);
}

template class TRVMutableSortedDictionaryOf<PlistValue>;

}  // namespace orv
