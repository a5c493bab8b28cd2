#pragma once
// One cache entry of a domain: the values of one preference file plus its bookkeeping.
// Shared, because the authorised write takes the same record and updates it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/PlistDictionary.h"
#include "model/PlistValue.h"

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

// The modification date of a file (of its final target when it is a symbolic link) and the
// identity of the file it was read from.
struct PreferenceFileDate {
    PreferenceTimeStamp modified;
    PreferenceFileIdentity identity;
    bool operator==(const PreferenceFileDate&) const = default;
};

struct PreferenceCacheEntry {
    std::filesystem::path fileURL;          // "FileURL"
    PreferenceTimeStamp timeStamp = 0;      // "TimeStamp"
    bool dirty = false;                     // "Dirty"
    std::optional<PlistDictionary> values;  // "Values"; none while the file is missing or gave none
    // The file the time stamp was read from; none when the stamp is a moment of our own.
    std::optional<PreferenceFileIdentity> fileIdentity;

    // Why the file could not be read although it exists ("Permission denied", "not a regular
    // file", "not a property list: ..."); none when it was read or is missing. Such a file is
    // never replaced or deleted unless the user asked for it (replaceUnreadable).
    std::optional<std::string> readFailure;
    bool replaceUnreadable = false;
    // The changes made in memory since the file was last read or written. Another process may
    // write the file meanwhile; the save replays these over what it finds instead of writing
    // back a stale copy.
    std::map<std::string, std::optional<PlistValue>> pendingChanges;  // none: the key was removed
    bool pendingReplacesAll = false;                                  // all values were set at once
};

using PreferenceCacheEntryRef = std::shared_ptr<PreferenceCacheEntry>;

}  // namespace orv
