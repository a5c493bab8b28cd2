#pragma once
// The preference engine: reads and writes the preference files of a tree directly.
// Its operations are spread over several sources by concern:
//   TRVFileAccessUserDefaults.cpp             creation, class operations, file locations
//   TRVFileAccessUserDefaultsCache.cpp        the value cache, reading, writing, synchronising
//   TRVFileAccessUserDefaultsEnumeration.cpp  listing domains
//   TRVFileAccessUserDefaultsObservation.cpp  reacting to reported file changes
//   TRVFileAccessUserDefaultsSearchPath.cpp   the search path and effective values
//   TRVFileAccessUserDefaultsAuthentication.cpp  writing a refused file with administrator rights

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
#include "engine/SearchPathEnrichedObject.h"
#include "engine/SettingsStore.h"
#include "model/PlistDictionary.h"
#include "model/PlistValue.h"
#include "platform/AtomicFile.h"
#include "platform/NotificationCenter.h"
#include "platform/TRVError.h"
#include "platform/TRVPrivilegedFileWriter.h"

namespace orv {

class TRVUserDefaultsFileObserver;

inline constexpr const char* kNSGlobalDomain = "NSGlobalDomain";
inline constexpr const char* kGlobalPreferencesName = ".GlobalPreferences";
inline constexpr const char* kApplicationBundleIdentifier = "com.veltran.app.orvendal";

// The platform's not-found value: the largest signed 64-bit number.
inline constexpr std::uint64_t kNSNotFound = 0x7FFFFFFFFFFFFFFFull;

inline constexpr const char* kUnderlyingErrorKey = "NSUnderlyingError";

// Change kinds of a reported item (the platform's key-value change kinds).
enum class PreferenceChangeKind : unsigned { Changed = 1, Appeared = 2, Removed = 3 };

// "UserDefaultsDidChange", posted with the engine as sender.
struct UserDefaultsDidChange {
    static constexpr const char* name = "UserDefaultsDidChange";
    std::string domain;           // "Domain"
    std::string container;        // "Container" ("" when none)
    bool anyUserScope = false;    // "AnyUserScope"
    bool anyHostScope = false;    // "AnyHostScope"
    std::filesystem::path url;    // "URL", as the observer reported it
    PreferenceChangeKind kind{};  // "kind"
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
    bool operator==(const PreferenceScope&) const = default;
};

class TRVFileAccessUserDefaults {
public:
    struct Configuration {
        PreferenceTree tree;
        // The domain of the application's own settings (the accessors below).
        std::string applicationDomain = kApplicationBundleIdentifier;
        // Whether the process runs in a sandbox (complete-access rule, no authorised writes);
        // never on Linux.
        std::function<bool()> isRunningInSandbox = [] { return false; };
        // The application's own settings store: the command-line arguments, legacy language
        // settings and registration domain of every search path. The engine attaches itself to
        // a store that serves no engine yet (SettingsStore explains). None: no arguments, and
        // empty legacy settings and registration domain.
        SettingsStore* settings = &SettingsStore::standardUserDefaults();
        // Makes the writer of the authorised write; none when writing with administrator rights
        // is not available. Tests hand in writers with stand-in tools.
        std::function<std::unique_ptr<TRVPrivilegedFileWriter>()> makePrivilegedFileWriter = [] {
            return TRVPrivilegedFileWriter::init();
        };
        // Writes one file atomically and removes one; tests inject failures through them.
        std::function<FileResult(const std::filesystem::path&, std::string_view)> writeFile =
            [](const std::filesystem::path& p, std::string_view b) { return writeFileAtomically(p, b); };
        std::function<FileResult(const std::filesystem::path&)> removeFile;  // unlink when empty
        NotificationCenter* notificationCenter = &NotificationCenter::defaultCenter();
        // Observe the three preference folders. The CLI's one-shot commands do without.
        bool observeFolders = true;
        // With observeFolders: watch the file system. Without, the observers are made for the
        // existing folders but only report what is handed to their callbacks (tests).
        bool watchFileSystem = true;
    };

    // The shared engine; created on first use from the configuration given to configure (or,
    // without one, from the tree that PreferenceTree::resolve finds). None when creation fails;
    // the next call tries again.
    static TRVFileAccessUserDefaults* userDefaults();
    // Sets the configuration of the shared engine to be created (ends an existing one).
    static void configure(Configuration configuration);
    // Ends the shared engine (writes pending changes, stops observing).
    static void releaseShared();
    // 0 success, 1 no home, 2 preference observers, 3 container folder, 4 container observer.
    static std::uint64_t lastObjectCreationError();

    // Makes an engine without sharing it; none with the code of the failing step.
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
    const Configuration& configuration() const { return config_; }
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

