#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/HostIdentifier.h"
#include "platform/Log.h"
#include "platform/TRVEnvironment.h"

using namespace orv;
namespace fs = std::filesystem;

namespace {

// Facts as a test gives them; counts what the checks asked.
class FakeFacts final : public EnvironmentFacts {
public:
    OperatingSystemVersion version{10, 15, 7};
    std::optional<UserRecord> record = UserRecord{"/Users/jo", "jo"};
    std::string platformHome = "/Users/jo";
    std::map<std::string, Listing> listings;
    fs::path temporary = "/private/var/folders/zz/abc123/T/";
    int probeMissingUntilAttempt = 0;  // stat fails (ENOENT) until this many preference writes
    std::optional<fs::path> bundle;
    bool hasBG = false;
    std::optional<std::uint64_t> flags;

    mutable int versionCalls = 0, listCalls = 0, statCalls = 0;
    std::vector<std::int64_t> writes;
    unsigned slept = 0;

    OperatingSystemVersion operatingSystemVersion() const override {
        ++versionCalls;
        return version;
    }
    std::optional<UserRecord> userRecord() const override { return record; }
    std::string homeDirectory() const override { return platformHome; }
    Listing listFolder(const fs::path& folder) const override {
        ++listCalls;
        auto it = listings.find(folder.string());
        return it == listings.end() ? Listing{false, 0, ENOENT} : it->second;
    }
    fs::path temporaryDirectory() const override { return temporary; }
    int statItem(const fs::path&) const override {
        ++statCalls;
        return static_cast<int>(writes.size()) >= probeMissingUntilAttempt ? 0 : ENOENT;
    }
    void setApplicationPreferenceNumber(const std::string& key, std::int64_t value) override {
        EXPECT_EQ(key, "_PrivacyPolicyCheck");
        writes.push_back(value);
    }
    void sleepMicroseconds(unsigned us) override { slept += us; }
    std::optional<fs::path> applicationBundlePath() const override { return bundle; }
    bool isFolder(const fs::path& p) const override { return hasBG && p.filename() == ".BG"; }
    std::optional<std::uint64_t> fileSystemFlags(const fs::path&) const override { return flags; }
};

struct Env {
    FakeFacts* facts;
    TRVEnvironment environment;
    Env() : Env(std::make_unique<FakeFacts>()) {}
    explicit Env(std::unique_ptr<FakeFacts> f) : facts(f.get()), environment(std::move(f)) {}
};

}  // namespace

TEST(Environment, VersionCodeAndMarketingName) {
    struct Row {
        OperatingSystemVersion version;
        std::int64_t code;
        const char* name;
    };
    const std::vector<Row> rows = {
        {{10, 14, 6}, 0x10E6, "macOS"},  {{10, 15, 0}, 0x10F0, "macOS"},   {{10, 15, 7}, 0x10F7, "macOS"},
        {{11, 2, 3}, 0x1123, "macOS"},   {{13, 0, 0}, 0x1300, "macOS"},    {{10, 11, 0}, 0x10B0, "OS X"},
        {{10, 8, 0}, 0x1080, "OS X"},    {{10, 7, 5}, 0x1075, "Mac OS X"}, {{10, 16, 0}, 0x1100, "macOS"},
        {{6, 1, 0}, 0x0610, "Mac OS X"},
    };
    for (const auto& r : rows) {
        Env env;
        env.facts->version = r.version;
        EXPECT_EQ(env.environment.operatingSystemVersionCode(), r.code)
            << r.version.majorVersion << "." << r.version.minorVersion;
        EXPECT_EQ(env.environment.operatingSystemMarketingName(), r.name);
        EXPECT_EQ(env.facts->versionCalls, 1);  // computed once
    }
}

TEST(Environment, TrueHomeAndSandbox) {
    LogCapture log;
    Env env;
    EXPECT_EQ(env.environment.pathOfTrueHomeFolder(), "/Users/jo");
    EXPECT_FALSE(env.environment.isRunningInSandbox());
    env.facts->platformHome = "/Users/jo/Library/Containers/com.example/Data";
    EXPECT_TRUE(env.environment.isRunningInSandbox());
    EXPECT_TRUE(log.lines().empty());

    env.facts->record = EnvironmentFacts::UserRecord{"/Users/\xff", "jo"};
    EXPECT_FALSE(env.environment.pathOfTrueHomeFolder());
    EXPECT_EQ(log.texts().back(), "TRVApplicationDelegate: Failed to get UNIX home folder path!");
    env.facts->record.reset();
    EXPECT_FALSE(env.environment.pathOfTrueHomeFolder());
    EXPECT_EQ(log.texts().back(), "TRVApplicationDelegate: Failed to access UNIX user account!");
    EXPECT_EQ(log.lines().back().level, LogLevel::Error);
    EXPECT_TRUE(env.environment.isRunningInSandbox());  // no true home counts as sandboxed
}

