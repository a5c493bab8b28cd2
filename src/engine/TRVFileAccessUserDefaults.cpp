#include "engine/TRVFileAccessUserDefaults.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "engine/TRVUserDefaultsFileObserver.h"
#include "model/PlistLimits.h"
#include "model/TRVMutableSortedDictionary.h"
#include "platform/ApplicationNotifications.h"
#include "platform/HostIdentifier.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kClassName = "TRVFileAccessUserDefaults";

struct SharedSlot {
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    std::optional<TRVFileAccessUserDefaults::Configuration> configuration;
    std::uint64_t lastCode = 0;
};

SharedSlot& sharedSlot() {
    static SharedSlot slot;
    return slot;
}

// A name that stands for exactly one item of its folder: a domain, container or group name
// must never lead the engine out of its folders.
bool isSingleComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool isFolder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A ByHost file named with a network address in another case than the lower case the system
// writes (copied between systems), when the folder holds one for the domain.
std::optional<fs::path> byHostFileInOtherCase(const fs::path& folder, const std::string& base, const std::string& host) {
    constexpr std::string_view kSuffix = ".plist";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string_view view(name);
        if (view.size() > kSuffix.size() && view.substr(view.size() - kSuffix.size()) == kSuffix &&
            domainOfByHostFileName(view.substr(0, view.size() - kSuffix.size()), host) == std::string_view(base))
            return it->path();
    }
    return std::nullopt;
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return !path.empty() && path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool isValid(const PlistValue& value, int depth) {
    if (depth > kMaxPlistNestingDepth)
        return false;
    switch (value.kind()) {
    case PlistValue::Kind::Boolean:
    case PlistValue::Kind::Integer:
    case PlistValue::Kind::Real:
    case PlistValue::Kind::Date:
    case PlistValue::Kind::String:
    case PlistValue::Kind::Data: return true;
    case PlistValue::Kind::Array:
        for (const auto& item : *value.arrayValue())
            if (!isValid(item, depth + 1))
                return false;
        return true;
    case PlistValue::Kind::Dictionary:
        for (const auto& [key, item] : *value.dictionaryValue())
            if (!isValid(item, depth + 1))
                return false;
        return true;
    case PlistValue::Kind::SortedDictionary: {
        const auto& d = *value.sortedDictionaryValue();
        for (const auto& key : d.keys()) {
            const PlistValue* item = d.objectForKey(key);
            if (!item || !isValid(*item, depth + 1))
                return false;
        }
        return true;
    }
    case PlistValue::Kind::None:
    case PlistValue::Kind::Uid: return false;
    }
    return false;
}

}  // namespace

std::string userDefaultsClassName(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::None: return "(null)";
    case PlistValue::Kind::Boolean: return "Boolean";
    case PlistValue::Kind::Integer:
    case PlistValue::Kind::Real: return "Number";
    case PlistValue::Kind::Date: return "Date";
    case PlistValue::Kind::String: return "String";
    case PlistValue::Kind::Data: return "Data";
    case PlistValue::Kind::Array: return "Array";
    case PlistValue::Kind::Dictionary:
    case PlistValue::Kind::SortedDictionary: return "Dictionary";
    case PlistValue::Kind::Uid: return "UID";
    }
    return "(unknown)";
}

// --- the shared engine ---

TRVFileAccessUserDefaults* TRVFileAccessUserDefaults::userDefaults() {
    SharedSlot& slot = sharedSlot();
    if (slot.engine)
        return slot.engine.get();
    Configuration configuration;
    if (slot.configuration) {
        configuration = *slot.configuration;
    } else {
        std::string message;
        auto tree = PreferenceTree::resolve({}, &message);
        if (!tree)
            Log::write(LogLevel::Error, kClassName, message);
        else
            configuration.tree = std::move(*tree);
    }
    std::uint64_t code = 0;
    slot.engine = create(std::move(configuration), &code);
    slot.lastCode = code;
    return slot.engine.get();
}

void TRVFileAccessUserDefaults::configure(Configuration configuration) {
    releaseShared();
    sharedSlot().configuration = std::move(configuration);
}

void TRVFileAccessUserDefaults::releaseShared() { sharedSlot().engine.reset(); }

std::uint64_t TRVFileAccessUserDefaults::lastObjectCreationError() { return sharedSlot().lastCode; }

TRVFileAccessUserDefaults::TRVFileAccessUserDefaults(Configuration configuration) : config_(std::move(configuration)) {}

