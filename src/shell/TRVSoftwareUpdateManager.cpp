#include "shell/TRVSoftwareUpdateManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <string>
#include <vector>

#include "engine/SettingsStore.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"
#include "shell/RtfReader.h"
#include "shell/TRVApplicationDelegate.h"
#include "shell/TRVApplicationSupport.h"

namespace orv {

namespace {

constexpr const char* kClassName = "TRVSoftwareUpdateManager";
constexpr const char* kDefaultUpdateSite = "https://veltran.example";
// Seconds from 1970-01-01 to 2001-01-01, where property-list dates count from.
constexpr double kReferenceDateOffset = 978307200.0;
// Characters a path may hold as they are; every other one is percent-encoded.
constexpr const char* kPathCharacters = "!$&'()*+,;=:@/";

double minimumPeriod = 86400;

void logError(const std::string& message) {
    Log::write(LogLevel::Error, kClassName, message);
}

std::optional<QString> qstring(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

// Dates too far out for a date and time are no dates.
std::optional<QDateTime> dateFromReferenceSeconds(double seconds) {
    const double sinceEpoch = seconds + kReferenceDateOffset;
    if (!std::isfinite(sinceEpoch) || std::fabs(sinceEpoch) > 1e13)
        return std::nullopt;
    const QDateTime date =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(sinceEpoch * 1000.0)), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

double referenceSecondsFromDate(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateOffset;
}

// The language of the user's locale; "en" when it names none.
QString currentLanguageCode() {
    const QLocale locale;
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    const QString code = QLocale::languageToCode(locale.language());
    return code.isEmpty() ? QStringLiteral("en") : code;
}

// A file of a folder below the update site's root.
std::optional<QUrl> addressBelowUpdateSite(const char* folder, const QString& fileName) {
    const std::optional<QUrl> site = TRVSoftwareUpdateManager::updateSiteURL();
    if (!site)
        return std::nullopt;
    const QByteArray text = site->toEncoded() + '/' + folder + '/' + QUrl::toPercentEncoding(fileName, kPathCharacters);
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

}  // namespace

TRVSoftwareUpdateManager::TRVSoftwareUpdateManager(QString product, double appVersion)
    : product_(std::move(product)), appVersion_(appVersion) {}

TRVSoftwareUpdateManager::~TRVSoftwareUpdateManager() {
    delete updatePanel_.data();
}

std::unique_ptr<TRVSoftwareUpdateManager> TRVSoftwareUpdateManager::initWithProductIdentifier(const QString& product) {
    if (!sourceURLOfUpdateInfoForProductIdentifier(product)) {
        logError("could not generate repository URL for identifier '" + product.toStdString() + "'");
        return nullptr;
    }
    if (!updateNotesURLForProductWithIdentifier(product)) {
        logError("could not generate info notes URL for identifier '" + product.toStdString() + "'");
        return nullptr;
    }
    const QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty()) {
        logError("could not determine short version number of the current application.");
        return nullptr;
    }
    std::unique_ptr<TRVSoftwareUpdateManager> manager(
        new TRVSoftwareUpdateManager(product, decimalNumberFromText(version.toStdString())));
    // Whether the user wants automatic checks, and when the last one was, lie in the settings
    // file, which the application can read only once its preference engine exists.
    QPointer<TRVSoftwareUpdateManager> self(manager.get());
    SettingsStore::standardUserDefaults().callWhenPersistent([self] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && userPrefersAutomaticUpdateCheck())
                    self->runAutomaticUpdateCheckIfNecessary();
            },
            Qt::QueuedConnection);
    });
    return manager;
}

// ---- addresses ----

bool TRVSoftwareUpdateManager::isAllowedUpdateAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    // Plain HTTP only to this machine, where the tests serve.
    return scheme == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"));
}

