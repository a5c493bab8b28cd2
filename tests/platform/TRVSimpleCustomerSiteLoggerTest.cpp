#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/ApplicationNotifications.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TRVSimpleCustomerSiteLogger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Logger = TRVSimpleCustomerSiteLogger;
using Strings = std::vector<std::string>;

Logger::Switch switchOn(std::optional<Strings> subsystems, std::optional<Strings> categories,
                        std::optional<bool> disableReportFile = std::nullopt) {
    return Logger::Switch{true, std::move(subsystems), std::move(categories), disableReportFile};
}

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The report's lines without their timestamps, each timestamp checked on the way.
Strings reportLines(const fs::path& file) {
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d )");
    Strings lines;
    std::istringstream in(contents(file));
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        lines.push_back(line.substr(20));
    }
    return lines;
}

Strings debugLines(const LogCapture& capture) {
    Strings lines;
    for (const auto& line : capture.lines())
        if (line.level == LogLevel::Debug)
            lines.push_back(line.text);
    return lines;
}

class TRVSimpleCustomerSiteLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orv-scsl-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        desktop = root / "Desktop";
        temporary = root / "tmp";
        fs::create_directories(desktop);
        fs::create_directories(temporary);
    }
    void TearDown() override { fs::remove_all(root); }

    Logger::Configuration configuration(std::optional<Logger::Switch> fileSwitch,
                                        std::optional<Logger::Switch> setting = std::nullopt) {
        Logger::Configuration c;
        c.desktopFolder = [this] { return std::optional<fs::path>(desktop); };
        c.readSwitchFile = [this, fileSwitch](const fs::path& file) {
            switchFilesRead.push_back(file);
            return fileSwitch;
        };
        c.applicationSetting = [setting] { return setting; };
        c.applicationName = [] { return std::string("Orvendal"); };
        c.isRunningInSandbox = [this] { return sandbox; };
        c.temporaryFolder = temporary;
        c.notificationCenter = &center;
        return c;
    }
    Logger::Configuration startupOn() { return configuration(switchOn(Strings{"Application"}, Strings{})); }

    static std::size_t entries(const fs::path& folder) {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path root, desktop, temporary;
    bool sandbox = false;
    std::vector<fs::path> switchFilesRead;
    NotificationCenter center;
};