std::unique_ptr<TRVFileAccessUserDefaults> TRVFileAccessUserDefaults::create(Configuration configuration,
                                                                             std::uint64_t* errorCode) {
    // 1. The empty cache comes with the object.
    std::unique_ptr<TRVFileAccessUserDefaults> engine(new TRVFileAccessUserDefaults(std::move(configuration)));
    if (!engine->setUp(errorCode))
        return nullptr;
    return engine;
}

bool TRVFileAccessUserDefaults::setUp(std::uint64_t* errorCode) {
    auto fail = [&](std::uint64_t code, const char* message) {
        Log::write(LogLevel::Error, kClassName, message);
        if (errorCode)
            *errorCode = code;
        return false;
    };

    // 2. HOME.
    if (config_.tree.home.empty())
        return fail(1, "Could not determine real home directory path!");
    home_ = normalizedFolderPath(config_.tree.home);
    config_.tree.home = home_;
    config_.tree.systemRoot =
        config_.tree.systemRoot.empty() ? fs::path("/") : normalizedFolderPath(config_.tree.systemRoot);

    if (config_.observeFolders) {
        const bool watch = config_.watchFileSystem;
        // 3. The user's and the system's preference folders.
        if (auto folder = folderURLForAnyUser(false, true, std::nullopt))
            userObserver_ = TRVUserDefaultsFileObserver::initObservingFolderURL(*folder, this, watch);
        if (auto folder = folderURLForAnyUser(true, false, std::nullopt))
            systemObserver_ = TRVUserDefaultsFileObserver::initObservingFolderURL(*folder, this, watch);
        if (!userObserver_ || !systemObserver_)
            return fail(2, "could not create preference observers (FATAL).");

        // 4. The sandbox containers, made when missing.
        const fs::path containers = home_ / "Library" / "Containers";
        sandboxObserver_ = TRVUserDefaultsFileObserver::initObservingFolderURL(containers, this, watch);
        if (!sandboxObserver_) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(containers, ec)))
                return fail(3, "could not repair missing sandbox container (FATAL).");
            if (::mkdir(containers.c_str(), 0700) != 0)
                return fail(3, "could not repair missing sandbox container (FATAL).");
            sandboxObserver_ = TRVUserDefaultsFileObserver::initObservingFolderURL(containers, this, watch);
            if (!sandboxObserver_)
                return fail(4, "could not create container observer (FATAL).");
        }
    }

    // 5. Pending changes are written when the application ends.
    terminationSubscription_ = config_.notificationCenter->addObserver<ApplicationWillTerminateNotification>(
        [this](const ApplicationWillTerminateNotification&) { applicationWillTerminate(); });

    // 6. The global domain is read at once.
    persistentNonGlobalDomainValuesInSearchPathOrderForDomain(kNSGlobalDomain);

    // The settings store reads its persistent values through the engine whose search paths it
    // serves, unless another engine does that already.
    if (config_.settings && !config_.settings->engine())
        config_.settings->setEngine(this);

    // 7.
    if (errorCode)
        *errorCode = 0;
    return true;
}

TRVFileAccessUserDefaults::~TRVFileAccessUserDefaults() {
    terminationSubscription_.reset();
    synchronize();
    if (config_.settings && config_.settings->engine() == this)
        config_.settings->setEngine(nullptr);
    for (auto* observer : {&userObserver_, &systemObserver_, &sandboxObserver_})
        if (*observer)
            (*observer)->stopObserving();
}

// --- class operations ---

bool TRVFileAccessUserDefaults::isValidObjectForUserDefaults(const PlistValue& value) { return isValid(value, 0); }

const std::vector<std::string>& TRVFileAccessUserDefaults::legacyKeysForLocaleAccess() {
    static const std::vector<std::string> keys = {
        "NSAMPMDesignation",
        "NSCurrencySymbol",
        "NSDateFormatString",
        "NSDateTimeOrdering",
        "NSDecimalDigits",
        "NSDecimalSeparator",
        "NSEarlierTimeDesignations",
        "NSFormalName",
        "NSHourNameDesignations",
        "NSInternationalCurrencyString",
        "NSLanguageCode",
        "NSLanguageName",
        "NSLaterTimeDesignations",
        "NSLocaleCode",
        "NSMonthNameArray",
        "NSNegativeCurrencyFormatString",
        "NSNextDayDesignations",
        "NSNextNextDayDesignations",
        "NSPositiveCurrencyFormatString",
        "NSPriorDayDesignations",
        "NSShortDateFormatString",
        "NSShortMonthNameArray",
        "NSShortTimeDateFormatString",
        "NSShortWeekDayNameArray",
        "NSThisDayDesignations",
        "NSThousandsSeparator",
        "NSTimeDateFormatString",
        "NSTimeFormatString",
        "NSWeekDayNameArray",
        "NSYearMonthWeekDesignations",
        "NSParentContext",
    };
    return keys;
}

