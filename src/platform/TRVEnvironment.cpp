#include "platform/TRVEnvironment.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Log.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDelegateClass = "TRVApplicationDelegate";

// "6.1.0-18-amd64" gives 6, 1, 0: leading decimal fields separated by dots.
OperatingSystemVersion parseRelease(const char* release) {
    std::int64_t fields[3] = {0, 0, 0};
    const char* p = release;
    for (int i = 0; i < 3; ++i) {
        if (*p < '0' || *p > '9')
            break;
        std::int64_t n = 0;
        while (*p >= '0' && *p <= '9' && n < 1000000)
            n = n * 10 + (*p++ - '0');
        fields[i] = n;
        if (*p != '.')
            break;
        ++p;
    }
    return {fields[0], fields[1], fields[2]};
}

class LinuxEnvironmentFacts final : public EnvironmentFacts {
public:
    OperatingSystemVersion operatingSystemVersion() const override {
        struct utsname u {};
        if (::uname(&u) != 0)
            return {};
        return parseRelease(u.release);
    }

    std::optional<UserRecord> userRecord() const override {
        struct passwd* pw = ::getpwuid(::getuid());
        if (!pw)
            return std::nullopt;
        return UserRecord{pw->pw_dir ? pw->pw_dir : "", pw->pw_name ? pw->pw_name : ""};
    }

    // Linux has no application sandbox that moves the home folder: the platform's home is the
    // user database's one.
    std::string homeDirectory() const override {
        auto record = userRecord();
        return record ? record->homeDirectory : std::string();
    }

    Listing listFolder(const fs::path& folder) const override {
        DIR* d = ::opendir(folder.c_str());
        if (!d)
            return {false, 0, errno};
        std::size_t count = 0;
        errno = 0;
        while (struct dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ++count;
        }
        int err = errno;
        ::closedir(d);
        if (err != 0)
            return {false, 0, err};
        return {true, count, 0};
    }

    fs::path temporaryDirectory() const override {
        const char* t = std::getenv("TMPDIR");
        return t && *t ? fs::path(t) : fs::path("/tmp");
    }

    int statItem(const fs::path& path) const override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? 0 : errno;
    }

    // There is no preferences service here whose writes make the probe folder appear; the
    // probe is not reached on Linux anyway (its version is below the probing versions).
    void setApplicationPreferenceNumber(const std::string&, std::int64_t) override {}

    void sleepMicroseconds(unsigned microseconds) override { ::usleep(microseconds); }

    std::optional<fs::path> applicationBundlePath() const override { return std::nullopt; }

    bool isFolder(const fs::path& path) const override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    std::optional<std::uint64_t> fileSystemFlags(const fs::path& path) const override {
        struct statvfs s {};
        if (::statvfs(path.c_str(), &s) != 0)
            return std::nullopt;
        // Linux knows no "local" or "ownership ignored" flags, so no folder ever looks like a
        // mounted distribution image.
        return (s.f_flag & ST_RDONLY) ? 0x1u : 0u;
    }
};

PrivacyPolicy policyForListingError(int errnoValue) {
    // The platform's file-read-no-permission error.
    return (errnoValue == EACCES || errnoValue == EPERM) ? PrivacyPolicy::NotGranted : PrivacyPolicy::Undetermined;
}

}  // namespace

std::unique_ptr<EnvironmentFacts> makeLinuxEnvironmentFacts() { return std::make_unique<LinuxEnvironmentFacts>(); }

TRVEnvironment::TRVEnvironment(std::unique_ptr<EnvironmentFacts> facts) : facts_(std::move(facts)) {}

TRVEnvironment& TRVEnvironment::shared() {
    static TRVEnvironment environment(makeLinuxEnvironmentFacts());
    return environment;
}

std::int64_t TRVEnvironment::operatingSystemVersionCode() {
    if (versionCode_ == 0x999) {
        OperatingSystemVersion v = facts_->operatingSystemVersion();
        versionCode_ =
            (v.majorVersion / 10) * 0x1000 + (v.majorVersion % 10) * 0x100 + v.minorVersion * 0x10 + v.patchVersion;
    }
    return versionCode_;
}

std::string TRVEnvironment::operatingSystemMarketingName() {
    std::int64_t code = operatingSystemVersionCode();
    if (code < 0x1080)
        return "Mac OS X";
    if (code < 0x10C0)
        return "OS X";
    return "macOS";
}

