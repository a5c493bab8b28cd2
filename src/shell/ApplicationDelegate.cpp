#include "shell/ApplicationDelegate.h"

#include <pwd.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "documents/AlertPresenter.h"
#include "documents/SessionFile.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/ApplicationMenuActions.h"
#include "editor/ClipboardPasteboard.h"
#include "editor/EditorServices.h"
#include "editor/FindPasteboard.h"
#include "editor/TRVPropertyListWindowController.h"
#include "engine/SettingsStore.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/ApplicationNotifications.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "shell/MenuBarKeyboardAccess.h"
#include "shell/PreferencePanelController.h"
#include "shell/TRVSoftwareUpdateManager.h"

namespace orv {

namespace fs = std::filesystem;

namespace {
TRVFileAccessUserDefaults* launchedEngine = nullptr;

// How long the folder watcher lets events settle before they are delivered again.
constexpr int kObserverSettleMilliseconds = 100;

std::optional<PlistValue> readPropertyListFile(const fs::path& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return std::nullopt;
    return TRVPropertyListSerialization::propertyListWithData(bytes);
}

}  // namespace

ApplicationDelegate::ApplicationDelegate(QObject* parent) : TRVApplicationDelegate(parent) {
    // The defaults are there before anything reads a setting.
    setupUserDefaults();
    TRVSingletonWindowController::registerWindowClass<PreferencePanelController>();
    if (qApp)
        qApp->installEventFilter(new MenuBarKeyboardAccess(this));
}

ApplicationDelegate::~ApplicationDelegate() {
    for (QSocketNotifier* notifier : notifiers_)
        delete notifier;
    if (madeEngine_) {
        launchedEngine = nullptr;
        EditorServices::shared() = {};
        TRVPropertyListDocument::setServices({});
    }
}

ApplicationDelegate* ApplicationDelegate::shared() {
    return qobject_cast<ApplicationDelegate*>(TRVApplicationDelegate::shared());
}

TRVFileAccessUserDefaults* ApplicationDelegate::existingUserDefaults() {
    return launchedEngine;
}

void ApplicationDelegate::setEngineConfiguration(TRVFileAccessUserDefaults::Configuration configuration) {
    engineConfiguration_ = std::move(configuration);
}

void ApplicationDelegate::applicationWillFinishLaunching() {
    setInternationalApplicationName(QStringLiteral("Orvendal"), 4711, 0x0510, QStringLiteral("Orvendal"),
                                    QStringLiteral("Orvendal"));
    makeDocumentController();
    if (documentController_)
        documentController_->setRecentDocumentsFile(sessionFile().parent_path() / "RecentDocuments.plist");
    installMenuActions();
    setupApplicationSupport();
}

void ApplicationDelegate::installMenuActions() {
    ApplicationMenuActions& actions = ApplicationMenuActions::shared();
    actions.newDocument = new QAction(tr("&New"), this);
    actions.newDocument->setShortcut(QKeySequence::New);
    connect(actions.newDocument, &QAction::triggered, this, [this] {
        if (documentController_)
            documentController_->newDocument();
    });
    actions.openDocument = new QAction(tr("&Open…"), this);
    actions.openDocument->setShortcut(QKeySequence::Open);
    connect(actions.openDocument, &QAction::triggered, this, [this] {
        if (documentController_)
            documentController_->openDocument();
    });
    actions.showPreferencePanel = new QAction(tr("Se&ttings…"), this);
    actions.showPreferencePanel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    actions.showPreferencePanel->setMenuRole(QAction::PreferencesRole);
    connect(actions.showPreferencePanel, &QAction::triggered, this, &ApplicationDelegate::showPreferencePanel);
    actions.showDomainWindow = new QAction(tr("&Domain List"), this);
    actions.showDomainWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    connect(actions.showDomainWindow, &QAction::triggered, this, &ApplicationDelegate::showDomainWindow);
    actions.showDomainInspector = new QAction(tr("Domain &Inspector"), this);
    connect(actions.showDomainInspector, &QAction::triggered, this, &ApplicationDelegate::showDomainInspector);
    actions.findPreferenceDomain = new QAction(tr("Find Preference &Domain"), this);
    actions.findPreferenceDomain->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    connect(actions.findPreferenceDomain, &QAction::triggered, this, &ApplicationDelegate::findPreferenceDomain);
    actions.showPreferenceFindWindow = new QAction(tr("Find in All &Domains…"), this);
    actions.showPreferenceFindWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(actions.showPreferenceFindWindow, &QAction::triggered, this, &ApplicationDelegate::showPreferenceFindWindow);
    actions.showApplicationGroupWindow = new QAction(tr("Application &Group Domains"), this);
    actions.showApplicationGroupWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G));
    connect(actions.showApplicationGroupWindow, &QAction::triggered, this,
            &ApplicationDelegate::showApplicationGroupWindow);
    actions.useSelectionForFind = new QAction(tr("&Use Selection for Find"), this);
    actions.useSelectionForFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(actions.useSelectionForFind, &QAction::triggered, this, &ApplicationDelegate::setSelectionForFind);
    // Enabled while a text field has the keyboard, as the command takes its selected text.
    connect(qApp, &QApplication::focusChanged, actions.useSelectionForFind,
            [action = actions.useSelectionForFind] { action->setEnabled(activeFieldEditor() != nullptr); });
    actions.useSelectionForFind->setEnabled(activeFieldEditor() != nullptr);
    const std::pair<QAction*, const char*> windowClasses[] = {
        {actions.showDomainWindow, "DomainWindowController"},
        {actions.showDomainInspector, "DomainInspectorController"},
        {actions.findPreferenceDomain, "DomainWindowController"},
        {actions.showPreferenceFindWindow, "FindWindowController"},
        {actions.showApplicationGroupWindow, "AppGroupDomainWindowController"},
    };
    // A build without a window has no command for it.
    for (const auto& [action, className] : windowClasses)
        action->setEnabled(TRVSingletonWindowController::isWindowClassRegistered(QLatin1String(className)));
    actions.about = new QAction(tr("&About Orvendal"), this);
    actions.about->setMenuRole(QAction::AboutRole);
    connect(actions.about, &QAction::triggered, this, &TRVApplicationDelegate::orderFrontStandardTRVAboutPanel);
    actions.contactAuthor = new QAction(tr("Write to the Author…"), this);
    connect(actions.contactAuthor, &QAction::triggered, this, &TRVApplicationDelegate::contactAuthor);
    actions.contactWebSite = new QAction(tr("Orvendal on the Web"), this);
    connect(actions.contactWebSite, &QAction::triggered, this, &TRVApplicationDelegate::contactWebSite);
    actions.checkForSoftwareUpdate = new QAction(tr("Check for Updates…"), this);
    connect(actions.checkForSoftwareUpdate, &QAction::triggered, this, &TRVApplicationDelegate::checkForSoftwareUpdate);
    actions.quit = new QAction(tr("&Quit"), this);
    actions.quit->setShortcut(QKeySequence::Quit);
    actions.quit->setMenuRole(QAction::QuitRole);
    connect(actions.quit, &QAction::triggered, this, &ApplicationDelegate::quit);
}

