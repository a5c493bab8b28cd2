#pragma once
// The one window of a property-list document: an outline of its node tree with key, type, value
// and managed columns, edited in place; commands to add, remove, sort, expand and collapse
// entries; a toolbar; and a status line that says whether the file is a preference file and of
// which domain, user and computer. For an application's domain the window offers to launch the
// application, and for the sandbox-container copy of a domain that also has an ordinary file, to
// open that file ("PowerBox").

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <optional>

#include "documents/PropertyListDocumentWindow.h"
#include "documents/WindowController.h"
#include "editor/TRVMultiDeletionSheetController.h"
#include "editor/TRVPropertyListFindAtom.h"
#include "editor/TRVTextFinder.h"
#include "engine/PreferenceDomain.h"
#include "platform/NotificationCenter.h"

class QMimeData;
class QModelIndex;
class QTimer;

namespace orv {

class TRVDocumentController;
class TRVPropertyListDocument;
class TRVPropertyListItemDelegate;
class TRVPropertyListItemModel;
class TRVPropertyListNode;
class TRVPropertyListSortProxy;
class TRVPrefSearchPathSheetController;

class TRVPropertyListWindowController : public WindowController,
                                        public PropertyListDocumentWindow,
                                        public TRVTextFinderClient {
    Q_OBJECT
public:
    // The commands the window validates (menu items, toolbar items, context menu).
    enum class Action {
        Add,
        Delete,
        SortSelectedDictionaryByKeys,
        ChangeExpansionStateOfSelectedItem,
        OpenAssociatedPowerBoxDocument,
        LaunchAssociatedApplication,
        RefreshUneditedDocumentFromFile,
        CenterSelectionInVisibleArea,
        Cut,
        Copy,
        Paste,
        DeleteMultipleItems,
        ExportDataItem,
        Other,
    };

    static constexpr int kExpansionMenuItemTag = 3100;
    static inline const QString kAddItemIdentifier = QStringLiteral("Add");
    static inline const QString kRemoveItemIdentifier = QStringLiteral("Remove");
    static inline const QString kPowerBoxItemIdentifier = QStringLiteral("PowerBox");
    static inline const QString kLaunchItemIdentifier = QStringLiteral("Launch");
    static inline const QString kFlexibleSpaceItemIdentifier = QStringLiteral("NSToolbarFlexibleSpaceItem");

    explicit TRVPropertyListWindowController(QObject* parent = nullptr);
    ~TRVPropertyListWindowController() override;

    // Registers the property-list document types with this window for each, and tells files apart
    // by what they hold.
    static void registerDocumentTypes(TRVDocumentController& controller);

    TRVPropertyListDocument* propertyListDocument() const;

    // ---- WindowController ----
    QWidget* window() const override;
    void showWindow() override;
    void encodeRestorableState(QVariantMap& state) const override;
    void restoreState(const QVariantMap& state) override;

    // ---- what the document asks ----
    bool isPresentingPreferenceFile() const override;
    bool canAdd() const override { return canAdd_; }
    void invalidateFindAtoms() override { isFindAtomListUpToDate_ = false; }
    void enqueueOpeningOfModalSheetWithMessage(const QString& message, const QString& informationalMessage) override;
    IndexPath selectionIndexPath() const override;
    void setSelectionIndexPath(const IndexPath& path) override;
    std::optional<IndexPath> arrangedIndexPathForProxyOrNode(const TRVPropertyListNode& node) const override;
    unsigned propertyListSortOrder() const override { return propertyListSortOrder_; }
    void setPropertyListSortOrder(unsigned order) override;
    QVariant sortDescriptors() const override;
    void setSortDescriptors(const QVariant& descriptors) override;
    void updateAfterLoadingDocument();

    // ---- state ----
    bool canRemove() const { return canRemove_; }
    bool isAddingChild() const { return isAddingChild_; }
    bool isFindAtomListUpToDate() const { return isFindAtomListUpToDate_; }
    bool hasAssociatedApplication() const;
    bool isApplicationOfPresentedPreferenceDomainRunning() const;
    TRVPropertyListNode* selectedPropertyListNode() const;
    const std::optional<std::filesystem::path>& powerBoxDocumentURL() const { return powerBoxDocumentURL_; }
    std::optional<std::filesystem::path> hasAssociatedPowerBoxPreferences() const;
    bool canChangeExpansionState() const;
    bool canSortSelectedDictionary() const;
    bool canOpenAssociatedPowerboxSettings() const { return powerBoxDocumentURL_.has_value(); }
    bool isCustomizedSortOrderActive() const;

    // ---- commands ----
    void add();
    // The command "delete:": removes the selected entry.
    void deleteSelection();
    // The selected entry as XML text (and its key) on the general pasteboard; cut also removes it.
    void copy();
    void cut();
    // The pasteboard's property list as a new entry: the selected container's last child while
    // adding children, else just before the selected entry.
    void paste();
    void centerSelectionInVisibleArea();
    void changeExpansionStateOfSelectedItem();
    void sortSelectedDictionaryByKeys();
    void launchAssociatedApplication();
    void openAssociatedPowerBoxDocument();
    void refreshUneditedDocumentFromFile();
    // The effective settings of the presented domain with their sources, as a sheet.
    void openPreferenceSearchPathSheet();
    TRVPrefSearchPathSheetController* searchPathSheetController() const { return searchPathSheetController_; }
    bool validateUserInterfaceItem(Action action) const;

    // Several children of the selected container at once, chosen in a sheet; one undo step.
    void deleteMultipleItems();
    bool canDeleteMultipleItems() const;
    // The open multiple-deletion sheet; none when no sheet is open.
    TRVMultiDeletionSheetController* multiDeletionSheetController() const { return multiDeletionSheetController_; }
    // The position of that very node among the parent's children; kNotFound when either is
    // missing, the parent is a leaf or the node is none of its children.
    static std::uint64_t indexOfChildNode(const TRVPropertyListNode* child, const TRVPropertyListNode* parent);
    // The bytes of the selected data entry into a file the user names.
    void exportDataItem();
    bool canExportDataItem() const;

    // Find: the outline as one text of keys and values, in the displayed order.
    TRVTextFinder* textFinder() const { return textFinder_; }
    const std::vector<TRVPropertyListFindAtom>& findAtomList() const { return findAtomList_; }
    void rebuildFindAtomListIfNecessary();
    const TRVPropertyListFindAtom* findAtomMatchingProxy(const TRVPropertyListNode* node, bool asKey) const;
    void performTextFinderAction(int tag);
    std::uint64_t stringLength() override;
    QString stringAtIndex(std::uint64_t index, Range* effectiveRange, bool* endsWithSearchBoundary) override;
    Range firstSelectedRange() override;
    bool hasSelection() const override { return selectedPropertyListNode() != nullptr; }
    void scrollRangeToVisible(Range range) override;
    // Enables or disables every command of the window as validateUserInterfaceItem says.
    void validateActions();

    // ---- toolbar ----
    QStringList toolbarDefaultItemIdentifiers() const;
    QAction* toolbarItem(const QString& identifier) const { return toolbarItemsByIdentifiers_.value(identifier); }
    static QString toolbarLabelForItemWithIdentifier(const QString& identifier, bool addingChild);
    static QString toolbarImageNameForItemWithIdentifier(const QString& identifier, bool addingChild);
    bool validateToolbarItem(const QString& identifier) const;
    void setApplicationLaunchToolbarItemEnabled(bool launchItem, bool powerBoxItem);

    // ---- status ----
    void updateStatus();
    void updateDateFormattingStyle();
    QString statusText() const;
    // The workspace reported that an application launched or quit.
    void applicationLaunchStatusDidChange();

    // ---- the window's parts (tests drive them) ----
    QTreeView* propertyListOutline() const { return outline_; }
    QComboBox* sortModePopUp() const { return sortModePopUp_; }
    QLabel* statusMessage() const { return statusMessage_; }
    // The form the document is read in and saved in: "XML property list" and so on.
    QLabel* formLabel() const { return formLabel_; }
    // The document's name, and for a preference file its scope: the user, ByHost, all-users
    // and container files of one domain share their file name.
    void synchronizeWindowTitleWithDocumentName() override;
    // File > Open Recent and the Window menu, filled as they open (tests call them too).
    QMenu* recentMenu() const { return recentMenu_; }
    QMenu* windowMenu() const { return windowMenu_; }
    QToolBar* toolbar() const { return toolbar_; }
    QMenu* propertyListContextMenu() const { return contextMenu_; }
    TRVPropertyListItemModel* itemModel() const { return model_; }
    TRVPropertyListSortProxy* arrangedModel() const { return proxy_; }
    TRVPropertyListItemDelegate* itemDelegate() const { return delegate_; }
    QAction* actionFor(Action action) const;
    // The main menu's expand/collapse item (the item tagged 3100 in the third menu).
    QAction* mainMenuExpansionItem() const;

    // ---- dragging entries (the outline's data source) ----
    // The drag data of the entries; none when they cannot be dragged together (the root among
    // them, or entries of an array with entries of a dictionary).
    QMimeData* writeItemsToPasteboard(const std::vector<TRVPropertyListNode*>& nodes);
    // A drop between the children of parent at childIndex: our entries into a container of
    // their kind, a property list as text, or files to open. Shows the drag notice when the
    // outline is sorted.
    bool validateDrop(const QMimeData* data, TRVPropertyListNode* parent, int childIndex);
    // Moves the entries when they come from this outline and the action is a move, else copies
    // them; one undo step ("Move entries" or "Copy entries").
    bool acceptDrop(const QMimeData* data, TRVPropertyListNode* parent, int childIndex, Qt::DropAction action);
    // The notice of a drop refused because the outline is sorted; none while it is closed.
    QWidget* dragNoticePopover() const;

signals:
    void statusDidChange();
    void isPresentingPreferenceFileChanged();
    void isApplicationOfPresentedPreferenceDomainRunningChanged();

private:
    void loadWindow();
    void windowDidLoad();
    void buildMenus();
    void setupToolbarItems();
    QAction* makeAction(Action action, const QString& title, const QKeySequence& shortcut = {});
    void openModalSheetAfterLoadingWindow();
    void connectDocument();
    void rootDidChange();
    // Removes the entries and selects what takes the place of the one at the given row.
    void removeEntries(std::vector<TRVPropertyListNode*> nodes, const QModelIndex& selected);
    void selectProxyIndex(const QModelIndex& proxyIndex);
    QModelIndex selectedProxyIndex() const;
    QModelIndex proxyIndexForNode(const TRVPropertyListNode* node) const;
    void selectNode(const TRVPropertyListNode* node);
    void expandRecursively(const QModelIndex& proxyIndex, bool expand);
    void outlineSortIndicatorChanged();
    void presentError(const class TRVError& error);
    bool isForcedKey(const TRVPropertyListNode& node) const;
    void refreshAddItem();
    void setUpDragging();
    enum class DropKind { None, Entries, Text, Files };
    DropKind checkDrop(const QMimeData* data, TRVPropertyListNode* parent, int childIndex, bool forAccepting,
                       QString* refusal);
    void showDragNotice();
    void closeDragNotice();
    // Whether the drag data says it started in this outline.
    bool isDragFromThisOutline(const QMimeData* data) const;
    const TRVPropertyListNode* singleSelectedPropertyListNode() const;
    void multiDeletionSheetDidEnd(TRVMultiDeletionSheetController* sheet, int returnCode);
    void writeExportedData(const std::weak_ptr<TRVPropertyListNode>& entry, const std::filesystem::path& file);

    QPointer<QMainWindow> window_;
    QPointer<QTreeView> outline_;
    QPointer<QComboBox> sortModePopUp_;
    QPointer<QLabel> statusMessage_;
    QPointer<QLabel> formLabel_;
    QPointer<QMenu> recentMenu_, windowMenu_;
    void fillRecentMenu();
    void fillWindowMenu();
    QPointer<QToolBar> toolbar_;
    QPointer<QMenu> contextMenu_;
    TRVPropertyListItemModel* model_ = nullptr;
    TRVPropertyListSortProxy* proxy_ = nullptr;
    TRVPropertyListItemDelegate* delegate_ = nullptr;

    bool canAdd_ = false;
    bool canRemove_ = false;
    bool isAddingChild_ = true;
    bool isFindAtomListUpToDate_ = false;
    unsigned propertyListSortOrder_ = 0;
    bool applyingSort_ = false;
    QString messageForLoadSheet_;
    QString infoForLoadSheet_;
    std::optional<std::filesystem::path> powerBoxDocumentURL_;
    std::optional<bool> presentedAnyUser_, presentedAnyHost_;
    std::optional<std::string> presentedContainer_;

    QMap<QString, QAction*> toolbarItemsByIdentifiers_;
    QHash<int, QAction*> actions_;
    QPointer<QAction> mainMenuExpansionItem_;
    QPointer<QAction> contextExpansionItem_;
    QPointer<QWidget> dragNotice_;
    QPersistentModelIndex pendingScroll_;
    bool scrollPending_ = false;
    QList<QAction*> findActions_;
    TRVTextFinder* textFinder_ = nullptr;
    std::vector<TRVPropertyListFindAtom> findAtomList_;
    std::size_t lastFoundAtom_ = 0;
    mutable QHash<QString, bool> forcedKeys_;
    QTimer* centeringTimer_ = nullptr;
    QPointer<TRVMultiDeletionSheetController> multiDeletionSheetController_;
    Subscription dateStyleSubscription_;
    Subscription engineSubscription_;
    QMetaObject::Connection documentConnection_;
    TRVPrefSearchPathSheetController* searchPathSheetController_ = nullptr;
};

}  // namespace orv
