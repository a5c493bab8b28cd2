#pragma once
// Finds out whether a newer release of the application exists: fetches the description of the
// latest release from the maker's product repository, checks it field by field, compares its
// version and minimum system version with the running application and system, and tells the
// user, with an alert on request or, after an automatic check, with a panel of release notes.
//
// The product repository lies below the update site: ORVENDAL_UPDATE_BASE_URL, else the setting
// "UpdateBaseURL", else https://veltran.example. Only HTTPS sites are used, and plain HTTP on
// 127.0.0.1 or localhost for tests. Every download blocks the caller in a local event loop, and
// is bounded: a time-out, at most 5 redirects, at most 1 MB.

#include <QAbstractButton>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "documents/AlertPresenter.h"
#include "model/PlistValue.h"
#include "shell/SoftwareUpdateInfo.h"

class QNetworkAccessManager;

namespace orv {

inline constexpr const char* kAutoUpdateNotificationKey = "AutoUpdateNotification";
inline constexpr const char* kAutoUpdateCheckTimeStampKey = "AutoUpdateCheckTimeStamp";
inline constexpr const char* kUpdateBaseURLKey = "UpdateBaseURL";
inline constexpr const char* kUpdateBaseURLVariable = "ORVENDAL_UPDATE_BASE_URL";

class TRVSoftwareUpdateManager : public QObject {
    Q_OBJECT
public:
    // Bounds of every download.
    static constexpr qint64 kMaximumDownloadSize = 1024 * 1024;
    static constexpr int kMaximumRedirects = 5;
    static constexpr int kDefaultRequestTimeout = 15000;  // milliseconds

    // None, with its log line, when the product has no addresses or the application no version.
    // When the user prefers automatic checks, one starts once the settings can be read.
    static std::unique_ptr<TRVSoftwareUpdateManager> initWithProductIdentifier(const QString& product);
    ~TRVSoftwareUpdateManager() override;

    // ---- the last check ----
    bool hasPerformedCheck() const { return hasPerformedCheck_; }
    bool isRelevantUpdateAvailable() const { return isRelevantUpdateAvailable_; }
    const std::optional<PlistValue>& updateInfo() const { return updateInfo_; }
    // Why the last download gave nothing (English, for diagnosis); empty after a good one.
    const QString& lastDownloadProblem() const { return lastDownloadProblem_; }

    double appVersion() const { return appVersion_; }
    const QString& productIdentifier() const { return product_; }
    // Where the description and the notes are fetched, below the current update site.
    std::optional<QUrl> downloadURL() const { return sourceURLOfUpdateInfoForProductIdentifier(product_); }
    std::optional<QUrl> updateNotesURL() const { return updateNotesURLForProductWithIdentifier(product_); }

    // ---- operations ----
    // Fetches and checks the release description; blocks until it is there or has failed.
    void runCheck();
    // Tells the user the result of the last check.
    void runAlertWithResults();
    AlertRequest alertForAvailableUpdate() const;
    // The release-notes panel, when the last check found a relevant release.
    void showUserNotificationWithResultsIfNecessary();
    // Starts an automatic check (on the event loop) when the minimum period has passed.
    void runAutomaticUpdateCheckIfNecessary();
    void cancelPanel();
    void openWebPage();

    // ---- readers of the last description ----
    std::optional<QString> buildNumber() const;
    std::optional<QString> productName() const;
    std::optional<QString> versionNumber() const;
    std::optional<QDateTime> releaseDate() const;
    std::int64_t productCode() const { return info().productCode(); }
    std::uint64_t minimumOSVersionCode() const { return info().minimumOSVersionCode(); }
    // The release date in the short date style of the user's locale; empty without a date.
    QString localizedReleaseDateString() const;
    // The release's web page in the language the user prefers.
    std::optional<QUrl> localizedProductURL() const;

    // ---- the release-notes panel, made when first shown ----
    QDialog* updatePanel();
    QLabel* panelHeaderLabel() const { return panelHeaderLabel_; }
    QLabel* panelVersionLabel() const { return panelVersionLabel_; }
    QTextBrowser* panelInfoText() const { return panelInfoText_; }
    QAbstractButton* panelWebButton() const { return panelWebButton_; }
    QAbstractButton* panelCancelButton() const { return panelCancelButton_; }

    // ---- class operations ----
    static std::optional<QUrl> sourceURLOfUpdateInfoForProductIdentifier(const QString& product);
    static std::optional<QUrl> updateNotesURLForProductWithIdentifier(const QString& product);
    static QString bestSupportedLanguageCodeForLanguageCode(const QString& code);
    // The update site; none (with a log line) when it is not one to use.
    static std::optional<QUrl> updateSiteURL();
    static bool isAllowedUpdateAddress(const QUrl& url);
    static bool userPrefersAutomaticUpdateCheck();
    static void setUserPrefersAutomaticUpdateCheck(bool check);
    // Seconds; a value below 1 is ignored.
    static double minimumPeriodForAutomaticUpdateCheck();
    static void setMinimumPeriodForAutomaticUpdateCheck(double seconds);

    // ---- collaborators (tests replace them) ----
    // The alerts; without one, message boxes.
    void setAlertPresenter(AlertPresenter* presenter) { alertPresenter_ = presenter; }
    void setRequestTimeout(int milliseconds) { requestTimeout_ = milliseconds; }
    // Opens web pages; by default the user's browser.
    void setURLOpener(std::function<void(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    // The current moment; by default the clock.
    void setCurrentDateProvider(std::function<QDateTime()> now) { now_ = std::move(now); }
    // The running system's version code; by default the environment's.
    void setSystemVersionCodeProvider(std::function<std::int64_t()> code) { systemVersionCode_ = std::move(code); }

signals:
    // An automatic check has ended, whatever it found.
    void automaticCheckFinished();

private:
    TRVSoftwareUpdateManager(QString product, double appVersion);

    struct Download {
        QByteArray bytes;
        QString problem;  // empty when the bytes came
    };
    Download download(const QUrl& url);
    SoftwareUpdateInfo info() const;
    AlertPresenter& alertPresenter();
    void openURL(const std::optional<QUrl>& url);

    QString product_;
    double appVersion_ = 0;
    bool hasPerformedCheck_ = false;
    bool isRelevantUpdateAvailable_ = false;
    std::optional<PlistValue> updateInfo_;
    QString lastDownloadProblem_;
    bool checking_ = false;

    QPointer<QDialog> updatePanel_;
    QPointer<QLabel> panelHeaderLabel_;
    QPointer<QLabel> panelVersionLabel_;
    QPointer<QTextBrowser> panelInfoText_;
    QPointer<QAbstractButton> panelWebButton_;
    QPointer<QAbstractButton> panelCancelButton_;

    QNetworkAccessManager* network_ = nullptr;
    AlertPresenter* alertPresenter_ = nullptr;
    std::unique_ptr<AlertPresenter> messageBoxes_;
    int requestTimeout_ = kDefaultRequestTimeout;
    std::function<void(const QUrl&)> urlOpener_;
    std::function<QDateTime()> now_;
    std::function<std::int64_t()> systemVersionCode_;
};

}  // namespace orv