std::optional<QUrl> TRVSoftwareUpdateManager::updateSiteURL() {
    QString text = qEnvironmentVariable(kUpdateBaseURLVariable);
    if (text.isEmpty())
        if (const auto setting = SettingsStore::standardUserDefaults().stringForKey(kUpdateBaseURLKey))
            text = QString::fromStdString(*setting);
    if (text.isEmpty())
        text = QString::fromLatin1(kDefaultUpdateSite);
    QUrl url(text, QUrl::StrictMode);
    if (!isAllowedUpdateAddress(url) || url.hasQuery() || url.hasFragment()) {
        logError("refused update site '" + text.toStdString() +
                 "': only HTTPS addresses are used, and plain HTTP only on 127.0.0.1 or localhost");
        return std::nullopt;
    }
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    return url;
}

std::optional<QUrl> TRVSoftwareUpdateManager::sourceURLOfUpdateInfoForProductIdentifier(const QString& product) {
    if (product.isEmpty())
        return std::nullopt;
    return addressBelowUpdateSite("ProductRepository", product + QStringLiteral(".plist"));
}

std::optional<QUrl> TRVSoftwareUpdateManager::updateNotesURLForProductWithIdentifier(const QString& product) {
    if (product.isEmpty())
        return std::nullopt;
    const QString language = bestSupportedLanguageCodeForLanguageCode(currentLanguageCode());
    return addressBelowUpdateSite("ProductNews", product + QLatin1Char('-') + language + QStringLiteral(".rtf"));
}

QString TRVSoftwareUpdateManager::bestSupportedLanguageCodeForLanguageCode(const QString& code) {
    return QString::fromStdString(orv::bestSupportedLanguageCodeForLanguageCode(code.toStdString()));
}

// ---- settings ----

bool TRVSoftwareUpdateManager::userPrefersAutomaticUpdateCheck() {
    return SettingsStore::standardUserDefaults().boolForKey(kAutoUpdateNotificationKey);
}

void TRVSoftwareUpdateManager::setUserPrefersAutomaticUpdateCheck(bool check) {
    SettingsStore& store = SettingsStore::standardUserDefaults();
    store.setBool(check, kAutoUpdateNotificationKey);
    store.synchronize();
}

double TRVSoftwareUpdateManager::minimumPeriodForAutomaticUpdateCheck() {
    return minimumPeriod;
}

void TRVSoftwareUpdateManager::setMinimumPeriodForAutomaticUpdateCheck(double seconds) {
    if (seconds >= 1)
        minimumPeriod = seconds;
}

// ---- downloading ----

TRVSoftwareUpdateManager::Download TRVSoftwareUpdateManager::download(const QUrl& url) {
    Download result;
    if (!isAllowedUpdateAddress(url)) {
        result.problem = QStringLiteral("The address is not one the update check uses.");
        return result;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Never from HTTPS to HTTP; and each redirect must stay on addresses we use, or the download
    // ends before the next request goes out (a user-verified policy would be stricter, but Qt 6.4
    // loses track of the redirects with it).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Orvendal/%1").arg(QCoreApplication::applicationVersion()));

    QNetworkReply* reply = network_->get(request);
    QEventLoop loop;
    QString problem;
    QByteArray body;
    int redirects = 0;
    const auto abortWith = [&](const QString& why) {
        if (problem.isEmpty())
            problem = why;
        reply->abort();
    };
    // The connections end with the loop, so nothing reaches this frame after it returned.
    connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        const QUrl next = reply->url().resolved(target);
        if (++redirects > kMaximumRedirects)
            abortWith(QStringLiteral("The site redirected more than %1 times.").arg(kMaximumRedirects));
        else if (!isAllowedUpdateAddress(next))
            abortWith(QStringLiteral("The site redirected to an address the update check does not use."));
        else
            body.clear();
    });
    const auto tooLarge = QStringLiteral("The response is larger than 1 MB.");
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaximumDownloadSize)
            abortWith(tooLarge);
    });
    // Never more than one byte beyond the bound is kept.
    const auto take = [&] {
        body += reply->read(kMaximumDownloadSize + 1 - body.size());
        if (body.size() > kMaximumDownloadSize)
            abortWith(tooLarge);
    };
    connect(reply, &QNetworkReply::readyRead, &loop, take);
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop,
            [&] { abortWith(QStringLiteral("The site did not answer within %1 ms.").arg(requestTimeout_)); });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(requestTimeout_);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    if (problem.isEmpty()) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect that ends the reply is one that was not followed: one too many, or one to an
        // address that the network layer does not go to.
        const bool redirectLeft = status >= 300 && status <= 399;
        if (reply->error() == QNetworkReply::TooManyRedirectsError || (redirectLeft && redirects >= kMaximumRedirects))
            problem = QStringLiteral("The site redirected more than %1 times.").arg(kMaximumRedirects);
        else if (redirectLeft)
            problem = QStringLiteral("The site redirected to an address the update check does not use.");
        else if (status != 0 && (status < 200 || status > 299))
            problem = QStringLiteral("The site answered with status %1.").arg(status);
        else if (reply->error() != QNetworkReply::NoError)
            problem = reply->errorString();
        else
            take();
    }
    disconnect(reply, nullptr, &loop, nullptr);
    reply->deleteLater();
    if (!problem.isEmpty())
        result.problem = problem;
    else
        result.bytes = std::move(body);
    return result;
}

