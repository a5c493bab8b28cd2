#include "editor/TRVPropertyListWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>

#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/PathText.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/ApplicationMenuActions.h"
#include "editor/EditorIcons.h"
#include "editor/EditorServices.h"
#include "editor/PropertyListOutlineView.h"
#include "editor/TRVMultiDeletionSheetController.h"
#include "editor/TRVPrefSearchPathSheetController.h"
#include "editor/TRVPropertyListItemDelegate.h"
#include "editor/TRVPropertyListItemModel.h"
#include "editor/TRVPropertyListSortProxy.h"
#include "editor/ValueFormatting.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/Pasteboard.h"
#include "model/TRVPropertyListNode.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/ApplicationNotifications.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TRVInternalInconsistency.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

namespace {
constexpr int kCenteringDelayMilliseconds = 250;
constexpr const char* kActionProperty = "orvendalAction";

TRVFileAccessUserDefaults* engine() {
    return TRVPropertyListDocument::services().engine();
}

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(path, ec);
    return ec ? path : r;
}

// The owning handle of a node of the document, so that a sheet or panel can hold it weakly.
std::shared_ptr<TRVPropertyListNode> sharedNode(const TRVPropertyListNode* node,
                                                const TRVPropertyListDocument* document) {
    if (!node)
        return nullptr;
    if (const TRVPropertyListNode* parent = node->parent())
        return parent->objectInChildrenAtIndex(parent->indexForChild(node));
    return document && document->propertyListRoot().get() == node ? document->propertyListRoot() : nullptr;
}

// Removes the children (none of them a root) from their containers. Runs of neighbours go as one
// range, the last run first so that the positions of the runs before it stay as they were: the
// outline then updates once per run rather than once per row.
void removeChildren(const std::vector<TRVPropertyListNode*>& children) {
    std::map<TRVPropertyListNode*, std::vector<std::uint64_t>> byContainer;
    for (TRVPropertyListNode* child : children)
        if (TRVPropertyListNode* container = child ? child->parent() : nullptr)
            if (const std::uint64_t index = container->indexForChild(child); index != kNotFound)
                byContainer[container].push_back(index);
    for (auto& [container, indexes] : byContainer) {
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        for (std::size_t end = indexes.size(); end > 0;) {
            std::size_t start = end - 1;
            while (start > 0 && indexes[start - 1] + 1 == indexes[start])
                --start;
            container->removeObjectsFromChildrenInRange(indexes[start], end - start);
            end = start;
        }
    }
}
}  // namespace

TRVPropertyListWindowController::TRVPropertyListWindowController(QObject* parent) : WindowController(parent) {
    model_ = new TRVPropertyListItemModel(this);
    proxy_ = new TRVPropertyListSortProxy(this);
    proxy_->setSourceModel(model_);
    delegate_ = new TRVPropertyListItemDelegate(this);
    model_->setManagedPredicate([this](const TRVPropertyListNode& node) { return isForcedKey(node); });
    connect(model_, &TRVPropertyListItemModel::editRefused, this, &TRVPropertyListWindowController::presentError);

    centeringTimer_ = new QTimer(this);
    centeringTimer_->setSingleShot(true);
    centeringTimer_->setInterval(kCenteringDelayMilliseconds);
    connect(centeringTimer_, &QTimer::timeout, this, &TRVPropertyListWindowController::centerSelectionInVisibleArea);

    dateStyleSubscription_ = NotificationCenter::defaultCenter().addObserver<DateFormatStyleDidChange>(
        [this](const DateFormatStyleDidChange&) { updateDateFormattingStyle(); });
    // A change of a forced settings file changes the managed column.
    engineSubscription_ =
        NotificationCenter::defaultCenter().addObserver<UserDefaultsDidChange>([this](const UserDefaultsDidChange&) {
            forcedKeys_.clear();
            model_->managedStateDidChange();
        });
    textFinder_ = new TRVTextFinder(this);
    connect(textFinder_, &TRVTextFinder::validityChanged, this, &TRVPropertyListWindowController::validateActions);
    findAtomList_.reserve(100);
    searchPathSheetController_ = new TRVPrefSearchPathSheetController(this);
    setupToolbarItems();
    updateDateFormattingStyle();
}

TRVPropertyListWindowController::~TRVPropertyListWindowController() {
    // Find requests after this see no atoms.
    textFinder_->setClient(nullptr);
    findAtomList_.clear();
    isFindAtomListUpToDate_ = true;
    // An open sheet ends with the window, without removing anything.
    delete multiDeletionSheetController_.data();
    if (outline_)
        outline_->setModel(nullptr);
    delete window_.data();
}

void TRVPropertyListWindowController::registerDocumentTypes(TRVDocumentController& controller) {
    TRVPropertyListDocument::registerDocumentTypes(
        controller, [](TRVDocument&) { return std::make_unique<TRVPropertyListWindowController>(); });
    controller.setContentTypeSniffer(&TRVPropertyListDocument::typeForContentsOfFile);
}

TRVPropertyListDocument* TRVPropertyListWindowController::propertyListDocument() const {
    return qobject_cast<TRVPropertyListDocument*>(document());
}

// ---- the window ----

QWidget* TRVPropertyListWindowController::window() const {
    const_cast<TRVPropertyListWindowController*>(this)->loadWindow();
    return window_;
}

void TRVPropertyListWindowController::showWindow() {
    loadWindow();
    WindowController::showWindow();
}

void TRVPropertyListWindowController::loadWindow() {
    if (window_)
        return;
    window_ = new QMainWindow;
    window_->setWindowIcon(EditorIcons::named(QStringLiteral("Orvendal")));
    window_->resize(760, 520);

    auto* central = new QWidget(window_);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    outline_ = new PropertyListOutlineView(central);
    outline_->setObjectName(QStringLiteral("propertyListOutline"));
    outline_->setUniformRowHeights(true);
    outline_->setAlternatingRowColors(true);
    // Several entries can be selected to drag them together; the commands act on the first.
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    outline_->setItemDelegate(delegate_);
    outline_->setModel(proxy_);
    outline_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = outline_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(TRVPropertyListItemModel::ValueColumn, QHeaderView::Stretch);
    header->resizeSection(TRVPropertyListItemModel::KeyColumn, 220);
    header->resizeSection(TRVPropertyListItemModel::TypeColumn, 100);
    header->resizeSection(TRVPropertyListItemModel::ManagedColumn, 80);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    outline_->setSortingEnabled(true);
    layout->addWidget(outline_, 1);
    setUpDragging();
    textFinder_->setClient(this);
    textFinder_->setFindBarContainer(layout, layout->indexOf(outline_));

    auto* bar = new QWidget(central);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    sortModePopUp_ = new QComboBox(bar);
    sortModePopUp_->addItem(tr("Document Order"));
    sortModePopUp_->addItem(tr("Sorted by Column"));
    statusMessage_ = new QLabel(bar);
    statusMessage_->setObjectName(QStringLiteral("statusMessage"));
    statusMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    barLayout->addWidget(sortModePopUp_);
    barLayout->addSpacing(8);
    barLayout->addWidget(statusMessage_, 1);
    formLabel_ = new QLabel(bar);
    formLabel_->setObjectName(QStringLiteral("formLabel"));
    barLayout->addWidget(formLabel_);
    layout->addWidget(bar);
    window_->setCentralWidget(central);

    toolbar_ = new QToolBar(window_);
    toolbar_->setObjectName(
        QStringLiteral("PropertyListDocumentToolbar-%1").arg(reinterpret_cast<quintptr>(this), 0, 16));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setVisible(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(24, 24));
    for (const QString& identifier : toolbarDefaultItemIdentifiers())
        toolbar_->addAction(toolbarItemsByIdentifiers_.value(identifier));
    window_->addToolBar(toolbar_);

    buildMenus();
    windowDidLoad();
}

QAction* TRVPropertyListWindowController::makeAction(Action action, const QString& title,
                                                     const QKeySequence& shortcut) {
    auto* a = new QAction(title, this);
    a->setProperty(kActionProperty, static_cast<int>(action));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    actions_.insert(static_cast<int>(action), a);
    return a;
}

QAction* TRVPropertyListWindowController::actionFor(Action action) const {
    return actions_.value(static_cast<int>(action));
}