void ApplicationDelegate::applicationDidFinishLaunching() {
    if (engineConfiguration_)
        TRVFileAccessUserDefaults::configure(*engineConfiguration_);
    TRVFileAccessUserDefaults* engine = TRVFileAccessUserDefaults::userDefaults();
    if (!engine) {
        showEngineFailureAlert(TRVFileAccessUserDefaults::lastObjectCreationError());
        return;
    }
    launchedEngine = engine;
    madeEngine_ = true;
    workspace_ = std::make_unique<TRVWorkspace>(TRVWorkspace::configurationForTree(engine->tree()));
    installServices();
    if (documentController_) {
        if (auto folder = engine->folderURLForAnyUser(false, true, std::nullopt))
            documentController_->setDefaultOpenDirectory(*folder);
    }
    watchObserverDescriptors(*engine);
    // Pending changes of the engine are written when the application ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Quitting because the last window closed: the session has no windows left.
        if (!sessionWritten_)
            writeSession();
        NotificationCenter::defaultCenter().post(ApplicationWillTerminateNotification{});
    });

    canAccessAllFiles_ = privacyPolicyOfCurrentUserForFullDiskAccess() == PrivacyPolicy::Granted;
    emit canAccessAllFilesChanged(canAccessAllFiles_);
    // Before any window is made, so that every File menu has the commands.
    setupKeyedPropertyList();

    restoreSession();
    const bool filesRequested = !filesToOpen_.empty();
    openFilesToOpen([this, filesRequested](bool anyOpened) {
        // Files were asked for and none opened: nothing is left to show, and the caller learns
        // from the exit status that the start failed.
        const QWidgetList windows = QApplication::topLevelWidgets();
        const bool windowLeft =
            std::any_of(windows.cbegin(), windows.cend(), [](QWidget* w) { return w->isVisible(); });
        if (filesRequested && !anyOpened && (!documentController_ || documentController_->documents().empty()) &&
            !windowLeft) {
            terminate(1);
            return;
        }
        QTimer::singleShot(domainWindowDelay_, this, &ApplicationDelegate::openDomainWindowIfNoDocumentsOpen);
    });
}

