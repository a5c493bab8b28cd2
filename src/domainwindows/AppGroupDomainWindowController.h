#pragma once
// The application group window: the preference domains that applications of one application
// group share, kept in the group's container rather than in the user's preference folder, as a
// tree of groups with their domains. The user opens them as documents and deletes them. The tree
// is read when the window is made and on Refresh; it does not follow the folders on its own.

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domainwindows/AppGroupDomainNode.h"
#include "shell/DefaultDependentWindowController.h"

class QAbstractItemModel;
class QModelIndex;

namespace orv {

class AppGroupDomainTreeModel;
struct AlertRequest;

class AppGroupDomainWindowController : public DefaultDependentWindowController {
    Q_OBJECT
public:
    // Rows from the top: the group's row, then the domain's row inside the group.
    using IndexPath = std::vector<int>;

    static AppGroupDomainWindowController* sharedController();
    // The controller when one was made; never makes one.
    static AppGroupDomainWindowController* existingController();
    static QString windowRestorationIdentifier() { return QStringLiteral("AppGroupDomainWindow"); }
    static void restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                            const RestoreCompletion& completion) {
        restoreWindowOfClass<AppGroupDomainWindowController>(identifier, state, completion);
    }
    QString restorationIdentifier() const override { return windowRestorationIdentifier(); }
    ~AppGroupDomainWindowController() override;

    // ---- the tree ----
    // The group nodes, sorted by name without regard to case; each holds its domains.
    const std::vector<std::unique_ptr<AppGroupDomainNode>>& appGroupDomains() const;
    QAbstractItemModel* appGroupDomainController() const;
    // Reads the groups again and expands every one; nodes still there stay selected.
    void refresh();
    QString contentMessage() const;

    // ---- selection ----
    // The selected nodes in the order they were selected.
    std::vector<const AppGroupDomainNode*> selectedNodes() const;
    // The first selected node's path in the tree's order; none without a selection.
    std::optional<IndexPath> selectionIndexPath() const;
    // Replaces the selection; paths that name no row are left out.
    void setSelectionIndexPaths(const std::vector<IndexPath>& paths);
    QModelIndex indexForIndexPath(const IndexPath& path) const;

    // ---- actions ----
    // At least one row selected and every selected row a domain.
    bool canDeleteSelectedDomains() const;
    void deleteSelectedDomains();
    // Opens the file of every selected domain; selected groups are passed over.
    void openSelectedDomains();
    // The open item's title: "" without a selected domain, the group's name for one, "<N domains>"
    // for more. Enables the open item exactly when a domain is selected.
    QString indicatorStringForSelectedNodes();

    // ---- controls ----
    QTreeView* appGroupOutline() const { return appGroupOutline_; }
    QLabel* contentMessageField() const { return contentMessage_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* touchBarEditButton() const { return touchBarEditButton_; }
    QAction* deleteItem() const { return deleteItem_; }
    QAction* refreshAction() const { return refreshAction_; }

    // The toolbar's items, the commands of the window (the touch bar's on a Mac).
    static QStringList defaultItemIdentifiers();
    // The toolbar item of an identifier; none for identifiers that are not the window's.
    QAction* makeItemForIdentifier(const QString& identifier);

    // Restorable state: "SelectionIndexPath", a list of ints (empty without a selection).
    void encodeRestorableState(QVariantMap& state) const override;
    void restoreState(const QVariantMap& state) override;

signals:
    // The selection changed: canDeleteSelectedDomains and indicatorStringForSelectedNodes may differ.
    void selectionChanged();

protected:
    QWidget* loadWindowDefinition() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TRVSingletonWindowController;
    AppGroupDomainWindowController();
    explicit AppGroupDomainWindowController(QWidget* window);

    void buildMenus(QMainWindow* window);
    void placeWindow();
    void outlineViewSelectionDidChange();
    void validateCommands();
    // Removes the files in the given order and stops at the first that stays.
    void removeDomainFiles(const std::vector<std::pair<std::string, std::string>>& domains);
    // Why the file did not open, when it exists and did not.
    std::optional<AlertRequest> openDocumentIfAvailableAtURL(const std::filesystem::path& url);

    AppGroupDomainTreeModel* appGroupDomainController_ = nullptr;
    bool refreshing_ = false;
    bool placed_ = false;

    QPointer<QMainWindow> mainWindow_;
    QPointer<QTreeView> appGroupOutline_;
    QPointer<QLabel> contentMessage_;
    QPointer<QToolBar> toolBar_;
    QPointer<QAction> touchBarEditButton_;
    QPointer<QAction> deleteItem_;
    QPointer<QAction> refreshAction_;
    QPointer<QAction> menuOpenAction_;
    QPointer<QAction> menuDeleteAction_;
    QPointer<QMenu> windowMenu_;
};

}  // namespace orv