void TRVPropertyListWindowController::buildMenus() {
    auto& app = ApplicationMenuActions::shared();
    QMenuBar* bar = window_->menuBar();

    QMenu* file = bar->addMenu(tr("&File"));
    if (app.newDocument)
        file->addAction(app.newDocument);
    if (app.openDocument)
        file->addAction(app.openDocument);
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    connect(recentMenu_, &QMenu::aboutToShow, this, &TRVPropertyListWindowController::fillRecentMenu);
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), window_, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    QAction* save = file->addAction(tr("&Save"), this, [this] {
        if (document())
            document()->saveDocument();
    });
    save->setShortcut(QKeySequence::Save);
    QAction* saveAs = file->addAction(tr("Save &As…"), this, [this] {
        if (document())
            document()->saveDocumentAs();
    });
    // Not every desktop's key bindings name one.
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QAction* revert = file->addAction(tr("Revert to Saved"), this, [this] {
        if (document())
            document()->revertDocumentToSaved();
    });
    QMenu* revertTo = file->addMenu(tr("Revert &To"));
    revertTo->setObjectName(QStringLiteral("revertToMenu"));
    const std::pair<TRVDocument::Version, QString> versions[] = {
        {TRVDocument::Version::LastOpened, tr("Last Opened")},
        {TRVDocument::Version::LastSaved, tr("Last Saved")},
        {TRVDocument::Version::BeforeRevert, tr("Before Last Revert")},
    };
    for (const auto& [version, title] : versions) {
        QAction* item = revertTo->addAction(title, this, [this, version = version] {
            TRVDocument* d = document();
            TRVError error;
            if (d && !d->revertToVersion(version, &error))
                d->presentError(error);
        });
        item->setData(static_cast<int>(version));
    }
    connect(revertTo, &QMenu::aboutToShow, this, [this, revertTo] {
        TRVDocument* d = document();
        for (QAction* item : revertTo->actions()) {
            const auto version = static_cast<TRVDocument::Version>(item->data().toInt());
            const bool offered = d && d->canRevertToVersion(version);
            // Last Saved only where it is another version than Last Opened.
            item->setVisible(offered || version == TRVDocument::Version::LastOpened);
            item->setEnabled(offered);
        }
    });
    QAction* reload =
        makeAction(Action::RefreshUneditedDocumentFromFile, tr("Reload from File"), QKeySequence::Refresh);
    connect(reload, &QAction::triggered, this, &TRVPropertyListWindowController::refreshUneditedDocumentFromFile);
    file->addAction(reload);
    app.addKeyedPropertyListCommands(file);
    if (app.showPreferencePanel) {
        file->addSeparator();
        file->addAction(app.showPreferencePanel);
    }
    if (app.quit) {
        file->addSeparator();
        file->addAction(app.quit);
    }
    connect(file, &QMenu::aboutToShow, this, [this, save, saveAs, revert] {
        TRVDocument* d = document();
        save->setEnabled(d && d->validateUserInterfaceItem(TRVDocument::Action::Save));
        saveAs->setEnabled(d && d->validateUserInterfaceItem(TRVDocument::Action::SaveAs));
        revert->setEnabled(d && d->validateUserInterfaceItem(TRVDocument::Action::Revert));
        validateActions();
    });

    QMenu* edit = bar->addMenu(tr("&Edit"));
    if (TRVDocument* d = document()) {
        QAction* undo = d->createUndoAction(edit);
        undo->setShortcut(QKeySequence::Undo);
        QAction* redo = d->createRedoAction(edit);
        redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        edit->addAction(undo);
        edit->addAction(redo);
        edit->addSeparator();
    }
    QAction* add = makeAction(Action::Add, tr("Add Item"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(add, &QAction::triggered, this, &TRVPropertyListWindowController::add);
    QAction* remove = makeAction(Action::Delete, tr("Delete"), QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, &TRVPropertyListWindowController::deleteSelection);
    QAction* cut = makeAction(Action::Cut, tr("Cu&t"), QKeySequence::Cut);
    connect(cut, &QAction::triggered, this, &TRVPropertyListWindowController::cut);
    QAction* copy = makeAction(Action::Copy, tr("&Copy"), QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, &TRVPropertyListWindowController::copy);
    QAction* paste = makeAction(Action::Paste, tr("&Paste"), QKeySequence::Paste);
    connect(paste, &QAction::triggered, this, &TRVPropertyListWindowController::paste);
    // A shortcut of a disabled action does nothing, so Paste follows the clipboard as it changes.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui->clipboard(), &QClipboard::dataChanged, this, &TRVPropertyListWindowController::validateActions);
    edit->addAction(cut);
    edit->addAction(copy);
    edit->addAction(paste);
    edit->addSeparator();
    edit->addAction(add);
    edit->addAction(remove);
    QAction* deleteSeveral = makeAction(Action::DeleteMultipleItems, tr("Delete Several Entries…"),
                                        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    connect(deleteSeveral, &QAction::triggered, this, &TRVPropertyListWindowController::deleteMultipleItems);
    edit->addAction(deleteSeveral);
    edit->addSeparator();
    QMenu* find = edit->addMenu(tr("&Find"));
    // Both the F3 and the Ctrl+G families, whatever the desktop's own table holds.
    const struct {
        int tag;
        QString title;
        QList<QKeySequence> shortcuts;
    } findItems[] = {
        {TRVTextFinder::ShowFindInterface, tr("&Find…"), {QKeySequence::Find}},
        {TRVTextFinder::NextMatch, tr("Find &Next"), {Qt::Key_F3, Qt::CTRL | Qt::Key_G}},
        {TRVTextFinder::PreviousMatch, tr("Find &Previous"),
         {Qt::SHIFT | Qt::Key_F3, Qt::CTRL | Qt::SHIFT | Qt::Key_G}},
        {TRVTextFinder::SetSearchString, tr("&Use Selection for Find"), {}},
    };
    for (const auto& item : findItems) {
        QAction* a = find->addAction(item.title);
        a->setData(item.tag);
        a->setShortcuts(item.shortcuts);
        connect(a, &QAction::triggered, this, [this, tag = item.tag] { performTextFinderAction(tag); });
        findActions_.append(a);
    }
    connect(find, &QMenu::aboutToShow, this, &TRVPropertyListWindowController::validateActions);

    QMenu* entry = bar->addMenu(tr("E&ntry"));
    QAction* sort = makeAction(Action::SortSelectedDictionaryByKeys, tr("Sort by Keys"));
    connect(sort, &QAction::triggered, this, &TRVPropertyListWindowController::sortSelectedDictionaryByKeys);
    mainMenuExpansionItem_ = makeAction(Action::ChangeExpansionStateOfSelectedItem, tr("Fully Expand Entry"),
                                        QKeySequence(Qt::CTRL | Qt::Key_E));
    mainMenuExpansionItem_->setData(kExpansionMenuItemTag);
    connect(mainMenuExpansionItem_, &QAction::triggered, this,
            &TRVPropertyListWindowController::changeExpansionStateOfSelectedItem);
    QAction* center =
        makeAction(Action::CenterSelectionInVisibleArea, tr("Center Selection"), QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(center, &QAction::triggered, this, &TRVPropertyListWindowController::centerSelectionInVisibleArea);
    QAction* launch = makeAction(Action::LaunchAssociatedApplication, tr("Launch Application"));
    connect(launch, &QAction::triggered, this, &TRVPropertyListWindowController::launchAssociatedApplication);
    QAction* powerBox = makeAction(Action::OpenAssociatedPowerBoxDocument, tr("Open Powerbox Preferences"));
    connect(powerBox, &QAction::triggered, this, &TRVPropertyListWindowController::openAssociatedPowerBoxDocument);
    entry->addAction(sort);
    entry->addAction(mainMenuExpansionItem_);
    entry->addAction(center);
    QAction* exportData = makeAction(Action::ExportDataItem, tr("Export Data…"));
    connect(exportData, &QAction::triggered, this, &TRVPropertyListWindowController::exportDataItem);
    entry->addAction(exportData);
    entry->addSeparator();
    entry->addAction(launch);
    entry->addAction(powerBox);
    QAction* searchPath = entry->addAction(tr("Show Search Path…"));
    searchPath->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(searchPath, &QAction::triggered, this, &TRVPropertyListWindowController::openPreferenceSearchPathSheet);
    searchPath->setObjectName(QStringLiteral("showSearchPath"));
    searchPath->setEnabled(isPresentingPreferenceFile());
    connect(this, &TRVPropertyListWindowController::isPresentingPreferenceFileChanged, searchPath,
            [this, searchPath] { searchPath->setEnabled(isPresentingPreferenceFile()); });
    connect(entry, &QMenu::aboutToShow, this, &TRVPropertyListWindowController::validateActions);
    connect(edit, &QMenu::aboutToShow, this, &TRVPropertyListWindowController::validateActions);

    windowMenu_ = bar->addMenu(tr("&Window"));
    connect(windowMenu_, &QMenu::aboutToShow, this, &TRVPropertyListWindowController::fillWindowMenu);
    // The Window menu is filled when it opens; the shortcuts of its application commands work before.
    for (QAction* action : app.windowCommands())
        window_->addAction(action);

    QMenu* help = bar->addMenu(tr("&Help"));
    for (QAction* action : app.helpCommands())
        help->addAction(action);
    if (app.about) {
        help->addSeparator();
        help->addAction(app.about);
    }

    // The context menu acts on the clicked entry.
    contextMenu_ = new QMenu(window_);
    contextMenu_->addAction(add);
    contextMenu_->addAction(remove);
    contextMenu_->addAction(deleteSeveral);
    contextMenu_->addSeparator();
    contextMenu_->addAction(cut);
    contextMenu_->addAction(copy);
    contextMenu_->addAction(paste);
    contextMenu_->addSeparator();
    contextMenu_->addAction(sort);
    contextExpansionItem_ = contextMenu_->addAction(
        tr("Fully Expand Entry"), this, &TRVPropertyListWindowController::changeExpansionStateOfSelectedItem);
    contextExpansionItem_->setData(kExpansionMenuItemTag);
    contextExpansionItem_->setProperty(kActionProperty, static_cast<int>(Action::ChangeExpansionStateOfSelectedItem));
    contextMenu_->addAction(exportData);
    connect(outline_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex clicked = outline_->indexAt(at);
        if (clicked.isValid())
            selectProxyIndex(clicked);
        validateActions();
        contextMenu_->popup(outline_->viewport()->mapToGlobal(at));
    });
}

QAction* TRVPropertyListWindowController::mainMenuExpansionItem() const {
    const_cast<TRVPropertyListWindowController*>(this)->loadWindow();
    // The third menu of the main menu holds the item tagged 3100.
    const QList<QAction*> menus = window_->menuBar()->actions();
    if (menus.size() < 3 || !menus[2]->menu())
        return nullptr;
    for (QAction* a : menus[2]->menu()->actions())
        if (a->data().toInt() == kExpansionMenuItemTag)
            return a;
    return nullptr;
}

void TRVPropertyListWindowController::windowDidLoad() {
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TRVPropertyListWindowController::updateStatus);
    connect(outline_, &QTreeView::expanded, this, &TRVPropertyListWindowController::updateStatus);
    connect(outline_, &QTreeView::collapsed, this, &TRVPropertyListWindowController::updateStatus);
    connect(outline_->header(), &QHeaderView::sortIndicatorChanged, this,
            &TRVPropertyListWindowController::outlineSortIndicatorChanged);
    // A new kind of root changes what the file is good for; a new kind of the selected entry
    // changes which commands apply to it.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        if (topLeft.column() > TRVPropertyListItemModel::TypeColumn)
            return;
        const TRVPropertyListNode* node = model_->nodeForIndex(topLeft);
        if (node && (!node->parent() || node == selectedPropertyListNode()))
            updateStatus();
    });
    connect(sortModePopUp_, &QComboBox::activated, this, [this](int index) {
        if (index == 1 && !isCustomizedSortOrderActive())
            outline_->header()->setSortIndicator(TRVPropertyListItemModel::KeyColumn, Qt::AscendingOrder);
        setPropertyListSortOrder(static_cast<unsigned>(index));
    });
    updateDateFormattingStyle();
    connectDocument();
    updateAfterLoadingDocument();
    if (!messageForLoadSheet_.isEmpty() && !infoForLoadSheet_.isEmpty())
        QTimer::singleShot(0, this, &TRVPropertyListWindowController::openModalSheetAfterLoadingWindow);
}