void ApplicationDelegate::installServices() {
    EditorServices& services = EditorServices::shared();
    services.userName = [this] { return userName(); };
    services.computerName = [this] { return computerName(); };
    // No macOS application runs here.
    services.runningApplicationIdentifiers = [] { return std::set<std::string>(); };

    PropertyListDocumentServices documents = TRVPropertyListDocument::services();
    documents.shouldSupportPrivilegedAccess = [this] { return shouldSupportPrivilegedAccess(); };
    documents.preferredDateFormatterStyle = [this] { return static_cast<unsigned>(preferredDateFormatterStyle()); };
    documents.errorForSituationResumeRequiresUserDefaults = [] {
        return errorForSituationResumeRequiresUserDefaults();
    };
    documents.userDefaults = [] { return existingUserDefaults(); };
    documents.workspace = [this] { return workspace(); };
    documents.generalPasteboard = []() -> Pasteboard* { return ClipboardPasteboard::general(); };
    TRVPropertyListDocument::setServices(std::move(documents));
}

void ApplicationDelegate::makeDocumentController() {
    if (documentController_)
        return;
    auto* controller = new TRVDocumentController(this);
    TRVPropertyListWindowController::registerDocumentTypes(*controller);
    documentController_ = controller;
}

void ApplicationDelegate::openFilesToOpen(std::function<void(bool anyOpened)> done) {
    auto files = std::exchange(filesToOpen_, {});
    if (!documentController_) {
        done(false);
        return;
    }
    QPointer<ApplicationDelegate> self(this);
    auto opened = std::make_shared<bool>(false);
    // The step holds itself only weakly: this function's own handle keeps it while the files
    // open one by one, and a waiting alert's callback keeps it while the user answers. So no
    // step ever destroys the closure it runs in.
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    std::weak_ptr<std::function<void(std::size_t)>> weakNext = next;
    *next = [self, files, opened, done, weakNext](std::size_t i) {
        if (!self)
            return;
        if (i >= files.size()) {
            done(*opened);
            return;
        }
        auto next = weakNext.lock();
        if (!next)
            return;
        TRVError error;
        if (self->documentController_->openDocumentWithContentsOfURL(files[i], true, &error)) {
            *opened = true;
            (*next)(i + 1);
            return;
        }
        // Several files may fail in a row: each alert says which one it is about.
        AlertRequest request = AlertRequest::forError(error);
        const QString name = QString::fromStdString(files[i].filename().string());
        if (!request.messageText.contains(name))
            request.informativeText = QString::fromStdString(files[i].string()) + "\n\n" + request.informativeText;
        self->documentController_->alertPresenter().present(request, [next, i](int) { (*next)(i + 1); });
    };
    (*next)(0);
}

