#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/SessionFile.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "documents/WindowController.h"
#include "editor/ApplicationMenuActions.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/Log.h"
#include "shell/ApplicationDelegate.h"
#include "shell/LaunchOptions.h"
#include "shell/PreferencePanelController.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// A preference tree in a temporary folder: HOME is Users/jo, the folder stands for "/".
struct Tree {
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path home() const { return root() / "Users" / "jo"; }
    Tree() {
        fs::create_directories(home() / "Library" / "Preferences" / "ByHost");
        fs::create_directories(root() / "Library" / "Preferences");
    }
    TRVFileAccessUserDefaults::Configuration configuration() const {
        TRVFileAccessUserDefaults::Configuration c;
        c.tree.home = home();
        c.tree.systemRoot = root();
        c.tree.hostIdentifier = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
        c.tree.userName = "jo";
        return c;
    }
};

class ApplicationDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        delegate.setAlertPresenter(&alerts);
        delegate.setTerminator([this](int status) { exitStatus = status; });
        delegate.setSessionFile(tree.root() / "Session");
    }
    void TearDown() override { TRVFileAccessUserDefaults::releaseShared(); }

    Tree tree;
    ScriptedAlertPresenter alerts;
    std::optional<int> exitStatus;
    ApplicationDelegate delegate;
};

