#pragma once
// Facts about the machine and the user that the application needs before it touches preference
// files: the system version, the user's real home, the sandbox test, full disk access and
// whether the application was started from its distribution image. Each check is computed from
// facts that an EnvironmentFacts provider supplies, so tests can give any facts; the Linux
// provider answers from the running system.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orv {

struct OperatingSystemVersion {
    std::int64_t majorVersion = 0;
    std::int64_t minorVersion = 0;
    std::int64_t patchVersion = 0;
};

// Full-disk-access policy.
enum class PrivacyPolicy : int { Undetermined = 0, NotGranted = 1, Granted = 2 };

class EnvironmentFacts {
public:
    virtual ~EnvironmentFacts() = default;

    virtual OperatingSystemVersion operatingSystemVersion() const = 0;

    // The user database's record of the process's real user: the raw bytes of its home field
    // and its short name. None when there is no record.
    struct UserRecord {
        std::string homeDirectory;
        std::string shortName;
    };
    virtual std::optional<UserRecord> userRecord() const = 0;
    // The home folder the platform reports for the process (inside a sandbox: the container).
    virtual std::string homeDirectory() const = 0;

    // A folder listing: the number of entries, or the errno of the failure.
    struct Listing {
        bool ok = false;
        std::size_t entryCount = 0;
        int errnoValue = 0;
    };
    virtual Listing listFolder(const std::filesystem::path& folder) const = 0;
    virtual std::filesystem::path temporaryDirectory() const = 0;
    // 0 when the item exists, else the errno of the failed stat.
    virtual int statItem(const std::filesystem::path& path) const = 0;
    // Stores a number in the application's own preferences and synchronises them.
    virtual void setApplicationPreferenceNumber(const std::string& key, std::int64_t value) = 0;
    virtual void sleepMicroseconds(unsigned microseconds) = 0;

    // The running application bundle; none when the application is not a bundle.
    virtual std::optional<std::filesystem::path> applicationBundlePath() const = 0;
    virtual bool isFolder(const std::filesystem::path& path) const = 0;
    // The mount flags of the file system holding the path (MNT_RDONLY 0x1, MNT_LOCAL 0x1000,
    // MNT_IGNORE_OWNERSHIP 0x200000); none when they cannot be read.
    virtual std::optional<std::uint64_t> fileSystemFlags(const std::filesystem::path& path) const = 0;
};

// The running Linux system: the kernel release as the version, no privacy controls, never on a
// distribution image.
std::unique_ptr<EnvironmentFacts> makeLinuxEnvironmentFacts();

class TRVEnvironment {
public:
    explicit TRVEnvironment(std::unique_ptr<EnvironmentFacts> facts);
    // The process-wide checks over the running system.
    static TRVEnvironment& shared();

    EnvironmentFacts& facts() { return *facts_; }

    // (major / 10) * 0x1000 + (major % 10) * 0x100 + minor * 0x10 + patch; computed once.
    std::int64_t operatingSystemVersionCode();
    // "Mac OS X" below 0x1080, "OS X" below 0x10C0, else "macOS".
    std::string operatingSystemMarketingName();

    // The home folder of the user database for the real user id, also inside a sandbox.
    std::optional<std::string> pathOfTrueHomeFolder() const;
    // The user's short login name from the user database; none without a record.
    std::optional<std::string> userName() const;
    bool isRunningInSandbox() const;

    PrivacyPolicy privacyPolicyOfCurrentUserForFullDiskAccess();
    PrivacyPolicy privacyPolicyOfCurrentUserForFullDiskAccessMojave();
    PrivacyPolicy privacyPolicyOfCurrentUserForFullDiskAccessCatalina();

    bool isApplicationRunningFromDistributionImage() const;

private:
    std::unique_ptr<EnvironmentFacts> facts_;
    std::int64_t versionCode_ = 0x999;  // not yet computed
    std::optional<PrivacyPolicy> privacyPolicy_;
};

}  // namespace orv