void TRVPropertyListWindowController::connectDocument() {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d)
        return;
    model_->setRootNode(d->propertyListRoot());
    documentConnection_ = connect(d, &TRVPropertyListDocument::propertyListDidChange, this,
                                  &TRVPropertyListWindowController::rootDidChange);
    connect(d, &TRVDocument::fileURLChanged, this, &TRVPropertyListWindowController::updateStatus);
}

void TRVPropertyListWindowController::rootDidChange() {
    TRVPropertyListDocument* d = propertyListDocument();
    model_->setRootNode(d ? d->propertyListRoot() : nullptr);
    if (outline_ && proxy_->rowCount() > 0)
        outline_->expand(proxy_->index(0, 0));
    updateStatus();
}

void TRVPropertyListWindowController::enqueueOpeningOfModalSheetWithMessage(const QString& message,
                                                                            const QString& informationalMessage) {
    messageForLoadSheet_ = message;
    infoForLoadSheet_ = informationalMessage;
    // The window may have loaded already (it does when the document gives it its title).
    if (window_ && !message.isEmpty() && !informationalMessage.isEmpty())
        QTimer::singleShot(0, this, &TRVPropertyListWindowController::openModalSheetAfterLoadingWindow);
}

void TRVPropertyListWindowController::openModalSheetAfterLoadingWindow() {
    if (messageForLoadSheet_.isEmpty() || infoForLoadSheet_.isEmpty())
        return;
    AlertRequest request;
    request.messageText = messageForLoadSheet_;
    request.informativeText = infoForLoadSheet_;
    request.buttons = {tr("OK")};
    request.window = window_;
    messageForLoadSheet_.clear();
    infoForLoadSheet_.clear();
    if (TRVDocument* d = document())
        d->alertPresenter().present(request, [](int) {});
}

void TRVPropertyListWindowController::updateAfterLoadingDocument() {
    if (!outline_)
        return;
    model_->setRootNode(propertyListDocument() ? propertyListDocument()->propertyListRoot() : nullptr);
    if (proxy_->rowCount() > 0 && proxy_->hasChildren(proxy_->index(0, 0)))
        outline_->expand(proxy_->index(0, 0));
    // Long keys stay readable; the value column takes the rest.
    outline_->resizeColumnToContents(TRVPropertyListItemModel::KeyColumn);
    outline_->header()->resizeSection(
        TRVPropertyListItemModel::KeyColumn,
        std::clamp(outline_->header()->sectionSize(TRVPropertyListItemModel::KeyColumn), 180, 420));
    // Like the tree controller, the outline does not start with an empty selection.
    if (!selectedProxyIndex().isValid() && proxy_->rowCount() > 0)
        selectProxyIndex(proxy_->index(0, 0));
    updateStatus();
    invalidateFindAtoms();
}

void TRVPropertyListWindowController::presentError(const TRVError& error) {
    if (TRVDocument* d = document())
        d->alertPresenter().present(AlertRequest::forError(error, window_), [](int) {});
}

// ---- selection ----