fs::path ApplicationDelegate::sessionFile() const {
    if (!sessionFile_.empty())
        return sessionFile_;
    return TRVDocumentController::defaultDraftsFolder().parent_path() / "Session";
}

bool ApplicationDelegate::writeSession() {
    std::vector<SessionFile::Entry> entries;
    if (documentController_)
        entries = documentController_->restorableStateOfDocuments();
    for (TRVSingletonWindowController* controller : TRVSingletonWindowController::sharedControllers()) {
        if (!controller->isWindowVisible())
            continue;
        SessionFile::Entry entry;
        entry.restorationIdentifier = controller->restorationIdentifier();
        controller->encodeRestorableState(entry.state);
        entry.state.insert(QStringLiteral("RestorationClass"),
                           TRVSingletonWindowController::plainClassName(*controller->metaObject()));
        entries.push_back(std::move(entry));
    }
    std::error_code ec;
    fs::create_directories(sessionFile().parent_path(), ec);
    TRVError error;
    if (!SessionFile::write(sessionFile(), entries, &error)) {
        Log::write(LogLevel::Error, "ApplicationDelegate", "The session could not be saved: " + error.description());
        return false;
    }
    return true;
}

void ApplicationDelegate::restoreWindow(const SessionFile::Entry& entry,
                                        const TRVSingletonWindowController::RestoreCompletion& completion) {
    const QString cls = entry.state.value(QStringLiteral("RestorationClass")).toString();
    TRVSingletonWindowController::restoreWindowOfRegisteredClass(cls, entry.restorationIdentifier, entry.state,
                                                                 completion);
}

void ApplicationDelegate::restoreSession() {
    TRVError error;
    const auto entries = SessionFile::read(sessionFile(), &error);
    if (!entries) {
        Log::write(LogLevel::Error, "ApplicationDelegate",
                   "The last session could not be read: " + error.description());
        return;
    }
    auto report = [](const std::optional<TRVError>& failure) {
        if (failure)
            Log::write(LogLevel::Default, "ApplicationDelegate",
                       "A window was not restored: " + failure->description());
    };
    for (const SessionFile::Entry& entry : *entries) {
        if (!entry.documentURL.empty() || !entry.draftURL.empty()) {
            if (documentController_)
                documentController_->restoreDocumentWindow(
                    entry, [report](TRVDocument*, const std::optional<TRVError>& failure) { report(failure); });
            continue;
        }
        restoreWindow(entry, [report](QWidget* window, const std::optional<TRVError>& failure) {
            if (window)
                window->show();
            report(failure);
        });
    }
}

void ApplicationDelegate::quit() {
    auto finish = [this] {
        sessionWritten_ = writeSession();
        terminate(0);
    };
    if (!documentController_) {
        finish();
        return;
    }
    documentController_->reviewUnsavedDocumentsBeforeQuitting([finish](bool mayQuit) {
        if (mayQuit)
            finish();
    });
}

void ApplicationDelegate::showEngineFailureAlert(std::uint64_t code) {
    QString reason;
    switch (code) {
        case 1:
            reason = tr("It was not possible to determine the location of your private home folder.");
            break;
        case 2:
            reason = tr("It was not possible to create observers for preference files.");
            break;
        case 3:
            reason = tr("Your private Application Sandbox container is missing and cannot be repaired.");
            break;
        case 4:
            reason = tr("It was not possible to create observers for Application Sandbox containers.");
            break;
        default:
            reason = tr("An unknown internal error occurred.");
            break;
    }
    AlertRequest request;
    request.messageText =
        tr("%1 detected a technical error in your system. Preference settings cannot be accessed.").arg("Orvendal");
    request.informativeText = tr("The application cannot be used at the moment, because it detected the following "
                                 "problem while trying to get access to preference files:\n\n%1")
                                  .arg(reason);
    request.buttons = {tr("Quit")};
    request.style = AlertRequest::Style::Critical;
    emit launchFailed();
    alertPresenter().present(request, [this](int) {
        // Without an engine nothing else posts it; the diagnostic report still gets its last line.
        NotificationCenter::defaultCenter().post(ApplicationWillTerminateNotification{});
        terminate(0);
    });
}

