#pragma once
// The application's own delegate: the registered defaults of its settings, the preference engine
// made at launch (or the alert that says why it cannot be), the files of the command line opened
// as documents, the menu actions that open the single-instance windows, the session of windows
// kept across launches, and the small services other parts ask of the delegate.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/TRVDocumentController.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/KeyedPropertyList.h"
#include "shell/TRVApplicationDelegate.h"
#include "shell/TRVSingletonWindowController.h"

class QSocketNotifier;
class QTimer;

namespace orv {

class ApplicationDelegate : public TRVApplicationDelegate {
    Q_OBJECT
    Q_PROPERTY(bool canAccessAllFiles READ canAccessAllFiles NOTIFY canAccessAllFilesChanged)
public:
    explicit ApplicationDelegate(QObject* parent = nullptr);
    ~ApplicationDelegate() override;

    static ApplicationDelegate* shared();
    // Registers the defaults of the application's settings, once per process.
    static void setupUserDefaults();

    // The engine the delegate made at launch; none before launching finished or when it failed.
    static TRVFileAccessUserDefaults* existingUserDefaults();

    // ---- start-up ----
    // The engine to make when launching has finished (its tree comes from the command line).
    void setEngineConfiguration(TRVFileAccessUserDefaults::Configuration configuration);
    const std::optional<TRVFileAccessUserDefaults::Configuration>& engineConfiguration() const {
        return engineConfiguration_;
    }
    // Files to open once the engine exists.
    void setFilesToOpen(std::vector<std::filesystem::path> files) { filesToOpen_ = std::move(files); }
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    // The application never opens an empty document on its own.
    bool applicationShouldOpenUntitledFile() const { return false; }
    bool canAccessAllFiles() const { return canAccessAllFiles_; }
    // Delay of the domain list's opening after launch (1.0 second).
    void setDomainWindowDelay(int milliseconds) { domainWindowDelay_ = milliseconds; }

    // ---- menu actions ----
    void openDomainWindowIfNoDocumentsOpen();
    void showDomainWindow();
    // Shows the domain list with the keyboard in its filter field.
    void findPreferenceDomain();
    void showDomainInspector();
    void showPreferenceFindWindow();
    // The text field that has the keyboard in the active window; none when no text field has it.
    static QWidget* activeFieldEditor();
    // Puts the selected text of that field into the find window and every find bar.
    void setSelectionForFind();
    void showApplicationGroupWindow();
    void showPreferencePanel();

    // ---- keyed property lists (on when the settings hold "TRVKeyEPList" at launch) ----
    bool isKeyedPropertyListEnabled() const { return keyedPropertyListEnabled_; }
    // The setting's 16 bytes when it is data of that length, else 16 zero bytes.
    const KeyedPropertyListKey& keyedPropertyListKey() const { return keyedPropertyListKey_; }
    // Enciphers (encode) or deciphers the bytes with the key; empty bytes give none.
    std::optional<QByteArray> keyedDataForData(const QByteArray& bytes, bool encode) const;
    // Saves the current property-list document as a keyed file; beeps without one.
    void exportKeyedPropertyList();
    // Opens keyed files, each as a new untitled document.
    void importKeyedPropertyList();
    // The system beep of a command that does not apply; tests listen instead.
    void setBeeper(std::function<void()> beeper) { beeper_ = std::move(beeper); }
    void beep() const;

    // ---- services ----
    // The computer's name; "-unknown-" when it has none.
    QString computerName() const;
    // The user's full name; "-unknown-" when it is empty.
    QString userName() const;
    static QString localizedSpecificationForUnknownObject();
    static TRVError errorForSituationResumeRequiresUserDefaults();

    // ---- the application's settings ----
    // "DateFormatStyle": 0 dates only, anything else dates and times.
    unsigned long long preferredDateFormatterStyle() const;
    void setPreferredDateFormatterStyle(unsigned long long style);
    // The negation of "DisablePrivilegedAccess".
    bool shouldSupportPrivilegedAccess() const;
    void setShouldSupportPrivilegedAccess(bool support);
    // "AutoUpdateNotification".
    bool automaticUpdateCheck() const;
    void setAutomaticUpdateCheck(bool check);

    TRVDocumentController* documentController() const { return documentController_; }
    void setDocumentController(TRVDocumentController* controller) { documentController_ = controller; }
    // Finds applications of the engine's tree (their names and icons); none before the engine.
    const TRVWorkspace* workspace() const { return workspace_.get(); }

    // ---- the session of windows kept across launches ----
    // Unset: $XDG_DATA_HOME/orvendal/Session.
    void setSessionFile(const std::filesystem::path& file) { sessionFile_ = file; }
    std::filesystem::path sessionFile() const;
    // Writes the open document windows and the visible single-instance windows.
    bool writeSession();
    // Brings back the windows of the last session; each refusal is logged.
    void restoreSession();
    // Restores one single-instance window by its class; unknown classes get error 9200.
    static void restoreWindow(const SessionFile::Entry& entry,
                              const TRVSingletonWindowController::RestoreCompletion& completion);

    // Quit: unsaved documents are autosaved or asked about, the session is written, the loop ends.
    void quit();

signals:
    void canAccessAllFilesChanged(bool canAccess);
    // The engine could not be made; the failure alert is up or answered.
    void launchFailed();

private:
    void showEngineFailureAlert(std::uint64_t code);
    void installServices();
    void installMenuActions();
    void makeDocumentController();
    // Opens the files of the command line one after the other, each failure shown (and
    // answered) before the next file; then calls done with whether any of them opened.
    void openFilesToOpen(std::function<void(bool anyOpened)> done);
    void watchObserverDescriptors(TRVFileAccessUserDefaults& engine);
    // Takes the key from the settings and adds the two commands, when the setting exists.
    void setupKeyedPropertyList();
    // Opens the files one after the other, each failure shown (and answered) before the next.
    void importKeyedPropertyListFiles(std::vector<std::filesystem::path> files);
    void deliverObserverEvents();

    std::optional<TRVFileAccessUserDefaults::Configuration> engineConfiguration_;
    std::vector<std::filesystem::path> filesToOpen_;
    bool canAccessAllFiles_ = false;
    bool madeEngine_ = false;
    bool sessionWritten_ = false;
    int domainWindowDelay_ = 1000;
    QPointer<TRVDocumentController> documentController_;
    std::vector<QSocketNotifier*> notifiers_;
    QTimer* settleTimer_ = nullptr;
    std::unique_ptr<TRVWorkspace> workspace_;
    std::filesystem::path sessionFile_;
    bool keyedPropertyListEnabled_ = false;
    KeyedPropertyListKey keyedPropertyListKey_{};
    std::function<void()> beeper_;
};

}  // namespace orv
