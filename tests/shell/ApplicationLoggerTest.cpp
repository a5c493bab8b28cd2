#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "documents/AlertPresenter.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/ApplicationNotifications.h"
#include "platform/NotificationCenter.h"
#include "shell/ApplicationDelegate.h"
#include "shell/ApplicationLogger.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Logger = TRVSimpleCustomerSiteLogger;
using Strings = std::vector<std::string>;

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// The report's lines without their timestamps.
Strings reportLines(const fs::path& file) {
    std::ifstream in(file);
    Strings lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.size() > 20 ? line.substr(20) : line);
    return lines;
}

class ApplicationLoggerTest : public ::testing::Test {
protected:
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path desktop() const { return root() / "Desktop"; }
    fs::path switchFile() const { return desktop() / "com.veltran.app.orvendal.plist"; }
    void SetUp() override { fs::create_directories(desktop()); }

    // The application's hooks, with the desktop of the test and its own notification centre.
    Logger::Configuration configuration(std::optional<Logger::Switch> setting = std::nullopt) {
        Logger::Configuration c = applicationLoggerConfiguration();
        c.desktopFolder = [this] { return std::optional<fs::path>(desktop()); };
        c.applicationSetting = [setting] { return setting; };
        c.notificationCenter = &center;
        return c;
    }

    QTemporaryDir dir;
    NotificationCenter center;
};

TEST_F(ApplicationLoggerTest, SwitchFileContents) {
    const Logger::Switch applicationOnly{true, Strings{"Application"}, Strings{}, std::nullopt};
    const struct {
        const char* name;
        std::string contents;
        std::optional<Logger::Switch> expected;
    } cases[] = {
        {"subsystems and no categories",
         plist("<dict><key>SCSLEnable</key><dict><key>Subsystems</key><array><string>Application</string></array>"
               "<key>Categories</key><array/></dict></dict>"),
         applicationOnly},
        {"written by hand, without a declaration",
         "<plist version=\"1.0\"><dict>\n  <key>SCSLEnable</key>\n  <dict>\n"
         "    <key>Subsystems</key> <array><string>Application</string></array>\n"
         "    <key>Categories</key> <array/>\n  </dict>\n</dict></plist>\n",
         applicationOnly},
        {"no categories",
         plist("<dict><key>SCSLEnable</key><dict><key>Subsystems</key><array><string>Application</string></array>"
               "</dict></dict>"),
         Logger::Switch{true, Strings{"Application"}, std::nullopt, std::nullopt}},
        {"elements other than strings are passed over",
         plist("<dict><key>SCSLEnable</key><dict><key>Subsystems</key><array><integer>5</integer>"
               "<string>Application</string></array><key>Categories</key><array><true/></array></dict></dict>"),
         applicationOnly},
        {"categories not an array",
         plist("<dict><key>SCSLEnable</key><dict><key>Subsystems</key><array/><key>Categories</key>"
               "<string>startup</string></dict></dict>"),
         Logger::Switch{true, Strings{}, std::nullopt, std::nullopt}},
        {"report file disabled by a boolean",
         plist("<dict><key>SCSLEnable</key><dict><key>DisableReportFile</key><true/></dict></dict>"),
         Logger::Switch{true, std::nullopt, std::nullopt, true}},
        {"report file disabled by a number",
         plist("<dict><key>SCSLEnable</key><dict><key>DisableReportFile</key><integer>1</integer></dict></dict>"),
         Logger::Switch{true, std::nullopt, std::nullopt, true}},
        {"text is no number",
         plist("<dict><key>SCSLEnable</key><dict><key>DisableReportFile</key><string>YES</string></dict></dict>"),
         Logger::Switch{true, std::nullopt, std::nullopt, std::nullopt}},
        {"switch data that is no dictionary", plist("<dict><key>SCSLEnable</key><string>on</string></dict>"),
         Logger::Switch{}},
        {"no switch data", plist("<dict><key>Other</key><true/></dict>"), std::nullopt},
        {"not a dictionary", plist("<array><string>SCSLEnable</string></array>"), std::nullopt},
        {"not a property list", "{ SCSLEnable = (", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        std::ofstream(switchFile(), std::ios::trunc) << c.contents;
        EXPECT_EQ(readCustomerSiteLoggerSwitchFile(switchFile()), c.expected) << c.name;
    }
    fs::remove(switchFile());
    EXPECT_EQ(readCustomerSiteLoggerSwitchFile(switchFile()), std::nullopt);
}

TEST_F(ApplicationLoggerTest, BinarySwitchFileSwitchesOnEveryLogOfTheSubsystem) {
    PlistDictionary enable;
    enable.setObject(PlistValue::array(PlistArray{PlistValue::string("Application")}), "Subsystems");
    enable.setObject(PlistValue::array(), "Categories");
    PlistDictionary top;
    top.setObject(PlistValue::dictionary(std::move(enable)), "SCSLEnable");
    const auto bytes = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::dictionary(std::move(top)),
                                                                          TRVPropertyListFormat::Binary);
    ASSERT_TRUE(bytes);
    std::ofstream(switchFile(), std::ios::binary) << *bytes;

    // The file is read first; the setting is not asked for then.
    Logger logger(configuration(Logger::Switch{}));
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "startup"), 1);
    EXPECT_EQ(logger.beginLoggingForSubsystem("Application", "anything"), 2);
    EXPECT_EQ(logger.beginLoggingForSubsystem("Engine", "startup"), -1);
}

