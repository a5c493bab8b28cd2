#include "shell/TRVApplicationDelegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <cstdio>
#include <system_error>

#include "documents/AlertPresenter.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/Log.h"
#include "platform/TRVSimpleCustomerSiteLogger.h"
#include "shell/ApplicationLogger.h"
#include "shell/TRVAboutPanel.h"
#include "shell/TRVApplicationSupport.h"
#include "shell/TRVSoftwareUpdateManager.h"

namespace orv {

namespace fs = std::filesystem;

namespace {
constexpr const char* kClassName = "TRVApplicationDelegate";
TRVApplicationDelegate* sharedDelegate = nullptr;

std::string hex(std::uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}
}  // namespace

TRVApplicationDelegate::TRVApplicationDelegate(QObject* parent)
    : QObject(parent), environment_(&TRVEnvironment::shared()) {
    sharedDelegate = this;
}

TRVApplicationDelegate::~TRVApplicationDelegate() {
    delete aboutPanel_.data();
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

TRVApplicationDelegate* TRVApplicationDelegate::shared() {
    return sharedDelegate;
}

void TRVApplicationDelegate::setInternationalApplicationName(const QString& name, std::uint64_t product,
                                                             std::uint64_t version,
                                                             const QString& rfc2396FeedbackSubject,
                                                             const QString& updateRepositoryName) {
    applicationName_ = name;
    productCode_ = product;
    versionCode_ = version;
    feedbackSubject_ = rfc2396FeedbackSubject;
    updateRepositoryName_ = updateRepositoryName;
}

std::optional<QString> TRVApplicationDelegate::presentedVersion() const {
    const QString shortVersion = QCoreApplication::applicationVersion();
    if (shortVersion.isEmpty())
        return std::nullopt;
    QString text = shortVersion;
    const QVariant build = qApp ? qApp->property("CFBundleVersion") : QVariant();
    if (build.metaType().id() == QMetaType::QString)
        text += TRVApplicationSupport::tr(" (Build %1)").arg(build.toString());
    return TRVApplicationSupport::tr("Version %1").arg(text);
}

AlertPresenter& TRVApplicationDelegate::alertPresenter() const {
    if (alertPresenter_)
        return *alertPresenter_;
    if (!messageBoxes_)
        messageBoxes_ = std::make_unique<MessageBoxAlertPresenter>();
    return *messageBoxes_;
}

void TRVApplicationDelegate::terminate(int status) {
    if (terminator_) {
        terminator_(status);
        return;
    }
    QCoreApplication::exit(status);
}

void TRVApplicationDelegate::logStartLine(const std::string& line) const {
    Log::write(LogLevel::Default, kClassName, line);
    TRVSimpleCustomerSiteLogger::sharedLogger().log(startLog_, line);
}

void TRVApplicationDelegate::setupApplicationSupport() {
    // -1 unless diagnostic reports are switched on for it; the log stays open until termination.
    startLog_ = applicationLogger().beginLoggingForSubsystem("Application", "startup");
    logStartLine("Launching '" + applicationName_.toStdString() + "' with personality " + std::to_string(productCode_) +
                 "-0x" + hex(versionCode_) + " OS limiter 0x" + hex(maximumOSVersionCode_) + ", identifier " +
                 std::string(kApplicationBundleIdentifier) + ", on 0x" +
                 hex(static_cast<std::uint64_t>(environment_->operatingSystemVersionCode())) + ".");
    logStartLine("First stage of startup passed successfully.");
    logStartLine("OS environment checks completed.");
    if (isApplicationRunningFromDistributionImage()) {
        logStartLine("Application is still on distribution image.");
        runApplicationLocationAlert();
    }
    updateManager_ = TRVSoftwareUpdateManager::initWithProductIdentifier(updateRepositoryName_);
    logStartLine("Update management setup completed.");
    logStartLine("Application setup completed.");
}

TRVError TRVApplicationDelegate::errorForWindowResumeFailure() {
    TRVError error{kTRVLibraryErrorDomain, kTRVWindowResumeFailureError, {}};
    error.userInfo[kLocalizedDescriptionKey] = "Received Resume restoration information for unknown window.";
    return error;
}

void TRVApplicationDelegate::runApplicationLocationAlert() {
    AlertRequest request;
    request.messageText = TRVApplicationSupport::tr("The application has been launched from its distribution disk.");
    request.informativeText =
        TRVApplicationSupport::tr(
            "%1 can be used this way, but %2 may keep it quarantined and may show the License Agreement again. "
            "It is recommended to copy the application to the Mac first, e.g. into the Applications folder.")
            .arg(applicationName_, QString::fromStdString(environment_->operatingSystemMarketingName()));
    request.buttons = {TRVApplicationSupport::tr("Continue"), TRVApplicationSupport::tr("Quit"),
                       TRVApplicationSupport::tr("Copy automatically")};
    request.escapeButton = 0;
    alertPresenter().present(request, [this](int button) {
        if (button == 1) {
            terminate(0);
            return;
        }
        if (button != 2 || !localApplications_)
            return;
        const std::optional<fs::path> bundle = environment_->facts().applicationBundlePath();
        std::error_code ec;
        if (!bundle || !fs::is_directory(*localApplications_, ec))
            return;
        const fs::path copy = *localApplications_ / bundle->filename();
        fs::copy(*bundle, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        QString failure;
        if (ec) {
            failure = QString::fromStdString(ec.message());
        } else {
            // The copy's program sits where this one sits inside the bundle.
            const fs::path self = QCoreApplication::applicationFilePath().toStdString();
            const fs::path inside = self.lexically_relative(*bundle);
            const bool inBundle = !inside.empty() && *inside.begin() != "..";
            if (inBundle && QProcess::startDetached(QString::fromStdString((copy / inside).string()), {})) {
                terminate(0);
                return;
            }
            failure = TRVApplicationSupport::tr("The copy could not be started.");
        }
        AlertRequest error;
        error.messageText = failure;
        error.buttons = {TRVApplicationSupport::tr("OK")};
        error.style = AlertRequest::Style::Critical;
        alertPresenter().present(error, [](int) {});
    });
}

void TRVApplicationDelegate::contactAuthor() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:orvendal@veltran.example?subject=") + feedbackSubject_));
}

void TRVApplicationDelegate::contactWebSite() {
    // A translation may point to a page in its own language; untranslated, the key comes back.
    //: The address of the product's web site for readers of this language.
    const QString address = QCoreApplication::translate("Default", "URL_WEBSITE");
    QDesktopServices::openUrl(
        QUrl(address == QLatin1String("URL_WEBSITE") ? QStringLiteral("https://veltran.example/orvendal") : address));
}

void TRVApplicationDelegate::checkForSoftwareUpdate() {
    if (!updateManager_)
        return;
    updateManager_->setAlertPresenter(&alertPresenter());
    updateManager_->runCheck();
    updateManager_->runAlertWithResults();
}

TRVAboutPanel* TRVApplicationDelegate::aboutPanel() const {
    return aboutPanel_;
}

void TRVApplicationDelegate::orderFrontStandardTRVAboutPanel() {
    if (!aboutPanel_) {
        aboutPanel_ = new TRVAboutPanel(applicationName_, presentedVersion().value_or(QString()));
        aboutPanel_->setAttribute(Qt::WA_DeleteOnClose);
    }
    aboutPanel_->show();
    aboutPanel_->raise();
    aboutPanel_->activateWindow();
}

}  // namespace orv