QModelIndex TRVPropertyListWindowController::selectedProxyIndex() const {
    if (!outline_)
        return {};
    // With several rows selected, the commands act on the one with the focus, else the topmost.
    const QModelIndex current = outline_->currentIndex();
    if (current.isValid() && outline_->selectionModel()->isRowSelected(current.row(), current.parent()))
        return current.siblingAtColumn(0);
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return *std::min_element(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
}

TRVPropertyListNode* TRVPropertyListWindowController::selectedPropertyListNode() const {
    return model_->nodeForIndex(proxy_->mapToSource(selectedProxyIndex()));
}

QModelIndex TRVPropertyListWindowController::proxyIndexForNode(const TRVPropertyListNode* node) const {
    return proxy_->mapFromSource(model_->indexForNode(node));
}

void TRVPropertyListWindowController::selectProxyIndex(const QModelIndex& proxyIndex) {
    if (!outline_)
        return;
    if (!proxyIndex.isValid()) {
        outline_->selectionModel()->clearSelection();
        outline_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    for (QModelIndex p = proxyIndex.parent(); p.isValid(); p = p.parent())
        outline_->expand(p);
    outline_->selectionModel()->setCurrentIndex(proxyIndex,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolling lays out every row of the outline; many changes in one go (a drop, an undo of
    // one) scroll once, to the last selection, when control returns to the event loop.
    pendingScroll_ = proxyIndex;
    if (!scrollPending_) {
        scrollPending_ = true;
        QTimer::singleShot(0, this, [this] {
            scrollPending_ = false;
            if (outline_ && pendingScroll_.isValid())
                outline_->scrollTo(pendingScroll_);
        });
    }
}

void TRVPropertyListWindowController::selectNode(const TRVPropertyListNode* node) {
    selectProxyIndex(proxyIndexForNode(node));
}

PropertyListDocumentWindow::IndexPath TRVPropertyListWindowController::selectionIndexPath() const {
    IndexPath path;
    for (QModelIndex i = selectedProxyIndex(); i.isValid(); i = i.parent())
        path.insert(path.begin(), static_cast<std::size_t>(i.row()));
    return path;
}

void TRVPropertyListWindowController::setSelectionIndexPath(const IndexPath& path) {
    loadWindow();
    QModelIndex i;
    for (std::size_t k = 0; k < path.size(); ++k) {
        i = proxy_->index(static_cast<int>(path[k]), 0, i);
        if (!i.isValid())
            break;
    }
    selectProxyIndex(i);
}

std::optional<PropertyListDocumentWindow::IndexPath> TRVPropertyListWindowController::arrangedIndexPathForProxyOrNode(
    const TRVPropertyListNode& node) const {
    QModelIndex i = proxyIndexForNode(&node);
    if (!i.isValid())
        return std::nullopt;
    IndexPath path;
    for (; i.isValid(); i = i.parent())
        path.insert(path.begin(), static_cast<std::size_t>(i.row()));
    return path;
}

// ---- sort order ----

bool TRVPropertyListWindowController::isCustomizedSortOrderActive() const {
    return proxy_->isSorted();
}

void TRVPropertyListWindowController::setPropertyListSortOrder(unsigned order) {
    closeDragNotice();
    if (order != propertyListSortOrder_) {
        propertyListSortOrder_ = order;
        if (order == 0) {
            applyingSort_ = true;
            if (outline_)
                outline_->header()->setSortIndicator(-1, Qt::AscendingOrder);
            proxy_->clearSort();
            applyingSort_ = false;
            invalidateFindAtoms();
        }
    }
    if (sortModePopUp_)
        sortModePopUp_->setCurrentIndex(static_cast<int>(propertyListSortOrder_ ? 1 : 0));
}

void TRVPropertyListWindowController::outlineSortIndicatorChanged() {
    closeDragNotice();
    if (applyingSort_)
        return;
    if (isCustomizedSortOrderActive())
        setPropertyListSortOrder(1);
    invalidateFindAtoms();
}

QVariant TRVPropertyListWindowController::sortDescriptors() const {
    if (!proxy_->isSorted())
        return {};
    return QVariantMap{{QStringLiteral("column"), proxy_->sortColumn()},
                       {QStringLiteral("ascending"), proxy_->sortOrder() == Qt::AscendingOrder}};
}

void TRVPropertyListWindowController::setSortDescriptors(const QVariant& descriptors) {
    loadWindow();
    const QVariantMap map = descriptors.toMap();
    const int column = map.value(QStringLiteral("column"), -1).toInt();
    if (column < 0 || column >= TRVPropertyListItemModel::ColumnCount) {
        outline_->header()->setSortIndicator(-1, Qt::AscendingOrder);
        proxy_->clearSort();
        return;
    }
    const Qt::SortOrder order =
        map.value(QStringLiteral("ascending"), true).toBool() ? Qt::AscendingOrder : Qt::DescendingOrder;
    outline_->header()->setSortIndicator(column, order);
}

void TRVPropertyListWindowController::encodeRestorableState(QVariantMap& state) const {
    if (window_)
        state.insert(QStringLiteral("WindowFrame"), window_->saveGeometry());
}

void TRVPropertyListWindowController::restoreState(const QVariantMap& state) {
    const QByteArray frame = state.value(QStringLiteral("WindowFrame")).toByteArray();
    if (!frame.isEmpty())
        window()->restoreGeometry(frame);
}

// ---- status ----

bool TRVPropertyListWindowController::isPresentingPreferenceFile() const {
    TRVPropertyListDocument* d = propertyListDocument();
    return d && d->preferenceDomain().has_value();
}

bool TRVPropertyListWindowController::hasAssociatedApplication() const {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d || !d->preferenceDomain())
        return false;
    const PreferenceDomain& domain = *d->preferenceDomain();
    return !domain.localizedApplicationName().empty() && domain.domainName() != kNSGlobalDomain;
}

bool TRVPropertyListWindowController::isApplicationOfPresentedPreferenceDomainRunning() const {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d || !d->preferenceDomain())
        return false;
    const auto& services = EditorServices::shared();
    if (!services.runningApplicationIdentifiers)
        return false;
    return services.runningApplicationIdentifiers().count(d->preferenceDomain()->domainName()) > 0;
}

void TRVPropertyListWindowController::applicationLaunchStatusDidChange() {
    emit isApplicationOfPresentedPreferenceDomainRunningChanged();
    validateActions();
}

std::optional<fs::path> TRVPropertyListWindowController::hasAssociatedPowerBoxPreferences() const {
    TRVPropertyListDocument* d = propertyListDocument();
    TRVFileAccessUserDefaults* e = engine();
    if (!d || !e || !d->preferenceDomain() || d->fileURL().empty())
        return std::nullopt;
    const std::string& name = d->preferenceDomain()->domainName();
    const auto inContainer = e->preferencesFileURLForDomain(name, false, true, name);
    if (!inContainer || resolved(*inContainer) != resolved(d->fileURL()))
        return std::nullopt;
    const auto plain = e->preferencesFileURLForDomain(name, false, true, std::nullopt);
    std::error_code ec;
    if (!plain || !fs::exists(*plain, ec) || fs::is_directory(*plain, ec))
        return std::nullopt;
    return plain;
}

void TRVPropertyListWindowController::updateStatus() {
    if (!outline_)
        return;
    TRVPropertyListDocument* d = propertyListDocument();
    const std::shared_ptr<TRVPropertyListNode> root = d ? d->propertyListRoot() : nullptr;
    const QModelIndex selected = selectedProxyIndex();
    TRVPropertyListNode* node = model_->nodeForIndex(proxy_->mapToSource(selected));

    // 1. Adding and removing.
    if (!node) {
        isAddingChild_ = false;
        canAdd_ = !root;
        canRemove_ = false;
    } else if (!node->parent()) {
        isAddingChild_ = true;
        canAdd_ = !node->isLeaf();
        canRemove_ = true;
    } else {
        isAddingChild_ = !node->isLeaf() && outline_->isExpanded(selected);
        canAdd_ = true;
        canRemove_ = true;
    }

    // 2. The expand/collapse command says what it will do.
    if (selected.isValid()) {
        const QString title = outline_->isExpanded(selected) ? tr("Fully Collapse Entry") : tr("Fully Expand Entry");
        if (QAction* item = mainMenuExpansionItem())
            item->setText(title);
        if (contextExpansionItem_)
            contextExpansionItem_->setText(title);
    }

    // 3. The preference domain of the file.
    const bool wasPresenting = isPresentingPreferenceFile();
    const std::string previousDomain = wasPresenting ? d->preferenceDomain()->domainName() : std::string();
    if (d) {
        const std::optional<AffectedDomain> affected = d->updatePreferenceDomain();
        presentedAnyUser_ = affected ? std::optional<bool>(affected->anyUser) : std::nullopt;
        presentedAnyHost_ = affected ? std::optional<bool>(affected->anyHost) : std::nullopt;
        presentedContainer_ = affected ? affected->container : std::nullopt;
    }
    const bool presenting = isPresentingPreferenceFile();
    if (presenting != wasPresenting || (presenting && d->preferenceDomain()->domainName() != previousDomain)) {
        forcedKeys_.clear();
        model_->managedStateDidChange();
        emit isPresentingPreferenceFileChanged();
    }

    // 4. The ordinary file of a domain shown from its sandbox container.
    const std::optional<fs::path> powerBox = hasAssociatedPowerBoxPreferences();
    if (powerBox)
        powerBoxDocumentURL_ = powerBox;

    // 5. Toolbar.
    refreshAddItem();
    setApplicationLaunchToolbarItemEnabled(hasAssociatedApplication(), powerBox.has_value());

    // 7. Status line, the form and the title.
    if (statusMessage_)
        statusMessage_->setText(statusText());
    if (formLabel_ && d) {
        formLabel_->setText(tr("%1 property list").arg(d->formName()));
        formLabel_->setToolTip(d->fileType() == QLatin1String(kASCIIPropertyListType)
                                   ? tr("Saved as XML or binary under a new name; this form cannot be written.")
                                   : QString());
    }
    synchronizeWindowTitleWithDocumentName();
    validateActions();
    emit statusDidChange();
}

void TRVPropertyListWindowController::fillRecentMenu() {
    recentMenu_->clear();
    TRVDocumentController* controller = document() ? document()->documentController() : nullptr;
    const std::vector<fs::path> recent = controller ? controller->recentDocumentURLs() : std::vector<fs::path>();
    for (const fs::path& url : recent) {
        QAction* item = recentMenu_->addAction(pathText(url.filename()));
        item->setToolTip(pathText(url));
        item->setData(pathText(url));
        connect(item, &QAction::triggered, this, [controller, url] {
            if (!controller)
                return;
            TRVError error;
            if (!controller->openDocumentWithContentsOfURL(url, true, &error))
                controller->presentError(error);
        });
    }
    if (!recent.empty())
        recentMenu_->addSeparator();
    QAction* clear = recentMenu_->addAction(tr("Clear Menu"), this, [controller] {
        if (controller)
            controller->clearRecentDocuments();
    });
    clear->setEnabled(!recent.empty());
}

void TRVPropertyListWindowController::fillWindowMenu() {
    windowMenu_->clear();
    QAction* minimize = windowMenu_->addAction(tr("&Minimize"), window_, &QWidget::showMinimized);
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    windowMenu_->addSeparator();
    const auto& app = ApplicationMenuActions::shared();
    const QList<QAction*> commands = app.windowCommands();
    windowMenu_->addActions(commands);
    if (!commands.isEmpty())
        windowMenu_->addSeparator();
    TRVDocumentController* controller = document() ? document()->documentController() : nullptr;
    if (!controller)
        return;
    for (TRVDocument* d : controller->documents())
        for (WindowController* w : d->windowControllers()) {
            QPointer<QWidget> shown = w->window();
            if (!shown || !shown->isVisible())
                continue;
            QString title = shown->windowTitle();
            title.replace(QStringLiteral("[*]"), shown->isWindowModified() ? QStringLiteral(" \u2022") : QString());
            QAction* item = windowMenu_->addAction(title, this, [shown] {
                if (!shown)
                    return;
                if (shown->isMinimized())
                    shown->showNormal();
                shown->raise();
                shown->activateWindow();
            });
            item->setCheckable(true);
            item->setChecked(shown == window_);
        }
}

void TRVPropertyListWindowController::synchronizeWindowTitleWithDocumentName() {
    WindowController::synchronizeWindowTitleWithDocumentName();
    QWidget* w = window();
    TRVDocument* d = document();
    if (!w || !d || !presentedAnyUser_)
        return;
    QString scope;
    if (presentedContainer_)
        scope = tr("container %1").arg(QString::fromStdString(*presentedContainer_));
    else if (*presentedAnyUser_)
        scope = tr("all users");
    else if (!presentedAnyHost_.value_or(true))
        scope = tr("this computer");
    if (!scope.isEmpty())
        w->setWindowTitle(d->displayName() + QStringLiteral(" \u2014 ") + scope + QStringLiteral("[*]"));
}

QString TRVPropertyListWindowController::statusText() const {
    TRVPropertyListDocument* d = propertyListDocument();
    const auto& services = EditorServices::shared();
    if (d && d->preferenceDomain()) {
        const PreferenceDomain& domain = *d->preferenceDomain();
        const QString user =
            presentedAnyUser_.value_or(false)
                ? tr("all users")
                : tr("user %1").arg(services.userName ? services.userName() : QStringLiteral("-unknown-"));
        const QString host =
            presentedAnyHost_.value_or(false)
                ? tr("any computer")
                : tr("computer %1").arg(services.computerName ? services.computerName() : QStringLiteral("-unknown-"));
        if (!domain.localizedApplicationName().empty())
            return tr("Preference settings for application %1, %2, %3.")
                .arg(QString::fromStdString(domain.localizedApplicationName()), user, host);
        return tr("Preference domain %1, %2, %3.").arg(QString::fromStdString(domain.domainName()), user, host);
    }
    const std::shared_ptr<TRVPropertyListNode> root = d ? d->propertyListRoot() : nullptr;
    if (root && root->type() == TRVPropertyListValueType::Dictionary)
        return tr("Usable as preference file.");
    return tr("Not usable as preference file.");
}

void TRVPropertyListWindowController::updateDateFormattingStyle() {
    const bool withTime = TRVPropertyListDocument::services().dateFormatterStyle() != 0;
    model_->setShowsTimeInDates(withTime);
    delegate_->setShowsTimeInDates(withTime);
}

bool TRVPropertyListWindowController::isForcedKey(const TRVPropertyListNode& node) const {
    TRVPropertyListDocument* d = propertyListDocument();
    TRVFileAccessUserDefaults* e = engine();
    if (!d || !e || !d->preferenceDomain())
        return false;
    // Remembered per key until the domain or a preference file changes.
    const QString key = QString::fromStdString(node.key());
    auto it = forcedKeys_.find(key);
    if (it == forcedKeys_.end())
        it = forcedKeys_.insert(key, e->objectIsForcedForKey(node.key(), d->preferenceDomain()->domainName()));
    return it.value();
}

// ---- validation ----

bool TRVPropertyListWindowController::canChangeExpansionState() const {
    if (!singleSelectedPropertyListNode())
        return false;
    const QModelIndex selected = selectedProxyIndex();
    return selected.isValid() && proxy_->hasChildren(selected);
}

bool TRVPropertyListWindowController::canSortSelectedDictionary() const {
    const TRVPropertyListNode* node = singleSelectedPropertyListNode();
    return node && node->type() == TRVPropertyListValueType::Dictionary;
}

bool TRVPropertyListWindowController::validateUserInterfaceItem(Action action) const {
    switch (action) {
        case Action::Add:
            return canAdd_;
        case Action::Delete:
            return canRemove_;
        case Action::Cut:
        case Action::Copy:
            return selectedPropertyListNode() != nullptr;
        case Action::Paste: {
            const TRVPropertyListDocument* d = propertyListDocument();
            return d && d->canPaste();
        }
        case Action::SortSelectedDictionaryByKeys:
            return canSortSelectedDictionary();
        case Action::ChangeExpansionStateOfSelectedItem:
            return canChangeExpansionState();
        case Action::OpenAssociatedPowerBoxDocument:
            return canOpenAssociatedPowerboxSettings();
        case Action::LaunchAssociatedApplication:
            return hasAssociatedApplication() && !isApplicationOfPresentedPreferenceDomainRunning();
        case Action::DeleteMultipleItems:
            return canDeleteMultipleItems();
        case Action::ExportDataItem:
            return canExportDataItem();
        default:
            return true;
    }
}

bool TRVPropertyListWindowController::validateToolbarItem(const QString& identifier) const {
    if (identifier == kAddItemIdentifier)
        return canAdd_;
    if (identifier == kRemoveItemIdentifier)
        return canRemove_;
    if (identifier == kPowerBoxItemIdentifier)
        return true;
    if (identifier == kLaunchItemIdentifier)
        return !isApplicationOfPresentedPreferenceDomainRunning();
    return false;
}

void TRVPropertyListWindowController::validateActions() {
    for (QAction* a : std::as_const(actions_))
        a->setEnabled(validateUserInterfaceItem(static_cast<Action>(a->property(kActionProperty).toInt())));
    if (contextExpansionItem_)
        contextExpansionItem_->setEnabled(canChangeExpansionState());
    // Find Next and Previous stay usable by their keys while the bar's field is typed into.
    for (QAction* a : std::as_const(findActions_))
        a->setEnabled(textFinder_->validateAction(a->data().toInt()));
    for (auto it = toolbarItemsByIdentifiers_.cbegin(); it != toolbarItemsByIdentifiers_.cend(); ++it)
        it.value()->setEnabled(validateToolbarItem(it.key()));
}

// ---- toolbar ----

QString TRVPropertyListWindowController::toolbarLabelForItemWithIdentifier(const QString& identifier,
                                                                           bool addingChild) {
    if (identifier == kAddItemIdentifier)
        return addingChild ? tr("Add Child") : tr("Add Item");
    if (identifier == kRemoveItemIdentifier)
        return tr("Remove Item");
    if (identifier == kPowerBoxItemIdentifier)
        return tr("Powerbox");
    if (identifier == kLaunchItemIdentifier)
        return tr("Launch");
    return {};
}

QString TRVPropertyListWindowController::toolbarImageNameForItemWithIdentifier(const QString& identifier,
                                                                               bool addingChild) {
    if (identifier == kAddItemIdentifier)
        return addingChild ? QStringLiteral("TBAddChild") : QStringLiteral("TBAdd");
    if (identifier == kRemoveItemIdentifier)
        return QStringLiteral("TBRemove");
    if (identifier == kPowerBoxItemIdentifier)
        return QStringLiteral("Advanced");
    return {};
}

QStringList TRVPropertyListWindowController::toolbarDefaultItemIdentifiers() const {
    // In the order the items sit in the toolbar.
    QList<std::pair<int, QString>> byTag;
    for (auto it = toolbarItemsByIdentifiers_.cbegin(); it != toolbarItemsByIdentifiers_.cend(); ++it)
        byTag.append({it.value()->data().toInt(), it.key()});
    std::sort(byTag.begin(), byTag.end());
    QStringList identifiers;
    for (const auto& [tag, identifier] : byTag)
        identifiers << identifier;
    return identifiers;
}

void TRVPropertyListWindowController::setupToolbarItems() {
    int tag = 0;
    for (const QString& identifier : {kAddItemIdentifier, kRemoveItemIdentifier}) {
        auto* item = new QAction(toolbarLabelForItemWithIdentifier(identifier, isAddingChild_), this);
        item->setIcon(EditorIcons::named(toolbarImageNameForItemWithIdentifier(identifier, isAddingChild_)));
        item->setObjectName(identifier);
        item->setData(tag++);
        connect(item, &QAction::triggered, this,
                identifier == kAddItemIdentifier ? &TRVPropertyListWindowController::add
                                                 : &TRVPropertyListWindowController::deleteSelection);
        toolbarItemsByIdentifiers_.insert(identifier, item);
    }
}

void TRVPropertyListWindowController::refreshAddItem() {
    QAction* item = toolbarItemsByIdentifiers_.value(kAddItemIdentifier);
    const QString label = toolbarLabelForItemWithIdentifier(kAddItemIdentifier, isAddingChild_);
    if (item->text() != label) {
        item->setText(label);
        item->setIcon(EditorIcons::named(toolbarImageNameForItemWithIdentifier(kAddItemIdentifier, isAddingChild_)));
    }
    if (QAction* menuItem = actionFor(Action::Add))
        menuItem->setText(label);
}

void TRVPropertyListWindowController::setApplicationLaunchToolbarItemEnabled(bool launchItem, bool powerBoxItem) {
    TRVPropertyListDocument* d = propertyListDocument();
    if (launchItem && (!d || !d->preferenceDomain()))
        raiseInternalInconsistency("cannot enable toolbar launch item without preference domain");
    if (launchItem == toolbarItemsByIdentifiers_.contains(kLaunchItemIdentifier))
        return;
    auto insertAt = [this](QAction* item, int index) {
        if (!toolbar_)
            return;
        const QList<QAction*> present = toolbar_->actions();
        toolbar_->insertAction(index < present.size() ? present[index] : nullptr, item);
    };
    if (launchItem) {
        const int n = static_cast<int>(toolbarItemsByIdentifiers_.size());
        auto* space = new QWidgetAction(this);
        auto* spacer = new QWidget;
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        space->setDefaultWidget(spacer);
        space->setObjectName(kFlexibleSpaceItemIdentifier);
        space->setData(n);
        toolbarItemsByIdentifiers_.insert(kFlexibleSpaceItemIdentifier, space);
        insertAt(space, n);
        int next = n + 1;
        if (powerBoxItem) {
            auto* powerBox = new QAction(EditorIcons::named(QStringLiteral("Advanced")),
                                         toolbarLabelForItemWithIdentifier(kPowerBoxItemIdentifier, false), this);
            powerBox->setObjectName(kPowerBoxItemIdentifier);
            powerBox->setData(next);
            connect(powerBox, &QAction::triggered, this,
                    &TRVPropertyListWindowController::openAssociatedPowerBoxDocument);
            toolbarItemsByIdentifiers_.insert(kPowerBoxItemIdentifier, powerBox);
            insertAt(powerBox, next++);
        }
        const std::optional<std::string>& icon = d->preferenceDomain()->icon();
        auto* launch = new QAction(EditorIcons::applicationIcon(icon ? QString::fromStdString(*icon) : QString()),
                                   toolbarLabelForItemWithIdentifier(kLaunchItemIdentifier, false), this);
        launch->setObjectName(kLaunchItemIdentifier);
        launch->setData(next);
        connect(launch, &QAction::triggered, this, &TRVPropertyListWindowController::launchAssociatedApplication);
        toolbarItemsByIdentifiers_.insert(kLaunchItemIdentifier, launch);
        insertAt(launch, next);
    } else {
        for (const QString& identifier : {kFlexibleSpaceItemIdentifier, kPowerBoxItemIdentifier, kLaunchItemIdentifier})
            if (QAction* item = toolbarItemsByIdentifiers_.take(identifier))
                item->deleteLater();
        if (toolbar_)
            while (toolbar_->actions().size() > toolbarItemsByIdentifiers_.size())
                toolbar_->removeAction(toolbar_->actions().last());
    }
}

// ---- commands ----

void TRVPropertyListWindowController::add() {
    if (!canAdd_)
        return;
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d)
        return;
    TRVPropertyListNode* selected = selectedPropertyListNode();
    std::shared_ptr<TRVPropertyListNode> entry = TRVPropertyListNode::init();
    TRVPropertyListNode* container = nullptr;
    std::uint64_t index = 0;
    if (!selected) {
        // An empty document gets its root.
        d->insertObject(entry, 0);
    } else if (isAddingChild_) {
        container = selected;
        index = selected->countOfChildren();
    } else if (selected->parent()) {
        container = selected->parent();
        index = container->indexForChild(selected) + 1;
    }
    if (container) {
        if (container->isLeaf())
            return;
        container->insertObject(entry, std::nullopt, index);
    }
    selectNode(entry.get());
    if (outline_ && window_ && window_->isVisible()) {
        const QModelIndex key = proxyIndexForNode(entry.get());
        if (entry->isKeyEditable())
            outline_->edit(key);
    }
}

void TRVPropertyListWindowController::deleteSelection() {
    if (!canRemove_)
        return;
    // Every selected entry goes; one inside another selected one goes with it.
    std::vector<TRVPropertyListNode*> nodes;
    QModelIndex topmost;
    for (const QModelIndex& row : outline_->selectionModel()->selectedRows()) {
        if (TRVPropertyListNode* node = model_->nodeForIndex(proxy_->mapToSource(row))) {
            nodes.push_back(node);
            if (!topmost.isValid() || outline_->visualRect(row).top() < outline_->visualRect(topmost).top())
                topmost = row;
        }
    }
    removeEntries(nodes, topmost);
}

void TRVPropertyListWindowController::removeEntries(std::vector<TRVPropertyListNode*> nodes,
                                                    const QModelIndex& selected) {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d || nodes.empty() || !selected.isValid())
        return;
    const QPersistentModelIndex parent = selected.parent();
    const int row = selected.row();
    const auto isRoot = [](const TRVPropertyListNode* node) { return !node->parent(); };
    if (std::any_of(nodes.begin(), nodes.end(), isRoot)) {
        d->removeObjectFromPropertyListAtIndex(0);
    } else {
        const std::set<const TRVPropertyListNode*> chosen(nodes.begin(), nodes.end());
        std::erase_if(nodes, [&](const TRVPropertyListNode* node) {
            for (const TRVPropertyListNode* up = node->parent(); up; up = up->parent())
                if (chosen.count(up))
                    return true;
            return false;
        });
        removeChildren(nodes);
    }
    // The entry that takes the removed one's place, else the one before it, else the container.
    if (parent.isValid()) {
        const int rows = proxy_->rowCount(parent);
        selectProxyIndex(rows > 0 ? proxy_->index(std::min(row, rows - 1), 0, parent) : QModelIndex(parent));
    } else {
        selectProxyIndex({});
    }
    updateStatus();
    centeringTimer_->start();
}

