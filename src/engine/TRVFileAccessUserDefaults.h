#pragma once
// The preference engine: reads and writes the preference files of a tree directly.
// Its operations are spread over several sources by concern:
//   TRVFileAccessUserDefaults.cpp             creation, class operations, file locations
//   TRVFileAccessUserDefaultsCache.cpp        the value cache, reading, writing, synchronising
//   TRVFileAccessUserDefaultsEnumeration.cpp  listing domains
//   TRVFileAccessUserDefaultsObservation.cpp  reacting to reported file changes

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/PreferenceCacheEntry.h"
#include "engine/PreferenceTree.h"
#include "model/PlistDictionary.h"
#include "model/PlistValue.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/TRVError.h"

namespace orv {

class TRVUserDefaultsFileObserver;

inline constexpr const char* kNSGlobalDomain = "NSGlobalDomain";
inline constexpr const char* kGlobalPreferencesName = ".GlobalPreferences";
inline constexpr const char* kApplicationBundleIdentifier = "com.veltran.app.orvendal";

// Cocoa error codes the engine reports.
inline constexpr long long kFileWriteNoPermissionError = 513;
inline constexpr long long kFileReadNoPermissionError = 257;

// Change kinds of a reported item.
enum class PreferenceChangeKind : unsigned { Changed = 1, Appeared = 2, Removed = 3 };

// "UserDefaultsDidChange", posted with the engine as sender.
struct UserDefaultsDidChange {
    static constexpr const char* name = "UserDefaultsDidChange";
    std::string domain;                 // "Domain"
    std::string container;              // "Container" ("" when none)
    bool anyUserScope = false;          // "AnyUserScope"
    bool anyHostScope = false;          // "AnyHostScope"
    std::filesystem::path url;          // "URL", as the observer reported it
    PreferenceChangeKind kind{};        // "kind"
};

// Result of the reverse mapping of a file address.
struct AffectedDomain {
    std::string domain;
    bool anyUser = false;
    bool anyHost = false;
    std::optional<std::string> container;
    bool operator==(const AffectedDomain&) const = default;
};

struct PreferenceScope {
    bool anyUser = false;
    bool anyHost = false;
};

class TRVFileAccessUserDefaults {
public:
    struct Configuration {
        PreferenceTree tree;
        // The user's short login name, for the per-user managed settings.
        std::string userName;
        // Tells whether the process runs in a sandbox (complete-access rule); false on Linux.
        std::function<bool()> isRunningInSandbox = [] { return false; };
        // Writes one file atomically; tests inject failures (a permission error is EACCES/EPERM).
        std::function<FileResult(const std::filesystem::path&, std::string_view)> writeFile =
            [](const std::filesystem::path& p, std::string_view b) { return writeFileAtomically(p, b); };
        NotificationCenter* notificationCenter = &NotificationCenter::defaultCenter();
        // The CLI's one-shot commands do not watch the folders.
        bool observeFolders = true;
    };

    // The shared engine; created on first use from the configuration (see configure).
    static TRVFileAccessUserDefaults* userDefaults();
    // Sets the configuration of the shared engine to be created (drops an existing one).
    static void configure(Configuration configuration);
    // Ends the shared engine (writes pending changes, stops observing).
    static void releaseShared();
    // 0 success, 1 no home, 2 preference observers, 3 container folder, 4 container observer.
    static std::uint64_t lastObjectCreationError();

    // Makes an engine without sharing it (tests, and the shared slot itself).
    static std::unique_ptr<TRVFileAccessUserDefaults> create(Configuration configuration,
                                                             std::uint64_t* errorCode = nullptr);
    virtual ~TRVFileAccessUserDefaults();
    TRVFileAccessUserDefaults(const TRVFileAccessUserDefaults&) = delete;
    TRVFileAccessUserDefaults& operator=(const TRVFileAccessUserDefaults&) = delete;

    static bool isValidObjectForUserDefaults(const PlistValue& value);
    static const std::vector<std::string>& legacyKeysForLocaleAccess();
    bool isCompleteDefaultsAccessPossible() const;

    // --- locations ---
    const std::filesystem::path& homeFolderPath() const { return home_; }
    const PreferenceTree& tree() const { return config_.tree; }
    std::optional<std::string> hostIdentifierAsUUIDString() const;
    std::optional<std::filesystem::path> folderURLForAnyUser(bool anyUser, bool anyHost,
                                                             const std::optional<std::string>& container) const;
    std::optional<std::filesystem::path> preferencesFileURLForDomain(const std::string& domain, bool anyUser,
                                                                     bool anyHost,
                                                                     const std::optional<std::string>& container) const;
    std::optional<std::filesystem::path> preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup(
        const std::string& group, const std::string& domain) const;
    std::optional<AffectedDomain> getAffectedDomain(const std::filesystem::path& url) const;
    bool isSandboxProtectedDomain(const std::string& domain) const;
    std::optional<std::filesystem::path> effectiveDestinationURLForWriteOperationAtURL(
        const std::filesystem::path& url) const;
    bool objectIsForcedForKey(const std::string& key, const std::string& domain) const;
    bool objectIsForcedForKey(const std::string& key) const;

