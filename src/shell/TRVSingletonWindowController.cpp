#include "shell/TRVSingletonWindowController.h"

#include <QByteArray>
#include <QHash>
#include <QWidget>

#include "platform/Log.h"
#include "shell/TRVApplicationDelegate.h"

namespace orv {

namespace {
std::vector<TRVSingletonWindowController*>& controllers() {
    static std::vector<TRVSingletonWindowController*> all;
    return all;
}
}  // namespace

TRVSingletonWindowController::TRVSingletonWindowController() = default;

TRVSingletonWindowController::TRVSingletonWindowController(QWidget* window) : window_(window), windowGiven_(window) {}

TRVSingletonWindowController::~TRVSingletonWindowController() {
    std::erase(controllers(), this);
    delete window_.data();
}

TRVSingletonWindowController* TRVSingletonWindowController::sharedController() {
    Log::write(LogLevel::Error, plainClassName(staticMetaObject).toStdString() +
                                    ": ERROR: the method +sharedController has not been overridden.");
    return nullptr;
}

QString TRVSingletonWindowController::plainClassName(const QMetaObject& metaObject) {
    const QString name = QString::fromLatin1(metaObject.className());
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

std::nullptr_t TRVSingletonWindowController::rejectWindowSpecificInitializationForSelector(const QString& className,
                                                                                           const char* selector) {
    Log::write(LogLevel::Error, className.toStdString() +
                                    ": specifying third-party NIBs is unsupported. Use -init instead of " + selector +
                                    " to create an instance of this class.\n");
    return nullptr;
}

const std::vector<TRVSingletonWindowController*>& TRVSingletonWindowController::sharedControllers() {
    return controllers();
}

namespace {
QHash<QString, std::function<TRVSingletonWindowController*()>>& sharedControllerMakers() {
    static QHash<QString, std::function<TRVSingletonWindowController*()>> makers;
    return makers;
}
QHash<QString, std::function<void(const QString&, const QVariantMap&, const TRVSingletonWindowController::RestoreCompletion&)>>&
restorers() {
    static QHash<QString, std::function<void(const QString&, const QVariantMap&,
                                             const TRVSingletonWindowController::RestoreCompletion&)>>
        all;
    return all;
}
}  // namespace

void TRVSingletonWindowController::registerWindowClass(const QString& className, WindowClass windowClass) {
    sharedControllerMakers().insert(className, std::move(windowClass.sharedController));
    restorers().insert(className, std::move(windowClass.restore));
}

bool TRVSingletonWindowController::isWindowClassRegistered(const QString& className) {
    return sharedControllerMakers().contains(className);
}

TRVSingletonWindowController* TRVSingletonWindowController::sharedControllerOfClass(const QString& className) {
    const auto maker = sharedControllerMakers().constFind(className);
    return maker == sharedControllerMakers().cend() ? nullptr : (*maker)();
}

void TRVSingletonWindowController::restoreWindowOfRegisteredClass(const QString& className, const QString& identifier,
                                                                  const QVariantMap& state,
                                                                  const RestoreCompletion& completion) {
    const auto restore = restorers().constFind(className);
    if (restore == restorers().cend())
        completion(nullptr, resumeFailureError());
    else
        (*restore)(identifier, state, completion);
}

void TRVSingletonWindowController::noteSharedController(TRVSingletonWindowController* controller) {
    controllers().push_back(controller);
}

TRVError TRVSingletonWindowController::resumeFailureError() {
    return TRVApplicationDelegate::errorForWindowResumeFailure();
}

void TRVSingletonWindowController::loadWindow() {
    if (!windowGiven_)
        window_ = loadWindowDefinition();
    if (!window_)
        return;
    // The window carries its class's identifier, so a saved window comes back to its class.
    window_->setObjectName(restorationIdentifier());
    window_->setProperty("restorationClass", plainClassName(*metaObject()));
    windowDidLoad();
}

bool TRVSingletonWindowController::isWindowVisible() const {
    return window_ && window_->isVisible();
}

void TRVSingletonWindowController::showWindow() {
    if (!window_)
        return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TRVSingletonWindowController::encodeRestorableState(QVariantMap& state) const {
    if (window_)
        state.insert(QStringLiteral("WindowFrame"), window_->saveGeometry());
}

void TRVSingletonWindowController::restoreState(const QVariantMap& state) {
    const QByteArray frame = state.value(QStringLiteral("WindowFrame")).toByteArray();
    if (window_ && !frame.isEmpty())
        window_->restoreGeometry(frame);
}

}  // namespace orv