void TRVPropertyListWindowController::copy() {
    const TRVPropertyListNode* node = selectedPropertyListNode();
    Pasteboard* pasteboard = TRVPropertyListDocument::services().pasteboard();
    if (node && pasteboard)
        node->writeToPasteboard(*pasteboard);
}

void TRVPropertyListWindowController::cut() {
    // Only the entry that was copied goes, even with several selected: the pasteboard holds one.
    TRVPropertyListNode* node = selectedPropertyListNode();
    if (!node || !canRemove_)
        return;
    copy();
    removeEntries({node}, selectedProxyIndex());
}

void TRVPropertyListWindowController::paste() {
    TRVPropertyListDocument* d = propertyListDocument();
    Pasteboard* pasteboard = TRVPropertyListDocument::services().pasteboard();
    if (!d || !pasteboard || !d->canPaste())
        return;
    const auto text = pasteboard->stringForType(kPasteboardTypeString);
    if (!text)
        return;
    auto value = TRVPropertyListSerialization::propertyListWithData(*text);
    if (!value)
        return;
    std::optional<std::string> key = pasteboard->stringForType(TRVPropertyListNode::pasteboardTypeForDictionaryKeys());
    IndexPath path;
    if (const TRVPropertyListNode* selected = selectedPropertyListNode()) {
        path = selected->indexPath();
        if (isAddingChild_)
            path.push_back(selected->countOfChildren());
    }
    if (path.empty())
        path = {0};
    auto subtree = TRVPropertyListNode::initWithPropertyList(std::move(*value));
    if (subtree)
        d->addSubtree(std::move(subtree), path, key);
}