TEST_F(ApplicationDelegateTest, StartLogLinesInOrder) {
    // With a version, so that the update manager can be made.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("5.1"));
    LogCapture log;
    delegate.applicationWillFinishLaunching();
    QCoreApplication::setApplicationVersion(version);
    EXPECT_NE(delegate.updateManager(), nullptr);
    EXPECT_EQ(delegate.applicationName(), "Orvendal");
    EXPECT_EQ(delegate.versionCode(), 0x0510u);
    const auto lines = log.texts();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("TRVApplicationDelegate: Launching 'Orvendal' with personality ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("-0x510 OS limiter 0x0, identifier com.veltran.app.orvendal, on 0x"), std::string::npos);
    EXPECT_EQ(lines[1], "TRVApplicationDelegate: First stage of startup passed successfully.");
    EXPECT_EQ(lines[2], "TRVApplicationDelegate: OS environment checks completed.");
    EXPECT_EQ(lines[3], "TRVApplicationDelegate: Update management setup completed.");
    EXPECT_EQ(lines[4], "TRVApplicationDelegate: Application setup completed.");
    EXPECT_FALSE(delegate.applicationShouldOpenUntitledFile());
}

TEST_F(ApplicationDelegateTest, CheckForUpdatesIsAHelpCommand) {
    delegate.applicationWillFinishLaunching();
    ApplicationMenuActions& app = ApplicationMenuActions::shared();
    ASSERT_TRUE(app.checkForSoftwareUpdate);
    EXPECT_EQ(app.checkForSoftwareUpdate->text(), "Check for Updates…");
    EXPECT_TRUE(app.helpCommands().contains(app.checkForSoftwareUpdate.data()));
}

TEST_F(ApplicationDelegateTest, EngineFailureShowsItsReasonAndQuits) {
    auto configuration = tree.configuration();
    configuration.tree.home.clear();  // no home folder: reason 1
    delegate.setEngineConfiguration(configuration);
    alerts.answer(QStringLiteral("Quit"));
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(alerts.questions().size(), 1u);
    const AlertRequest& alert = alerts.questions()[0];
    EXPECT_EQ(alert.messageText,
              "Orvendal detected a technical error in your system. Preference settings cannot be accessed.");
    EXPECT_EQ(alert.informativeText,
              "The application cannot be used at the moment, because it detected the following problem while trying "
              "to get access to preference files:\n\nIt was not possible to determine the location of your private "
              "home folder.");
    EXPECT_EQ(alert.buttons, QStringList{"Quit"});
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(ApplicationDelegate::existingUserDefaults(), nullptr);
}

TEST_F(ApplicationDelegateTest, FolderEventsReachTheEngineThroughTheEventLoop) {
    delegate.setEngineConfiguration(tree.configuration());
    delegate.setDomainWindowDelay(0);
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(ApplicationDelegate::existingUserDefaults(), nullptr);
    EXPECT_TRUE(alerts.questions().empty());

    std::vector<std::string> changed;
    Subscription s = NotificationCenter::defaultCenter().addObserver<UserDefaultsDidChange>(
        [&](const UserDefaultsDidChange& n) { changed.push_back(n.domain); });
    {
        std::ofstream(tree.home() / "Library" / "Preferences" / "com.example.new.plist")
            << "<plist version=\"1.0\"><dict/></plist>";
    }
    QElapsedTimer timer;
    timer.start();
    while (changed.empty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front(), "com.example.new");
}

TEST_F(ApplicationDelegateTest, StartWithoutDocumentsOffersTheOpenPanelAndQuitsWhenDeclined) {
    TRVDocumentController controller;
    ScriptedFilePanelPresenter panels;
    controller.setFilePanelPresenter(&panels);
    delegate.setDocumentController(&controller);
    delegate.setEngineConfiguration(tree.configuration());
    delegate.setDomainWindowDelay(0);
    panels.answerOpen({});  // the user cancels
    delegate.applicationDidFinishLaunching();
    QElapsedTimer timer;
    timer.start();
    while (!exitStatus && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(panels.openRequests().size(), 1u);
    EXPECT_EQ(panels.openRequests()[0].directory, tree.home() / "Library" / "Preferences");
    EXPECT_EQ(exitStatus, 0);
}

TEST_F(ApplicationDelegateTest, PendingChangesAreWrittenAtQuit) {
    delegate.setEngineConfiguration(tree.configuration());
    delegate.applicationDidFinishLaunching();
    TRVFileAccessUserDefaults* engine = ApplicationDelegate::existingUserDefaults();
    ASSERT_NE(engine, nullptr);
    engine->setValue(PlistValue::integer(5), "Count", "com.example.quit", false, true);
    const fs::path file = tree.home() / "Library" / "Preferences" / "com.example.quit.plist";
    EXPECT_FALSE(fs::exists(file));
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ApplicationDelegateTest, NamesForTheStatusLine) {
    delegate.setEngineConfiguration(tree.configuration());
    delegate.applicationDidFinishLaunching();
    // A tree of another home: its user's short name (no user record on the disk).
    EXPECT_EQ(delegate.userName(), "jo");
    EXPECT_FALSE(delegate.computerName().isEmpty());
    EXPECT_EQ(ApplicationDelegate::localizedSpecificationForUnknownObject(), "-unknown-");
}

TEST_F(ApplicationDelegateTest, SessionBringsBackDocumentWindowsAndTheSettingsPanel) {
    const fs::path file = tree.root() / "kept.plist";
    std::ofstream(file) << "<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>";
    delegate.setEngineConfiguration(tree.configuration());
    delegate.applicationWillFinishLaunching();
    TRVDocumentController* controller = delegate.documentController();
    ASSERT_NE(controller, nullptr);
    controller->setAlertPresenter(&alerts);
    controller->setAutosavingDelay(0);
    delegate.setFilesToOpen({file});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(controller->documents().size(), 1u);
    PreferencePanelController::sharedController()->showWindow();
    ASSERT_TRUE(delegate.writeSession());
    PreferencePanelController::sharedController()->window()->hide();
    controller->documents().front()->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->documents().empty());

    TRVError error;
    auto entries = SessionFile::read(delegate.sessionFile(), &error);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    // A window of a class nobody knows is refused, and the rest still comes back.
    SessionFile::Entry unknown;
    unknown.restorationIdentifier = "FindWindow";
    unknown.state.insert("RestorationClass", "FindWindowController");
    entries->push_back(unknown);
    ASSERT_TRUE(SessionFile::write(delegate.sessionFile(), *entries, &error));

    LogCapture log;
    delegate.restoreSession();
    EXPECT_EQ(controller->documents().size(), 1u);
    EXPECT_TRUE(PreferencePanelController::sharedController()->isWindowVisible());
    const auto lines = log.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ApplicationDelegate: A window was not restored: Received Resume restoration information for "
                        "unknown window."),
              lines.end());
    PreferencePanelController::sharedController()->window()->hide();
    controller->documents().front()->close();
    QCoreApplication::processEvents();
}

