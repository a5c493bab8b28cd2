#include "domainwindows/AppGroupDomainWindowController.h"

#include <unistd.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocumentController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/DomainWindowServices.h"
#include "editor/ApplicationMenuActions.h"
#include "editor/EditorIcons.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/AtomicFile.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

// A two-level model over the group nodes. A group's index carries 0 as its internal id, a
// domain's the row of its group plus one, so a parent is found without searching.
class AppGroupDomainTreeModel final : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;

    const std::vector<std::unique_ptr<AppGroupDomainNode>>& groups() const { return groups_; }
    void setGroups(std::vector<std::unique_ptr<AppGroupDomainNode>> groups) {
        beginResetModel();
        groups_ = std::move(groups);
        endResetModel();
    }

    const AppGroupDomainNode* nodeForIndex(const QModelIndex& index) const {
        if (!index.isValid() || index.model() != this)
            return nullptr;
        if (index.internalId() == 0)
            return index.row() < static_cast<int>(groups_.size()) ? groups_[index.row()].get() : nullptr;
        const std::size_t group = index.internalId() - 1;
        if (group >= groups_.size() || index.row() >= static_cast<int>(groups_[group]->children().size()))
            return nullptr;
        return groups_[group]->children()[index.row()].get();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        if (row < 0 || column != 0)
            return {};
        if (!parent.isValid())
            return row < static_cast<int>(groups_.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
        if (parent.internalId() != 0 || parent.row() >= static_cast<int>(groups_.size()))
            return {};
        if (row >= static_cast<int>(groups_[parent.row()]->children().size()))
            return {};
        return createIndex(row, 0, quintptr(parent.row()) + 1);
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (!parent.isValid())
            return static_cast<int>(groups_.size());
        if (parent.column() != 0 || parent.internalId() != 0)
            return 0;
        const AppGroupDomainNode* group = nodeForIndex(parent);
        return group ? static_cast<int>(group->children().size()) : 0;
    }
    int columnCount(const QModelIndex& = {}) const override { return 1; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const AppGroupDomainNode* node = nodeForIndex(index);
        if (!node)
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (node->isRepresentingDomain())
            flags |= Qt::ItemNeverHasChildren;
        return flags;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const AppGroupDomainNode* node = nodeForIndex(index);
        if (!node)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return QString::fromStdString(node->name());
        case Qt::DecorationRole:
            return QApplication::style()->standardIcon(node->isRepresentingDomain() ? QStyle::SP_FileIcon
                                                                                     : QStyle::SP_DirIcon);
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return AppGroupDomainWindowController::tr("Application Group / Domain");
        return {};
    }

private:
    std::vector<std::unique_ptr<AppGroupDomainNode>> groups_;
};