// ---- find ----

void TRVPropertyListWindowController::rebuildFindAtomListIfNecessary() {
    if (isFindAtomListUpToDate_)
        return;
    findAtomList_.clear();
    std::uint64_t location = 0;
    auto addAtomsOfEntry = [&](const TRVPropertyListNode* node) {
        location = TRVPropertyListFindAtom::addFindAtomsOfEntry(findAtomList_, *node, location);
    };
    // Depth first, parents before children, in the displayed order (collapsed entries too). In
    // the document's order the tree itself is walked, which spares the sort proxy a mapping of
    // every container.
    if (!proxy_->isSorted()) {
        std::vector<std::pair<const TRVPropertyListNode*, std::uint64_t>> stack;
        if (const TRVPropertyListDocument* d = propertyListDocument(); d && d->propertyListRoot()) {
            addAtomsOfEntry(d->propertyListRoot().get());
            stack.emplace_back(d->propertyListRoot().get(), 0);
        }
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next >= node->countOfChildren()) {
                stack.pop_back();
                continue;
            }
            const TRVPropertyListNode* child = node->objectInChildrenAtIndex(next++).get();
            if (!child)
                continue;
            addAtomsOfEntry(child);
            if (!child->isLeaf())
                stack.emplace_back(child, 0);
        }
    } else {
        std::vector<std::pair<QModelIndex, int>> stack;
        if (proxy_->rowCount() > 0) {
            const QModelIndex root = proxy_->index(0, 0);
            addAtomsOfEntry(model_->nodeForIndex(proxy_->mapToSource(root)));
            stack.emplace_back(root, 0);
        }
        while (!stack.empty()) {
            auto& [parent, next] = stack.back();
            if (next >= proxy_->rowCount(parent)) {
                stack.pop_back();
                continue;
            }
            const QModelIndex child = proxy_->index(next++, 0, parent);
            const TRVPropertyListNode* node = model_->nodeForIndex(proxy_->mapToSource(child));
            if (!node)
                continue;
            addAtomsOfEntry(node);
            if (!node->isLeaf())
                stack.emplace_back(child, 0);
        }
    }
    isFindAtomListUpToDate_ = true;
}

