#pragma once
// The domain list, the application's main window: one row for every preference domain that has
// a settings file of the current user (for this computer or any computer) or of all users. The
// user filters it by typing or by dropping an application, opens domains as documents, inspects
// their files and deletes them. The list follows the preference folders while it is open.

#include <QPointer>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBar>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domainwindows/TRVFileIconDropView.h"
#include "engine/PreferenceDomain.h"
#include "platform/NotificationCenter.h"
#include "shell/DefaultDependentWindowController.h"


namespace orv {

class DomainArrayController;
class TRVFileAccessUserDefaults;
struct UserDefaultsDidChange;

class DomainWindowController : public DefaultDependentWindowController, public TRVFileIconDropViewDelegate {
    Q_OBJECT
public:
    // None while there is no preference engine: then the window does not open.
    static DomainWindowController* sharedController();
    // The controller when one was made; never makes one.
    static DomainWindowController* existingController();
    static QString windowRestorationIdentifier() { return QStringLiteral("DomainWindow"); }
    static void restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                            const RestoreCompletion& completion);
    QString restorationIdentifier() const override { return windowRestorationIdentifier(); }

    ~DomainWindowController() override;

    // ---- the list ----
    // Every listed domain, sorted by name without regard to case.
    std::vector<std::string> preferenceDomainNames() const;
    std::size_t preferenceDomainCount() const;
    DomainArrayController* domainArrayController() const { return domainArrayController_; }
    const QString& statusMessage() const { return statusMessage_; }

    // Position of a name in the sorted list: the first domain not smaller than it, and whether it
    // is equal. Empty name: not found (kNSNotFound) and exactMatch left alone.
    std::size_t indexForPreferenceDomainWithName(const std::string& name, bool* exactMatch) const;
    bool isPresentingDomainWithName(const std::string& name) const;
    void addPresentationForDomainWithName(const std::string& name);
    void removePresentationForDomainWithName(const std::string& name);

    // ---- actions ----
    // The search field's action: filters the list by the field's text.
    void search(QObject* sender);
    void openSelectedDomains();
    bool canOpenSelectedDomains() const;
    bool canDeleteSelectedDomains();
    void deleteSelectedDomains();
    void openDomainInspector();
    void openPrivacyHelpWindow();
    Q_INVOKABLE void makeFilterSearchFieldFirstResponder();
    void selectSearchField() { makeFilterSearchFieldFirstResponder(); }
    // Selects the arranged rows (tests and restoration).
    void selectArrangedRows(const std::vector<int>& rows);

    // The arranged domain at the table's current selected row (the last one selected), or none.
    std::shared_ptr<const PreferenceDomain> lastSelectedPreferenceDomain() const;
    // The selected domains in the order they were selected.
    std::vector<PreferenceDomain> selectedPreferenceDomains() const;
    // "" for no selection, the domain's name for one, "<N domains>" for several.
    QString indicatorStringForSelectedDomains() const;

    // The value of "CFBundleIdentifier" of the application bundle at the URL (a .app folder, or a
    // desktop entry named after its identifier); none for anything else.
    static std::optional<std::string> bundleIdentifierForBundleAtURL(const QString& path);

    void userDefaultsDidChange(const UserDefaultsDidChange& change);
    void updateStatusMessage();

    // ---- controls ----
    QLineEdit* searchField() const { return searchField_; }
    QTableView* domainTable() const { return domainTable_; }
    TRVFileIconDropView* fileDropView() const { return fileDropView_; }
    QLabel* privacyMessage() const { return privacyMessage_; }
    QWidget* privacyBar() const { return privacyBar_; }
    QWidget* privacyHelpWindow() const { return privacyHelpWindow_; }
    QToolBar* toolBar() const { return toolBar_; }

    // The toolbar's items, the commands of the window (the touch bar's on a Mac).
    static QStringList defaultItemIdentifiers();
    // The toolbar item of an identifier; none for identifiers that are not the window's.
    QAction* makeItemForIdentifier(const QString& identifier);
    QAction* deleteAction() const { return deleteAction_; }

    // Restorable state: "SearchString" and "SelectionIndex".
    void encodeRestorableState(QVariantMap& state) const override;
    void restoreState(const QVariantMap& state) override;

    // Whether a preference folder of the tree exists but cannot be listed (the list may lack
    // domains); checked when the window is made.
    bool someFolderIsUnreadable() const { return someFolderIsUnreadable_; }

    // ---- TRVFileIconDropViewDelegate ----
    bool fileIconDropViewShouldAcceptFileURLs(TRVFileIconDropView* view, const QList<QUrl>& urls) override;
    void fileIconDropViewDidAcceptFileURLs(TRVFileIconDropView* view, const QList<QUrl>& urls) override;
    QIcon fileIconDropViewIconForFileURLs(TRVFileIconDropView* view, const QList<QUrl>& urls) override;

signals:
    // The selection changed: canDeleteSelectedDomains and indicatorStringForSelectedDomains may differ.
    void selectionChanged();

protected:
    QWidget* loadWindowDefinition() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TRVSingletonWindowController;
    DomainWindowController();
    explicit DomainWindowController(QWidget* window);

    TRVFileAccessUserDefaults* engine() const;
    void buildList(TRVFileAccessUserDefaults& engine);
    void buildMenus(QMainWindow* window);
    void domainTableSelectionDidChange();
    void validateCommands();
    void openDocumentIfAvailableAtURL(const std::filesystem::path& url);
    void performDeletion(const std::vector<std::string>& names);
    void updatePrivacyMessage();
    // Keeps the selected domains selected while the arrangement changes.
    void rearrangeKeepingSelection(const std::function<void()>& change);

    QString statusMessage_;
    QString userName_;
    QString computerName_;
    bool someFolderIsUnreadable_ = false;
    bool rearranging_ = false;
    Subscription defaultsSubscription_;

    QPointer<QMainWindow> mainWindow_;
    QPointer<QLineEdit> searchField_;
    QPointer<QTableView> domainTable_;
    QPointer<TRVFileIconDropView> fileDropView_;
    QPointer<QLabel> privacyMessage_;
    QPointer<QWidget> privacyBar_;
    QPointer<QWidget> privacyHelpWindow_;
    QPointer<QTextBrowser> privacyHelpText_;
    QPointer<QLabel> statusLabel_;
    QPointer<QToolBar> toolBar_;
    DomainArrayController* domainArrayController_ = nullptr;

    QPointer<QAction> newDomainAction_;
    QPointer<QAction> deleteAction_;
    QPointer<QAction> getInfoAction_;
    QPointer<QAction> searchAction_;
    QPointer<QAction> openAction_;
    QPointer<QAction> menuOpenAction_;
    QPointer<QAction> menuDeleteAction_;
    QPointer<QAction> menuGetInfoAction_;
    QPointer<QMenu> windowMenu_;
};

}  // namespace orv