namespace {

constexpr const char* kItemPrefix = "com.veltran.orvendal.appgroupwindow.";

AppGroupDomainWindowController* madeController = nullptr;

TRVFileAccessUserDefaults* engineOfServices() {
    const DomainWindowServices& services = DomainWindowServices::shared();
    return services.userDefaults ? services.userDefaults() : nullptr;
}

AlertPresenter* alertPresenterOfServices() {
    const DomainWindowServices& services = DomainWindowServices::shared();
    if (TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr)
        return &controller->alertPresenter();
    return services.alertPresenter ? services.alertPresenter() : nullptr;
}

// Presents the alerts one after the other.
void presentInTurn(std::vector<AlertRequest> requests) {
    AlertPresenter* presenter = alertPresenterOfServices();
    if (!presenter || requests.empty())
        return;
    AlertRequest first = requests.front();
    requests.erase(requests.begin());
    presenter->present(first, [rest = std::move(requests)](int) mutable { presentInTurn(std::move(rest)); });
}

// Names differing only in case are kept apart in a fixed order, so index paths stay stable.
bool lessWithoutCase(const std::string& a, const std::string& b) {
    const int order = caseInsensitiveCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

// The engine's own removal when it was given one (a stand-in), else unlink.
FileResult removePreferenceFile(const TRVFileAccessUserDefaults& engine, const fs::path& file) {
    if (engine.configuration().removeFile)
        return engine.configuration().removeFile(file);
    if (::unlink(file.c_str()) != 0) {
        const int err = errno;
        return {false, err, file.string() + ": " + std::strerror(err), std::strerror(err)};
    }
    return {true, 0, {}, {}};
}

TRVError removalError(const fs::path& file, const FileResult& result, bool othersKept) {
    const QString name = QString::fromStdString(file.filename().string());
    TRVError error{kCocoaErrorDomain, kFileWriteUnknownError, {}};
    QString description;
    if (result.errnoValue == EACCES || result.errnoValue == EPERM) {
        error.code = kFileWriteNoPermissionError;
        description = AppGroupDomainWindowController::tr(
                          "“%1” couldn’t be removed because you don’t have permission to access it.")
                          .arg(name);
    } else if (result.errnoValue == EROFS) {
        error.code = kFileWriteVolumeReadOnlyError;
        description =
            AppGroupDomainWindowController::tr("“%1” couldn’t be removed because the volume is read only.").arg(name);
    } else {
        const std::string reason =
            result.reason.empty() ? std::string(std::strerror(result.errnoValue)) : result.reason;
        description = AppGroupDomainWindowController::tr("“%1” couldn’t be removed (%2).")
                          .arg(name, QString::fromStdString(reason));
    }
    error.userInfo[kLocalizedDescriptionKey] = description.toStdString();
    error.userInfo[kFilePathKey] = file.string();
    // Two groups may hold a domain of the same name: the folder tells which file it was.
    QString where = AppGroupDomainWindowController::tr("The file is in the folder “%1”.")
                        .arg(QString::fromStdString(file.parent_path().string()));
    if (othersKept)
        where += QLatin1Char(' ') +
                 AppGroupDomainWindowController::tr("The preference suites selected after it were not deleted.");
    error.userInfo[kLocalizedFailureReasonKey] = where.toStdString();
    return error;
}

QModelIndex indexForNames(const AppGroupDomainTreeModel& model, const std::string& group,
                          const std::optional<std::string>& domain) {
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex groupIndex = model.index(g, 0);
        if (model.nodeForIndex(groupIndex)->appGroupName() != group)
            continue;
        if (!domain)
            return groupIndex;
        for (int d = 0; d < model.rowCount(groupIndex); ++d) {
            const QModelIndex domainIndex = model.index(d, 0, groupIndex);
            if (model.nodeForIndex(domainIndex)->domainName() == domain)
                return domainIndex;
        }
    }
    return {};
}

}  // namespace

AppGroupDomainWindowController* AppGroupDomainWindowController::sharedController() {
    return sharedInstance<AppGroupDomainWindowController>();
}

AppGroupDomainWindowController* AppGroupDomainWindowController::existingController() {
    return madeController;
}

AppGroupDomainWindowController::AppGroupDomainWindowController() : AppGroupDomainWindowController(nullptr) {}

AppGroupDomainWindowController::AppGroupDomainWindowController(QWidget* window)
    : DefaultDependentWindowController(window) {
    if (!madeController)
        madeController = this;
    appGroupDomainController_ = new AppGroupDomainTreeModel(this);
    loadWindow();
    refresh();
}

AppGroupDomainWindowController::~AppGroupDomainWindowController() {
    if (madeController == this)
        madeController = nullptr;
}

const std::vector<std::unique_ptr<AppGroupDomainNode>>& AppGroupDomainWindowController::appGroupDomains() const {
    return appGroupDomainController_->groups();
}

QAbstractItemModel* AppGroupDomainWindowController::appGroupDomainController() const {
    return appGroupDomainController_;
}

// ---- the tree ----