const TRVPropertyListFindAtom* TRVPropertyListWindowController::findAtomMatchingProxy(const TRVPropertyListNode* node,
                                                                                      bool asKey) const {
    for (const TRVPropertyListFindAtom& atom : findAtomList_)
        if (atom.associatedProxy == node && atom.isReferringToKey == asKey)
            return &atom;
    return nullptr;
}

void TRVPropertyListWindowController::performTextFinderAction(int tag) {
    textFinder_->performAction(tag);
}

std::uint64_t TRVPropertyListWindowController::stringLength() {
    rebuildFindAtomListIfNecessary();
    return TRVPropertyListFindAtom::totalLengthOfFindAtomsInList(findAtomList_);
}

QString TRVPropertyListWindowController::stringAtIndex(std::uint64_t index, Range* effectiveRange,
                                                       bool* endsWithSearchBoundary) {
    rebuildFindAtomListIfNecessary();
    // The find bar reads the pieces one after the other: try the one after the last answer first.
    const TRVPropertyListFindAtom* atom = nullptr;
    for (std::size_t k = lastFoundAtom_; k < findAtomList_.size() && k < lastFoundAtom_ + 8; ++k) {
        if (findAtomList_[k].compareWithSearchStringLocation(index) == 0) {
            atom = &findAtomList_[k];
            break;
        }
    }
    if (!atom)
        atom = TRVPropertyListFindAtom::findAtomForSearchStringLocation(index, findAtomList_);
    if (!atom)
        return {};
    lastFoundAtom_ = static_cast<std::size_t>(atom - findAtomList_.data());
    if (effectiveRange)
        *effectiveRange = {atom->searchStringLocation, static_cast<std::uint64_t>(atom->searchString.size())};
    if (endsWithSearchBoundary)
        *endsWithSearchBoundary = true;
    return atom->searchString;
}

TRVTextFinderClient::Range TRVPropertyListWindowController::firstSelectedRange() {
    const TRVPropertyListNode* node = selectedPropertyListNode();
    if (!node)
        return {};
    rebuildFindAtomListIfNecessary();
    // A key or value being edited: the text selected in its editor (or the cursor).
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (editor && outline_ && outline_->viewport()->isAncestorOf(editor)) {
        const int column = outline_->currentIndex().column();
        if (column == TRVPropertyListItemModel::KeyColumn || column == TRVPropertyListItemModel::ValueColumn) {
            const TRVPropertyListFindAtom* atom =
                findAtomMatchingProxy(node, column == TRVPropertyListItemModel::KeyColumn);
            if (!atom)
                return {};
            const int start = editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition();
            return {atom->searchStringLocation + static_cast<std::uint64_t>(std::max(0, start)),
                    static_cast<std::uint64_t>(editor->selectedText().size())};
        }
    }
    // The entry's key and value, which lie next to each other.
    const TRVPropertyListFindAtom* key = findAtomMatchingProxy(node, true);
    const TRVPropertyListFindAtom* value = findAtomMatchingProxy(node, false);
    if (!key && !value)
        return {};
    const std::uint64_t length = (key ? key->searchString.size() : 0) + (value ? value->searchString.size() : 0);
    return {key ? key->searchStringLocation : value->searchStringLocation, length};
}

void TRVPropertyListWindowController::scrollRangeToVisible(Range range) {
    if (!isFindAtomListUpToDate_)
        raiseInternalInconsistency("document changed content between find operation and -scrollRangeToVisible:");
    const TRVPropertyListFindAtom* atom =
        TRVPropertyListFindAtom::findAtomForSearchStringLocation(range.location, findAtomList_);
    if (!atom || !atom->associatedProxy)
        return;
    if (auto path = arrangedIndexPathForProxyOrNode(*atom->associatedProxy))
        setSelectionIndexPath(*path);
}