std::optional<std::string> TRVEnvironment::pathOfTrueHomeFolder() const {
    auto record = facts_->userRecord();
    if (!record) {
        Log::write(LogLevel::Error, kDelegateClass, "Failed to access UNIX user account!");
        return std::nullopt;
    }
    if (!isValidUTF8(record->homeDirectory)) {
        Log::write(LogLevel::Error, kDelegateClass, "Failed to get UNIX home folder path!");
        return std::nullopt;
    }
    return record->homeDirectory;
}

std::optional<std::string> TRVEnvironment::userName() const {
    auto record = facts_->userRecord();
    if (!record || record->shortName.empty())
        return std::nullopt;
    return record->shortName;
}

bool TRVEnvironment::isRunningInSandbox() const {
    auto home = pathOfTrueHomeFolder();
    return !home || *home != facts_->homeDirectory();
}

PrivacyPolicy TRVEnvironment::privacyPolicyOfCurrentUserForFullDiskAccess() {
    if (privacyPolicy_)
        return *privacyPolicy_;
    std::int64_t code = operatingSystemVersionCode();
    PrivacyPolicy policy;
    if (code < 0x10E0)
        policy = PrivacyPolicy::Granted;
    else if (code >= 0x10F0)
        policy = privacyPolicyOfCurrentUserForFullDiskAccessCatalina();
    else
        policy = privacyPolicyOfCurrentUserForFullDiskAccessMojave();
    privacyPolicy_ = policy;
    return policy;
}

PrivacyPolicy TRVEnvironment::privacyPolicyOfCurrentUserForFullDiskAccessMojave() {
    auto listing = facts_->listFolder("/var/db/dslocal/nodes");
    if (listing.ok && listing.entryCount > 0)
        return PrivacyPolicy::Granted;
    if (listing.ok)
        return PrivacyPolicy::Undetermined;
    return policyForListingError(listing.errnoValue);
}

PrivacyPolicy TRVEnvironment::privacyPolicyOfCurrentUserForFullDiskAccessCatalina() {
    fs::path base;
    bool found = false;
    for (const auto& component : facts_->temporaryDirectory()) {
        if (component.empty())
            continue;  // a trailing separator gives an empty last component
        base /= component;
        if (component == "T") {
            found = true;
            break;
        }
    }
    if (!found) {
        Log::write(LogLevel::Error, kDelegateClass,
                   "Could not determine general temporary folder for user. Possible OS compatibility problem!");
        return PrivacyPolicy::Undetermined;
    }
    const fs::path probe = base / "TemporaryItems";
    if (int err = facts_->statItem(probe); err != 0) {
        for (std::uint64_t attempt = 1;; ++attempt) {
            if (attempt >= 40) {
                Log::write(LogLevel::Fault, kDelegateClass,
                           "FAILURE: User privacy check could not be performed. Giving up.");
                return PrivacyPolicy::Undetermined;
            }
            Log::write(LogLevel::Default, kDelegateClass,
                       "User privacy check item does not exist. Triggering creation (code " + std::to_string(err) +
                           ", attempt " + std::to_string(attempt) + ").");
            facts_->setApplicationPreferenceNumber("_PrivacyPolicyCheck", static_cast<std::int64_t>(attempt));
            facts_->sleepMicroseconds(250000);
            err = facts_->statItem(probe);
            if (err == 0)
                break;
        }
    }
    auto listing = facts_->listFolder(probe);
    if (listing.ok)
        return PrivacyPolicy::Granted;
    return policyForListingError(listing.errnoValue);
}

bool TRVEnvironment::isApplicationRunningFromDistributionImage() const {
    auto bundle = facts_->applicationBundlePath();
    if (!bundle)
        return false;
    const fs::path folder = bundle->parent_path();
    if (!facts_->isFolder(folder / ".BG"))
        return false;
    auto flags = facts_->fileSystemFlags(folder);
    constexpr std::uint64_t kImageFlags = 0x1 | 0x1000 | 0x200000;
    if (!flags || (*flags & kImageFlags) != kImageFlags)
        return false;
    Log::write(LogLevel::Default, kDelegateClass,
               "Application is currently stored at '" + folder.string() + "' which looks like a distribution DMG.");
    return true;
}

}  // namespace orv