void AppGroupDomainWindowController::refresh() {
    std::vector<std::pair<std::string, std::optional<std::string>>> selected;
    for (const AppGroupDomainNode* node : selectedNodes())
        selected.emplace_back(node->appGroupName(), node->domainName());

    std::vector<std::unique_ptr<AppGroupDomainNode>> groups;
    if (TRVFileAccessUserDefaults* engine = engineOfServices())
        for (auto& [group, domains] : engine->domainNamesForCurrentUserAnyHostBySandboxedAppGroups()) {
            auto node = std::make_unique<AppGroupDomainNode>(group);
            // The folder's own order changes from disk to disk; a sorted one keeps restored
            // selections pointing at the same domain.
            std::sort(domains.begin(), domains.end(), lessWithoutCase);
            for (const std::string& domain : domains)
                node->addChildWithDomainName(domain);
            // A file named just ".plist" names no domain: a group of only such files has none.
            if (!node->isLeaf())
                groups.push_back(std::move(node));
        }
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return lessWithoutCase(a->appGroupName(), b->appGroupName()); });
    {
        const QScopedValueRollback<bool> quiet(refreshing_, true);
        appGroupDomainController_->setGroups(std::move(groups));
        if (appGroupOutline_) {
            // From the last row up, so that expanding a group does not move the rows still to do.
            for (int row = appGroupDomainController_->rowCount() - 1; row >= 0; --row)
                appGroupOutline_->expand(appGroupDomainController_->index(row, 0));
            QItemSelectionModel* model = appGroupOutline_->selectionModel();
            for (const auto& [group, domain] : selected) {
                const QModelIndex index = indexForNames(*appGroupDomainController_, group, domain);
                if (index.isValid())
                    model->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    // The message may describe a domain that is gone now.
    outlineViewSelectionDidChange();
}

QString AppGroupDomainWindowController::contentMessage() const {
    return contentMessage_ ? contentMessage_->text() : QString();
}

// ---- selection ----

std::vector<const AppGroupDomainNode*> AppGroupDomainWindowController::selectedNodes() const {
    std::vector<const AppGroupDomainNode*> nodes;
    if (!appGroupOutline_ || !appGroupOutline_->selectionModel())
        return nodes;
    for (const QModelIndex& index : appGroupOutline_->selectionModel()->selectedRows())
        if (const AppGroupDomainNode* node = appGroupDomainController_->nodeForIndex(index))
            nodes.push_back(node);
    return nodes;
}

std::optional<AppGroupDomainWindowController::IndexPath> AppGroupDomainWindowController::selectionIndexPath() const {
    if (!appGroupOutline_ || !appGroupOutline_->selectionModel())
        return std::nullopt;
    std::optional<IndexPath> first;
    for (const QModelIndex& index : appGroupOutline_->selectionModel()->selectedRows()) {
        const IndexPath path = index.parent().isValid() ? IndexPath{index.parent().row(), index.row()}
                                                        : IndexPath{index.row()};
        if (!first || path < *first)
            first = path;
    }
    return first;
}

QModelIndex AppGroupDomainWindowController::indexForIndexPath(const IndexPath& path) const {
    if (path.empty() || path.size() > 2)
        return {};
    const QModelIndex group = appGroupDomainController_->index(path[0], 0);
    return path.size() == 1 || !group.isValid() ? group : appGroupDomainController_->index(path[1], 0, group);
}

void AppGroupDomainWindowController::setSelectionIndexPaths(const std::vector<IndexPath>& paths) {
    if (!appGroupOutline_ || !appGroupOutline_->selectionModel())
        return;
    QItemSelectionModel* model = appGroupOutline_->selectionModel();
    {
        const QScopedValueRollback<bool> quiet(refreshing_, true);
        model->clearSelection();
        for (const IndexPath& path : paths) {
            const QModelIndex index = indexForIndexPath(path);
            if (index.isValid())
                model->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    outlineViewSelectionDidChange();
}

void AppGroupDomainWindowController::outlineViewSelectionDidChange() {
    if (refreshing_)
        return;
    const std::vector<const AppGroupDomainNode*> nodes = selectedNodes();
    QString message;
    if (nodes.empty()) {
        message = tr("No object selected.");
    } else if (nodes.size() > 1) {
        message = tr("Multiple objects selected.");
    } else if (nodes.front()->isRepresentingDomain()) {
        const DomainWindowServices& services = DomainWindowServices::shared();
        message = tr("Double click to open: Settings in preference suite '%1', user %2, any computer, in private "
                     "application group '%3'.")
                      .arg(QString::fromStdString(*nodes.front()->domainName()),
                           services.userName ? services.userName() : QString(),
                           QString::fromStdString(nodes.front()->appGroupName()));
    } else {
        message = tr("Sandbox-protected application group '%1'.").arg(QString::fromStdString(nodes.front()->appGroupName()));
    }
    if (contentMessage_)
        contentMessage_->setText(message);
    validateCommands();
    emit selectionChanged();
}

QString AppGroupDomainWindowController::indicatorStringForSelectedNodes() {
    std::vector<const AppGroupDomainNode*> domains;
    for (const AppGroupDomainNode* node : selectedNodes())
        if (node->isRepresentingDomain())
            domains.push_back(node);
    if (touchBarEditButton_)
        touchBarEditButton_->setEnabled(!domains.empty());
    if (domains.empty())
        return {};
    if (domains.size() == 1)
        return QString::fromStdString(domains.front()->appGroupName());
    return tr("<%1 domains>").arg(static_cast<unsigned long long>(domains.size()));
}

void AppGroupDomainWindowController::validateCommands() {
    const bool canDelete = canDeleteSelectedDomains();
    for (QAction* action : {deleteItem_.data(), menuDeleteAction_.data()})
        if (action)
            action->setEnabled(canDelete);
    const QString indicator = indicatorStringForSelectedNodes();
    if (touchBarEditButton_) {
        touchBarEditButton_->setText(indicator);
        touchBarEditButton_->setToolTip(indicator.isEmpty() ? tr("Open the selected domains")
                                                            : tr("Open the selected domains of %1").arg(indicator));
    }
    if (menuOpenAction_)
        menuOpenAction_->setEnabled(touchBarEditButton_ ? touchBarEditButton_->isEnabled() : !indicator.isEmpty());
}

// ---- deleting ----

bool AppGroupDomainWindowController::canDeleteSelectedDomains() const {
    const std::vector<const AppGroupDomainNode*> nodes = selectedNodes();
    return !nodes.empty() &&
           std::all_of(nodes.begin(), nodes.end(), [](const auto* node) { return node->isRepresentingDomain(); });
}

void AppGroupDomainWindowController::deleteSelectedDomains() {
    if (!canDeleteSelectedDomains())
        return;
    std::vector<std::pair<std::string, std::string>> domains;
    for (const AppGroupDomainNode* node : selectedNodes())
        domains.emplace_back(node->appGroupName(), *node->domainName());
    AlertRequest request;
    request.messageText = tr("Do you really like to delete the selected preference settings?");
    request.informativeText =
        tr("This cannot be undone. You are about to remove %1. The settings will be reset to factory default values "
           "for all applications using the affected shared application groups.")
            .arg(domains.size() == 1 ? tr("one preference suite")
                                     : tr("%1 preference suites").arg(static_cast<unsigned long long>(domains.size())));
    request.buttons = {tr("No"), tr("Yes")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    request.style = AlertRequest::Style::Warning;
    request.window = window();
    AlertPresenter* presenter = alertPresenterOfServices();
    if (!presenter)
        return;
    QPointer<AppGroupDomainWindowController> self(this);
    presenter->present(request, [self, domains](int button) {
        if (self && button == 1)
            self->removeDomainFiles(domains);
    });
}

void AppGroupDomainWindowController::removeDomainFiles(const std::vector<std::pair<std::string, std::string>>& domains) {
    TRVFileAccessUserDefaults* engine = engineOfServices();
    if (!engine)
        return;
    std::optional<TRVError> failure;
    for (std::size_t i = 0; i < domains.size() && !failure; ++i) {
        const auto& [group, domain] = domains[i];
        const bool othersKept = i + 1 < domains.size();
        const auto file = engine->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup(group, domain);
        if (!file) {
            failure = removalError(fs::path(domain + ".plist"),
                                   {false, EINVAL, {}, tr("its file cannot be named").toStdString()}, othersKept);
            continue;
        }
        const FileResult removed = removePreferenceFile(*engine, *file);
        // Gone already (another program removed it) is what the user asked for.
        if (!removed && removed.errnoValue != ENOENT)
            failure = removalError(*file, removed, othersKept);
    }
    refresh();
    if (failure)
        presentInTurn({AlertRequest::forError(*failure, window())});
}

// ---- opening ----

void AppGroupDomainWindowController::openSelectedDomains() {
    TRVFileAccessUserDefaults* engine = engineOfServices();
    if (!engine)
        return;
    std::vector<AlertRequest> problems;
    for (const AppGroupDomainNode* node : selectedNodes()) {
        if (!node->isRepresentingDomain())
            continue;
        if (auto file = engine->preferencesFileURLForCurrentUserAnyHostInSandboxedAppGroup(node->appGroupName(),
                                                                                           *node->domainName()))
            if (auto problem = openDocumentIfAvailableAtURL(*file))
                problems.push_back(std::move(*problem));
    }
    presentInTurn(std::move(problems));
}

std::optional<AlertRequest> AppGroupDomainWindowController::openDocumentIfAvailableAtURL(const fs::path& url) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(url, ec);
    const fs::path& file = ec ? url : resolved;
    if (!fs::exists(file, ec) || fs::is_directory(file, ec))
        return std::nullopt;
    const DomainWindowServices& services = DomainWindowServices::shared();
    TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr;
    if (!controller)
        return std::nullopt;
    TRVError error;
    if (controller->openDocumentWithContentsOfURL(file, true, &error))
        return std::nullopt;
    // The user asked for this domain: say why its file did not open.
    AlertRequest request = AlertRequest::forError(error, window());
    const QString name = QString::fromStdString(file.filename().string());
    if (!request.messageText.contains(name))
        request.informativeText = QString::fromStdString(file.string()) + "\n\n" + request.informativeText;
    return request;
}

// ---- restorable state ----

void AppGroupDomainWindowController::encodeRestorableState(QVariantMap& state) const {
    DefaultDependentWindowController::encodeRestorableState(state);
    QVariantList path;
    if (const auto selection = selectionIndexPath())
        for (int row : *selection)
            path.push_back(row);
    state.insert(QStringLiteral("SelectionIndexPath"), path);
}

void AppGroupDomainWindowController::restoreState(const QVariantMap& state) {
    DefaultDependentWindowController::restoreState(state);
    if (!state.value(QStringLiteral("WindowFrame")).toByteArray().isEmpty())
        placed_ = true;
    const QVariant value = state.value(QStringLiteral("SelectionIndexPath"));
    if (value.typeId() != QMetaType::QVariantList)
        return;
    IndexPath path;
    for (const QVariant& row : value.toList()) {
        if (row.typeId() != QMetaType::Int)
            return;
        path.push_back(row.toInt());
    }
    if (path.empty()) {
        setSelectionIndexPaths({});
        return;
    }
    const QModelIndex index = indexForIndexPath(path);
    if (!index.isValid())
        return;
    setSelectionIndexPaths({path});
    if (appGroupOutline_)
        appGroupOutline_->scrollTo(index);
}

// ---- toolbar ----

QStringList AppGroupDomainWindowController::defaultItemIdentifiers() {
    QStringList identifiers;
    for (const char* suffix : {"delete", "open"})
        identifiers << QLatin1String(kItemPrefix) + QLatin1String(suffix);
    return identifiers;
}

QAction* AppGroupDomainWindowController::makeItemForIdentifier(const QString& identifier) {
    if (!identifier.startsWith(QLatin1String(kItemPrefix)) || !mainWindow_)
        return nullptr;
    const QString suffix = identifier.mid(static_cast<qsizetype>(qstrlen(kItemPrefix)));
    QAction* item = nullptr;
    if (suffix == QLatin1String("delete")) {
        item = new QAction(EditorIcons::named(QStringLiteral("TBRemove")), tr("Delete"), this);
        item->setToolTip(tr("Delete the selected domains"));
        item->setEnabled(canDeleteSelectedDomains());
        connect(item, &QAction::triggered, this, &AppGroupDomainWindowController::deleteSelectedDomains);
    } else if (suffix == QLatin1String("open")) {
        const QIcon compose = QIcon::fromTheme(QStringLiteral("document-edit"),
                                               mainWindow_->style()->standardIcon(QStyle::SP_DialogOpenButton));
        item = new QAction(compose, QString(), this);
        touchBarEditButton_ = item;
        item->setText(indicatorStringForSelectedNodes());
        connect(item, &QAction::triggered, this, &AppGroupDomainWindowController::openSelectedDomains);
    }
    if (item)
        item->setObjectName(identifier);
    return item;
}

// ---- the window ----

QWidget* AppGroupDomainWindowController::loadWindowDefinition() {
    auto* window = new QMainWindow;
    mainWindow_ = window;
    window->setWindowTitle(tr("Application Group Domains"));
    window->setWindowIcon(EditorIcons::named(QStringLiteral("Orvendal")));
    window->resize(600, 480);

    toolBar_ = window->addToolBar(tr("Application Groups"));
    toolBar_->setObjectName(QStringLiteral("appGroupToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar_->setIconSize(QSize(20, 20));
    for (const QString& identifier : defaultItemIdentifiers()) {
        QAction* item = makeItemForIdentifier(identifier);
        if (!item)
            continue;
        toolBar_->addAction(item);
        if (identifier.endsWith(QLatin1String("delete")))
            deleteItem_ = item;
    }

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    appGroupOutline_ = new QTreeView;
    appGroupOutline_->setObjectName(QStringLiteral("appGroupOutline"));
    appGroupOutline_->setModel(appGroupDomainController_);
    appGroupOutline_->setHeaderHidden(true);
    appGroupOutline_->setSelectionBehavior(QAbstractItemView::SelectRows);
    appGroupOutline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    appGroupOutline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the tree instead of walking its rows.
    appGroupOutline_->setTabKeyNavigation(false);
    appGroupOutline_->setUniformRowHeights(true);
    appGroupOutline_->setAlternatingRowColors(true);
    appGroupOutline_->setTextElideMode(Qt::ElideMiddle);
    appGroupOutline_->setAccessibleName(tr("Application groups and their domains"));
    appGroupOutline_->installEventFilter(this);
    connect(appGroupOutline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AppGroupDomainWindowController::outlineViewSelectionDidChange);
    layout->addWidget(appGroupOutline_, 1);

    contentMessage_ = new QLabel;
    contentMessage_->setObjectName(QStringLiteral("contentMessage"));
    contentMessage_->setWordWrap(true);
    contentMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the two lines a domain's message takes, so the tree does not jump with the selection.
    contentMessage_->setMinimumHeight(2 * contentMessage_->fontMetrics().lineSpacing() + 2);
    layout->addWidget(contentMessage_);

    window->setCentralWidget(central);
    window->installEventFilter(this);
    buildMenus(window);
    return window;
}

void AppGroupDomainWindowController::windowDidLoad() {
    if (contentMessage_)
        contentMessage_->clear();
    if (appGroupOutline_)
        connect(appGroupOutline_, &QAbstractItemView::doubleClicked, this,
                &AppGroupDomainWindowController::openSelectedDomains);
}

void AppGroupDomainWindowController::buildMenus(QMainWindow* window) {
    auto& app = ApplicationMenuActions::shared();
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(tr("&File"));
    if (app.newDocument)
        file->addAction(app.newDocument);
    if (app.openDocument)
        file->addAction(app.openDocument);
    menuOpenAction_ = file->addAction(tr("Open Selected &Domains"), this,
                                      &AppGroupDomainWindowController::openSelectedDomains);
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), window, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    app.addKeyedPropertyListCommands(file);
    if (app.showPreferencePanel) {
        file->addSeparator();
        file->addAction(app.showPreferencePanel);
    }
    if (app.quit) {
        file->addSeparator();
        file->addAction(app.quit);
    }

    QMenu* edit = bar->addMenu(tr("&Edit"));
    menuDeleteAction_ = edit->addAction(tr("&Delete"), this, &AppGroupDomainWindowController::deleteSelectedDomains);
    menuDeleteAction_->setShortcut(QKeySequence::Delete);
    QAction* selectAll = edit->addAction(tr("Select &All"), this, [this] {
        if (appGroupOutline_)
            appGroupOutline_->selectAll();
    });
    selectAll->setShortcut(QKeySequence::SelectAll);

    QMenu* view = bar->addMenu(tr("&View"));
    refreshAction_ = view->addAction(tr("&Refresh"), this, &AppGroupDomainWindowController::refresh);
    refreshAction_->setShortcuts({QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});

    windowMenu_ = bar->addMenu(tr("&Window"));
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
        windowMenu_->clear();
        QAction* minimize = windowMenu_->addAction(tr("&Minimize"), mainWindow_.data(), &QWidget::showMinimized);
        minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        windowMenu_->addSeparator();
        for (QAction* action : ApplicationMenuActions::shared().windowCommands())
            windowMenu_->addAction(action);
    });
    // The shortcuts of the Window menu's commands work before the menu was ever opened.
    for (QAction* action : app.windowCommands())
        window->addAction(action);

    QMenu* helpMenu = bar->addMenu(tr("&Help"));
    for (QAction* action : app.helpCommands())
        helpMenu->addAction(action);
    if (app.about) {
        helpMenu->addSeparator();
        helpMenu->addAction(app.about);
    }
    connect(edit, &QMenu::aboutToShow, this, &AppGroupDomainWindowController::validateCommands);
    connect(file, &QMenu::aboutToShow, this, &AppGroupDomainWindowController::validateCommands);
}

void AppGroupDomainWindowController::placeWindow() {
    placed_ = true;
    QWidget* window = mainWindow_;
    if (!window)
        return;
    // Over the domain list, a little down and right of it, where the command was given; else
    // in the middle of the screen.
    QPoint at;
    QScreen* screen = window->screen();
    const DomainWindowController* list = DomainWindowController::existingController();
    if (list && list->isWindowVisible()) {
        at = list->window()->frameGeometry().topLeft() + QPoint(40, 40);
        screen = list->window()->screen();
    } else if (screen) {
        at = screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2);
    }
    if (screen) {
        // The window manager adds a title bar below which the whole window has to fit.
        constexpr int kDecoration = 40;
        const QRect available = screen->availableGeometry();
        if (window->height() > available.height() - kDecoration)
            window->resize(window->width(), std::max(200, available.height() - kDecoration));
        at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() - window->width())));
        at.setY(std::clamp(at.y(), available.top(),
                           std::max(available.top(), available.bottom() - window->height() - kDecoration)));
    }
    window->move(at);
}

bool AppGroupDomainWindowController::eventFilter(QObject* watched, QEvent* event) {
    // The first showing places the window unless a restored frame did.
    if (event->type() == QEvent::Show && watched == mainWindow_ && !placed_)
        placeWindow();
    if (event->type() == QEvent::KeyPress && watched == appGroupOutline_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            openSelectedDomains();
            return true;
        }
    }
    return DefaultDependentWindowController::eventFilter(watched, event);
}

}  // namespace orv