void TRVPropertyListWindowController::centerSelectionInVisibleArea() {
    const QModelIndex selected = selectedProxyIndex();
    if (!outline_ || !selected.isValid())
        return;
    // The outline scrolls by rows: the scroll position is the first visible row.
    const int rowHeight = std::max(1, outline_->visualRect(selected).height());
    const int visibleRows = std::max(1, outline_->viewport()->height() / rowHeight);
    const int r = outline_->verticalScrollBar()->value() + outline_->visualRect(selected).top() / rowHeight;
    QModelIndex target = selected;
    if (r >= visibleRows) {
        // Half a page further down, or the last row.
        for (int k = 0; k < visibleRows / 2; ++k) {
            const QModelIndex below = outline_->indexBelow(target);
            if (!below.isValid())
                break;
            target = below;
        }
    }
    outline_->scrollTo(target);
}

void TRVPropertyListWindowController::expandRecursively(const QModelIndex& index, bool expand) {
    if (expand) {
        outline_->expandRecursively(index);
        return;
    }
    const int rows = proxy_->rowCount(index);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex child = proxy_->index(r, 0, index);
        if (outline_->isExpanded(child))
            expandRecursively(child, false);
    }
    outline_->collapse(index);
}

void TRVPropertyListWindowController::changeExpansionStateOfSelectedItem() {
    if (!canChangeExpansionState())
        return;
    const QModelIndex selected = selectedProxyIndex();
    expandRecursively(selected, !outline_->isExpanded(selected));
    updateStatus();
}

void TRVPropertyListWindowController::sortSelectedDictionaryByKeys() {
    if (TRVPropertyListNode* node = selectedPropertyListNode(); node && canSortSelectedDictionary())
        node->sortDictionaryContentByKeysUsingSelector(&caseInsensitiveCompare);
}

void TRVPropertyListWindowController::launchAssociatedApplication() {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d || !validateUserInterfaceItem(Action::LaunchAssociatedApplication))
        return;
    if (d->isDocumentEdited())
        d->saveDocumentAndLaunchPreferenceRelatedApplication();
    else
        d->documentDidSaveToLaunchRelatedApplication(true);
}

void TRVPropertyListWindowController::openAssociatedPowerBoxDocument() {
    if (!powerBoxDocumentURL_)
        return;
    TRVDocumentController* controller = document() ? document()->documentController() : nullptr;
    if (!controller)
        controller = TRVDocumentController::sharedDocumentController();
    if (!controller)
        return;
    TRVError error;
    if (!controller->openDocumentWithContentsOfURL(*powerBoxDocumentURL_, true, &error))
        presentError(error);
}

void TRVPropertyListWindowController::openPreferenceSearchPathSheet() {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!isPresentingPreferenceFile())
        return;
    searchPathSheetController_->openSheetModalForSearchPathOfDomain(&*d->preferenceDomain(), this);
}

void TRVPropertyListWindowController::refreshUneditedDocumentFromFile() {
    TRVPropertyListDocument* d = propertyListDocument();
    if (!d || d->fileURL().empty()) {
        QApplication::beep();
        return;
    }
    TRVError error;
    if (!d->readFromURL(d->fileURL(), d->fileType(), &error)) {
        presentError(error);
        return;
    }
    updateAfterLoadingDocument();
}

// ---- several entries at once, and data out to a file ----

const TRVPropertyListNode* TRVPropertyListWindowController::singleSelectedPropertyListNode() const {
    if (!outline_ || outline_->selectionModel()->selectedRows().size() != 1)
        return nullptr;
    return selectedPropertyListNode();
}

bool TRVPropertyListWindowController::canDeleteMultipleItems() const {
    const TRVPropertyListNode* node = singleSelectedPropertyListNode();
    return node && isContainerType(node->type());
}

bool TRVPropertyListWindowController::canExportDataItem() const {
    const TRVPropertyListNode* node = singleSelectedPropertyListNode();
    return node && node->type() == TRVPropertyListValueType::Data;
}

std::uint64_t TRVPropertyListWindowController::indexOfChildNode(const TRVPropertyListNode* child,
                                                                const TRVPropertyListNode* parent) {
    if (!child || !parent || parent->isLeaf())
        return kNotFound;
    return parent->indexForChild(child);
}

void TRVPropertyListWindowController::deleteMultipleItems() {
    // One sheet at a time: a second would offer nodes the first may already have removed.
    if (!canDeleteMultipleItems() || multiDeletionSheetController_)
        return;
    const std::shared_ptr<TRVPropertyListNode> container =
        sharedNode(selectedPropertyListNode(), propertyListDocument());
    if (!container)
        return;
    auto* sheet = new TRVMultiDeletionSheetController(this);
    multiDeletionSheetController_ = sheet;
    sheet->setRootObject(container);
    sheet->beginSheetModalForWindow(window_,
                                    [this, sheet](int returnCode) { multiDeletionSheetDidEnd(sheet, returnCode); });
}

void TRVPropertyListWindowController::multiDeletionSheetDidEnd(TRVMultiDeletionSheetController* sheet, int returnCode) {
    sheet->window()->hide();
    TRVPropertyListDocument* d = propertyListDocument();
    const std::shared_ptr<TRVPropertyListNode> container = sheet->rootObject();
    // The file may have been read again while the sheet was open: a container that is no longer
    // the document's is left alone.
    if (returnCode != TRVMultiDeletionSheetController::kCancelTag && d && container && d->propertyListRoot() &&
        container->rootNode() == d->propertyListRoot().get()) {
        const std::vector<std::shared_ptr<TRVPropertyListNode>> nodes = sheet->selectedNodes();
        if (!nodes.empty()) {
            std::vector<TRVPropertyListNode*> children;
            children.reserve(nodes.size());
            for (const std::shared_ptr<TRVPropertyListNode>& node : nodes)
                if (node->parent() == container.get())
                    children.push_back(node.get());
            d->beginUndoGrouping(tr("Delete Entries"));
            removeChildren(children);
            d->endUndoGrouping();
            selectNode(container.get());
            updateStatus();
        }
    }
    if (multiDeletionSheetController_ == sheet)
        multiDeletionSheetController_ = nullptr;
    sheet->deleteLater();
}

void TRVPropertyListWindowController::exportDataItem() {
    if (!canExportDataItem())
        return;
    TRVPropertyListDocument* d = propertyListDocument();
    const std::shared_ptr<TRVPropertyListNode> entry = sharedNode(selectedPropertyListNode(), d);
    if (!d || !entry)
        return;
    SavePanelRequest request;
    request.title = tr("Export Data");
    request.prompt = tr("Export");
    // A key is any text; a slash in it would make the suggested name a path into a folder.
    request.suggestedName = QString::fromStdString(entry->key()).replace(u'/', u'-');
    // Any name goes: the bytes are no property list, and no extension is added to the name.
    request.types = {FileTypeChoice{QStringLiteral("public.data"), tr("All Files"), {}}};
    if (!d->fileURL().empty())
        request.directory = d->fileURL().parent_path();
    request.window = window_;
    QPointer<TRVPropertyListWindowController> self(this);
    d->filePanelPresenter().runSavePanel(
        request, [self, weakEntry = std::weak_ptr<TRVPropertyListNode>(entry)](std::optional<SavePanelResult> result) {
            if (self && result && !result->path.empty())
                self->writeExportedData(weakEntry, result->path);
        });
}

void TRVPropertyListWindowController::writeExportedData(const std::weak_ptr<TRVPropertyListNode>& weakEntry,
                                                        const fs::path& file) {
    const std::shared_ptr<TRVPropertyListNode> entry = weakEntry.lock();
    const PlistValue* value = entry ? entry->content().scalar() : nullptr;
    // The command is offered for data entries only; the entry cannot have changed behind a
    // window-modal panel unless something is wrong, and then nothing is written.
    if (!value || value->kind() != PlistValue::Kind::Data) {
        Log::write(LogLevel::Fault, "TRVPropertyListWindowController",
                   entry ? "node has non-data value" : "node vanished before its data was exported");
        return;
    }
    const PlistData& bytes = value->dataValue();
    const FileResult written =
        writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (written)
        return;
    TRVError error = TRVDocument::fileWriteError(written.errnoValue ? written.errnoValue : EIO, file);
    // A refusal without a system error (a device or a pipe of that name) says why in its own words.
    if (!written.errnoValue && !written.reason.empty())
        error.userInfo[kLocalizedFailureReasonKey] = written.reason;
    presentError(error);
}

}  // namespace orv