    // --- positions, cache, reading ---
    // 0, 1 or 2; kNSNotFound for (true, true).
    static std::uint64_t indexInNonGlobalSearchPathForAnyUser(bool anyUser, bool anyHost);
    // The scope of a position; none above 2.
    static std::optional<PreferenceScope> getScopesAnyUser(std::uint64_t position);
    // The three files in position order (the domain's container for its own scopes when it is
    // sandbox-protected); empty for an empty domain. A ByHost file without a host identifier
    // has no name and stands as an empty path.
    std::vector<std::filesystem::path> preferencesURLsForSearchPathWithoutGlobalsForDomain(
        const std::string& domain) const;
    // Three items in position order, each a copy of the entry's values or none (the null
    // marker). Builds the domain's cache when it is missing. Empty for an empty domain.
    std::vector<std::optional<PlistDictionary>> persistentNonGlobalDomainValuesInSearchPathOrderForDomain(
        const std::string& domain);
    std::optional<PlistDictionary> allValuesOfDomain(const std::string& domain, bool anyUser, bool anyHost);
    std::optional<PlistValue> valueForKey(const std::string& key, const std::string& domain, bool anyUser,
                                          bool anyHost);
    std::optional<PlistDictionary> persistentDomainForName(const std::string& domain);
    // The domain's values in an application group, read from the file without the cache; none
    // unless every value can be stored.
    std::optional<PlistDictionary> allValuesOfDomain(const std::string& domain, const std::string& group) const;
    // Reads one file, reusing or refreshing the entry when one is given.
    std::optional<PlistDictionary> userDefaultsValuesFromURL(const std::filesystem::path& url,
                                                             PreferenceCacheEntry* entry) const;
    // The file a preference file's address stands for, every symbolic link resolved as the
    // tree's own system would (Configuration::tree.confinesLinks); none when a link leads out
    // of the tree.
    std::optional<std::filesystem::path> resolvedFileURL(const std::filesystem::path& url) const;
    // The entry of the scope (building the domain's cache); none for an empty domain or a scope
    // without position.
    PreferenceCacheEntryRef cacheEntryForDomain(const std::string& domain, bool anyUser, bool anyHost);
    // Lets the next changes of the scope replace (or delete) its file although it exists and
    // could not be read: the user has been told what it held could not be shown.
    void allowReplacingUnreadableFile(const std::string& domain, bool anyUser, bool anyHost);

    // --- writing (in memory; the files change at synchronisation) ---
    void setValue(const PlistValue& value, const std::string& key, const std::string& domain, bool anyUser,
                  bool anyHost);
    void removeValueForKey(const std::string& key, const std::string& domain, bool anyUser, bool anyHost);
    void setPersistentDomain(const std::optional<PlistDictionary>& values, const std::string& domain);
    void removePersistentDomainForName(const std::string& domain);
    void resetUnsynchronizedChangesForDomain(const std::string& domain);

    // --- synchronising ---
    bool synchronizeDomain(const std::string& domain, bool anyUser, bool anyHost);
    bool synchronize();
    bool saveCacheEntryIfNecessary(const PreferenceCacheEntryRef& entry, TRVError* error = nullptr);
    // Writes the entry's values as a binary property list (or deletes the file when there are
    // none). A refused write gives the Cocoa error 513 (kFileWriteNoPermissionError).
    bool savePersistentValuesForCacheEntry(PreferenceCacheEntry& entry, TRVError* error = nullptr);
    void applicationWillTerminate() { synchronize(); }

    // The authorised write of a file that the plain write may not change: through the privileged
    // file writer, which asks for an administrator's authorisation. Supported outside a sandbox.
    virtual bool isSupportingAuthenticatedWrites() const;
    // Writes the entry's values (an empty dictionary when it has none: this path never deletes
    // the file) as a binary property list. None on success, after setting the entry's time stamp
    // to the file's date and clearing its dirty mark; else a POSIX-domain error with the macOS
    // codes 45 (no writer), 22 (the values cannot be serialised) or 5 (the write failed or was
    // refused: the entry stays dirty), or the serialiser's own error.
    virtual std::optional<TRVError> saveByAuthenticatedWritePersistentValuesForCacheEntry(PreferenceCacheEntry& entry);

    // The cache itself (read-only view for tests, the search path and the documents).
    const std::unordered_map<std::string, std::vector<PreferenceCacheEntryRef>>& cacheByDomain() const {
        return cacheByDomain_;
    }
    // The domain's entries, building the cache when it is missing; none for an empty domain.
    const std::vector<PreferenceCacheEntryRef>* cacheEntriesForDomain(const std::string& domain);