// ---- checking ----

void TRVSoftwareUpdateManager::runCheck() {
    // A check asked for while another one waits for its download would only repeat it.
    if (checking_)
        return;
    hasPerformedCheck_ = false;
    isRelevantUpdateAvailable_ = false;
    updateInfo_.reset();
    lastDownloadProblem_.clear();
    const std::optional<QUrl> url = downloadURL();
    if (!url) {
        lastDownloadProblem_ = QStringLiteral("The release description has no address.");
        return;
    }
    checking_ = true;
    const Download fetched = download(*url);
    checking_ = false;
    if (!fetched.problem.isEmpty()) {
        lastDownloadProblem_ = fetched.problem;
        return;
    }
    TRVPropertyListFormat format{};
    std::vector<std::string> passedOver;  // a lenient reading is no reason to log
    const std::optional<PlistValue> description = TRVPropertyListSerialization::propertyListWithData(
        std::string_view(fetched.bytes.constData(), static_cast<std::size_t>(fetched.bytes.size())), &format, nullptr,
        &passedOver);
    if (!description || (format != TRVPropertyListFormat::XML && format != TRVPropertyListFormat::Binary) ||
        !description->isDictionary()) {
        lastDownloadProblem_ = QStringLiteral("The site sent no property list dictionary.");
        return;
    }
    if (const std::optional<std::string> problem = SoftwareUpdateInfo::problemOfUpdateInfo(*description)) {
        logError(*problem);
        return;
    }
    hasPerformedCheck_ = true;
    updateInfo_ = *description;
    std::int64_t systemCode = 0;
    if (systemVersionCode_)
        systemCode = systemVersionCode_();
    else if (TRVApplicationDelegate* delegate = TRVApplicationDelegate::shared())
        systemCode = delegate->environment().operatingSystemVersionCode();
    else
        systemCode = TRVEnvironment::shared().operatingSystemVersionCode();
    isRelevantUpdateAvailable_ = info().isRelevantUpdate(appVersion_, systemCode);
}

