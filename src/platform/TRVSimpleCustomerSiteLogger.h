#pragma once
// Diagnostic reports on a user's machine, written only when the user (or someone from support
// guiding the user) switches them on for some subsystems or categories, through a switch file on
// the desktop or the application's settings. Switched off, a log call costs one test.
//
// Switched on, every log opened for an active subsystem or category gets a numbered tag (0 is the
// general log, 1, 2, 3 ... in order of opening, -1 logs nothing); its lines go to the system log
// at debug level and into one report file per run, each with a timestamp, the log's own line
// number and the log's identifier ("Subsystem-category"). The report is closed with a final line
// when the application terminates.
//
// Report files are made for this run only: a name that is taken (a file or a link planted there)
// moves on to the next number, nothing is truncated or followed, and the file is readable by the
// user alone. Every line is flushed as it is written, so a crash loses none. A report stops at
// kReportSizeLimit with a line that says so; later lines reach the system log only.
//
// This layer reads no property lists: the switch data comes in already read, through the
// configuration's hooks. Main thread only; nothing here is safe for concurrent use.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DesktopFolder.h"
#include "platform/NotificationCenter.h"

namespace orv {

// The key of the switch data, in the switch file and in the application's settings.
inline constexpr const char* kSCSLEnableKey = "SCSLEnable";
// Keeps a forgotten switch from filling the disk.
inline constexpr std::uint64_t kReportSizeLimit = std::uint64_t(16) << 20;

class TRVSimpleCustomerSiteLogger {
public:
    // The value found under "SCSLEnable".
    struct Switch {
        // Any other value switches nothing on.
        bool isDictionary = false;
        // The string elements of "Subsystems" and "Categories"; none when missing or not an array.
        std::optional<std::vector<std::string>> subsystems;
        std::optional<std::vector<std::string>> categories;
        // "DisableReportFile" when it is a number.
        std::optional<bool> disableReportFile;
        bool operator==(const Switch&) const = default;
    };

    struct Configuration {
        // The user's desktop folder; none when there is none.
        std::function<std::optional<std::filesystem::path>()> desktopFolder = [] { return desktopFolderPath(); };
        // The switch file's name is this with the extension "plist".
        std::string bundleIdentifier = "com.veltran.app.orvendal";
        // "SCSLEnable" of the switch file; none when the file is missing, unreadable, not a
        // dictionary or without the key. Unset: there is no switch file.
        std::function<std::optional<Switch>(const std::filesystem::path&)> readSwitchFile;
        // "SCSLEnable" of the application's settings; none when they have no such value.
        std::function<std::optional<Switch>()> applicationSetting;
        // Asked when the report is made.
        std::function<std::string()> applicationName = [] { return std::string("TRV Generic Application"); };
        std::function<bool()> isRunningInSandbox = [] { return false; };
        // Where the report goes in a sandbox or without a desktop folder.
        std::filesystem::path temporaryFolder = "/tmp";
        NotificationCenter* notificationCenter = &NotificationCenter::defaultCenter();
        std::uint64_t reportSizeLimit = kReportSizeLimit;
    };

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using FileStream = std::unique_ptr<std::FILE, FileCloser>;
    struct ReportFile {
        FileStream stream;
        std::filesystem::path path;
        explicit operator bool() const { return stream != nullptr; }
    };

    // Reads the switch data once; changes take effect at the next launch.
    explicit TRVSimpleCustomerSiteLogger(Configuration configuration);
    // Closes the report without the termination line.
    ~TRVSimpleCustomerSiteLogger();
    TRVSimpleCustomerSiteLogger(const TRVSimpleCustomerSiteLogger&) = delete;
    TRVSimpleCustomerSiteLogger& operator=(const TRVSimpleCustomerSiteLogger&) = delete;

    // The one instance of the process, made on first use with the configuration given to
    // setSharedConfiguration (or the default one: no switch file, no settings).
    static TRVSimpleCustomerSiteLogger& sharedLogger();
    // False, changing nothing, when the shared logger is made already.
    static bool setSharedConfiguration(Configuration configuration);
    // Puts another logger in the shared place and gives back the one that was there (none
    // when none was made); tests put their own in place and restore the previous one after.
    static TRVSimpleCustomerSiteLogger* replaceSharedLogger(TRVSimpleCustomerSiteLogger* logger);

    bool isEnabled() const { return isEnabled_; }
    bool isLogFileDisabled() const { return isLogFileDisabled_; }
    bool isLoggingActiveForSubsystem(const std::string& subsystem) const;
    bool isLoggingActiveForCategory(const std::string& category) const;
    // "Subsystem-category"; none when either is empty.
    static std::optional<std::string> logIdentifierForSubsystem(std::string_view subsystem, std::string_view category);

    // The tag of the log: its existing tag when open, a new one otherwise; -1 when there is no
    // identifier or neither the subsystem nor the category is active.
    std::int64_t beginLoggingForSubsystem(std::string_view subsystem, std::string_view category);
    // The message goes unredacted to the system log, so it must hold nothing private. A tag
    // that is not open, -1 and an empty message write nothing.
    void log(std::int64_t tag, std::string_view privacySafeMessageLine) {
        if (isEnabled_)
            writeLine(tag, privacySafeMessageLine);
    }
    // Nothing for the general log or a tag that is not open. A later begin of the same log gets
    // a new tag and counts its lines from 1 again.
    void endLoggingWithTag(std::int64_t tag);
    void synchronizeLog();

    // Ends every open log, writes the termination line and closes the report. Runs on the
    // application-will-terminate notification; later lines reach the system log only.
    void applicationWillTerminate();

    // A new report file in the report folder; an empty one when none can be made.
    ReportFile createNewLogFile() const;
    // The switch file; none without a desktop folder.
    std::optional<std::filesystem::path> pathOfActivationFile() const;
    // The desktop folder, or the temporary folder in a sandbox or when the desktop folder is
    // missing.
    std::filesystem::path reportFolder() const;
    // The report of this run once it is made.
    const std::optional<std::filesystem::path>& reportFilePath() const { return reportPath_; }

private:
    struct SystemLogChannel {
        std::string name;  // "subsystem/category", before every line
    };

    void writeLine(std::int64_t tag, std::string_view message);
    void writeReportLine(const std::string& identifier, std::string_view message);
    void cutReport();
    void closeReport();

    bool isEnabled_ = false;
    bool isLogFileDisabled_ = false;
    std::unordered_set<std::string> activeSubsystems_;
    std::unordered_set<std::string> activeCategories_;
    std::unordered_map<std::string, std::int64_t> logTagsByIdentifiers_;
    // Ordered, so that the logs end in the order they began.
    std::map<std::int64_t, std::string> identifiersByLogTags_;
    std::unordered_map<std::string, std::uint64_t> linesByIdentifiers_;
    std::int64_t lastTag_ = 0;
    FileStream logFile_;
    std::unordered_map<std::string, SystemLogChannel> osLogsByIdentifiers_;

    Configuration config_;
    std::optional<std::filesystem::path> reportPath_;
    std::uint64_t reportBytes_ = 0;
    // No report file is made any more: the report reached its limit, or the application ends.
    bool reportClosed_ = false;
    Subscription terminationSubscription_;
};

}  // namespace orv
