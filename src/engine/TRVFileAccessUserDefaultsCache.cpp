/*
 * Keeps an in-memory cache of preference dictionaries for each domain and writes it back to the
 * preference files. Each domain gets one entry per search-path position, created the first time
 * the domain is used. An entry holds the values, the file's date and identity, a dirty flag, and
 * the pending changes made since it was read. Setters and removers only change entries and record
 * their keys. synchronize and synchronizeDomain later re-read each dirty file under a folder lock,
 * lay the pending changes over it, and write or delete it; a denied save may then be retried
 * through the authenticated writer. Typed getters at the end read the application's own domain.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

// Nanoseconds since the epoch, the same unit dateOf produces, so a stamp and a file date can be
// compared with ==.
PreferenceTimeStamp currentMoment() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

constexpr const char* kClassName = "TRVFileAccessUserDefaults";

using FileDate = PreferenceFileDate;

// Seconds and nanoseconds fold into one count: tv_sec 2 and tv_nsec 5 give 2000000005. The
// identity adds device, inode and size, so a file with the same date but a different size still
// counts as changed.
FileDate dateOf(const struct stat& st) {
    return {static_cast<PreferenceTimeStamp>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
             static_cast<std::int64_t>(st.st_size)}};
}

std::optional<FileDate> modificationDate(const fs::path& path) { return preferenceFileModificationDate(path); }

// stat follows links, so a dangling link counts as missing.
bool fileExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Each value is deep-copied, so the caller and the cache never share a tree that either side could
// change.
PlistDictionary copyOf(const PlistDictionary& values) {
    PlistDictionary copy;
    copy.reserve(values.count());
    for (const auto& [key, value] : values)
        copy.setObject(deepCopy(value), key);
    return copy;
}

// The value as the cache keeps it: an independent tree of plain dictionaries.
PlistValue storedForm(const PlistValue& value) {
    // Rebuilding the containers also detaches the stored tree from the caller's.
    return TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(value);
}

// The underlying POSIX error is stored only as text, and only when there is an errno; passing 0
// leaves it out.
TRVError fileError(long long code, const fs::path& path, int errnoValue, const std::string& description) {
    TRVError e{kCocoaErrorDomain, code, {}};
    e.userInfo[kLocalizedDescriptionKey] = description;
    e.userInfo[kFilePathKey] = path.string();
    if (errnoValue != 0)
        e.userInfo[kUnderlyingErrorKey] =
            std::string(kPOSIXErrorDomain) + " " + std::to_string(errnoValue) + ": " + std::strerror(errnoValue);
    return e;
}

// The EACCES case produces kFileWriteNoPermissionError. saveCacheEntryIfNecessary checks for
// exactly that code to decide whether to retry with administrator rights, so mapping another errno
// to it would start that retry.
TRVError writeError(const fs::path& path, int errnoValue) {
    const std::string name = "\u201C" + path.filename().string() + "\u201D";
    const std::string folder = "\u201C" + path.parent_path().filename().string() + "\u201D";
    switch (errnoValue) {
    // Only EACCES: an administrator can lift it. EPERM (an immutable file or folder, a sticky
    // folder) stays what it is and is shown as such.
    case EACCES:
        return fileError(kFileWriteNoPermissionError, path, errnoValue,
                         "You don\u2019t have permission to save the file " + name + " in the folder " + folder + ".");
    case EROFS:
        return fileError(kFileWriteVolumeReadOnlyError, path, errnoValue,
                         "The file " + name + " couldn\u2019t be saved because the volume is read only.");
    case ENOSPC:
    case EDQUOT:
        return fileError(kFileWriteOutOfSpaceError, path, errnoValue,
                         "The file " + name + " couldn\u2019t be saved because there isn\u2019t enough space.");
    case ENOENT:
        return fileError(
            kFileNoSuchFileError, path, errnoValue,
            "The file " + name + " couldn\u2019t be saved because the folder " + folder + " doesn\u2019t exist.");
    default:
        return fileError(kFileWriteUnknownError, path, errnoValue,
                         "The file " + name + " couldn\u2019t be saved (" + std::strerror(errnoValue) + ").");
    }
}

// A save or deletion refused because the file exists but could not be read: what it holds
// would be lost.
TRVError unreadableError(const fs::path& path, const std::string& reason) {
    // errno 0: the refusal is our own decision, not a failed system call.
    return fileError(kFileReadUnknownError, path, 0,
                     "The file \u201C" + path.filename().string() + "\u201D could not be read (" + reason +
                         "), so it was left as it is.");
}

TRVError refusedDestinationError(const fs::path& path, const std::string& reason) {
    return fileError(kFileWriteUnknownError, path, 0,
                     "The file \u201C" + path.filename().string() + "\u201D couldn\u2019t be saved (" + reason + ").");
}

// ".NAME.plist.orvsave-XXXXXX": the temporary file of an atomic save (mkstemp's six characters).
// Only our own marker counts: a hidden ".x.plist.backup" of the user's is none of ours.
bool isTemporarySaveName(std::string_view name) {
    // The name must start with a dot, have the infix right before its last six characters, and end
    // in six letters or digits. The 1 + infix + 6 minimum keeps the substr calls in range, even
    // when NAME itself is empty.
    const std::string infix = std::string(".plist") + kTemporarySaveInfix;
    if (name.size() < 1 + infix.size() + 6 || name.front() != '.')
        return false;
    const std::string_view tail = name.substr(name.size() - 6);
    if (name.substr(name.size() - 6 - infix.size(), infix.size()) != infix)
        return false;
    return std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// One hour, compared with a temporary file's age in whole seconds of modification time.
constexpr std::int64_t kAbandonedAfterSeconds = 3600;

// Maps errno from a failed deletion. EACCES gets the same no-permission code as writeError, but
// this path never retries with an authenticated write.
TRVError removeError(const fs::path& path, int errnoValue) {
    const std::string name = "\u201C" + path.filename().string() + "\u201D";
    if (errnoValue == EACCES)
        return fileError(kFileWriteNoPermissionError, path, errnoValue,
                         name + " couldn\u2019t be removed because you don\u2019t have permission to access it.");
    if (errnoValue == EROFS)
        return fileError(kFileWriteVolumeReadOnlyError, path, errnoValue,
                         name + " couldn\u2019t be removed because the volume is read only.");
    return fileError(kFileWriteUnknownError, path, errnoValue,
                     name + " couldn\u2019t be removed (" + std::string(std::strerror(errnoValue)) + ").");
}

}  // namespace

// lstat runs first so a plain file costs one call. Only a link is stat'ed again to reach its
// target; a dangling link gives no date instead of the link's own date.
std::optional<PreferenceFileDate> preferenceFileModificationDate(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return dateOf(st);
}

// An empty or relative path never resolves. Without confinement, links are followed from "/"
// anywhere. In a confined tree, resolution starts at the tree's root and must stay under that root
// or home_. Callers treat nullopt from a path that exists as a link leading out.
std::optional<fs::path> TRVFileAccessUserDefaults::resolvedFileURL(const fs::path& url) const {
    if (url.empty() || !url.is_absolute())
        return std::nullopt;
    const PreferenceTree& tree = config_.tree;
    if (!tree.confinesLinks)
        return resolvePathInTree(url, "/", {"/"});
    return resolvePathInTree(url, tree.systemRoot, {tree.systemRoot, home_});
}

// Yields one of four states: no file (nothing set); exists with a failure (a link out of the tree,
// or stat failing for another reason); or exists with a date. The failure keeps a later save from
// overwriting something it could not inspect.
TRVFileAccessUserDefaults::FileRead TRVFileAccessUserDefaults::preferenceFileStatus(const fs::path& url) const {
    FileRead read;
    struct stat st {};
    auto resolved = resolvedFileURL(url);
    if (!resolved) {
        read.exists = ::lstat(url.c_str(), &st) == 0;
        if (read.exists)
            read.failure = "its symbolic link leads out of the tree";
        return read;
    }
    // ENOENT and ENOTDIR are read from errno right after stat, before any other call can change
    // it.
    if (::stat(resolved->c_str(), &st) != 0) {
        // Missing (a dangling link too) reads as no file; anything else hides whether there is one.
        if (errno != ENOENT && errno != ENOTDIR) {
            read.exists = true;
            read.failure = std::strerror(errno);
        }
        return read;
    }
    read.exists = true;
    read.date = dateOf(st);
    return read;
}

// Acts only on a status from preferenceFileStatus that shows an existing file without a failure.
// On success it sets values; otherwise it sets failure or leaves both empty. The read is capped at
// kPropertyListReadCap, and allocation failure while parsing becomes a failure instead of
// escaping.
void TRVFileAccessUserDefaults::readContents(const fs::path& url, FileRead& read) const {
    if (!read.exists || read.failure)
        return;
    const fs::path file = resolvedFileURL(url).value_or(url);
    try {
        std::string bytes;
        if (FileResult result = readWholeFile(file, bytes, kPropertyListReadCap); !result) {
            read.failure = result.reason;
            return;
        }
        if (bytes.empty())
            return;  // holds nothing that a write could lose
        TRVError error;
        auto value = TRVPropertyListSerialization::propertyListWithData(bytes, nullptr, &error);
        if (!value) {
            read.failure = "not a property list: " + error.description();
            return;
        }
        if (!value->isDictionary()) {
            read.failure = "its property list is no dictionary";
            return;
        }
        // Converted to plain dictionaries, the same form storedForm gives set values, so file
        // values and cached values compare and merge alike.
        PlistValue plain = TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*value);
        read.values = std::move(*plain.dictionaryValue());
    } catch (const std::bad_alloc&) {
        read.failure = "not enough memory to read it";
    }
}

// Status first, then contents; readContents relies on exists and failure from the status.
TRVFileAccessUserDefaults::FileRead TRVFileAccessUserDefaults::readPreferenceFile(const fs::path& url) const {
    FileRead read = preferenceFileStatus(url);
    readContents(url, read);
    return read;
}

std::optional<PlistDictionary> TRVFileAccessUserDefaults::readDictionaryFile(const fs::path& path) const {
    return readPreferenceFile(path).values;
}

// The config hook, when set, replaces unlink entirely. errno is saved at once because strerror and
// string building could change it.
FileResult TRVFileAccessUserDefaults::removeFile(const fs::path& path) const {
    if (config_.removeFile)
        return config_.removeFile(path);
    if (::unlink(path.c_str()) != 0) {
        const int err = errno;
        return {false, err, path.string() + ": " + std::strerror(err), std::strerror(err)};
    }
    return {true, 0, {}, {}};
}

// The entry's own changes over what the file holds now (another process may have written it).
PlistDictionary TRVFileAccessUserDefaults::withPendingChanges(const PreferenceCacheEntry& entry,
                                                              std::optional<PlistDictionary> fileValues) {
    // A nullopt change marks a removal. Example: file {a:1, b:2} with pending {a:3, b:removed}
    // gives {a:3}. Keys absent from pendingChanges keep the file's value, so another process's
    // edits to them survive.
    PlistDictionary merged = fileValues ? std::move(*fileValues) : PlistDictionary();
    for (const auto& [key, change] : entry.pendingChanges) {
        if (change)
            merged.setObject(deepCopy(*change), key);
        else
            merged.removeObjectForKey(key);
    }
    return merged;
}

// --- reading ---

std::optional<PlistDictionary> TRVFileAccessUserDefaults::userDefaultsValuesFromURL(const fs::path& url,
                                                                                    PreferenceCacheEntry* entry) const {
    // With an entry, the entry is updated as well as the values returned. A dirty entry never has
    // its pending changes or dirty flag cleared here; only a save does that.
    if (url.empty() || !url.is_absolute())
        return std::nullopt;
    FileRead read = preferenceFileStatus(url);
    if (entry && entry->dirty) {
        // Changes not yet saved stay: they go over what the file holds now, as the save will put
        // them, instead of being dropped because the file was read again.
        readContents(url, read);
        // With a read failure, or when set wholesale by setPersistentDomain, the entry's values
        // stay as they are; the failure is still recorded, so mayChange blocks further edits.
        if (!read.failure && !entry->pendingReplacesAll)
            entry->values = withPendingChanges(*entry, std::move(read.values));
        entry->readFailure = read.failure;
        return entry->values ? std::optional<PlistDictionary>(copyOf(*entry->values)) : std::nullopt;
    }
    // Reached only for a clean entry. A missing file empties it, with the current moment as stamp,
    // so the date comparison below cannot match until the file reappears.
    if (!read.exists) {
        if (entry) {
            entry->values.reset();
            entry->timeStamp = currentMoment();
            entry->fileIdentity.reset();
            entry->readFailure.reset();
            entry->pendingChanges.clear();
            entry->pendingReplacesAll = false;
        }
        return std::nullopt;
    }
    if (!entry) {
        readContents(url, read);
        return std::move(read.values);
    }

    const auto& date = read.date;
    // Same nanosecond date and same device, inode and size: the cached values are reused without
    // parsing. Any set or removal resets fileIdentity, so an edited entry never takes this
    // shortcut.
    if (date && entry->values && date->modified == entry->timeStamp && entry->fileIdentity == date->identity)
        read.values = copyOf(*entry->values);
    else
        readContents(url, read);

    entry->readFailure = read.failure;
    entry->pendingChanges.clear();
    entry->pendingReplacesAll = false;
    // An empty file or a failed read leaves no values. The entry is then emptied, and readFailure
    // tells the two apart.
    if (read.values) {
        entry->values = copyOf(*read.values);
        entry->dirty = false;
        if (date) {
            entry->timeStamp = date->modified;
            entry->fileIdentity = date->identity;
        }
    } else {
        entry->values.reset();
        entry->timeStamp = currentMoment();
        entry->fileIdentity.reset();
    }
    return std::move(read.values);
}

// Always three URLs, in search-path order, even when one cannot be built. An empty path keeps the
// later positions at their indexes; saving such an entry fails with the no-name error.
std::vector<fs::path> TRVFileAccessUserDefaults::preferencesURLsForSearchPathWithoutGlobalsForDomain(
    const std::string& domain) const {
    if (domain.empty())
        return {};
    std::optional<std::string> container;
    if (isSandboxProtectedDomain(domain))
        container = domain;
    std::vector<fs::path> urls;
    for (std::uint64_t position = 0; position < 3; ++position) {
        // The sandbox container is passed only for the scopes that are not any-user.
        auto scope = *getScopesAnyUser(position);
        urls.push_back(
            preferencesFileURLForDomain(domain, scope.anyUser, scope.anyHost, scope.anyUser ? std::nullopt : container)
                .value_or(fs::path()));
    }
    return urls;
}

// Built once per domain and kept until erased. The returned pointer is valid only until
// removePersistentDomainForName or resetUnsynchronizedChangesForDomain erases that domain.
std::vector<PreferenceCacheEntryRef>* TRVFileAccessUserDefaults::cacheForDomain(const std::string& domain) {
    if (domain.empty())
        return nullptr;
    if (auto it = cacheByDomain_.find(domain); it != cacheByDomain_.end())
        return &it->second;
    std::vector<PreferenceCacheEntryRef> entries;
    for (const fs::path& url : preferencesURLsForSearchPathWithoutGlobalsForDomain(domain)) {
        auto entry = std::make_shared<PreferenceCacheEntry>();
        entry->fileURL = url;
        entry->timeStamp = currentMoment();
        entry->dirty = false;
        // An empty URL makes userDefaultsValuesFromURL return at once, leaving the entry without
        // values.
        userDefaultsValuesFromURL(url, entry.get());
        entries.push_back(std::move(entry));
    }
    return &(cacheByDomain_[domain] = std::move(entries));
}

const std::vector<PreferenceCacheEntryRef>* TRVFileAccessUserDefaults::cacheEntriesForDomain(
    const std::string& domain) {
    return cacheForDomain(domain);
}

// One element per search-path position, in order; a position without values yields nullopt there.
std::vector<std::optional<PlistDictionary>>
TRVFileAccessUserDefaults::persistentNonGlobalDomainValuesInSearchPathOrderForDomain(const std::string& domain) {
    std::vector<std::optional<PlistDictionary>> out;
    auto* entries = cacheForDomain(domain);
    if (!entries)
        return out;
    for (const auto& entry : *entries)
        out.push_back(entry->values ? std::optional<PlistDictionary>(copyOf(*entry->values)) : std::nullopt);
    return out;
}

std::optional<PlistDictionary> TRVFileAccessUserDefaults::allValuesOfDomain(const std::string& domain, bool anyUser,
                                                                            bool anyHost) {
    // kNSNotFound marks a scope combination that has no place in the non-global search path.
    const std::uint64_t position = indexInNonGlobalSearchPathForAnyUser(anyUser, anyHost);
    if (domain.empty() || position == kNSNotFound)
        return std::nullopt;
    auto* entries = cacheForDomain(domain);
    if (!entries || position >= entries->size() || !(*entries)[position]->values)
        return std::nullopt;
    return copyOf(*(*entries)[position]->values);
}

std::optional<PlistValue> TRVFileAccessUserDefaults::valueForKey(const std::string& key, const std::string& domain,
                                                                 bool anyUser, bool anyHost) {
    const std::uint64_t position = indexInNonGlobalSearchPathForAnyUser(anyUser, anyHost);
    if (key.empty() || domain.empty() || position == kNSNotFound)
        return std::nullopt;
    auto* entries = cacheForDomain(domain);
    if (!entries || position >= entries->size() || !(*entries)[position]->values)
        return std::nullopt;
    if (const PlistValue* value = (*entries)[position]->values->objectForKey(key))
        return deepCopy(*value);
    return std::nullopt;
}

// Uses the scope with anyUser false and anyHost true. An empty dictionary is reported the same as
// no file.
std::optional<PlistDictionary> TRVFileAccessUserDefaults::persistentDomainForName(const std::string& domain) {
    auto values = allValuesOfDomain(domain, false, true);
    if (!values || values->empty())
        return std::nullopt;
    return values;
}

// Reads the group's file directly, without the cache. One value that user defaults cannot hold
// rejects the whole dictionary.
std::optional<PlistDictionary> TRVFileAccessUserDefaults::allValuesOfDomain(
    const std::string& domain, const std::string& group) const {
    auto file = preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup(group, domain);
    if (!file)
        return std::nullopt;
    auto values = readDictionaryFile(*file);
    if (!values)
        return std::nullopt;
    for (const auto& [key, value] : *values)
        if (!isValidObjectForUserDefaults(value))
            return std::nullopt;
    return values;
}

// --- writing in memory ---

void TRVFileAccessUserDefaults::setValue(const PlistValue& value, const std::string& key, const std::string& domain,
                                         bool anyUser, bool anyHost) {
    // Refused values are logged and dropped; nothing reaches the cache.
    if (key.empty() || domain.empty() || !isValidObjectForUserDefaults(value)) {
        Log::write(LogLevel::Default, kClassName,
                   "cannot set value of class " + userDefaultsClassName(value) + " for key '" + key + "' in domain '" +
                       domain + "'!");
        return;
    }
    const std::uint64_t position = indexInNonGlobalSearchPathForAnyUser(anyUser, anyHost);
    if (position == kNSNotFound) {
        Log::write(LogLevel::Default, kClassName,
                   "cannot set user defaults value with key '" + key + "' in domain '" + domain +
                       "' for the selected persistent scope 'any user: " + std::to_string(anyUser ? 1 : 0) +
                       ", any host: " + std::to_string(anyHost ? 1 : 0) + "'.");
        return;
    }
    auto* entries = cacheForDomain(domain);
    if (!entries || position >= entries->size()) {
        Log::write(LogLevel::Default, kClassName,
                   "failed to set user defaults value with key '" + key + "' in domain '" + domain +
                       "' because cache inconsistency detected!");
        return;
    }
    PreferenceCacheEntry& entry = *(*entries)[position];
    if (!mayChange(entry, key, domain))
        return;
    // Resetting the identity keeps the date shortcut in userDefaultsValuesFromURL from taking an
    // unchanged-looking file as matching these values.
    entry.timeStamp = currentMoment();
    entry.fileIdentity.reset();
    entry.dirty = true;
    if (!entry.values)
        entry.values.emplace();
    // Once pendingReplacesAll is set, values is written as it stands, so no key-by-key record is
    // kept. Otherwise the pending copy is separate from the tree stored in values.
    PlistValue stored = storedForm(value);
    if (!entry.pendingReplacesAll)
        entry.pendingChanges[key] = deepCopy(stored);
    entry.values->setObject(std::move(stored), key);
}

bool TRVFileAccessUserDefaults::mayChange(const PreferenceCacheEntry& entry, const std::string& key,
                                          const std::string& domain) const {
    // Blocks edits to an entry whose file exists but could not be read, unless
    // allowReplacingUnreadableFile was called. Without this, the save would replace content it
    // never saw.
    if (!entry.readFailure || entry.replaceUnreadable)
        return true;
    Log::write(LogLevel::Default, kClassName,
               "cannot change key '" + key + "' in domain '" + domain + "': " + entry.fileURL.string() +
                   " could not be read (" + *entry.readFailure + "); it is left as it is.");
    return false;
}

PreferenceCacheEntryRef TRVFileAccessUserDefaults::cacheEntryForDomain(const std::string& domain, bool anyUser,
                                                                       bool anyHost) {
    const std::uint64_t position = indexInNonGlobalSearchPathForAnyUser(anyUser, anyHost);
    auto* entries = cacheForDomain(domain);
    if (!entries || position >= entries->size())
        return nullptr;
    return (*entries)[position];
}

// The flag lasts until the next successful save of that entry, which clears it.
void TRVFileAccessUserDefaults::allowReplacingUnreadableFile(const std::string& domain, bool anyUser, bool anyHost) {
    if (auto entry = cacheEntryForDomain(domain, anyUser, anyHost))
        entry->replaceUnreadable = true;
}

void TRVFileAccessUserDefaults::removeValueForKey(const std::string& key, const std::string& domain, bool anyUser,
                                                  bool anyHost) {
    const std::uint64_t position = indexInNonGlobalSearchPathForAnyUser(anyUser, anyHost);
    if (key.empty() || domain.empty() || position == kNSNotFound)
        return;
    auto* entries = cacheForDomain(domain);
    if (!entries || position >= entries->size())
        return;
    PreferenceCacheEntry& entry = *(*entries)[position];
    if (!mayChange(entry, key, domain))
        return;
    entry.timeStamp = currentMoment();
    entry.fileIdentity.reset();
    entry.dirty = true;
    // A nullopt change is the removal marker that withPendingChanges applies by deleting the key
    // from the file's values.
    if (!entry.pendingReplacesAll)
        entry.pendingChanges[key] = std::nullopt;
    if (entry.values)
        entry.values->removeObjectForKey(key);
}

void TRVFileAccessUserDefaults::setPersistentDomain(const std::optional<PlistDictionary>& values,
                                                    const std::string& domain) {
    // nullopt is ignored; an empty dictionary means removing the domain, not saving an empty file.
    if (!values || domain.empty())
        return;
    if (values->empty()) {
        removePersistentDomainForName(domain);
        return;
    }
    auto* entries = cacheForDomain(domain);
    if (!entries || entries->size() < 2) {
        Log::write(
            LogLevel::Default, kClassName,
            "failed to set persistent user defaults in domain '" + domain + "' because cache inconsistency detected!");
        return;
    }
    // Always writes the entry at position 1, whatever scope the caller has in mind; the size check
    // above guards that index.
    PreferenceCacheEntry& entry = *(*entries)[1];
    if (!mayChange(entry, "*", domain))
        return;
    entry.timeStamp = currentMoment();
    entry.fileIdentity.reset();
    entry.dirty = true;
    entry.pendingChanges.clear();
    // Replace-all: the save writes these values without merging the file, and later key changes
    // are not recorded as pending, since the whole dictionary replaces the file.
    entry.pendingReplacesAll = true;
    PlistDictionary copy;
    copy.reserve(values->count());
    for (const auto& [key, value] : *values)
        copy.setObject(storedForm(value), key);
    entry.values = std::move(copy);
}

void TRVFileAccessUserDefaults::removePersistentDomainForName(const std::string& domain) {
    if (domain.empty())
        return;
    // The file is chosen by the same scope as persistentDomainForName: anyUser false, anyHost
    // true.
    auto file = preferencesFileURLForDomain(domain, false, true,
                                            isSandboxProtectedDomain(domain) ? std::optional(domain) : std::nullopt);
    // A file that could not be read is not deleted unseen.
    if (auto entry = cacheEntryForDomain(domain, false, true); entry && !mayChange(*entry, "*", domain))
        return;
    // Erasing the domain drops unsaved changes at every position, not only the removed one, and
    // invalidates pointers from cacheForDomain.
    cacheByDomain_.erase(domain);
    if (!file)
        return;
    struct stat st {};
    // lstat also sees a dangling link, so the link itself is removed.
    if (::lstat(file->c_str(), &st) == 0)
        removeFile(*file);  // a failed deletion is ignored
}

void TRVFileAccessUserDefaults::resetUnsynchronizedChangesForDomain(const std::string& domain) {
    if (!domain.empty())
        cacheByDomain_.erase(domain);
}

// --- synchronising ---

bool TRVFileAccessUserDefaults::synchronizeDomain(const std::string& domain, bool anyUser, bool anyHost) {
    // A domain never loaded has nothing unsaved, so it reports success.
    if (domain.empty())
        return false;
    auto it = cacheByDomain_.find(domain);
    if (it == cacheByDomain_.end())
        return true;
    const std::uint64_t position = indexInNonGlobalSearchPathForAnyUser(anyUser, anyHost);
    if (position == kNSNotFound || position >= it->second.size())
        return false;
    return saveCacheEntryIfNecessary(it->second[position]);
}

// Failures do not stop the loop: every dirty entry gets its save attempt, and one failure makes
// the result false.
bool TRVFileAccessUserDefaults::synchronize() {
    bool all = true;
    for (auto& [domain, entries] : cacheByDomain_)
        for (auto& entry : entries)
            if (!saveCacheEntryIfNecessary(entry))
                all = false;
    return all;
}

// A clean entry succeeds without touching disk. Only a refusal mapped to
// kFileWriteNoPermissionError, and only where authenticated writes are supported, is retried. If
// the retry fails, its error replaces the first one.
bool TRVFileAccessUserDefaults::saveCacheEntryIfNecessary(const PreferenceCacheEntryRef& entry, TRVError* error) {
    if (!entry)
        return false;
    if (!entry->dirty)
        return true;
    TRVError failure;
    if (savePersistentValuesForCacheEntry(*entry, &failure))
        return true;
    if (failure.domain == kCocoaErrorDomain && failure.code == kFileWriteNoPermissionError &&
        isSupportingAuthenticatedWrites()) {
        auto authenticated = saveByAuthenticatedWritePersistentValuesForCacheEntry(*entry);
        if (!authenticated)
            return true;
        failure = std::move(*authenticated);
    }
    if (error)
        *error = std::move(failure);
    return false;
}

void TRVFileAccessUserDefaults::removeAbandonedTemporaryFiles(const fs::path& folder) {
    // Each folder is scanned at most once per instance, because cleanedFolders_ remembers it even
    // when opendir fails.
    if (!cleanedFolders_.insert(folder).second)
        return;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    const std::int64_t now = currentMoment() / 1000000000;
    while (struct dirent* e = ::readdir(d)) {
        if (!isTemporarySaveName(e->d_name))
            continue;
        // Younger ones may belong to a save that is running right now.
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW and S_ISREG keep links and folders with a matching name from being
        // removed. A failed unlinkat is ignored.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            now - st.st_mtim.tv_sec > kAbandonedAfterSeconds)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// The steps run in order: resolve the destination, take the folder lock, re-read, merge, then
// write or delete. The entry is reset only after the disk matches it; any failure leaves it dirty
// with its pending changes for the next try.
bool TRVFileAccessUserDefaults::savePersistentValuesForCacheEntry(PreferenceCacheEntry& entry, TRVError* error) {
    auto fail = [&](TRVError e) {
        if (error)
            *error = std::move(e);
        return false;
    };
    if (entry.fileURL.empty())
        return fail(fileError(kFileNoSuchFileError, entry.fileURL, 0,
                              "The preference file has no name: this computer\u2019s identifier is unknown."));
    auto destination = effectiveDestinationURLForWriteOperationAtURL(entry.fileURL);
    if (!destination)
        return fail(refusedDestinationError(entry.fileURL, "its symbolic link leads out of the tree"));

    // The per-computer folder is often missing in a tree; make it when its parent is there.
    const fs::path folder = destination->parent_path();
    // Only one missing level is made. A failed mkdir is ignored, and the write then reports ENOENT
    // for the missing folder.
    if (folder.filename() == "ByHost" && !fileExists(folder) && fileExists(folder.parent_path()))
        ::mkdir(folder.c_str(), 0700);

    // Other processes write the same files: read, merge and replace under one lock. A folder
    // that cannot even be opened is written without; the write then tells why.
    FolderLock lock(folder);
    // A lock refused without an errno is a refusal by design, which stops the save; with an errno
    // the save goes on unlocked.
    if (!lock.held() && lock.result().errnoValue == 0)
        return fail(refusedDestinationError(*destination, lock.result().reason));
    removeAbandonedTemporaryFiles(folder);

    // The file is read again even when its date looks unchanged: dates are coarse and inode
    // numbers are reused, so two quick writes elsewhere can leave both as we saw them.
    FileRead current = preferenceFileStatus(entry.fileURL);
    // In replace-all mode the file's contents are not needed, unless it failed to read earlier:
    // then it must read cleanly now, or be allowed to be replaced, before it is overwritten.
    if (current.exists && (!entry.pendingReplacesAll || entry.readFailure)) {
        readContents(entry.fileURL, current);
        if (current.failure && !entry.replaceUnreadable) {
            entry.readFailure = current.failure;
            return fail(unreadableError(entry.fileURL, *current.failure));
        }
    }
    if (!entry.pendingReplacesAll)
        entry.values = withPendingChanges(entry, std::move(current.values));

    // The current moment stays as the stamp when the file is deleted or its new date cannot be
    // read, so the date shortcut will not match until the file is read again.
    PreferenceTimeStamp stamp = currentMoment();
    std::optional<PreferenceFileIdentity> identity;
    // An empty or missing dictionary is never written as a file: an existing file is deleted
    // instead.
    if (entry.values && !entry.values->empty()) {
        TRVError serializationError;
        auto bytes = TRVPropertyListSerialization::dataWithPropertyList(
            PlistValue::dictionary(*entry.values), TRVPropertyListFormat::Binary, &serializationError);
        if (!bytes)
            return fail(std::move(serializationError));
        FileResult result = config_.writeFile(*destination, *bytes);
        // errno 0 with a reason is a refusal by the write hook; anything else is mapped from
        // errno, which can lead to the authenticated retry.
        if (!result)
            return fail(result.errnoValue == 0 && !result.reason.empty()
                            ? refusedDestinationError(*destination, result.reason)
                            : writeError(*destination, result.errnoValue));
        if (auto date = modificationDate(*destination)) {
            stamp = date->modified;
            identity = date->identity;
        }
    } else if (current.exists) {
        FileResult removed = removeFile(*destination);
        // ENOENT counts as success: the file is already gone, as this save wanted.
        if (!removed && removed.errnoValue != ENOENT)
            return fail(removeError(*destination, removed.errnoValue));
    }
    // The pending changes now match the file, so they are cleared with the flags; a later setValue
    // starts a new record.
    entry.timeStamp = stamp;
    entry.fileIdentity = identity;
    entry.dirty = false;
    entry.readFailure.reset();
    entry.replaceUnreadable = false;
    entry.pendingChanges.clear();
    entry.pendingReplacesAll = false;
    return true;
}

// --- the application's own domain ---

PlistDictionary TRVFileAccessUserDefaults::dictionaryRepresentation() {
    return effectivePersistentDomainValuesForDomain(config_.applicationDomain);
}

std::optional<PlistValue> TRVFileAccessUserDefaults::objectForKey(const std::string& key) {
    if (key.empty())
        return std::nullopt;
    // The whole effective dictionary is built on every call, even to read one key.
    auto values = dictionaryRepresentation();
    if (const PlistValue* value = values.objectForKey(key))
        return *value;
    return std::nullopt;
}

namespace {

// The value passes only when its kind is one of those listed; dictionaryForKey lists both
// dictionary kinds.
std::optional<PlistValue> ofKind(std::optional<PlistValue> value, std::initializer_list<PlistValue::Kind> kinds) {
    if (value)
        for (auto kind : kinds)
            if (value->kind() == kind)
                return value;
    return std::nullopt;
}

// A number's value as a double; none for anything else.
std::optional<double> numberValue(const std::optional<PlistValue>& value) {
    // Booleans count as 1.0 or 0.0. Unsigned integers go through uint64Value so values above the
    // int64 range stay positive, though large ones lose precision as doubles.
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case PlistValue::Kind::Boolean: return value->boolValue() ? 1.0 : 0.0;
    case PlistValue::Kind::Integer:
        return value->isUnsignedInteger() ? static_cast<double>(value->uint64Value())
                                          : static_cast<double>(value->int64Value());
    case PlistValue::Kind::Real: return value->realValue();
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<PlistValue> TRVFileAccessUserDefaults::arrayForKey(const std::string& key) {
    return ofKind(objectForKey(key), {PlistValue::Kind::Array});
}

std::optional<PlistValue> TRVFileAccessUserDefaults::dataForKey(const std::string& key) {
    return ofKind(objectForKey(key), {PlistValue::Kind::Data});
}

std::optional<PlistValue> TRVFileAccessUserDefaults::dictionaryForKey(const std::string& key) {
    return ofKind(objectForKey(key), {PlistValue::Kind::Dictionary, PlistValue::Kind::SortedDictionary});
}

std::optional<std::string> TRVFileAccessUserDefaults::stringForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (value && value->kind() == PlistValue::Kind::String)
        return value->stringValue();
    return std::nullopt;
}

bool TRVFileAccessUserDefaults::boolForKey(const std::string& key) {
    // Any nonzero number is true, NaN too, since NaN != 0; strings and missing keys give false.
    auto n = numberValue(objectForKey(key));
    return n && *n != 0;
}

std::int64_t TRVFileAccessUserDefaults::integerForKey(const std::string& key) {
    auto value = objectForKey(key);
    // Integers are returned directly, without a round trip through double that could lose
    // precision above 2^53.
    if (value && value->kind() == PlistValue::Kind::Integer)
        return value->int64Value();
    auto n = numberValue(value);
    if (!n || std::isnan(*n))
        return 0;
    // 9.2233720368547758e18 is 2^63, beyond int64. Values at or past either bound saturate instead
    // of overflowing the cast. Example: 1e19 gives the maximum, -3.9 truncates to -3, and true
    // gives 1.
    if (*n >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (*n <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*n);
}

float TRVFileAccessUserDefaults::floatForKey(const std::string& key) {
    // Anything that is not a number, or a missing key, gives 0.
    return static_cast<float>(numberValue(objectForKey(key)).value_or(0.0));
}

double TRVFileAccessUserDefaults::doubleForKey(const std::string& key) {
    return numberValue(objectForKey(key)).value_or(0.0);
}

void TRVFileAccessUserDefaults::setObject(const PlistValue& value, const std::string& key) {
    // The application's own values use the scope with anyUser false and anyHost true, the same one
    // removeObjectForKey uses.
    setValue(value, key, config_.applicationDomain, false, true);
}

void TRVFileAccessUserDefaults::removeObjectForKey(const std::string& key) {
    removeValueForKey(key, config_.applicationDomain, false, true);
}

}  // namespace orv