// Quit as the menu does, after an edit that autosave may not keep because another program
// changed the file: the question comes, Cancel keeps the application, Don't Save ends it with the
// session and the engine's pending values written.
TEST_F(ApplicationDelegateTest, QuitFromTheMenuAsksForWhatAutosaveCannotKeepAndEndsCleanly) {
    const fs::path file = tree.root() / "kept.plist";
    std::ofstream(file) << "<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>";
    delegate.setEngineConfiguration(tree.configuration());
    delegate.applicationWillFinishLaunching();
    TRVDocumentController* controller = delegate.documentController();
    ASSERT_NE(controller, nullptr);
    controller->setAlertPresenter(&alerts);
    controller->setWatchesDocumentFiles(false);  // the outside change is for the save to find
    delegate.setFilesToOpen({file});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(controller->documents().size(), 1u);
    ApplicationDelegate::existingUserDefaults()->setValue(PlistValue::integer(5), "Count", "com.example.quit", false,
                                                          true);
    controller->documents().front()->updateChangeCount(TRVDocument::ChangeType::Done);
    std::ofstream(file) << "<plist version=\"1.0\"><dict><key>b</key><false/></dict></plist>";
    const auto later = fs::last_write_time(file) + std::chrono::seconds(2);
    fs::last_write_time(file, later);

    QAction* quit = ApplicationMenuActions::shared().quit;
    ASSERT_NE(quit, nullptr);
    auto settle = [&] {
        QElapsedTimer timer;
        timer.start();
        while (!exitStatus && timer.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    alerts.answer("Cancel");
    quit->trigger();
    settle();
    EXPECT_FALSE(exitStatus);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, "Do you want to save the changes made to the document “kept.plist”?");
    EXPECT_EQ(controller->documents().size(), 1u);

    alerts.answer("Don’t Save");
    quit->trigger();
    settle();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(alerts.unexpectedQuestions(), 0);
    EXPECT_TRUE(fs::exists(delegate.sessionFile()));
    // What the event loop's end brings in the running application.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    EXPECT_TRUE(fs::exists(tree.home() / "Library" / "Preferences" / "com.example.quit.plist"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(std::ifstream(file).rdbuf()), {}),
              "<plist version=\"1.0\"><dict><key>b</key><false/></dict></plist>");
}

TEST_F(ApplicationDelegateTest, QuitFromTheMenuWithoutDocumentsEndsAtOnce) {
    delegate.setEngineConfiguration(tree.configuration());
    delegate.applicationWillFinishLaunching();
    delegate.setDomainWindowDelay(60000);
    delegate.applicationDidFinishLaunching();
    ApplicationMenuActions::shared().quit->trigger();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(fs::exists(delegate.sessionFile()));
}