bool TRVFileAccessUserDefaults::isCompleteDefaultsAccessPossible() const {
    if (!config_.isRunningInSandbox || !config_.isRunningInSandbox())
        return true;
    if (home_.empty())
        return false;
    const fs::path library = config_.tree.system("/Library");
    for (const fs::path& folder :
         {home_ / "Library" / "Preferences", home_ / "Library" / "Containers", library / "Preferences"}) {
        std::error_code ec;
        auto status = fs::status(folder, ec);
        if (!fs::exists(status))
            continue;
        if (!fs::is_directory(status))
            return false;
        fs::directory_iterator it(folder, ec);
        if (ec)
            return false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
        }
        if (ec)
            return false;
    }
    return true;
}

// --- locations ---

std::optional<std::string> TRVFileAccessUserDefaults::hostIdentifierAsUUIDString() const {
    return config_.tree.effectiveHostIdentifier();
}

std::optional<fs::path> TRVFileAccessUserDefaults::folderURLForAnyUser(
    bool anyUser, bool anyHost, const std::optional<std::string>& container) const {
    if (anyUser && anyHost)
        return std::nullopt;
    if (anyUser)
        return config_.tree.system("/Library/Preferences");
    fs::path folder;
    if (container && !container->empty()) {
        if (!isSingleComponent(*container))
            return std::nullopt;
        folder = home_ / "Library" / "Containers" / *container / "Data" / "Library" / "Preferences";
    } else {
        folder = home_ / "Library" / "Preferences";
    }
    if (!anyHost)
        folder /= "ByHost";
    return folder;
}

std::optional<fs::path> TRVFileAccessUserDefaults::preferencesFileURLForDomain(
    const std::string& domain, bool anyUser, bool anyHost, const std::optional<std::string>& container) const {
    if (domain.empty() || domain.find('/') != std::string::npos || domain.find('\0') != std::string::npos)
        return std::nullopt;
    auto folder = folderURLForAnyUser(anyUser, anyHost, container);
    if (!folder)
        return std::nullopt;
    const std::string base = domain == kNSGlobalDomain ? kGlobalPreferencesName : domain;
    if (anyUser || anyHost)
        return *folder / (base + ".plist");
    auto host = hostIdentifierAsUUIDString();
    if (!host)
        return std::nullopt;  // a ByHost file without the computer's identifier has no name
    fs::path file = *folder / (base + "." + *host + ".plist");
    struct stat st {};
    if (isNetworkAddressHostIdentifier(*host) && ::lstat(file.c_str(), &st) != 0)
        if (auto other = byHostFileInOtherCase(*folder, base, *host))
            return other;
    return file;
}

std::optional<fs::path> TRVFileAccessUserDefaults::preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup(
    const std::string& group, const std::string& domain) const {
    if (!isSingleComponent(group) || domain.empty() || domain.find('/') != std::string::npos ||
        domain.find('\0') != std::string::npos)
        return std::nullopt;
    return home_ / "Library" / "Group Containers" / group / "Library" / "Preferences" / (domain + ".plist");
}

