#include "domainwindows/DomainInspectorController.h"

#include <QAction>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimeZone>
#include <QToolBar>
#include <QVBoxLayout>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocumentController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/DomainWindowServices.h"
#include "editor/EditorIcons.h"
#include "engine/TRVFileAccessUserDefaults.h"

namespace orv {

namespace fs = std::filesystem;

namespace {
constexpr const char* kItemIdentifier = "com.veltran.orvendal.domaininspector.open";
// Seconds from 1970 to 2001, the epoch of the descriptions' dates.
constexpr qint64 kSecondsFrom1970To2001 = 978307200;

DomainInspectorController* madeInspector = nullptr;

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
}  // namespace

DomainInspectorController* DomainInspectorController::sharedController() {
    return sharedInstance<DomainInspectorController>();
}

DomainInspectorController* DomainInspectorController::existingController() {
    return madeInspector;
}

DomainInspectorController::DomainInspectorController() : DomainInspectorController(nullptr) {}

DomainInspectorController::DomainInspectorController(QWidget* window) : DefaultDependentWindowController(window) {
    if (!madeInspector)
        madeInspector = this;
    fileDescriptionsController_ = new QStandardItemModel(0, 3, this);
    fileDescriptionsController_->setHorizontalHeaderLabels({tr("User"), tr("Computer"), tr("Entries")});
    loadWindow();
}

DomainInspectorController::~DomainInspectorController() {
    if (madeInspector == this)
        madeInspector = nullptr;
}

QString DomainInspectorController::localizedUser(const PreferenceFileDescription& description) {
    return description.anyUser ? tr("all users") : tr("current user");
}

QString DomainInspectorController::localizedHost(const PreferenceFileDescription& description) {
    return description.anyHost ? tr("all computers") : tr("this computer");
}

void DomainInspectorController::showWindow() {
    if (!isWindowVisible())
        if (DomainWindowController* list = DomainWindowController::existingController();
            list && list->isWindowVisible())
            if (auto selected = list->lastSelectedPreferenceDomain())
                setInspectedDomain(std::move(selected));
    DefaultDependentWindowController::showWindow();
}

void DomainInspectorController::setInspectedDomain(std::shared_ptr<const PreferenceDomain> domain) {
    if (domain == inspectedDomain_)
        return;
    inspectedDomain_ = std::move(domain);
    if (inspectedDomain_) {
        const QString application = QString::fromStdString(inspectedDomain_->localizedApplicationName());
        if (displayNameField_)
            displayNameField_->setText(application.isEmpty() ? QString::fromStdString(inspectedDomain_->domainName())
                                                             : application);
        if (displayNameField_)
            displayNameField_->setToolTip(QString::fromStdString(inspectedDomain_->domainName()));
        if (iconView_) {
            const auto& icon = inspectedDomain_->icon();
            iconView_->setPixmap(
                EditorIcons::applicationIcon(icon ? QString::fromStdString(*icon) : QString()).pixmap(48));
        }
        updateFileDescriptions();
    } else {
        if (displayNameField_) {
            displayNameField_->clear();
            displayNameField_->setToolTip({});
        }
        if (iconView_)
            iconView_->clear();
        fileDescriptions_.clear();
        fileDescriptionsController_->removeRows(0, fileDescriptionsController_->rowCount());
        showSelectedFile();
    }
    if (window())
        window()->setWindowTitle(inspectedDomain_ ? tr("%1 — Domain Inspector")
                                                        .arg(QString::fromStdString(inspectedDomain_->domainName()))
                                                  : tr("Domain Inspector"));
}

void DomainInspectorController::showRow(int row, const PreferenceFileDescription& description) {
    auto* user = new QStandardItem(localizedUser(description));
    auto* host = new QStandardItem(localizedHost(description));
    auto* count = new QStandardItem(QLocale().toString(static_cast<qulonglong>(description.entryCount)));
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const bool exists = description.modificationDate.has_value();
    for (QStandardItem* item : {user, host, count}) {
        item->setEditable(false);
        // A scope without a file is shown faint: it cannot be opened.
        if (!exists)
            item->setForeground(QPalette().brush(QPalette::Disabled, QPalette::Text));
        item->setToolTip(QString::fromStdString(description.fileURL.string()));
    }
    fileDescriptionsController_->setItem(row, 0, user);
    fileDescriptionsController_->setItem(row, 1, host);
    fileDescriptionsController_->setItem(row, 2, count);
}

void DomainInspectorController::updateFileDescriptions() {
    const int selected = selectedRow();
    fileDescriptions_.clear();
    fileDescriptionsController_->removeRows(0, fileDescriptionsController_->rowCount());
    TRVFileAccessUserDefaults* engine = engineOfServices();
    if (inspectedDomain_ && engine && !inspectedDomain_->domainName().empty())
        fileDescriptions_ = preferenceFileDescriptionsForDomain(*engine, inspectedDomain_->domainName());
    fileDescriptionsController_->setRowCount(static_cast<int>(fileDescriptions_.size()));
    for (std::size_t i = 0; i < fileDescriptions_.size(); ++i)
        showRow(static_cast<int>(i), fileDescriptions_[i]);
    // The row selected before stays selected; a fresh panel starts on the first row.
    selectRow(selected >= 0 && selected < static_cast<int>(fileDescriptions_.size()) ? selected : 0);
    showSelectedFile();
}

void DomainInspectorController::updateFileDescriptionsUsingChangeNotificationInfo(const UserDefaultsDidChange& change) {
    if (!inspectedDomain_ || change.domain != inspectedDomain_->domainName())
        return;
    TRVFileAccessUserDefaults* engine = engineOfServices();
    if (!engine)
        return;
    for (std::size_t i = 0; i < fileDescriptions_.size(); ++i) {
        if (fileDescriptions_[i].fileURL != change.url)
            continue;
        auto fresh = preferenceFileDescriptionForDomain(*engine, change.domain, change.anyUserScope, change.anyHostScope);
        if (!fresh)
            return;
        fileDescriptions_[i] = std::move(*fresh);
        showRow(static_cast<int>(i), fileDescriptions_[i]);
        showSelectedFile();
        emit selectionChanged();
        return;
    }
}

int DomainInspectorController::selectedRow() const {
    if (!fileDescriptionsTable_ || !fileDescriptionsTable_->selectionModel())
        return -1;
    const QModelIndexList rows = fileDescriptionsTable_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void DomainInspectorController::selectRow(int row) {
    if (!fileDescriptionsTable_ || row < 0 || row >= fileDescriptionsController_->rowCount())
        return;
    fileDescriptionsTable_->selectionModel()->setCurrentIndex(
        fileDescriptionsController_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool DomainInspectorController::canOpenSelectedPreferencesFile() const {
    const int row = selectedRow();
    return row >= 0 && static_cast<std::size_t>(row) < fileDescriptions_.size() &&
           fileDescriptions_[static_cast<std::size_t>(row)].modificationDate.has_value();
}

QString DomainInspectorController::localizedStringForSelectedFileDescription() const {
    const int row = selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= fileDescriptions_.size())
        return {};
    const PreferenceFileDescription& description = fileDescriptions_[static_cast<std::size_t>(row)];
    return QStringLiteral("%1/%2").arg(localizedUser(description), localizedHost(description));
}

void DomainInspectorController::fileDescriptionsTableSelectionDidChange() {
    showSelectedFile();
    emit selectionChanged();
}

void DomainInspectorController::showSelectedFile() {
    const int row = selectedRow();
    const PreferenceFileDescription* description =
        row >= 0 && static_cast<std::size_t>(row) < fileDescriptions_.size()
            ? &fileDescriptions_[static_cast<std::size_t>(row)]
            : nullptr;
    if (modificationTimeField_) {
        if (!description)
            modificationTimeField_->clear();
        else if (!description->modificationDate)
            modificationTimeField_->setText(tr("No file in this scope"));
        else
            modificationTimeField_->setText(QLocale().toString(
                QDateTime::fromSecsSinceEpoch(kSecondsFrom1970To2001 +
                                              static_cast<qint64>(*description->modificationDate)),
                QLocale::LongFormat));
    }
    if (pathControl_) {
        pathControl_->setText(description ? QString::fromStdString(description->fileURL.string()) : QString());
        pathControl_->setCursorPosition(0);
    }
    if (openAction_) {
        openAction_->setEnabled(canOpenSelectedPreferencesFile());
        const QString title = localizedStringForSelectedFileDescription();
        openAction_->setText(title);
        openAction_->setToolTip(title.isEmpty() ? tr("Open") : tr("Open the file of %1").arg(title));
    }
}

void DomainInspectorController::openSelectedPreferencesFile() {
    const int row = selectedRow();
    if (row < 0 || static_cast<std::size_t>(row) >= fileDescriptions_.size())
        return;
    const fs::path url = fileDescriptions_[static_cast<std::size_t>(row)].fileURL;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(url, ec);
    const DomainWindowServices& services = DomainWindowServices::shared();
    TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr;
    if (!controller)
        return;
    TRVError error;
    if (controller->openDocumentWithContentsOfURL(ec ? url : resolved, true, &error))
        return;
    if (AlertPresenter* presenter = alertPresenterOfServices())
        presenter->present(AlertRequest::forError(error, window()), [](int) {});
}

QStringList DomainInspectorController::defaultItemIdentifiers() {
    return {QLatin1String(kItemIdentifier)};
}

QAction* DomainInspectorController::makeItemForIdentifier(const QString& identifier) {
    if (identifier != QLatin1String(kItemIdentifier) || !panel_)
        return nullptr;
    auto* item = new QAction(panel_->style()->standardIcon(QStyle::SP_DialogOpenButton),
                             localizedStringForSelectedFileDescription(), this);
    item->setObjectName(identifier);
    connect(item, &QAction::triggered, this, &DomainInspectorController::openSelectedPreferencesFile);
    return item;
}

void DomainInspectorController::encodeRestorableState(QVariantMap& state) const {
    DefaultDependentWindowController::encodeRestorableState(state);
    // An empty name stands for the null marker: the session file has no null.
    state.insert(QStringLiteral("DomainName"),
                 inspectedDomain_ ? QVariant(QString::fromStdString(inspectedDomain_->domainName())) : QVariant());
    const int row = selectedRow();
    state.insert(QStringLiteral("SelectionIndex"), row < 0 ? static_cast<qulonglong>(kNSNotFound)
                                                           : static_cast<qulonglong>(row));
}

void DomainInspectorController::restoreState(const QVariantMap& state) {
    DefaultDependentWindowController::restoreState(state);
    const QVariant name = state.value(QStringLiteral("DomainName"));
    if (name.typeId() == QMetaType::QString) {
        TRVFileAccessUserDefaults* engine = engineOfServices();
        const DomainWindowServices& services = DomainWindowServices::shared();
        const TRVWorkspace* workspace = services.workspace ? services.workspace() : nullptr;
        if (engine && workspace)
            if (auto domain = PreferenceDomain::initForDomainNamed(name.toString().toStdString(), *engine, *workspace))
                setInspectedDomain(std::make_shared<const PreferenceDomain>(std::move(*domain)));
    }
    bool ok = false;
    const qulonglong selection = state.value(QStringLiteral("SelectionIndex")).toULongLong(&ok);
    if (ok && selection < fileDescriptions_.size())
        selectRow(static_cast<int>(selection));
}

QWidget* DomainInspectorController::loadWindowDefinition() {
    auto* window = new QMainWindow;
    panel_ = window;
    window->setWindowTitle(tr("Domain Inspector"));
    window->resize(460, 330);

    toolBar_ = window->addToolBar(tr("Inspector"));
    toolBar_->setObjectName(QStringLiteral("inspectorToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* heading = new QHBoxLayout;
    iconView_ = new QLabel;
    iconView_->setFixedSize(52, 52);
    iconView_->setAlignment(Qt::AlignCenter);
    heading->addWidget(iconView_);
    displayNameField_ = new QLabel;
    displayNameField_->setObjectName(QStringLiteral("displayNameField"));
    QFont bold = displayNameField_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    displayNameField_->setFont(bold);
    displayNameField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading->addWidget(displayNameField_, 1);
    layout->addLayout(heading);

    fileDescriptionsTable_ = new QTableView;
    fileDescriptionsTable_->setObjectName(QStringLiteral("fileDescriptionsTable"));
    fileDescriptionsTable_->setModel(fileDescriptionsController_);
    fileDescriptionsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileDescriptionsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    fileDescriptionsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileDescriptionsTable_->setTabKeyNavigation(false);
    fileDescriptionsTable_->setShowGrid(false);
    fileDescriptionsTable_->verticalHeader()->hide();
    fileDescriptionsTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    fileDescriptionsTable_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    fileDescriptionsTable_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    fileDescriptionsTable_->setMinimumHeight(110);
    fileDescriptionsTable_->installEventFilter(this);
    connect(fileDescriptionsTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DomainInspectorController::fileDescriptionsTableSelectionDidChange);
    connect(fileDescriptionsTable_, &QAbstractItemView::doubleClicked, this, [this] {
        if (canOpenSelectedPreferencesFile())
            openSelectedPreferencesFile();
    });
    layout->addWidget(fileDescriptionsTable_, 1);

    auto* form = new QFormLayout;
    modificationTimeField_ = new QLabel;
    modificationTimeField_->setObjectName(QStringLiteral("modificationTimeField"));
    modificationTimeField_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Modified:"), modificationTimeField_);
    pathControl_ = new QLineEdit;
    pathControl_->setObjectName(QStringLiteral("pathControl"));
    pathControl_->setReadOnly(true);
    pathControl_->setFrame(false);
    form->addRow(tr("File:"), pathControl_);
    layout->addLayout(form);
    window->setCentralWidget(central);

    for (const QString& identifier : defaultItemIdentifiers())
        if (QAction* item = makeItemForIdentifier(identifier)) {
            toolBar_->addAction(item);
            openAction_ = item;
        }
    showSelectedFile();
    return window;
}

bool DomainInspectorController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == fileDescriptionsTable_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && canOpenSelectedPreferencesFile()) {
            openSelectedPreferencesFile();
            return true;
        }
    }
    return DefaultDependentWindowController::eventFilter(watched, event);
}

}  // namespace orv
