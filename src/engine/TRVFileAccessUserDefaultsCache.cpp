#include <sys/stat.h>
#include <unistd.h>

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

PreferenceTimeStamp currentMoment() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {

constexpr const char* kClassName = "TRVFileAccessUserDefaults";

using FileDate = PreferenceFileDate;

FileDate dateOf(const struct stat& st) {
    return {static_cast<PreferenceTimeStamp>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
             static_cast<std::int64_t>(st.st_size)}};
}

std::optional<FileDate> modificationDate(const fs::path& path) { return preferenceFileModificationDate(path); }

bool fileExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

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

TRVError fileError(long long code, const fs::path& path, int errnoValue, const std::string& description) {
    TRVError e{kCocoaErrorDomain, code, {}};
    e.userInfo[kLocalizedDescriptionKey] = description;
    e.userInfo[kFilePathKey] = path.string();
    if (errnoValue != 0)
        e.userInfo[kUnderlyingErrorKey] =
            std::string(kPOSIXErrorDomain) + " " + std::to_string(errnoValue) + ": " + std::strerror(errnoValue);
    return e;
}

TRVError writeError(const fs::path& path, int errnoValue) {
    const std::string name = "\u201C" + path.filename().string() + "\u201D";
    const std::string folder = "\u201C" + path.parent_path().filename().string() + "\u201D";
    switch (errnoValue) {
    case EACCES:
    case EPERM:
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

TRVError removeError(const fs::path& path, int errnoValue) {
    const std::string name = "\u201C" + path.filename().string() + "\u201D";
    if (errnoValue == EACCES || errnoValue == EPERM)
        return fileError(kFileWriteNoPermissionError, path, errnoValue,
                         name + " couldn\u2019t be removed because you don\u2019t have permission to access it.");
    if (errnoValue == EROFS)
        return fileError(kFileWriteVolumeReadOnlyError, path, errnoValue,
                         name + " couldn\u2019t be removed because the volume is read only.");
    return fileError(kFileWriteUnknownError, path, errnoValue,
                     name + " couldn\u2019t be removed (" + std::string(std::strerror(errnoValue)) + ").");
}

}  // namespace

std::optional<PreferenceFileDate> preferenceFileModificationDate(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return dateOf(st);
}

std::optional<PlistDictionary> TRVFileAccessUserDefaults::readDictionaryFile(const fs::path& path) const {
    try {
        std::string bytes;
        if (!readWholeFile(path, bytes))
            return std::nullopt;
        auto value = TRVPropertyListSerialization::propertyListWithData(bytes);
        if (!value || !value->isDictionary())
            return std::nullopt;
        PlistValue plain = TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*value);
        return std::move(*plain.dictionaryValue());
    } catch (const std::exception&) {
        // Out of memory while reading counts as an unreadable file.
        return std::nullopt;
    }
}

FileResult TRVFileAccessUserDefaults::removeFile(const fs::path& path) const {
    if (config_.removeFile)
        return config_.removeFile(path);
    if (::unlink(path.c_str()) != 0)
        return {false, errno, path.string() + ": " + std::strerror(errno)};
    return {true, 0, {}};
}

// --- reading ---

std::optional<PlistDictionary> TRVFileAccessUserDefaults::userDefaultsValuesFromURL(const fs::path& url,
                                                                                    PreferenceCacheEntry* entry) const {
    if (url.empty() || !url.is_absolute())
        return std::nullopt;
    if (!fileExists(url)) {
        if (entry) {
            entry->values.reset();
            entry->timeStamp = currentMoment();
            entry->fileIdentity.reset();
        }
        return std::nullopt;
    }
    if (!entry)
        return readDictionaryFile(url);

    const auto date = modificationDate(url);
    std::optional<PlistDictionary> values;
    if (date && entry->values && date->modified == entry->timeStamp && entry->fileIdentity == date->identity)
        values = copyOf(*entry->values);
    else
        values = readDictionaryFile(url);

    if (values) {
        entry->values = copyOf(*values);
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
    return values;
}

std::vector<fs::path> TRVFileAccessUserDefaults::preferencesURLsForSearchPathWithoutGlobalsForDomain(
    const std::string& domain) const {
    if (domain.empty())
        return {};
    std::optional<std::string> container;
    if (isSandboxProtectedDomain(domain))
        container = domain;
    std::vector<fs::path> urls;
    for (std::uint64_t position = 0; position < 3; ++position) {
        auto scope = *getScopesAnyUser(position);
        urls.push_back(
            preferencesFileURLForDomain(domain, scope.anyUser, scope.anyHost, scope.anyUser ? std::nullopt : container)
                .value_or(fs::path()));
    }
    return urls;
}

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
        userDefaultsValuesFromURL(url, entry.get());
        entries.push_back(std::move(entry));
    }
    return &(cacheByDomain_[domain] = std::move(entries));
}

const std::vector<PreferenceCacheEntryRef>* TRVFileAccessUserDefaults::cacheEntriesForDomain(
    const std::string& domain) {
    return cacheForDomain(domain);
}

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

std::optional<PlistDictionary> TRVFileAccessUserDefaults::persistentDomainForName(const std::string& domain) {
    auto values = allValuesOfDomain(domain, false, true);
    if (!values || values->empty())
        return std::nullopt;
    return values;
}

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
    entry.timeStamp = currentMoment();
    entry.fileIdentity.reset();
    entry.dirty = true;
    if (!entry.values)
        entry.values.emplace();
    entry.values->setObject(storedForm(value), key);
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
    entry.timeStamp = currentMoment();
    entry.fileIdentity.reset();
    entry.dirty = true;
    if (entry.values)
        entry.values->removeObjectForKey(key);
}