void ApplicationDelegate::watchObserverDescriptors(TRVFileAccessUserDefaults& engine) {
    settleTimer_ = new QTimer(this);
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(kObserverSettleMilliseconds);
    connect(settleTimer_, &QTimer::timeout, this, &ApplicationDelegate::deliverObserverEvents);
    for (int fd : engine.observerDescriptors()) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        connect(notifier, &QSocketNotifier::activated, this, &ApplicationDelegate::deliverObserverEvents);
        notifiers_.push_back(notifier);
    }
}

void ApplicationDelegate::deliverObserverEvents() {
    TRVFileAccessUserDefaults* engine = launchedEngine;
    if (engine && engine->processObserverEvents())
        settleTimer_->start();
}

void ApplicationDelegate::openDomainWindowIfNoDocumentsOpen() {
    if (documentController_ && !documentController_->documents().empty())
        return;
    showDomainWindow();
}

void ApplicationDelegate::showDomainWindow() {
    if (TRVSingletonWindowController* list = TRVSingletonWindowController::sharedControllerOfClass(
            QStringLiteral("DomainWindowController"))) {
        list->showWindow();
        return;
    }
    // Without the domain list (the shell alone), a start without documents offers the Open panel
    // instead, so the user never faces an application without any window; declining it ends the
    // application.
    Log::write(LogLevel::Default, "ApplicationDelegate", "The domain list window is not available.");
    if (!documentController_)
        return;
    documentController_->openDocument([this] {
        if (documentController_ && documentController_->documents().empty())
            terminate(0);
    });
}

void ApplicationDelegate::findPreferenceDomain() {
    showDomainWindow();
    if (TRVSingletonWindowController* list = TRVSingletonWindowController::sharedControllerOfClass(
            QStringLiteral("DomainWindowController")))
        QMetaObject::invokeMethod(list, "makeFilterSearchFieldFirstResponder");
}

QWidget* ApplicationDelegate::activeFieldEditor() {
    QWidget* focused = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
        qobject_cast<QPlainTextEdit*>(focused))
        return focused;
    return nullptr;
}

void ApplicationDelegate::setSelectionForFind() {
    QWidget* editor = activeFieldEditor();
    QString selected;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        selected = line->selectedText();
    else if (auto* text = qobject_cast<QTextEdit*>(editor))
        selected = text->textCursor().selectedText();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        selected = plain->textCursor().selectedText();
    if (selected.isEmpty())
        return;
    if (TRVSingletonWindowController* find =
            TRVSingletonWindowController::sharedControllerOfClass(QStringLiteral("FindWindowController")))
        QMetaObject::invokeMethod(find, "setSearchString", Q_ARG(QString, selected));
    // Every document's find bar shares the text.
    FindPasteboard::general().setString(selected);
}

void ApplicationDelegate::showPreferenceFindWindow() {
    if (TRVSingletonWindowController* find =
            TRVSingletonWindowController::sharedControllerOfClass(QStringLiteral("FindWindowController")))
        find->showWindow();
}

void ApplicationDelegate::showApplicationGroupWindow() {
    if (TRVSingletonWindowController* groups =
            TRVSingletonWindowController::sharedControllerOfClass(QStringLiteral("AppGroupDomainWindowController")))
        groups->showWindow();
}

void ApplicationDelegate::showDomainInspector() {
    if (TRVSingletonWindowController* inspector = TRVSingletonWindowController::sharedControllerOfClass(
            QStringLiteral("DomainInspectorController")))
        inspector->showWindow();
}

void ApplicationDelegate::showPreferencePanel() {
    PreferencePanelController::sharedController()->showWindow();
}

QString ApplicationDelegate::localizedSpecificationForUnknownObject() {
    return tr("-unknown-");
}