void TRVSoftwareUpdateManager::runAutomaticUpdateCheckIfNecessary() {
    const QDateTime now = now_ ? now_() : QDateTime::currentDateTimeUtc();
    const std::optional<PlistValue> stamp =
        SettingsStore::standardUserDefaults().objectForKey(kAutoUpdateCheckTimeStampKey);
    if (stamp && stamp->kind() == PlistValue::Kind::Date &&
        stamp->dateValue() + minimumPeriod > referenceSecondsFromDate(now))
        return;
    Log::write(LogLevel::Default, "Performing automatic software update check.");
    QTimer::singleShot(0, this, [this] {
        runCheck();
        if (hasPerformedCheck_) {
            const QDateTime finished = now_ ? now_() : QDateTime::currentDateTimeUtc();
            SettingsStore& store = SettingsStore::standardUserDefaults();
            store.setObject(PlistValue::date(referenceSecondsFromDate(finished)), kAutoUpdateCheckTimeStampKey);
            store.synchronize();
            QMetaObject::invokeMethod(this, &TRVSoftwareUpdateManager::showUserNotificationWithResultsIfNecessary,
                                      Qt::QueuedConnection);
        }
        emit automaticCheckFinished();
    });
}

// ---- readers ----

SoftwareUpdateInfo TRVSoftwareUpdateManager::info() const {
    return SoftwareUpdateInfo(updateInfo_.value_or(PlistValue()));
}

std::optional<QString> TRVSoftwareUpdateManager::buildNumber() const {
    return qstring(info().buildNumber());
}

std::optional<QString> TRVSoftwareUpdateManager::productName() const {
    return qstring(info().productName());
}

std::optional<QString> TRVSoftwareUpdateManager::versionNumber() const {
    return qstring(info().versionNumber());
}

std::optional<QDateTime> TRVSoftwareUpdateManager::releaseDate() const {
    const std::optional<double> seconds = info().releaseDate();
    if (!seconds)
        return std::nullopt;
    return dateFromReferenceSeconds(*seconds);
}

QString TRVSoftwareUpdateManager::localizedReleaseDateString() const {
    const std::optional<QDateTime> date = releaseDate();
    if (!date)
        return QString();
    return QLocale().toString(date->toLocalTime().date(), QLocale::ShortFormat);
}