TEST_F(ApplicationLoggerTest, ApplicationSettingBeforeTheEngineExists) {
    TRVFileAccessUserDefaults::releaseShared();
    SettingsStore& store = SettingsStore::standardUserDefaults();
    ASSERT_EQ(store.engine(), nullptr);
    const fs::path home = root() / "home";
    fs::create_directories(home / "Library" / "Preferences");
    std::ofstream(home / "Library" / "Preferences" / "com.veltran.app.orvendal.plist") << plist(
        "<dict><key>SCSLEnable</key><dict><key>Subsystems</key><array><string>Application</string>"
        "</array><key>Categories</key><array/></dict></dict>");
    TRVFileAccessUserDefaults::Configuration engine;
    engine.tree.home = home;
    engine.tree.systemRoot = root() / "system";
    engine.tree.hostIdentifier = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
    ApplicationDelegate delegate;

    // Without a tree to read, only the command line counts.
    EXPECT_EQ(customerSiteLoggerApplicationSetting(), std::nullopt);
    delegate.setEngineConfiguration(engine);
    EXPECT_EQ(customerSiteLoggerApplicationSetting(),
              (Logger::Switch{true, Strings{"Application"}, Strings{}, std::nullopt}));
    EXPECT_EQ(store.engine(), nullptr);

    store.setArguments({"-SCSLEnable", "{Subsystems = (Engine); Categories = ();}"});
    EXPECT_EQ(customerSiteLoggerApplicationSetting(),
              (Logger::Switch{true, Strings{"Engine"}, Strings{}, std::nullopt}));
    store.setArguments({});
}

// The start-up sequence writes its lines into the report under its own log, which the
// termination notification ends; the report is named after the application.
TEST_F(ApplicationLoggerTest, StartLogGoesIntoTheReport) {
    Logger logger(configuration(Logger::Switch{true, Strings{"Application"}, Strings{}, std::nullopt}));
    Logger* previous = Logger::replaceSharedLogger(&logger);
    {
        TRVApplicationDelegate delegate;
        delegate.setInternationalApplicationName("Orvendal", 1, 0x510, "Orvendal", "Orvendal");
        delegate.setupApplicationSupport();
        EXPECT_EQ(delegate.startLog(), 1);
    }
    center.post(ApplicationWillTerminateNotification{});
    Logger::replaceSharedLogger(previous);

    const Strings lines = reportLines(desktop() / "Orvendal-Report.txt");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "00001 [Application-startup]: --- Begin of log Application-startup ---");
    EXPECT_EQ(lines[1].rfind("00002 [Application-startup]: Launching 'Orvendal' with personality 1-0x510 ", 0), 0u)
        << lines[1];
    EXPECT_EQ(lines[2], "00003 [Application-startup]: First stage of startup passed successfully.");
    EXPECT_EQ(lines[5], "00006 [Application-startup]: Application setup completed.");
    EXPECT_EQ(lines[6], "00007 [Application-startup]: --- End of log Application-startup ---");
    EXPECT_EQ(lines[7], "00001 [General]: Application entered termination phase. [1] EOF.");
}

TEST_F(ApplicationLoggerTest, ReportOfAFailedLaunchGetsItsLastLine) {
    Logger::Configuration c = configuration(Logger::Switch{true, Strings{"Application"}, Strings{}, std::nullopt});
    c.notificationCenter = &NotificationCenter::defaultCenter();
    Logger logger(std::move(c));
    Logger* previous = Logger::replaceSharedLogger(&logger);
    ScriptedAlertPresenter alerts;
    alerts.answer(QStringLiteral("Quit"));
    std::optional<int> exitStatus;
    {
        ApplicationDelegate delegate;
        delegate.setAlertPresenter(&alerts);
        delegate.setTerminator([&exitStatus](int status) { exitStatus = status; });
        delegate.setSessionFile(root() / "Session");
        TRVFileAccessUserDefaults::Configuration engine;  // no home folder: the engine cannot be made
        delegate.setEngineConfiguration(engine);
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }
    Logger::replaceSharedLogger(previous);
    TRVFileAccessUserDefaults::releaseShared();
    EXPECT_EQ(exitStatus, 0);
    const Strings lines = reportLines(desktop() / "Orvendal-Report.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "00001 [General]: Application entered termination phase. [1] EOF.");
}

}  // namespace
}  // namespace orv
