#pragma once
// One cache entry of a domain: the values of one preference file plus its bookkeeping.
// Shared (the authorised write of a later layer takes the same record).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "model/PlistDictionary.h"

namespace orv {

// An instant as nanoseconds since 1970-01-01 UTC: file modification dates compare exactly.
using PreferenceTimeStamp = std::int64_t;
PreferenceTimeStamp currentMoment();

struct PreferenceCacheEntry {
    std::filesystem::path fileURL;                  // "FileURL"
    PreferenceTimeStamp timeStamp = 0;              // "TimeStamp"
    bool dirty = false;                             // "Dirty"
    std::optional<PlistDictionary> values;          // "Values"; none while the file gave none
};

using PreferenceCacheEntryRef = std::shared_ptr<PreferenceCacheEntry>;

}  // namespace orv