    // --- the search path ---
    // Rows of a domain's search path, highest priority first: 1 the command-line arguments (only
    // when the settings store has an argument domain), 2-4 the domain's files (positions 0, 1, 2),
    // 5-7 the global domain's files, 8 the legacy language settings, 9 the registration domain.
    // Rows 1, 8 and 9 come from the application's own settings store, whatever the domain.
    //
    // The rows' values: a dictionary, or none (the null marker) for a file position without
    // values. Empty for an empty domain.
    std::vector<std::optional<PlistDictionary>> domainValuesInSearchPathOrderForDomain(const std::string& domain);
    // Key -> effective value: the first row that has a key supplies it. Empty for an empty domain.
    PlistDictionary effectivePersistentDomainValuesForDomain(const std::string& domain);
    // The settings store's values of the 31 legacy keys, in their order, where it has one.
    PlistDictionary legacyDomainForLanguages();
    // The three file positions with their sources (type 3 for the global domain, else 2).
    std::vector<SearchPathEnrichedObject> persistentNonGlobalDomainValuesSearchPathEnrichedForDomain(
        const std::string& domain);
    // Every row with its source.
    std::vector<SearchPathEnrichedObject> domainValuesSearchPathEnrichedForDomain(const std::string& domain);
    // Key -> effective value with the source that supplied it.
    SearchPathEnrichedDictionary effectivePersistentDomainValuesSearchPathEnrichedForDomain(const std::string& domain);

    // --- accessors of the application's own domain ---
    // The domain's effective values over its whole search path.
    PlistDictionary dictionaryRepresentation();
    std::optional<PlistValue> objectForKey(const std::string& key);
    std::optional<PlistValue> arrayForKey(const std::string& key);
    std::optional<PlistValue> dataForKey(const std::string& key);
    std::optional<PlistValue> dictionaryForKey(const std::string& key);
    std::optional<std::string> stringForKey(const std::string& key);
    bool boolForKey(const std::string& key);
    std::int64_t integerForKey(const std::string& key);
    float floatForKey(const std::string& key);
    double doubleForKey(const std::string& key);
    void setObject(const PlistValue& value, const std::string& key);
    void setBool(bool value, const std::string& key) { setObject(PlistValue::boolean(value), key); }
    void setInteger(std::int64_t value, const std::string& key) { setObject(PlistValue::integer(value), key); }
    void setFloat(float value, const std::string& key) { setObject(PlistValue::real(value), key); }
    void setDouble(double value, const std::string& key) { setObject(PlistValue::real(value), key); }
    void removeObjectForKey(const std::string& key);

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
    // The descriptors an event loop waits on; readable when folder events are waiting.
    std::vector<int> observerDescriptors() const;
    // Delivers what the folders reported (call when a descriptor is readable). True when events
    // are held back until they settle: call again after a short while.
    bool processObserverEvents();

protected:
    explicit TRVFileAccessUserDefaults(Configuration configuration);
    // The creation steps after the empty cache: HOME, the observers, the termination hook and
    // the global domain. False with the step's code (1 to 4) when one fails. Subclasses run it
    // right after construction, as create does.
    bool setUp(std::uint64_t* errorCode);

private:
    // What one preference file gave: its values, or why it gave none although it exists.
    struct FileRead {
        bool exists = false;
        std::optional<PreferenceFileDate> date;  // of the file read (its link's target)
        std::optional<PlistDictionary> values;
        std::optional<std::string> failure;
    };
    // Looks at the file without reading it: whether it exists, its date, and a failure when its
    // name cannot be resolved inside the tree.
    FileRead preferenceFileStatus(const std::filesystem::path& url) const;
    // Reads the file that the status found.
    FileRead readPreferenceFile(const std::filesystem::path& url) const;
    void readContents(const std::filesystem::path& url, FileRead& read) const;
    // The entry's own changes over what its file holds now (another process may have written it).
    static PlistDictionary withPendingChanges(const PreferenceCacheEntry& entry,
                                              std::optional<PlistDictionary> fileValues);
    // False (logging why) when the entry's file exists but could not be read.
    bool mayChange(const PreferenceCacheEntry& entry, const std::string& key, const std::string& domain) const;
    // Removes the leftovers of saves that were killed before their rename (at most once per
    // folder and engine).
    void removeAbandonedTemporaryFiles(const std::filesystem::path& folder);
    std::optional<PlistDictionary> readDictionaryFile(const std::filesystem::path& path) const;
    FileResult removeFile(const std::filesystem::path& path) const;
    std::vector<PreferenceCacheEntryRef>* cacheForDomain(const std::string& domain);  // builds it when missing
    std::optional<std::filesystem::path> managedPreferencesFile(const std::string& domain, bool perUser) const;

    Configuration config_;
    std::filesystem::path home_;
    std::unordered_map<std::string, std::vector<PreferenceCacheEntryRef>> cacheByDomain_;
    std::set<std::filesystem::path> cleanedFolders_;
    std::unique_ptr<TRVUserDefaultsFileObserver> userObserver_, systemObserver_, sandboxObserver_;
    Subscription terminationSubscription_;
};

// The modification date of a file (of its final target when it is a symbolic link); none when
// it cannot be read.
std::optional<PreferenceFileDate> preferenceFileModificationDate(const std::filesystem::path& path);

// The class name of a value as the engine's messages show it.
std::string userDefaultsClassName(const PlistValue& value);

}  // namespace orv
