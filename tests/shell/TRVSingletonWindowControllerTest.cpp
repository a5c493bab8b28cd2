#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Log.h"
#include "shell/ApplicationDelegate.h"
#include "shell/DefaultDependentWindowController.h"
#include "shell/PreferencePanelController.h"

namespace orv {

// A window that shows preference domains, as the domain windows are.
class TestDomainWindowController : public DefaultDependentWindowController {
    Q_OBJECT
public:
    static TestDomainWindowController* sharedController() { return sharedInstance<TestDomainWindowController>(); }
    static QString windowRestorationIdentifier() { return QStringLiteral("DomainWindow"); }
    static void restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                            const RestoreCompletion& completion) {
        restoreWindowOfClass<TestDomainWindowController>(identifier, state, completion);
    }
    QString restorationIdentifier() const override { return windowRestorationIdentifier(); }

protected:
    QWidget* loadWindowDefinition() override { return new QLabel(QStringLiteral("domains")); }

private:
    friend class TRVSingletonWindowController;
    TestDomainWindowController() { loadWindow(); }
    explicit TestDomainWindowController(QWidget* window) : DefaultDependentWindowController(window) { loadWindow(); }
};

namespace {

struct Restored {
    QWidget* window = nullptr;
    std::optional<TRVError> error;
    bool called = false;
};

TRVSingletonWindowController::RestoreCompletion recordInto(Restored& r) {
    return [&r](QWidget* window, const std::optional<TRVError>& error) {
        r.called = true;
        r.window = window;
        r.error = error;
    };
}

TEST(SingletonWindowControllerTest, OneSharedControllerPerClass) {
    auto* panel = PreferencePanelController::sharedController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(PreferencePanelController::sharedController(), panel);
    auto* domains = TestDomainWindowController::sharedController();
    EXPECT_NE(static_cast<TRVSingletonWindowController*>(domains), static_cast<TRVSingletonWindowController*>(panel));
    // The window is loaded with the controller and named after the class's identifier.
    ASSERT_NE(panel->window(), nullptr);
    EXPECT_EQ(panel->window()->objectName(), "PreferencePanel");
    EXPECT_EQ(domains->window()->objectName(), "DomainWindow");
    EXPECT_EQ(TRVSingletonWindowController::defaultWindowNibName<PreferencePanelController>(),
              "PreferencePanelController");

    LogCapture log;
    EXPECT_EQ(TRVSingletonWindowController::sharedController(), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text,
              "TRVSingletonWindowController: ERROR: the method +sharedController has not been overridden.");
}

TEST(SingletonWindowControllerTest, EveryOtherWayOfMakingOneIsRefused) {
    LogCapture log;
    auto own = TRVSingletonWindowController::initWithWindowNibName<PreferencePanelController>(
        QStringLiteral("PreferencePanelController"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->dateOnlySampleField(), nullptr);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(TRVSingletonWindowController::initWithWindowNibName<PreferencePanelController>(QStringLiteral("Other")),
              nullptr);
    EXPECT_EQ(TRVSingletonWindowController::initWithWindowNibName<PreferencePanelController>(QStringLiteral("Other"),
                                                                                             nullptr),
              nullptr);
    EXPECT_EQ(TRVSingletonWindowController::initWithWindowNibPath<PreferencePanelController>(
                  QStringLiteral("/tmp/PreferencePanelController.ui"), nullptr),
              nullptr);
    QWidget* foreign = new QWidget;
    auto withWindow = TRVSingletonWindowController::initWithWindow<PreferencePanelController>(foreign);
    ASSERT_NE(withWindow, nullptr);
    EXPECT_EQ(withWindow->window(), foreign);
    EXPECT_EQ(withWindow->dateOnlySampleField(), nullptr);
    auto withoutWindow = TRVSingletonWindowController::initWithWindow<PreferencePanelController>(nullptr);
    ASSERT_NE(withoutWindow, nullptr);
    EXPECT_NE(withoutWindow->dateOnlySampleField(), nullptr);

    const std::string head =
        "PreferencePanelController: specifying third-party NIBs is unsupported. Use -init instead of ";
    const std::string tail = " to create an instance of this class.\n";
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               head + "initWithWindowNibName:" + tail, head + "initWithWindowNibName:owner:" + tail,
                               head + "initWithWindowNibPath:owner:" + tail, head + "initWithWindow:" + tail}));
    for (const auto& line : log.lines())
        EXPECT_EQ(line.level, LogLevel::Error);
}