TEST(Environment, FullDiskAccessPolicy) {
    {  // older than 10.14: granted without touching anything
        Env env;
        env.facts->version = {10, 13, 6};
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccess(), PrivacyPolicy::Granted);
        EXPECT_EQ(env.facts->listCalls + env.facts->statCalls, 0);
    }
    {  // 10.14 lists the directory-service folder
        Env env;
        env.facts->version = {10, 14, 6};
        env.facts->listings["/var/db/dslocal/nodes"] = {false, 0, EACCES};
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccess(), PrivacyPolicy::NotGranted);
        env.facts->listings["/var/db/dslocal/nodes"] = {true, 2, 0};
        // Cached: later calls never probe again.
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccess(), PrivacyPolicy::NotGranted);
        EXPECT_EQ(env.facts->listCalls, 1);
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessMojave(), PrivacyPolicy::Granted);
        env.facts->listings["/var/db/dslocal/nodes"] = {true, 0, 0};  // empty but readable
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessMojave(), PrivacyPolicy::Undetermined);
        env.facts->listings["/var/db/dslocal/nodes"] = {false, 0, EIO};
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessMojave(), PrivacyPolicy::Undetermined);
    }
    {  // 10.15 and later: the temporary items folder, empty counts as granted
        Env env;
        env.facts->listings["/private/var/folders/zz/abc123/T/TemporaryItems"] = {true, 0, 0};
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccess(), PrivacyPolicy::Granted);
        EXPECT_TRUE(env.facts->writes.empty());
        env.facts->listings["/private/var/folders/zz/abc123/T/TemporaryItems"] = {false, 0, EPERM};
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessCatalina(), PrivacyPolicy::NotGranted);
    }
}

TEST(Environment, NewerProbeTriggersTheProbeFolderAndGivesUp) {
    LogCapture log;
    {  // appears after three writes
        Env env;
        env.facts->probeMissingUntilAttempt = 3;
        env.facts->listings["/private/var/folders/zz/abc123/T/TemporaryItems"] = {true, 1, 0};
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessCatalina(), PrivacyPolicy::Granted);
        EXPECT_EQ(env.facts->writes, (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(env.facts->slept, 750000u);
        EXPECT_EQ(log.texts()[0],
                  "TRVApplicationDelegate: User privacy check item does not exist. Triggering creation (code 2, "
                  "attempt 1).");
    }
    log.clear();
    {  // never appears: 39 writes, 9.75 s, then the fault
        Env env;
        env.facts->probeMissingUntilAttempt = 1000;
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessCatalina(), PrivacyPolicy::Undetermined);
        EXPECT_EQ(env.facts->writes.size(), 39u);
        EXPECT_EQ(env.facts->slept, 9750000u);
        EXPECT_EQ(log.lines().back().level, LogLevel::Fault);
        EXPECT_EQ(log.texts().back(),
                  "TRVApplicationDelegate: FAILURE: User privacy check could not be performed. Giving up.");
    }
    log.clear();
    {  // no "T" component: 0 without any write
        Env env;
        env.facts->temporary = "/tmp/user";
        EXPECT_EQ(env.environment.privacyPolicyOfCurrentUserForFullDiskAccessCatalina(), PrivacyPolicy::Undetermined);
        EXPECT_TRUE(env.facts->writes.empty());
        EXPECT_EQ(log.texts().back(),
                  "TRVApplicationDelegate: Could not determine general temporary folder for user. "
                  "Possible OS compatibility problem!");
    }
}

