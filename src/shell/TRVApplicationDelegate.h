#pragma once
// The application base: the identity of the application (name, product and version codes), its
// start-up sequence with the start log, the error records of window restoration, the contact
// actions and the environment services the engine and the windows reach through the delegate.
//
// One delegate exists per process; shared() finds it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/TRVEnvironment.h"
#include "platform/TRVError.h"

namespace orv {

class AlertPresenter;
class TRVAboutPanel;
class TRVSoftwareUpdateManager;

inline constexpr const char* kTRVLibraryErrorDomain = "com.veltran.library";
inline constexpr long long kTRVWindowResumeFailureError = 9200;

class TRVApplicationDelegate : public QObject {
    Q_OBJECT
public:
    explicit TRVApplicationDelegate(QObject* parent = nullptr);
    ~TRVApplicationDelegate() override;

    // The delegate of the running application; none before one is made.
    static TRVApplicationDelegate* shared();

    // ---- identity ----
    void setInternationalApplicationName(const QString& name, std::uint64_t product, std::uint64_t version,
                                         const QString& rfc2396FeedbackSubject, const QString& updateRepositoryName);
    const QString& applicationName() const { return applicationName_; }
    std::uint64_t productCode() const { return productCode_; }
    std::uint64_t versionCode() const { return versionCode_; }
    const QString& feedbackSubject() const { return feedbackSubject_; }
    const QString& updateRepositoryName() const { return updateRepositoryName_; }
    std::uint64_t maximumOSVersionCode() const { return maximumOSVersionCode_; }
    std::int64_t startLog() const { return startLog_; }

    // "Version 5.1 (Build 312)": the application's short version and build; none without a version.
    std::optional<QString> presentedVersion() const;

    // ---- start-up ----
    // Opens the start log and writes its lines, checks where the application runs from (and may
    // quit or relaunch), and prepares update management.
    void setupApplicationSupport();
    // The software update manager made at start-up; none before, or when it could not be made.
    TRVSoftwareUpdateManager* updateManager() const { return updateManager_.get(); }

    // ---- errors ----
    static TRVError errorForWindowResumeFailure();

    // ---- environment services ----
    TRVEnvironment& environment() const { return *environment_; }
    void setEnvironment(TRVEnvironment* environment) {
        environment_ = environment ? environment : &TRVEnvironment::shared();
    }
    bool isRunningInSandbox() const { return environment_->isRunningInSandbox(); }
    std::optional<std::string> pathOfTrueHomeFolder() const { return environment_->pathOfTrueHomeFolder(); }
    PrivacyPolicy privacyPolicyOfCurrentUserForFullDiskAccess() const {
        return environment_->privacyPolicyOfCurrentUserForFullDiskAccess();
    }
    bool isApplicationRunningFromDistributionImage() const {
        return environment_->isApplicationRunningFromDistributionImage();
    }
    // The modal alert about running from the distribution image: continue, quit, or copy the
    // application into the local Applications folder and start the copy.
    void runApplicationLocationAlert();

    // ---- menu actions ----
    void contactAuthor();
    void contactWebSite();
    // Checks for a newer release and tells the result; nothing without an update manager.
    void checkForSoftwareUpdate();
    void orderFrontStandardTRVAboutPanel();
    // The about panel while it is open.
    TRVAboutPanel* aboutPanel() const;

    // ---- collaborators (tests replace them) ----
    void setAlertPresenter(AlertPresenter* presenter) { alertPresenter_ = presenter; }
    AlertPresenter& alertPresenter() const;
    // Ends the process with the status; the application quits its event loop by default.
    void setTerminator(std::function<void(int status)> terminator) { terminator_ = std::move(terminator); }
    void terminate(int status = 0);
    // Where "Copy automatically" puts the application (normally /Applications); none: nowhere.
    void setLocalApplicationsFolder(std::optional<std::filesystem::path> folder) {
        localApplications_ = std::move(folder);
    }

    // Writes one line of the start log.
    void logStartLine(const std::string& line) const;

private:
    QString applicationName_ = QStringLiteral("TRV Generic Application");
    std::uint64_t productCode_ = 1;
    std::uint64_t versionCode_ = 256;
    QString feedbackSubject_ = QStringLiteral("Default%20Subject");
    QString updateRepositoryName_;
    std::uint64_t maximumOSVersionCode_ = 0;
    std::int64_t startLog_ = 0;
    std::unique_ptr<TRVSoftwareUpdateManager> updateManager_;
    QPointer<TRVAboutPanel> aboutPanel_;

    TRVEnvironment* environment_;
    AlertPresenter* alertPresenter_ = nullptr;
    mutable std::unique_ptr<AlertPresenter> messageBoxes_;
    std::function<void(int)> terminator_;
    std::optional<std::filesystem::path> localApplications_ = std::filesystem::path("/Applications");
};

}  // namespace orv