std::optional<AffectedDomain> TRVFileAccessUserDefaults::getAffectedDomain(const fs::path& url) const {
    if (url.empty() || !url.is_absolute())
        return std::nullopt;
    const std::string path = normalizedFolderPath(url).string();
    const std::string home = home_.string();
    const std::string root = config_.tree.systemRoot.string();

    bool inHome = false;
    std::string rest;
    if (startsWithFolder(path, home)) {
        inHome = true;
        rest = path.substr(home == "/" ? 0 : home.size());
    } else if (root == "/" || root.empty()) {
        rest = path;
    } else if (startsWithFolder(path, root)) {
        rest = path.substr(root.size());
    } else {
        return std::nullopt;
    }

    const std::string suffix = ".plist";
    if (rest.size() <= suffix.size() || rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;

    std::vector<std::string> components{"/"};
    for (std::size_t i = 1; i <= rest.size();) {
        std::size_t j = rest.find('/', i);
        if (j == std::string::npos)
            j = rest.size();
        if (j > i)
            components.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    if (components.size() < 4 || components[1] != "Library")
        return std::nullopt;

    std::optional<std::string> container;
    if (components[2] == "Containers") {
        if (components.size() < 8 || components[4] != "Data")
            return std::nullopt;
        container = components[3];
        components.erase(components.begin(), components.begin() + 4);
    }
    if (components[2] != "Preferences")
        return std::nullopt;

    AffectedDomain result;
    std::string file;
    if (components.size() > 3 && components[3] == "ByHost") {
        if (!inHome || components.size() != 5)
            return std::nullopt;
        file = components[4];
        result.anyHost = false;
    } else {
        if (components.size() != 4)
            return std::nullopt;
        file = components[3];
        result.anyHost = inHome;
    }

    if (file.size() <= suffix.size())
        return std::nullopt;
    std::string name = file.substr(0, file.size() - suffix.size());
    if (!result.anyHost && inHome) {
        auto host = hostIdentifierAsUUIDString();
        if (!host)
            return std::nullopt;
        const auto domain = domainOfByHostFileName(name, *host);
        if (!domain)
            return std::nullopt;  // another computer's file
        name.resize(domain->size());
    }
    result.domain = name == kGlobalPreferencesName ? std::string(kNSGlobalDomain) : name;
    result.anyUser = !inHome;
    result.container = container;
    return result;
}

bool TRVFileAccessUserDefaults::isSandboxProtectedDomain(const std::string& domain) const {
    if (domain.empty())
        return false;
    std::string container = domain;
    const std::string shared = ".LSSharedFileList";
    if (container.size() > shared.size() &&
        container.compare(container.size() - shared.size(), shared.size(), shared) == 0)
        container.resize(container.size() - shared.size());
    auto folder = folderURLForAnyUser(false, true, container);
    if (!folder || !isFolder(*folder))
        return false;
    auto file = preferencesFileURLForDomain(domain, false, true, domain);
    if (!file)
        return false;
    struct stat st {};
    return ::stat(file->c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<fs::path> TRVFileAccessUserDefaults::effectiveDestinationURLForWriteOperationAtURL(
    const fs::path& url) const {
    if (url.empty() || !url.is_absolute())
        return std::nullopt;
    std::error_code ec;
    if (!config_.tree.confinesLinks && !fs::is_symlink(fs::symlink_status(url, ec)))
        return url;
    // The link's final target, with every link on the way resolved; a missing target is
    // named as the last link points to it, so that a write makes it there. None when the
    // links lead out of the tree.
    return resolvedFileURL(url);
}

std::optional<fs::path> TRVFileAccessUserDefaults::managedPreferencesFile(const std::string& domain,
                                                                          bool perUser) const {
    if (domain.empty() || domain.find('/') != std::string::npos)
        return std::nullopt;
    const std::string base = domain == kNSGlobalDomain ? kGlobalPreferencesName : domain;
    fs::path folder = config_.tree.system("/Library/Managed Preferences");
    if (perUser) {
        if (!isSingleComponent(config_.tree.userName))
            return std::nullopt;
        folder /= config_.tree.userName;
    }
    return folder / (base + ".plist");
}

bool TRVFileAccessUserDefaults::objectIsForcedForKey(const std::string& key, const std::string& domain) const {
    if (key.empty() || domain.empty())
        return false;
    std::optional<PlistDictionary> forced;
    if (auto file = managedPreferencesFile(domain, false))
        forced = readDictionaryFile(*file);
    if (!forced)
        if (auto file = managedPreferencesFile(domain, true))
            forced = readDictionaryFile(*file);
    return forced && forced->objectForKey(key) != nullptr;
}

bool TRVFileAccessUserDefaults::objectIsForcedForKey(const std::string& key) const {
    return objectIsForcedForKey(key, config_.applicationDomain);
}

// --- positions ---

std::uint64_t TRVFileAccessUserDefaults::indexInNonGlobalSearchPathForAnyUser(bool anyUser, bool anyHost) {
    if (anyUser)
        return anyHost ? kNSNotFound : 2;
    return anyHost ? 1 : 0;
}

std::optional<PreferenceScope> TRVFileAccessUserDefaults::getScopesAnyUser(std::uint64_t position) {
    if (position > 2)
        return std::nullopt;
    return PreferenceScope{position == 2, position == 1};
}

}  // namespace orv