TEST(SingletonWindowControllerTest, RestorationByIdentifierAndItsTwoRefusals) {
    Restored panel, wrong, domains;
    PreferencePanelController::restoreWindowWithIdentifier(QStringLiteral("PreferencePanel"), {}, recordInto(panel));
    ASSERT_TRUE(panel.called);
    EXPECT_EQ(panel.window, PreferencePanelController::sharedController()->window());
    EXPECT_FALSE(panel.error);

    PreferencePanelController::restoreWindowWithIdentifier(QStringLiteral("FindWindow"), {}, recordInto(wrong));
    ASSERT_TRUE(wrong.called);
    EXPECT_EQ(wrong.window, nullptr);
    ASSERT_TRUE(wrong.error);
    EXPECT_EQ(wrong.error->domain, "com.veltran.library");
    EXPECT_EQ(wrong.error->code, 9200);
    EXPECT_EQ(wrong.error->description(), "Received Resume restoration information for unknown window.");

    // No preference engine yet: the domain window stays away, the settings panel does not care.
    ASSERT_EQ(ApplicationDelegate::existingUserDefaults(), nullptr);
    TestDomainWindowController::restoreWindowWithIdentifier(QStringLiteral("DomainWindow"), {}, recordInto(domains));
    ASSERT_TRUE(domains.called);
    EXPECT_EQ(domains.window, nullptr);
    ASSERT_TRUE(domains.error);
    EXPECT_EQ(domains.error->domain, "com.veltran.errordomain.orvendal");
    EXPECT_EQ(domains.error->code, 501);
    EXPECT_EQ(domains.error->description(),
              "The Resume operation for a window was canceled because the preferences subsystem is not ready yet.");
}

TEST(PreferencePanelTest, DateStyleChoicePostsTheChangeAndStoresIt) {
    ApplicationDelegate delegate;
    // The settings are stored through an engine over a tree of its own.
    QTemporaryDir dir;
    const std::filesystem::path home = std::filesystem::path(dir.path().toStdString()) / "home";
    std::filesystem::create_directories(home / "Library" / "Preferences");
    TRVFileAccessUserDefaults::Configuration configuration;
    configuration.tree.home = home;
    configuration.tree.systemRoot = dir.path().toStdString();
    configuration.observeFolders = false;
    auto engine = TRVFileAccessUserDefaults::create(configuration);
    ASSERT_TRUE(engine);
    ASSERT_EQ(SettingsStore::standardUserDefaults().engine(), engine.get());
    auto* panel = PreferencePanelController::sharedController();
    // The samples: medium date; medium date and medium time.
    EXPECT_FALSE(panel->dateOnlySampleField()->text().isEmpty());
    EXPECT_TRUE(panel->dateAndTimeSampleField()->text().startsWith(panel->dateOnlySampleField()->text()));
    EXPECT_GT(panel->dateAndTimeSampleField()->text().size(), panel->dateOnlySampleField()->text().size());

    std::vector<const void*> senders;
    Subscription s = NotificationCenter::defaultCenter().addObserver<DateFormatStyleDidChange>(
        [&](const DateFormatStyleDidChange& n) { senders.push_back(n.object); });
    panel->dateStyleButton(1)->click();
    EXPECT_EQ(delegate.preferredDateFormatterStyle(), 1u);
    panel->dateStyleButton(0)->click();
    EXPECT_EQ(delegate.preferredDateFormatterStyle(), 0u);
    EXPECT_EQ(senders, (std::vector<const void*>{panel, panel}));

    // Privileged support shows as on while it is not disabled.
    EXPECT_TRUE(delegate.shouldSupportPrivilegedAccess());
    panel->privilegedSupportButton()->click();
    EXPECT_FALSE(delegate.shouldSupportPrivilegedAccess());
    panel->privilegedSupportButton()->click();
    EXPECT_TRUE(delegate.shouldSupportPrivilegedAccess());
    EXPECT_FALSE(delegate.automaticUpdateCheck());
    panel->updateModeButton()->click();
    EXPECT_TRUE(delegate.automaticUpdateCheck());
    panel->updateModeButton()->click();
    // The choices are in the application's preference file.
    EXPECT_TRUE(std::filesystem::exists(home / "Library" / "Preferences" / "com.veltran.app.orvendal.plist"));

    // Escape closes the panel.
    panel->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel->window()));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel->window(), Qt::Key_Escape);
    EXPECT_FALSE(panel->window()->isVisible());
}

}  // namespace
}  // namespace orv

#include "TRVSingletonWindowControllerTest.moc"