    // --- cache, reading, writing ---
    static std::uint64_t indexInNonGlobalSearchPathForAnyUser(bool anyUser, bool anyHost);  // kNotFound for (true, true)
    static std::optional<PreferenceScope> getScopesForSearchPathIndex(std::uint64_t position);
    std::vector<std::filesystem::path> preferencesURLsForSearchPathWithoutGlobalsForDomain(const std::string& domain);
    // Three items in position order; none stands for the null marker.
    std::vector<std::optional<PlistDictionary>> persistentNonGlobalDomainValuesInSearchPathOrderForDomain(
        const std::string& domain);
    std::optional<PlistDictionary> allValuesOfDomain(const std::string& domain, bool anyUser, bool anyHost);
    std::optional<PlistValue> valueForKey(const std::string& key, const std::string& domain, bool anyUser,
                                          bool anyHost);
    std::optional<PlistDictionary> persistentDomainForName(const std::string& domain);
    std::optional<PlistDictionary> allValuesOfDomainInSandboxedAppGroup(const std::string& domain,
                                                                        const std::string& group) const;
    std::optional<PlistDictionary> userDefaultsValuesFromURL(const std::filesystem::path& url,
                                                             PreferenceCacheEntry* entry) const;

    void setValue(const PlistValue& value, const std::string& key, const std::string& domain, bool anyUser,
                  bool anyHost);
    void removeValueForKey(const std::string& key, const std::string& domain, bool anyUser, bool anyHost);
    void setPersistentDomain(const std::optional<PlistDictionary>& values, const std::string& domain);
    void removePersistentDomainForName(const std::string& domain);
    void resetUnsynchronizedChangesForDomain(const std::string& domain);

    bool synchronizeDomain(const std::string& domain, bool anyUser, bool anyHost);
    bool synchronize();
    bool saveCacheEntryIfNecessary(const PreferenceCacheEntryRef& entry);
    bool savePersistentValuesForCacheEntry(PreferenceCacheEntry& entry, TRVError* error = nullptr);
    void applicationWillTerminate() { synchronize(); }

    // The authorised write arrives with a later layer; until then none is supported.
    virtual bool isSupportingAuthenticatedWrites() const { return false; }
    virtual std::optional<TRVError> saveByAuthenticatedWritePersistentValuesForCacheEntry(PreferenceCacheEntry&) {
        return std::nullopt;
    }

    // The cache itself (read-only view for tests and the search path).
    const std::unordered_map<std::string, std::vector<PreferenceCacheEntryRef>>& cacheByDomain() const {
        return cacheByDomain_;
    }

    // Accessors of the application's own domain (current user, any host).
    std::optional<PlistValue> objectForKey(const std::string& key);
    void setObject(const PlistValue& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    std::int64_t integerForKey(const std::string& key);
    double doubleForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);
    void setBool(bool value, const std::string& key) { setObject(PlistValue::boolean(value), key); }
    void setInteger(std::int64_t value, const std::string& key) { setObject(PlistValue::integer(value), key); }
    void setDouble(double value, const std::string& key) { setObject(PlistValue::real(value), key); }

    // --- enumeration ---
    std::set<std::string> domainNameSetForAnyUser(bool anyUser, bool anyHost,
                                                  const std::optional<std::filesystem::path>& folder,
                                                  const std::optional<std::string>& filter) const;
    std::vector<std::string> domainNamesForAnyUser(bool anyUser, bool anyHost) const;
    std::vector<std::string> persistentDomainNames() const { return domainNamesForAnyUser(false, true); }
    std::map<std::string, std::vector<std::string>> domainNamesForCurrentUserAnyHostBySandboxedAppGroups() const;

    // --- observation ---
    void observeURL(const std::filesystem::path& url, PreferenceChangeKind kind,
                    const TRVUserDefaultsFileObserver* reporter);
    TRVUserDefaultsFileObserver* userDefaultsObserver() const { return userObserver_.get(); }
    TRVUserDefaultsFileObserver* systemDefaultsObserver() const { return systemObserver_.get(); }
    TRVUserDefaultsFileObserver* sandboxObserver() const { return sandboxObserver_.get(); }
    // Delivers pending folder events (the event loop calls this when a descriptor is readable).
    void processObserverEvents();
    std::vector<int> observerDescriptors() const;

protected:
    explicit TRVFileAccessUserDefaults(Configuration configuration);

private:
    std::vector<PreferenceCacheEntryRef>* cacheForDomain(const std::string& domain);  // builds it when missing
    std::optional<PlistDictionary> readDictionaryFile(const std::filesystem::path& path) const;

    Configuration config_;
    std::filesystem::path home_;
    std::unordered_map<std::string, std::vector<PreferenceCacheEntryRef>> cacheByDomain_;
    std::unique_ptr<TRVUserDefaultsFileObserver> userObserver_, systemObserver_, sandboxObserver_;
};

}  // namespace orv