std::optional<QUrl> TRVSoftwareUpdateManager::localizedProductURL() const {
    std::vector<std::string> preferred;
    for (const QString& language : QLocale().uiLanguages())
        preferred.push_back(language.toStdString());
    const std::optional<std::string> text = info().localizedProductURL(preferred);
    if (!text)
        return std::nullopt;
    const QUrl url(QString::fromStdString(*text));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// ---- telling the user ----

AlertPresenter& TRVSoftwareUpdateManager::alertPresenter() {
    if (alertPresenter_)
        return *alertPresenter_;
    if (!messageBoxes_)
        messageBoxes_ = std::make_unique<MessageBoxAlertPresenter>();
    return *messageBoxes_;
}

void TRVSoftwareUpdateManager::openURL(const std::optional<QUrl>& url) {
    // The address comes from the site: only web pages are opened, never files or programs.
    if (!url || (url->scheme().toLower() != QLatin1String("https") && url->scheme().toLower() != QLatin1String("http")))
        return;
    if (urlOpener_)
        urlOpener_(*url);
    else
        QDesktopServices::openUrl(*url);
}

AlertRequest TRVSoftwareUpdateManager::alertForAvailableUpdate() const {
    AlertRequest request;
    request.style = AlertRequest::Style::Informational;
    request.messageText = TRVApplicationSupport::tr("A new version is available");
    request.informativeText =
        TRVApplicationSupport::tr(
            "The software package %1, version %2 (Build %3), is available since %4.\nClick on the Connect button "
            "below to open the download web site and get detailed information.")
            .arg(productName().value_or(QString()), versionNumber().value_or(QString()),
                 buildNumber().value_or(QString()), localizedReleaseDateString());
    request.buttons = {TRVApplicationSupport::tr("Connect"), TRVApplicationSupport::tr("Cancel")};
    request.defaultButton = 0;
    request.escapeButton = 1;
    return request;
}

void TRVSoftwareUpdateManager::runAlertWithResults() {
    QPointer<TRVSoftwareUpdateManager> self(this);
    if (hasPerformedCheck_ && isRelevantUpdateAvailable_) {
        alertPresenter().present(alertForAvailableUpdate(), [self](int button) {
            if (self && button == 0)
                self->openURL(self->localizedProductURL());
        });
        return;
    }
    AlertRequest request;
    request.style = AlertRequest::Style::Informational;
    request.buttons = {TRVApplicationSupport::tr("OK")};
    if (!hasPerformedCheck_) {
        request.messageText = TRVApplicationSupport::tr("Could not contact update site");
        request.informativeText = TRVApplicationSupport::tr(
            "It was not possible to contact the update server via Internet. Please check your Internet connection "
            "or retry at a later time.");
    } else {
        request.messageText = TRVApplicationSupport::tr("This software product is up-to-date");
        request.informativeText = TRVApplicationSupport::tr(
            "You are already using the latest version of this software package that is available for this "
            "operating system.");
    }
    alertPresenter().present(request, [](int) {});
}

QDialog* TRVSoftwareUpdateManager::updatePanel() {
    if (updatePanel_)
        return updatePanel_;
    auto* panel = new QDialog();
    panel->setObjectName(QStringLiteral("TRVSoftwareUpdatePanel"));
    auto* layout = new QVBoxLayout(panel);
    panelHeaderLabel_ = new QLabel(TRVApplicationSupport::tr("Update available"), panel);
    QFont headerFont = panelHeaderLabel_->font();
    headerFont.setBold(true);
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.25);
    panelHeaderLabel_->setFont(headerFont);
    panelVersionLabel_ = new QLabel(panel);
    panelInfoText_ = new QTextBrowser(panel);
    panelInfoText_->setOpenExternalLinks(true);
    panelInfoText_->setMinimumSize(440, 260);
    auto* buttons = new QDialogButtonBox(panel);
    panelWebButton_ = buttons->addButton(TRVApplicationSupport::tr("Open web page"), QDialogButtonBox::AcceptRole);
    panelCancelButton_ = buttons->addButton(TRVApplicationSupport::tr("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(panelHeaderLabel_);
    layout->addWidget(panelVersionLabel_);
    layout->addWidget(panelInfoText_, 1);
    layout->addWidget(buttons);
    connect(panelWebButton_, &QAbstractButton::clicked, this, &TRVSoftwareUpdateManager::openWebPage);
    connect(panelCancelButton_, &QAbstractButton::clicked, this, &TRVSoftwareUpdateManager::cancelPanel);
    updatePanel_ = panel;
    return panel;
}

void TRVSoftwareUpdateManager::showUserNotificationWithResultsIfNecessary() {
    if (!hasPerformedCheck_ || !isRelevantUpdateAvailable_)
        return;
    QDialog* panel = updatePanel();
    panel->setWindowTitle(productName().value_or(QString()));
    panelVersionLabel_->setText(TRVApplicationSupport::tr("Version %1").arg(versionNumber().value_or(QString())));
    panelInfoText_->clear();
    if (const std::optional<QUrl> notesURL = updateNotesURL()) {
        QPointer<TRVSoftwareUpdateManager> self(this);
        const Download notes = download(*notesURL);
        if (!self || !panelInfoText_)
            return;
        if (notes.problem.isEmpty()) {
            const RtfReadResult rich =
                readRtfAsHtml(std::string_view(notes.bytes.constData(), static_cast<std::size_t>(notes.bytes.size())));
            if (rich.ok)
                panelInfoText_->setHtml(QString::fromStdString(rich.html));
            else
                panelInfoText_->setPlainText(QString::fromUtf8(notes.bytes));
        }
    }
    panel->adjustSize();
    if (QScreen* screen = panel->screen())
        panel->move(screen->availableGeometry().center() - panel->rect().center());
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void TRVSoftwareUpdateManager::cancelPanel() {
    if (updatePanel_)
        updatePanel_->close();
}

void TRVSoftwareUpdateManager::openWebPage() {
    openURL(localizedProductURL());
}

}  // namespace orv