void TRVFileAccessUserDefaults::setPersistentDomain(const std::optional<PlistDictionary>& values,
                                                    const std::string& domain) {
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
    PreferenceCacheEntry& entry = *(*entries)[1];
    entry.timeStamp = currentMoment();
    entry.fileIdentity.reset();
    entry.dirty = true;
    PlistDictionary copy;
    copy.reserve(values->count());
    for (const auto& [key, value] : *values)
        copy.setObject(storedForm(value), key);
    entry.values = std::move(copy);
}

void TRVFileAccessUserDefaults::removePersistentDomainForName(const std::string& domain) {
    if (domain.empty())
        return;
    auto file = preferencesFileURLForDomain(domain, false, true,
                                            isSandboxProtectedDomain(domain) ? std::optional(domain) : std::nullopt);
    cacheByDomain_.erase(domain);
    if (!file)
        return;
    struct stat st {};
    if (::lstat(file->c_str(), &st) == 0)
        removeFile(*file);  // a failed deletion is ignored
}

void TRVFileAccessUserDefaults::resetUnsynchronizedChangesForDomain(const std::string& domain) {
    if (!domain.empty())
        cacheByDomain_.erase(domain);
}

// --- synchronising ---

bool TRVFileAccessUserDefaults::synchronizeDomain(const std::string& domain, bool anyUser, bool anyHost) {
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

bool TRVFileAccessUserDefaults::synchronize() {
    bool all = true;
    for (auto& [domain, entries] : cacheByDomain_)
        for (auto& entry : entries)
            if (!saveCacheEntryIfNecessary(entry))
                all = false;
    return all;
}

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

bool TRVFileAccessUserDefaults::savePersistentValuesForCacheEntry(PreferenceCacheEntry& entry, TRVError* error) {
    auto fail = [&](TRVError e) {
        if (error)
            *error = std::move(e);
        return false;
    };
    if (entry.fileURL.empty())
        return fail(fileError(kFileNoSuchFileError, entry.fileURL, 0,
                              "The preference file has no name: this computer\u2019s identifier is unknown."));

    PreferenceTimeStamp stamp = currentMoment();
    std::optional<PreferenceFileIdentity> identity;
    if (entry.values && !entry.values->empty()) {
        TRVError serializationError;
        auto bytes = TRVPropertyListSerialization::dataWithPropertyList(
            PlistValue::dictionary(*entry.values), TRVPropertyListFormat::Binary, &serializationError);
        if (!bytes)
            return fail(std::move(serializationError));
        auto destination = effectiveDestinationURLForWriteOperationAtURL(entry.fileURL);
        if (!destination)
            return fail(writeError(entry.fileURL, ENOENT));
        // The per-computer folder is often missing in a tree; make it when its parent is there.
        const fs::path folder = destination->parent_path();
        if (!fileExists(folder) && fileExists(folder.parent_path()))
            ::mkdir(folder.c_str(), 0700);
        FileResult written = config_.writeFile(*destination, *bytes);
        if (!written)
            return fail(writeError(*destination, written.errnoValue));
        if (auto date = modificationDate(*destination)) {
            stamp = date->modified;
            identity = date->identity;
        }
    } else if (fileExists(entry.fileURL)) {
        auto destination = effectiveDestinationURLForWriteOperationAtURL(entry.fileURL);
        if (!destination)
            return fail(removeError(entry.fileURL, ENOENT));
        FileResult removed = removeFile(*destination);
        if (!removed)
            return fail(removeError(*destination, removed.errnoValue));
    }
    entry.timeStamp = stamp;
    entry.fileIdentity = identity;
    entry.dirty = false;
    return true;
}

// --- the application's own domain ---

PlistDictionary TRVFileAccessUserDefaults::dictionaryRepresentation() {
    return effectivePersistentDomainValuesForDomain(config_.applicationDomain);
}

std::optional<PlistValue> TRVFileAccessUserDefaults::objectForKey(const std::string& key) {
    if (key.empty())
        return std::nullopt;
    auto values = dictionaryRepresentation();
    if (const PlistValue* value = values.objectForKey(key))
        return *value;
    return std::nullopt;
}

namespace {

std::optional<PlistValue> ofKind(std::optional<PlistValue> value, std::initializer_list<PlistValue::Kind> kinds) {
    if (value)
        for (auto kind : kinds)
            if (value->kind() == kind)
                return value;
    return std::nullopt;
}

// A number's value as a double; none for anything else.
std::optional<double> numberValue(const std::optional<PlistValue>& value) {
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
    auto n = numberValue(objectForKey(key));
    return n && *n != 0;
}

std::int64_t TRVFileAccessUserDefaults::integerForKey(const std::string& key) {
    auto value = objectForKey(key);
    if (value && value->kind() == PlistValue::Kind::Integer)
        return value->int64Value();
    auto n = numberValue(value);
    if (!n || std::isnan(*n))
        return 0;
    if (*n >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (*n <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(*n);
}

float TRVFileAccessUserDefaults::floatForKey(const std::string& key) {
    return static_cast<float>(numberValue(objectForKey(key)).value_or(0.0));
}

double TRVFileAccessUserDefaults::doubleForKey(const std::string& key) {
    return numberValue(objectForKey(key)).value_or(0.0);
}

void TRVFileAccessUserDefaults::setObject(const PlistValue& value, const std::string& key) {
    setValue(value, key, config_.applicationDomain, false, true);
}

void TRVFileAccessUserDefaults::removeObjectForKey(const std::string& key) {
    removeValueForKey(key, config_.applicationDomain, false, true);
}

}  // namespace orv