TRVError ApplicationDelegate::errorForSituationResumeRequiresUserDefaults() {
    // The documents make the same record when they refuse to restore a window.
    return orv::errorForSituationResumeRequiresUserDefaults();
}

void ApplicationDelegate::setupUserDefaults() {
    static const bool registered = [] {
        SettingsStore::standardUserDefaults().registerApplicationDefaults();
        return true;
    }();
    (void)registered;
}

unsigned long long ApplicationDelegate::preferredDateFormatterStyle() const {
    const std::int64_t style = SettingsStore::standardUserDefaults().integerForKey(kDateFormatStyleKey);
    return style < 0 ? 0 : static_cast<unsigned long long>(style);
}

void ApplicationDelegate::setPreferredDateFormatterStyle(unsigned long long style) {
    SettingsStore& store = SettingsStore::standardUserDefaults();
    store.setInteger(static_cast<std::int64_t>(style), kDateFormatStyleKey);
    store.synchronize();
}

bool ApplicationDelegate::shouldSupportPrivilegedAccess() const {
    return !SettingsStore::standardUserDefaults().boolForKey(kDisablePrivilegedAccessKey);
}

void ApplicationDelegate::setShouldSupportPrivilegedAccess(bool support) {
    SettingsStore& store = SettingsStore::standardUserDefaults();
    store.setBool(!support, kDisablePrivilegedAccessKey);
    store.synchronize();
}

bool ApplicationDelegate::automaticUpdateCheck() const {
    return TRVSoftwareUpdateManager::userPrefersAutomaticUpdateCheck();
}

void ApplicationDelegate::setAutomaticUpdateCheck(bool check) {
    TRVSoftwareUpdateManager::setUserPrefersAutomaticUpdateCheck(check);
}

QString ApplicationDelegate::computerName() const {
    QString name;
    // A macOS disk names its computer in its system configuration; here it is this machine's name.
    if (const TRVFileAccessUserDefaults* engine = launchedEngine) {
        const fs::path file = engine->tree().system("/Library/Preferences/SystemConfiguration/preferences.plist");
        if (auto value = readPropertyListFile(file)) {
            const PlistValue* system = valueForKey(*value, "System");
            const PlistValue* inner = system ? valueForKey(*system, "System") : nullptr;
            const PlistValue* computer = inner ? valueForKey(*inner, "ComputerName") : nullptr;
            if (computer && computer->kind() == PlistValue::Kind::String)
                name = QString::fromStdString(computer->stringValue());
        }
    }
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    return name.isEmpty() ? localizedSpecificationForUnknownObject() : name;
}

QString ApplicationDelegate::userName() const {
    QString name;
    const TRVFileAccessUserDefaults* engine = launchedEngine;
    const std::optional<std::string> realHome = pathOfTrueHomeFolder();
    if (engine && (!realHome || fs::path(*realHome) != engine->tree().home)) {
        // Another user's home (a macOS disk): the full name its user record holds, else the short name.
        const PreferenceTree& tree = engine->tree();
        const fs::path record = tree.system("/var/db/dslocal/nodes/Default/users") / (tree.userName + ".plist");
        if (auto value = readPropertyListFile(record)) {
            const PlistValue* real = valueForKey(*value, "RealName");
            if (real && real->kind() == PlistValue::Kind::Array && !real->arrayValue()->empty() &&
                real->arrayValue()->front().kind() == PlistValue::Kind::String)
                name = QString::fromStdString(real->arrayValue()->front().stringValue());
        }
        if (name.isEmpty())
            name = QString::fromStdString(tree.userName);
    } else if (struct passwd* pw = ::getpwuid(::getuid())) {
        // The full name is the first field of the comment.
        name = QString::fromLocal8Bit(pw->pw_gecos ? pw->pw_gecos : "").section(QLatin1Char(','), 0, 0).trimmed();
        if (name.isEmpty() && pw->pw_name)
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    return name.isEmpty() ? localizedSpecificationForUnknownObject() : name;
}

}  // namespace orv