// Files of the command line: each one that cannot be opened is named in its own alert; when
// none opened the start fails with status 1, otherwise the good ones stay open.
TEST_F(ApplicationDelegateTest, FilesThatCannotBeOpenedAreEachNamedAndNoneOpenedEndsTheStart) {
    const fs::path notes = tree.root() / "notes.txt", good = tree.root() / "good.plist";
    std::ofstream(notes) << "Some notes: (a, b\n";
    std::ofstream(good) << "<plist version=\"1.0\"><dict/></plist>";
    const fs::path missing = tree.root() / "missing.plist";
    struct Case {
        std::vector<fs::path> files;
        std::vector<QString> alerts;
        std::optional<int> exit;
        std::size_t documents;
    };
    const std::vector<Case> cases = {
        {{notes, missing},
         {"The property list file could not be read.",
          "The file “missing.plist” couldn’t be opened because there is no such file."},
         1,
         0},
        {{good, notes}, {"The property list file could not be read."}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        ApplicationDelegate launch;
        ScriptedAlertPresenter answers;
        std::optional<int> status;
        launch.setAlertPresenter(&answers);
        launch.setTerminator([&status](int s) { status = s; });
        launch.setSessionFile(tree.root() / "Session");
        launch.setEngineConfiguration(tree.configuration());
        launch.setDomainWindowDelay(60000);
        launch.applicationWillFinishLaunching();
        TRVDocumentController* controller = launch.documentController();
        controller->setAlertPresenter(&answers);
        for (std::size_t i = 0; i < c.alerts.size(); ++i)
            answers.answer("OK");
        launch.setFilesToOpen(c.files);
        launch.applicationDidFinishLaunching();
        QCoreApplication::processEvents();
        std::vector<QString> shown;
        for (const auto& q : answers.questions())
            shown.push_back(q.messageText);
        EXPECT_EQ(shown, c.alerts);
        for (const auto& q : answers.questions())
            EXPECT_TRUE(q.messageText.contains("missing.plist") ||
                        q.informativeText.startsWith(QString::fromStdString(notes.string()) + "\n"))
                << q.informativeText.toStdString();
        EXPECT_EQ(status, c.exit);
        EXPECT_EQ(controller->documents().size(), c.documents);
        for (TRVDocument* d : std::vector<TRVDocument*>(controller->documents().begin(), controller->documents().end()))
            d->close();
        QCoreApplication::processEvents();
        TRVFileAccessUserDefaults::releaseShared();
    }
}

// Two commands of one window under the same key make Qt run neither.
TEST_F(ApplicationDelegateTest, NoKeyRunsTwoCommandsOfTheEditorWindow) {
    const fs::path file = tree.root() / "keys.plist";
    std::ofstream(file) << "<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>";
    delegate.setEngineConfiguration(tree.configuration());
    delegate.applicationWillFinishLaunching();
    TRVDocumentController* controller = delegate.documentController();
    ASSERT_NE(controller, nullptr);
    controller->setAlertPresenter(&alerts);
    controller->setAutosavingDelay(0);
    // The window commands are there only with the domain windows, which this layer does not have.
    ApplicationMenuActions& app = ApplicationMenuActions::shared();
    for (QAction* a : {app.showDomainWindow.data(), app.showDomainInspector.data(), app.findPreferenceDomain.data(),
                       app.showPreferenceFindWindow.data(), app.showApplicationGroupWindow.data()})
        if (a)
            a->setEnabled(true);
    ASSERT_EQ(app.windowCommands().size(), 5);
    delegate.setFilesToOpen({file});
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(controller->documents().size(), 1u);
    ASSERT_FALSE(controller->documents().front()->windowControllers().empty());
    QWidget* window = controller->documents().front()->windowControllers().front()->window();
    ASSERT_NE(window, nullptr);

    // Every action the window can reach by key: its own, its children's and its menus'.
    std::set<QAction*> actions;
    std::vector<QAction*> pending;
    for (QAction* a : window->actions())
        pending.push_back(a);
    for (QAction* a : window->findChildren<QAction*>())
        pending.push_back(a);
    while (!pending.empty()) {
        QAction* a = pending.back();
        pending.pop_back();
        if (!actions.insert(a).second)
            continue;
        if (QMenu* menu = a->menu())
            for (QAction* inner : menu->actions())
                pending.push_back(inner);
    }
    for (QMenu* menu : window->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            actions.insert(a);
    std::map<QString, QStringList> byKey;
    for (QAction* a : actions)
        for (const QKeySequence& key : a->shortcuts())
            if (!key.isEmpty())
                byKey[key.toString()].append(a->text());
    for (const auto& [key, titles] : byKey)
        EXPECT_EQ(titles.size(), 1) << key.toStdString() << ": " << titles.join(", ").toStdString();
    controller->documents().front()->close();
    QCoreApplication::processEvents();
}

TEST(LaunchOptionsTest, TreeOptionsAndFiles) {
    QString message;
    auto options = LaunchOptions::parse(
        {"orvendal", "--home", "/h", "--system-root=/r", "--host-id", "ABC", "a.plist", "--", "--home"}, &message);
    ASSERT_TRUE(options) << message.toStdString();
    EXPECT_EQ(options->tree.home, fs::path("/h"));
    EXPECT_EQ(options->tree.systemRoot, fs::path("/r"));
    EXPECT_EQ(options->tree.hostIdentifier, "ABC");
    ASSERT_EQ(options->files.size(), 2u);
    EXPECT_EQ(options->files[0], fs::absolute("a.plist"));
    EXPECT_EQ(options->files[1].filename(), "--home");
    // Settings for this run are the settings store's; they open no file.
    options = LaunchOptions::parse({"orvendal", "-DateFormatStyle", "1", "b.plist"}, &message);
    ASSERT_TRUE(options);
    ASSERT_EQ(options->files.size(), 1u);
    EXPECT_EQ(options->files[0].filename(), "b.plist");
    EXPECT_FALSE(LaunchOptions::parse({"orvendal", "--home"}, &message));
    EXPECT_EQ(message, "--home needs a value");
    EXPECT_FALSE(LaunchOptions::parse({"orvendal", "--colour"}, &message));
    EXPECT_FALSE(LaunchOptions::parse({"orvendal", "--home", "a", "--home", "b"}, &message));
}

}  // namespace
}  // namespace orv
