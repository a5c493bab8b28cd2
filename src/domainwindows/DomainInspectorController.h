#pragma once
// The domain inspector: for the domain selected in the domain list, the three files that can
// hold its settings (current user on this computer, current user on all computers, all users),
// with the number of values each holds, when it was last changed and where it lives; one of them
// opens as a document. The domain list gives it its domain and forwards the file changes.

#include <QPointer>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableView>
#include <QToolBar>
#include <QString>
#include <QStandardItemModel>
#include <QStringList>
#include <memory>
#include <vector>

#include "engine/PreferenceDomain.h"
#include "engine/PreferenceFileDescription.h"
#include "shell/DefaultDependentWindowController.h"


namespace orv {

struct UserDefaultsDidChange;

class DomainInspectorController : public DefaultDependentWindowController {
    Q_OBJECT
public:
    static DomainInspectorController* sharedController();
    // The controller when one was made; never makes one.
    static DomainInspectorController* existingController();
    static QString windowRestorationIdentifier() { return QStringLiteral("DomainInspectorPanel"); }
    static void restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                            const RestoreCompletion& completion) {
        restoreWindowOfClass<DomainInspectorController>(identifier, state, completion);
    }
    QString restorationIdentifier() const override { return windowRestorationIdentifier(); }
    ~DomainInspectorController() override;
    // Opened from the menu, the panel shows what the open domain list has selected: it follows
    // that selection only while both are visible.
    void showWindow() override;

    const std::shared_ptr<const PreferenceDomain>& inspectedDomain() const { return inspectedDomain_; }
    // Shows the domain (none empties the panel); the same descriptor again changes nothing.
    void setInspectedDomain(std::shared_ptr<const PreferenceDomain> domain);
    void updateFileDescriptions();
    // Replaces the row of the reported file when the report is about the shown domain.
    void updateFileDescriptionsUsingChangeNotificationInfo(const UserDefaultsDidChange& change);
    const std::vector<PreferenceFileDescription>& fileDescriptions() const { return fileDescriptions_; }

    bool canOpenSelectedPreferencesFile() const;
    // "" with no selection, else "User/Host" of the selected row.
    QString localizedStringForSelectedFileDescription() const;
    void openSelectedPreferencesFile();
    int selectedRow() const;
    void selectRow(int row);

    // The user's language for the texts of a description.
    static QString localizedUser(const PreferenceFileDescription& description);
    static QString localizedHost(const PreferenceFileDescription& description);

    // ---- controls ----
    QTableView* fileDescriptionsTable() const { return fileDescriptionsTable_; }
    QLabel* displayNameField() const { return displayNameField_; }
    QLabel* iconView() const { return iconView_; }
    QLabel* modificationTimeField() const { return modificationTimeField_; }
    QLineEdit* pathControl() const { return pathControl_; }
    QToolBar* toolBar() const { return toolBar_; }

    static QStringList defaultItemIdentifiers();
    QAction* makeItemForIdentifier(const QString& identifier);
    QAction* openAction() const { return openAction_; }

    // Restorable state: "DomainName" and "SelectionIndex".
    void encodeRestorableState(QVariantMap& state) const override;
    void restoreState(const QVariantMap& state) override;

signals:
    void selectionChanged();

protected:
    QWidget* loadWindowDefinition() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TRVSingletonWindowController;
    DomainInspectorController();
    explicit DomainInspectorController(QWidget* window);

    void fileDescriptionsTableSelectionDidChange();
    void showRow(int row, const PreferenceFileDescription& description);
    void showSelectedFile();

    std::shared_ptr<const PreferenceDomain> inspectedDomain_;
    std::vector<PreferenceFileDescription> fileDescriptions_;
    QStandardItemModel* fileDescriptionsController_ = nullptr;

    QPointer<QMainWindow> panel_;
    QPointer<QTableView> fileDescriptionsTable_;
    QPointer<QLabel> displayNameField_;
    QPointer<QLabel> iconView_;
    QPointer<QLabel> modificationTimeField_;
    QPointer<QLineEdit> pathControl_;
    QPointer<QToolBar> toolBar_;
    QPointer<QAction> openAction_;
};

}  // namespace orv