TEST_F(TRVSimpleCustomerSiteLoggerTest, WithoutSwitchNothingIsLoggedAndNoReportIsMade) {
    LogCapture capture;
    Logger logger(configuration(std::nullopt, std::nullopt));
    EXPECT_EQ(switchFilesRead, std::vector<fs::path>{desktop / "com.veltran.app.orvendal.plist"});
    EXPECT_FALSE(logger.isEnabled());
    for (const auto& [subsystem, category] : {std::pair{"Application", "startup"}, {"General", "x"}, {"", ""}})
        EXPECT_EQ(logger.beginLoggingForSubsystem(subsystem, category), -1);
    logger.log(0, "general");
    logger.log(1, "one");
    logger.applicationWillTerminate();
    EXPECT_EQ(entries(desktop), 0u);
    EXPECT_EQ(entries(temporary), 0u);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, SwitchDataDecidesWhatIsActive) {
    const Logger::Switch notADictionary{};
    const struct {
        const char* name;
        std::optional<Logger::Switch> file, setting;
        std::vector<std::tuple<const char*, const char*, std::int64_t>> begins;
    } cases[] = {
        {"subsystem, no categories",
         switchOn(Strings{"Application"}, Strings{}),
         std::nullopt,
         {{"Application", "startup", 1}, {"Application", "update", 2}, {"Engine", "startup", -1}}},
        {"category, no subsystems",
         switchOn(Strings{}, Strings{"startup"}),
         std::nullopt,
         {{"Engine", "startup", 1}, {"Application", "update", -1}}},
        {"categories missing",
         switchOn(Strings{"Application"}, std::nullopt),
         std::nullopt,
         {{"Application", "startup", -1}}},
        {"subsystems missing",
         switchOn(std::nullopt, Strings{"startup"}),
         std::nullopt,
         {{"Application", "startup", -1}}},
        {"both lists empty", switchOn(Strings{}, Strings{}), std::nullopt, {{"Application", "startup", -1}}},
        {"no identifier without both parts",
         switchOn(Strings{"Application"}, Strings{"startup"}),
         std::nullopt,
         {{"Application", "", -1}, {"", "startup", -1}}},
        {"file wins even when it switches nothing on",
         notADictionary,
         switchOn(Strings{"Application"}, Strings{}),
         {{"Application", "startup", -1}}},
        {"setting without file",
         std::nullopt,
         switchOn(Strings{"Application"}, Strings{}),
         {{"Application", "startup", 1}}},
    };
    for (const auto& c : cases) {
        Logger logger(configuration(c.file, c.setting));
        for (const auto& [subsystem, category, tag] : c.begins)
            EXPECT_EQ(logger.beginLoggingForSubsystem(subsystem, category), tag)
                << c.name << ": " << subsystem << "-" << category;
    }
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, TagsPerIdentifier) {
    Logger logger(startupOn());
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "startup"), 1);
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "startup"), 1);
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "update"), 2);
    logger.endLoggingWithTag(1);
    logger.endLoggingWithTag(0);   // the general log stays open
    logger.endLoggingWithTag(99);  // never open
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "startup"), 3);
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "update"), 2);
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, ReportLinesAndSystemLogLines) {
    LogCapture capture;
    Logger logger(startupOn());
    const std::int64_t startup = logger.beginLoggingForSubsystem("Application", "startup");
    logger.log(startup, "First");
    logger.log(0, "General one");
    const std::int64_t cache = logger.beginLoggingForSubsystem("Application", "cache");
    logger.log(cache, "x");
    logger.log(startup, "Second");
    logger.log(-1, "nowhere");
    logger.log(7, "nowhere");
    logger.log(startup, "");
    logger.endLoggingWithTag(cache);
    // Reopened: its lines count from 1 again.
    logger.log(logger.beginLoggingForSubsystem("Application", "cache"), "y");
    center.post(ApplicationWillTerminateNotification{});

    const fs::path report = desktop / "Orvendal-Report.txt";
    EXPECT_EQ(logger.reportFilePath(), report);
    EXPECT_EQ(reportLines(report), (Strings{
                                       "00001 [Application-startup]: --- Begin of log Application-startup ---",
                                       "00002 [Application-startup]: First",
                                       "00001 [General]: General one",
                                       "00001 [Application-cache]: --- Begin of log Application-cache ---",
                                       "00002 [Application-cache]: x",
                                       "00003 [Application-startup]: Second",
                                       "00003 [Application-cache]: --- End of log Application-cache ---",
                                       "00001 [Application-cache]: --- Begin of log Application-cache ---",
                                       "00002 [Application-cache]: y",
                                       "00004 [Application-startup]: --- End of log Application-startup ---",
                                       "00003 [Application-cache]: --- End of log Application-cache ---",
                                       "00002 [General]: Application entered termination phase. [2] EOF.",
                                   }));
    // Begin lines come before a log's system channel exists.
    EXPECT_EQ(debugLines(capture), (Strings{
                                       "Application/startup: First",
                                       "General one",
                                       "Application/cache: x",
                                       "Application/startup: Second",
                                       "Application/cache: --- End of log Application-cache ---",
                                       "Application/cache: y",
                                       "Application/startup: --- End of log Application-startup ---",
                                       "Application/cache: --- End of log Application-cache ---",
                                       "Application entered termination phase. [2] EOF.",
                                   }));

    // After termination lines reach the system log only, and a second notification changes nothing.
    const std::string closed = contents(report);
    logger.log(0, "late");
    center.post(ApplicationWillTerminateNotification{});
    EXPECT_EQ(contents(report), closed);
    EXPECT_EQ(entries(desktop), 1u);
    EXPECT_EQ(debugLines(capture).back(), "late");
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, EachRunTakesTheNextFreeName) {
    std::ofstream(desktop / "Orvendal-Report.txt") << "an earlier run";
    for (const char* expected : {"Orvendal-Report 1.txt", "Orvendal-Report 2.txt"}) {
        Logger logger(startupOn());
        logger.log(logger.beginLoggingForSubsystem("Application", "startup"), "line");
        logger.applicationWillTerminate();
        EXPECT_EQ(logger.reportFilePath(), desktop / expected);
        EXPECT_EQ(reportLines(desktop / expected).back(),
                  "00001 [General]: Application entered termination phase. [1] EOF.");
    }
    EXPECT_EQ(contents(desktop / "Orvendal-Report.txt"), "an earlier run");
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, PlantedLinksAreNeitherFollowedNorReplaced) {
    std::ofstream(root / "precious") << "keep me";
    fs::create_symlink(root / "precious", desktop / "Orvendal-Report.txt");
    fs::create_symlink(root / "made-through-link", desktop / "Orvendal-Report 1.txt");
    Logger logger(startupOn());
    logger.log(logger.beginLoggingForSubsystem("Application", "startup"), "line");
    logger.synchronizeLog();

    const fs::path report = desktop / "Orvendal-Report 2.txt";
    EXPECT_EQ(logger.reportFilePath(), report);
    EXPECT_EQ(contents(root / "precious"), "keep me");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "made-through-link")));
    EXPECT_TRUE(fs::is_symlink(desktop / "Orvendal-Report.txt"));
    struct stat info {};
    ASSERT_EQ(::lstat(report.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(reportLines(report).size(), 2u);
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, ReportFolder) {
    const struct {
        const char* name;
        bool sandbox;
        bool desktopExists;
        bool inTemporary;
    } cases[] = {
        {"desktop", false, true, false},
        {"sandbox", true, true, true},
        {"no desktop folder", false, false, true},
    };
    for (const auto& c : cases) {
        fs::remove_all(desktop);
        fs::remove_all(temporary);
        fs::create_directories(temporary);
        if (c.desktopExists)
            fs::create_directories(desktop);
        sandbox = c.sandbox;
        Logger logger(startupOn());
        logger.log(logger.beginLoggingForSubsystem("Application", "startup"), "line");
        const fs::path folder = c.inTemporary ? temporary : desktop;
        EXPECT_EQ(logger.reportFolder(), folder) << c.name;
        EXPECT_EQ(logger.reportFilePath(), folder / "Orvendal-Report.txt") << c.name;
        if (c.desktopExists && c.inTemporary) {
            EXPECT_EQ(entries(desktop), 0u) << c.name;
        }
    }
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, DisabledReportFileLeavesLinesToTheSystemLog) {
    LogCapture capture;
    Logger logger(configuration(switchOn(Strings{"Application"}, Strings{}, true)));
    EXPECT_TRUE(logger.isLogFileDisabled());
    const std::int64_t tag = logger.beginLoggingForSubsystem("Application", "startup");
    EXPECT_EQ(tag, 1);
    logger.log(tag, "only in the system log");
    logger.applicationWillTerminate();
    EXPECT_EQ(entries(desktop), 0u);
    EXPECT_EQ(entries(temporary), 0u);
    EXPECT_EQ(debugLines(capture), (Strings{"Application/startup: only in the system log",
                                            "Application/startup: --- End of log Application-startup ---"}));
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, ReportThatCannotBeMadeIsTriedAgainWithTheNextLine) {
    LogCapture capture;
    sandbox = true;
    fs::remove_all(temporary);
    Logger logger(startupOn());
    const std::int64_t tag = logger.beginLoggingForSubsystem("Application", "startup");
    logger.log(tag, "lost for the report");
    EXPECT_FALSE(logger.reportFilePath());
    fs::create_directories(temporary);
    logger.log(tag, "kept");
    EXPECT_EQ(logger.reportFilePath(), temporary / "Orvendal-Report.txt");
    logger.applicationWillTerminate();
    // The lines that found no report are not counted in it.
    EXPECT_EQ(reportLines(temporary / "Orvendal-Report.txt"),
              (Strings{"00001 [Application-startup]: kept",
                       "00002 [Application-startup]: --- End of log Application-startup ---",
                       "00001 [General]: Application entered termination phase. [1] EOF."}));
    EXPECT_EQ(debugLines(capture).front(), "Application/startup: lost for the report");
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, ReportStopsAtItsSizeLimit) {
    LogCapture capture;
    Logger::Configuration c = startupOn();
    c.reportSizeLimit = 4096;
    Logger logger(std::move(c));
    const std::int64_t tag = logger.beginLoggingForSubsystem("Application", "startup");
    const std::string message(100, 'm');
    for (int i = 0; i < 100; ++i)
        logger.log(tag, message);
    logger.applicationWillTerminate();

    const fs::path report = desktop / "Orvendal-Report.txt";
    EXPECT_LE(fs::file_size(report), 4096u);
    const Strings lines = reportLines(report);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "000" + std::to_string(lines.size() - 1) + " [Application-startup]: " + message);
    EXPECT_EQ(lines.back(),
              "00001 [General]: --- Report cut at its limit of 4096 bytes; later lines go to the "
              "system log only ---");
    // Every line still reached the system log; the closed report takes no termination line.
    EXPECT_EQ(debugLines(capture).size(), 101u);
    EXPECT_EQ(debugLines(capture).back(), "Application/startup: --- End of log Application-startup ---");
    EXPECT_EQ(entries(desktop), 1u);
}

TEST_F(TRVSimpleCustomerSiteLoggerTest, SharedLoggerTakesTheConfigurationGivenBeforeItIsMade) {
    Logger::Configuration c = startupOn();
    c.notificationCenter = nullptr;
    Logger mine(configuration(std::nullopt));
    Logger* previous = Logger::replaceSharedLogger(nullptr);
    ASSERT_TRUE(Logger::setSharedConfiguration(std::move(c)));
    Logger& shared = Logger::sharedLogger();
    EXPECT_TRUE(shared.isEnabled());
    EXPECT_EQ(&Logger::sharedLogger(), &shared);
    EXPECT_FALSE(Logger::setSharedConfiguration(configuration(std::nullopt)));
    EXPECT_EQ(Logger::replaceSharedLogger(&mine), &shared);
    EXPECT_EQ(&Logger::sharedLogger(), &mine);
    Logger::replaceSharedLogger(previous);
    delete &shared;
}

}  // namespace
}  // namespace orv