TEST(Environment, DistributionImage) {
    LogCapture log;
    Env env;
    EXPECT_FALSE(env.environment.isApplicationRunningFromDistributionImage());  // not a bundle
    env.facts->bundle = "/Volumes/Orvendal/Orvendal.app";
    env.facts->hasBG = true;
    env.facts->flags = 0x201001;
    EXPECT_TRUE(env.environment.isApplicationRunningFromDistributionImage());
    EXPECT_EQ(log.texts().back(),
              "TRVApplicationDelegate: Application is currently stored at '/Volumes/Orvendal' which looks like a "
              "distribution DMG.");
    env.facts->flags = 0x1001;  // writable or owned: no
    EXPECT_FALSE(env.environment.isApplicationRunningFromDistributionImage());
    env.facts->flags = 0x201000;
    EXPECT_FALSE(env.environment.isApplicationRunningFromDistributionImage());
    env.facts->flags = 0x201001;
    env.facts->hasBG = false;
    EXPECT_FALSE(env.environment.isApplicationRunningFromDistributionImage());
}

TEST(Environment, LinuxFacts) {
    TRVEnvironment linux(makeLinuxEnvironmentFacts());
    EXPECT_FALSE(linux.isRunningInSandbox());
    EXPECT_TRUE(linux.pathOfTrueHomeFolder());
    EXPECT_EQ(linux.privacyPolicyOfCurrentUserForFullDiskAccess(), PrivacyPolicy::Granted);
    EXPECT_FALSE(linux.isApplicationRunningFromDistributionImage());
    EXPECT_GT(linux.operatingSystemVersionCode(), 0);
}

TEST(HostIdentifier, MachineIdAsUUIDText) {
    EXPECT_EQ(normalizedHostIdentifier("0123456789abcdef0123456789abcdef\n"), "01234567-89AB-CDEF-0123-456789ABCDEF");
    EXPECT_EQ(normalizedHostIdentifier("8e5c2b1a-3d4f-4a6b-9c7d-0e1f2a3b4c5d"), "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D");
    // The network address older systems name ByHost files with, in the lower case they write.
    EXPECT_EQ(normalizedHostIdentifier("001B63AFF4C4"), "001b63aff4c4");
    EXPECT_EQ(normalizedHostIdentifier(" 001b63aFF4c4\n"), "001b63aff4c4");
    for (const char* bad : {"", "0123", "0123456789abcdef0123456789abcdeg", "8e5c2b1a3d4f-4a6b-9c7d-0e1f2a3b4c5d-",
                            "8e5c2b1a-3d4f-4a6b-9c7d-0e1f2a3b4c5dx", "8e5c2b1a+3d4f-4a6b-9c7d-0e1f2a3b4c5d",
                            "001b63aff4c", "001b63aff4cg", "001b63aff4c4a", "00:1b:63:af:f4:c4"})
        EXPECT_FALSE(normalizedHostIdentifier(bad)) << bad;

    // A network address matches a file name in any case, a UUID exactly.
    const struct {
        const char* name;
        const char* identifier;
        std::optional<std::string_view> domain;
    } names[] = {
        {"com.apple.x.001b63aff4c4", "001b63aff4c4", "com.apple.x"},
        {"com.apple.x.001B63AFF4C4", "001b63aff4c4", "com.apple.x"},
        {".GlobalPreferences.001B63aff4c4", "001b63aff4c4", ".GlobalPreferences"},
        {"com.apple.x.001b63aff4c5", "001b63aff4c4", std::nullopt},
        {"com.apple.x001b63aff4c4", "001b63aff4c4", std::nullopt},
        {".001b63aff4c4", "001b63aff4c4", std::nullopt},
        {"x.8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D", "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D", "x"},
        {"x.8e5c2b1a-3d4f-4a6b-9c7d-0e1f2a3b4c5d", "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D", std::nullopt},
    };
    for (const auto& row : names)
        EXPECT_EQ(domainOfByHostFileName(row.name, row.identifier), row.domain) << row.name;

    const fs::path file = fs::temp_directory_path() / "orv-machine-id-test";
    ASSERT_TRUE(writeFileAtomically(file, "00112233445566778899aabbccddeeff\n"));
    EXPECT_EQ(readHostIdentifier(file), "00112233-4455-6677-8899-AABBCCDDEEFF");
    fs::remove(file);
    EXPECT_FALSE(readHostIdentifier(file));

    setHostIdentifierOverride("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(currentHostIdentifier(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    setHostIdentifierOverride(std::nullopt);
    EXPECT_EQ(currentHostIdentifier(), readHostIdentifier("/etc/machine-id").has_value()
                                           ? readHostIdentifier("/etc/machine-id")
                                           : readHostIdentifier("/var/lib/dbus/machine-id"));
}
