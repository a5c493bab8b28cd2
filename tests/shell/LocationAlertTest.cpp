#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "documents/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/TRVEnvironment.h"
#include "shell/TRVApplicationDelegate.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A machine whose application sits on a read-only, local disk image with a ".BG" folder.
class ImageFacts final : public EnvironmentFacts {
public:
    explicit ImageFacts(fs::path bundle) : bundle_(std::move(bundle)) {}
    OperatingSystemVersion operatingSystemVersion() const override { return {10, 15, 7}; }
    std::optional<UserRecord> userRecord() const override { return UserRecord{"/Users/jo", "jo"}; }
    std::string homeDirectory() const override { return "/Users/jo"; }
    Listing listFolder(const fs::path&) const override { return {true, 1, 0}; }
    fs::path temporaryDirectory() const override { return "/tmp"; }
    int statItem(const fs::path&) const override { return 0; }
    void setApplicationPreferenceNumber(const std::string&, std::int64_t) override {}
    void sleepMicroseconds(unsigned) override {}
    std::optional<fs::path> applicationBundlePath() const override { return bundle_; }
    bool isFolder(const fs::path& path) const override { return path.filename() == ".BG" || fs::is_directory(path); }
    std::optional<std::uint64_t> fileSystemFlags(const fs::path&) const override { return 0x201001; }

private:
    fs::path bundle_;
};

class LocationAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bundle() / "Contents" / "MacOS");
        std::ofstream(bundle() / "Contents" / "MacOS" / "Orvendal") << "not a program";
        fs::create_directories(applications());
        delegate.setEnvironment(&environment);
        delegate.setAlertPresenter(&alerts);
        delegate.setTerminator([this](int status) { exitStatus = status; });
        delegate.setLocalApplicationsFolder(applications());
        delegate.setInternationalApplicationName("Orvendal", 1, 0x510, "Orvendal", "Orvendal");
    }
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path bundle() const { return root() / "image" / "Orvendal.app"; }
    fs::path applications() const { return root() / "Applications"; }

    QTemporaryDir dir;
    TRVEnvironment environment{std::make_unique<ImageFacts>(root() / "image" / "Orvendal.app")};
    ScriptedAlertPresenter alerts;
    std::optional<int> exitStatus;
    TRVApplicationDelegate delegate;
};

TEST_F(LocationAlertTest, ContinueGoesOnFromTheImage) {
    LogCapture log;
    alerts.answer("Continue");
    delegate.setupApplicationSupport();
    ASSERT_EQ(alerts.questions().size(), 1u);
    const AlertRequest& alert = alerts.questions()[0];
    EXPECT_EQ(alert.messageText, "The application has been launched from its distribution disk.");
    EXPECT_EQ(alert.informativeText,
              "Orvendal can be used this way, but macOS may keep it quarantined and may show the License Agreement "
              "again. It is recommended to copy the application to the Mac first, e.g. into the Applications "
              "folder.");
    EXPECT_EQ(alert.buttons, (QStringList{"Continue", "Quit", "Copy automatically"}));
    EXPECT_FALSE(exitStatus);
    const auto lines = log.texts();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "TRVApplicationDelegate: Application is still on distribution image."),
        lines.end());
    EXPECT_EQ(lines.back(), "TRVApplicationDelegate: Application setup completed.");
}

TEST_F(LocationAlertTest, QuitEndsWithStatusZero) {
    alerts.answer("Quit");
    delegate.runApplicationLocationAlert();
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(LocationAlertTest, CopyWhoseLaunchFailsShowsTheErrorAndGoesOn) {
    alerts.answer("Copy automatically");
    alerts.answer("OK");
    delegate.runApplicationLocationAlert();
    EXPECT_TRUE(fs::exists(applications() / "Orvendal.app" / "Contents" / "MacOS" / "Orvendal"));
    EXPECT_EQ(alerts.questions().size(), 2u);
    EXPECT_FALSE(exitStatus);
}

}  // namespace
}  // namespace orv
