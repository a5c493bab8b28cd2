#pragma once
// One cache entry of a domain: the values of one preference file plus its bookkeeping.
// Shared, because the authorised write takes the same record and updates it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "model/PlistDictionary.h"

namespace orv {

// An instant as nanoseconds since 1970-01-01 UTC: file modification dates compare exactly.
using PreferenceTimeStamp = std::int64_t;
PreferenceTimeStamp currentMoment();

// Which file a time stamp was taken from. File dates are coarse (a few milliseconds on Linux),
// so a file replaced twice within one tick keeps its date; its inode or size still tell.
struct PreferenceFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    bool operator==(const PreferenceFileIdentity&) const = default;
};

struct PreferenceCacheEntry {
    std::filesystem::path fileURL;          // "FileURL"
    PreferenceTimeStamp timeStamp = 0;      // "TimeStamp"
    bool dirty = false;                     // "Dirty"
    std::optional<PlistDictionary> values;  // "Values"; none while the file is missing or gave none
    // The file the time stamp was read from; none when the stamp is a moment of our own.
    std::optional<PreferenceFileIdentity> fileIdentity;
};

using PreferenceCacheEntryRef = std::shared_ptr<PreferenceCacheEntry>;

}  // namespace orv
