#include "domainwindows/DomainWindowController.h"

#include <dirent.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "documents/WindowController.h"
#include "domainwindows/DomainArrayController.h"
#include "domainwindows/DomainInspectorController.h"
#include "domainwindows/DomainWindowServices.h"
#include "editor/ApplicationMenuActions.h"
#include "editor/EditorIcons.h"
#include "engine/PreferenceFind.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kItemPrefix = "com.veltran.orvendal.domainwindow.";

DomainWindowController* madeController = nullptr;

// The three scopes in the order the list collects them.
constexpr PreferenceScope kListScopes[] = {{false, false}, {false, true}, {true, false}};

bool lessWithoutCase(const std::string& a, const std::string& b) {
    const int order = caseInsensitiveCompare(a, b);
    return order != 0 ? order < 0 : a < b;
}

// An empty workspace for a window made without one: domains then have no application.
const TRVWorkspace& emptyWorkspace() {
    static const TRVWorkspace workspace{TRVWorkspace::Configuration{}};
    return workspace;
}

const TRVWorkspace& workspaceOfServices() {
    const DomainWindowServices& services = DomainWindowServices::shared();
    const TRVWorkspace* workspace = services.workspace ? services.workspace() : nullptr;
    return workspace ? *workspace : emptyWorkspace();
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

bool folderExistsButCannotBeListed(const std::optional<fs::path>& folder) {
    if (!folder)
        return false;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec))
        return false;
    DIR* dir = ::opendir(folder->c_str());
    if (!dir)
        return true;
    ::closedir(dir);
    return false;
}

QString privacyHelpHTML(const QString& applicationName) {
    return DomainWindowController::tr(
               "<h3>Why the list may be incomplete</h3>"
               "<p>%1 lists the preference domains it finds in the preference folders of the home folder it "
               "works on: <i>Library/Preferences</i> and its <i>ByHost</i> folder, the preference folders in "
               "the sandbox containers under <i>Library/Containers</i>, and the <i>Library/Preferences</i> "
               "folder for all users. When one of these folders exists but cannot be read, the domains stored "
               "there are missing from the list, and their values are missing from the documents.</p>"
               "<h4>On a mounted macOS disk or a copied home folder</h4>"
               "<p>The files keep the owners and permissions they had on the Mac. Linux compares the numeric "
               "user id, which rarely matches your own, so folders that belong to the Mac's user can be closed "
               "to you. You can:</p>"
               "<ul><li>copy the home folder (or just its <i>Library</i>) to a place of your own and open the "
               "copy,</li>"
               "<li>mount the disk with an option that maps the owner to your user (for example "
               "<i>uid=</i> and <i>gid=</i> for file systems that support them, or <i>bindfs</i>), or</li>"
               "<li>grant yourself read access to the folders with your file manager or <i>chmod</i>, where "
               "you are allowed to.</li></ul>"
               "<h4>On a Mac</h4>"
               "<p>Sandbox containers and some preference folders are protected by the system. Give %1 "
               "<i>Full Disk Access</i> in the <i>Privacy &amp; Security</i> settings, then start it again.</p>"
               "<p>Nothing is written to a folder that could not be read.</p>")
        .arg(applicationName.toHtmlEscaped());
}

}  // namespace

DomainWindowController* DomainWindowController::sharedController() {
    static bool made = false;
    if (!made) {
        const DomainWindowServices& services = DomainWindowServices::shared();
        if (!services.userDefaults || !services.userDefaults())
            return nullptr;
        made = true;
    }
    return sharedInstance<DomainWindowController>();
}

DomainWindowController* DomainWindowController::existingController() {
    return madeController;
}

void DomainWindowController::restoreWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                                         const RestoreCompletion& completion) {
    restoreWindowOfClass<DomainWindowController>(identifier, state, completion);
}

DomainWindowController::DomainWindowController() : DomainWindowController(nullptr) {}

DomainWindowController::DomainWindowController(QWidget* window) : DefaultDependentWindowController(window) {
    if (!madeController)
        madeController = this;
    domainArrayController_ = new DomainArrayController(this);
    const DomainWindowServices& services = DomainWindowServices::shared();
    userName_ = services.userName ? services.userName() : QString();
    computerName_ = services.computerName ? services.computerName() : QString();
    loadWindow();
    if (TRVFileAccessUserDefaults* current = engine()) {
        buildList(*current);
        for (const auto& folder : {current->folderURLForAnyUser(false, false, std::nullopt),
                                   current->folderURLForAnyUser(false, true, std::nullopt),
                                   current->folderURLForAnyUser(true, false, std::nullopt),
                                   std::optional<fs::path>(current->homeFolderPath() / "Library" / "Containers")})
            someFolderIsUnreadable_ = someFolderIsUnreadable_ || folderExistsButCannotBeListed(folder);
        NotificationCenter* center = current->configuration().notificationCenter;
        if (!center)
            center = &NotificationCenter::defaultCenter();
        defaultsSubscription_ = center->addObserver<UserDefaultsDidChange>(
            [this](const UserDefaultsDidChange& change) { userDefaultsDidChange(change); });
    }
    updatePrivacyMessage();
    QTimer::singleShot(0, this, &DomainWindowController::updateStatusMessage);
    updateStatusMessage();
}

TRVFileAccessUserDefaults* DomainWindowController::engine() const {
    // Asked each time: the engine is the application's, not the window's.
    const DomainWindowServices& services = DomainWindowServices::shared();
    return services.userDefaults ? services.userDefaults() : nullptr;
}

DomainWindowController::~DomainWindowController() {
    if (madeController == this)
        madeController = nullptr;
}

// ---- building and keeping the list ----

void DomainWindowController::buildList(TRVFileAccessUserDefaults& engine) {
    const std::vector<std::string> names = domainNamesAsListed(engine);
    std::vector<PreferenceDomain> domains;
    domains.reserve(names.size());
    const TRVWorkspace& workspace = workspaceOfServices();
    for (const std::string& name : names)
        if (auto domain = PreferenceDomain::initForDomainNamed(name, engine, workspace))
            domains.push_back(std::move(*domain));
    domainArrayController_->setContent(std::move(domains));
}

std::vector<std::string> DomainWindowController::preferenceDomainNames() const {
    std::vector<std::string> names;
    names.reserve(domainArrayController_->contentCount());
    for (std::size_t i = 0; i < domainArrayController_->contentCount(); ++i)
        names.push_back(domainArrayController_->contentObject(i).domainName());
    return names;
}

std::size_t DomainWindowController::preferenceDomainCount() const {
    return domainArrayController_->contentCount();
}

std::size_t DomainWindowController::indexForPreferenceDomainWithName(const std::string& name, bool* exactMatch) const {
    if (name.empty())
        return kNSNotFound;
    // The list is sorted, so the first name not smaller than the given one is found by halving.
    std::size_t low = 0;
    std::size_t high = domainArrayController_->contentCount();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (caseInsensitiveCompare(domainArrayController_->contentObject(middle).domainName(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (exactMatch)
        *exactMatch = low < domainArrayController_->contentCount() &&
                      caseInsensitiveCompare(domainArrayController_->contentObject(low).domainName(), name) == 0;
    return low;
}

bool DomainWindowController::isPresentingDomainWithName(const std::string& name) const {
    bool exact = false;
    return indexForPreferenceDomainWithName(name, &exact) != kNSNotFound && exact;
}

void DomainWindowController::addPresentationForDomainWithName(const std::string& name) {
    if (name.empty())
        return;
    bool exact = false;
    std::size_t index = indexForPreferenceDomainWithName(name, &exact);
    if (index == kNSNotFound) {
        Log::write(LogLevel::Fault, "DomainWindowController: could not determine index to insert new domain");
        return;
    }
    // Names that differ only in case are different domains: the run of them is looked through.
    for (; exact && index < domainArrayController_->contentCount(); ++index) {
        const std::string& listed = domainArrayController_->contentObject(index).domainName();
        if (caseInsensitiveCompare(listed, name) != 0)
            break;
        if (listed == name) {
            Log::write(LogLevel::Default, "DomainWindowController: ignoring attempt to add preference domain '" +
                                              name + "' because we are already presenting it.");
            return;
        }
        if (!lessWithoutCase(listed, name))
            break;
    }
    TRVFileAccessUserDefaults* current = engine();
    if (!current)
        return;
    if (auto domain = PreferenceDomain::initForDomainNamed(name, *current, workspaceOfServices()))
        domainArrayController_->insertObject(std::move(*domain), index);
}

void DomainWindowController::removePresentationForDomainWithName(const std::string& name) {
    bool exact = false;
    std::size_t index = indexForPreferenceDomainWithName(name, &exact);
    if (index == kNSNotFound || !exact)
        return;
    // Only the row of exactly this name goes (another spelling of it may be listed too).
    while (index < domainArrayController_->contentCount() &&
           domainArrayController_->contentObject(index).domainName() != name) {
        if (caseInsensitiveCompare(domainArrayController_->contentObject(index).domainName(), name) != 0)
            return;
        ++index;
    }
    if (index >= domainArrayController_->contentCount())
        return;
    domainArrayController_->removeObjectAtContentIndex(index);
    if (DomainInspectorController* inspector = DomainInspectorController::existingController())
        if (inspector->inspectedDomain() && inspector->inspectedDomain()->domainName() == name)
            inspector->setInspectedDomain(nullptr);
}

void DomainWindowController::userDefaultsDidChange(const UserDefaultsDidChange& change) {
    const std::string& name = change.domain;
    DomainInspectorController* inspector = DomainInspectorController::existingController();
    const bool inspectorShowsIt =
        inspector && inspector->inspectedDomain() && inspector->inspectedDomain()->domainName() == name;
    std::error_code ec;
    if (!change.url.empty() && fs::exists(change.url, ec)) {
        if (isPresentingDomainWithName(name)) {
            if (inspectorShowsIt)
                inspector->updateFileDescriptionsUsingChangeNotificationInfo(change);
        } else {
            addPresentationForDomainWithName(name);
        }
    } else if (engine()) {
        bool anyLeft = false;
        for (const fs::path& file : engine()->preferencesURLsForSearchPathWithoutGlobalsForDomain(name))
            anyLeft = anyLeft || (!file.empty() && fs::exists(file, ec));
        if (anyLeft) {
            if (inspectorShowsIt)
                inspector->updateFileDescriptionsUsingChangeNotificationInfo(change);
        } else {
            removePresentationForDomainWithName(name);
        }
    }
    updateStatusMessage();
}

void DomainWindowController::updateStatusMessage() {
    const auto arranged = static_cast<unsigned long long>(domainArrayController_->arrangedCount());
    const bool filtered = searchField_ ? !searchField_->text().isEmpty()
                                       : !domainArrayController_->searchString().isEmpty();
    QString text;
    if (!filtered)
        text = tr("%1 preference domains for user %2 on computer %3").arg(arranged).arg(userName_, computerName_);
    else
        text = tr("%1 of %2 available domains for user %3 on computer %4")
                   .arg(arranged)
                   .arg(static_cast<unsigned long long>(domainArrayController_->contentCount()))
                   .arg(userName_, computerName_);
    statusMessage_ = tr("%1. Double-click to open.").arg(text);
    if (statusLabel_)
        statusLabel_->setText(statusMessage_);
    if (domainTable_) {
        if (auto* empty = domainTable_->viewport()->findChild<QLabel*>(QStringLiteral("emptyFilterResult"))) {
            const bool nothingShown = filtered && arranged == 0;
            if (nothingShown)
                empty->setText(tr("No domain matches “%1”.").arg(domainArrayController_->searchString()));
            empty->setVisible(nothingShown);
        }
    }
}

// ---- filtering ----

void DomainWindowController::rearrangeKeepingSelection(const std::function<void()>& change) {
    std::unordered_set<std::string> selectedNames;
    std::string current;
    if (domainTable_ && domainTable_->selectionModel()) {
        for (const QModelIndex& index : domainTable_->selectionModel()->selectedRows())
            if (const PreferenceDomain* domain = domainArrayController_->arrangedObject(index.row()))
                selectedNames.insert(domain->domainName());
        if (const PreferenceDomain* domain = domainArrayController_->arrangedObject(domainTable_->currentIndex().row()))
            current = domain->domainName();
    }
    {
        // The reset empties the selection for a moment: nobody is told until it is back.
        const QScopedValueRollback<bool> quiet(rearranging_, true);
        change();
    }
    if (selectedNames.empty() || !domainTable_ || !domainTable_->selectionModel()) {
        domainTableSelectionDidChange();
        return;
    }
    const QScopedValueRollback<bool> quiet(rearranging_, true);
    QItemSelection selection;
    int currentRow = -1;
    const int rows = static_cast<int>(domainArrayController_->arrangedCount());
    for (int row = 0; row < rows; ++row) {
        const std::string& name = domainArrayController_->arrangedObject(row)->domainName();
        if (!selectedNames.count(name))
            continue;
        if (name == current)
            currentRow = row;
        selection.select(domainArrayController_->index(row, 0),
                         domainArrayController_->index(row, DomainArrayController::ColumnCount - 1));
    }
    QItemSelectionModel* model = domainTable_->selectionModel();
    if (currentRow >= 0)
        model->setCurrentIndex(domainArrayController_->index(currentRow, 0), QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    rearranging_ = false;
    domainTableSelectionDidChange();
}

void DomainWindowController::search(QObject* sender) {
    if (fileDropView_)
        fileDropView_->clearImage();
    rearrangeKeepingSelection([this, sender] { domainArrayController_->search(sender); });
    updateStatusMessage();
}

void DomainWindowController::makeFilterSearchFieldFirstResponder() {
    if (!searchField_)
        return;
    showWindow();
    searchField_->setFocus(Qt::ShortcutFocusReason);
    searchField_->selectAll();
}

// ---- selection ----

void DomainWindowController::selectArrangedRows(const std::vector<int>& rows) {
    if (!domainTable_ || !domainTable_->selectionModel())
        return;
    QItemSelectionModel* model = domainTable_->selectionModel();
    model->clearSelection();
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(domainArrayController_->arrangedCount()))
            continue;
        const QModelIndex index = domainArrayController_->index(row, 0);
        model->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

std::vector<PreferenceDomain> DomainWindowController::selectedPreferenceDomains() const {
    std::vector<PreferenceDomain> domains;
    if (!domainTable_ || !domainTable_->selectionModel())
        return domains;
    for (const QModelIndex& index : domainTable_->selectionModel()->selectedRows())
        if (const PreferenceDomain* domain = domainArrayController_->arrangedObject(index.row()))
            domains.push_back(*domain);
    return domains;
}

std::shared_ptr<const PreferenceDomain> DomainWindowController::lastSelectedPreferenceDomain() const {
    if (!domainTable_ || !domainTable_->selectionModel())
        return nullptr;
    QItemSelectionModel* model = domainTable_->selectionModel();
    const QModelIndex current = domainTable_->currentIndex();
    if (current.isValid() && model->isRowSelected(current.row(), {}))
        return domainArrayController_->arrangedHandle(current.row());
    const QModelIndexList rows = model->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return domainArrayController_->arrangedHandle(rows.back().row());
}

QString DomainWindowController::indicatorStringForSelectedDomains() const {
    if (!domainTable_ || !domainTable_->selectionModel())
        return {};
    const QModelIndexList rows = domainTable_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    if (rows.size() == 1) {
        const PreferenceDomain* domain = domainArrayController_->arrangedObject(rows.front().row());
        return domain ? QString::fromStdString(domain->domainName()) : QString();
    }
    return tr("<%1 domains>").arg(static_cast<unsigned long long>(rows.size()));
}

void DomainWindowController::domainTableSelectionDidChange() {
    if (rearranging_)
        return;
    validateCommands();
    emit selectionChanged();
    DomainInspectorController* inspector = DomainInspectorController::existingController();
    if (inspector && inspector->isWindowVisible())
        inspector->setInspectedDomain(lastSelectedPreferenceDomain());
}

void DomainWindowController::validateCommands() {
    const bool canDelete = canDeleteSelectedDomains();
    const bool any = canOpenSelectedDomains();
    for (QAction* action : {deleteAction_.data(), menuDeleteAction_.data()})
        if (action)
            action->setEnabled(canDelete);
    for (QAction* action : {getInfoAction_.data(), menuGetInfoAction_.data(), openAction_.data(),
                            menuOpenAction_.data()})
        if (action)
            action->setEnabled(any);
    if (openAction_) {
        const QString indicator = indicatorStringForSelectedDomains();
        openAction_->setText(indicator);
        openAction_->setToolTip(indicator.isEmpty() ? tr("Open") : tr("Open %1").arg(indicator));
    }
}

// ---- opening ----

bool DomainWindowController::canOpenSelectedDomains() const {
    return domainTable_ && domainTable_->selectionModel() && domainTable_->selectionModel()->hasSelection();
}

void DomainWindowController::openSelectedDomains() {
    if (!engine())
        return;
    for (const PreferenceDomain& domain : selectedPreferenceDomains()) {
        const std::string& name = domain.domainName();
        const std::optional<std::string> container =
            engine()->isSandboxProtectedDomain(name) ? std::optional<std::string>(name) : std::nullopt;
        for (const PreferenceScope& scope : {PreferenceScope{true, false}, PreferenceScope{false, false},
                                             PreferenceScope{false, true}})
            if (auto url = engine()->preferencesFileURLForDomain(name, scope.anyUser, scope.anyHost, container))
                openDocumentIfAvailableAtURL(*url);
    }
}

void DomainWindowController::openDocumentIfAvailableAtURL(const fs::path& url) {
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(url, ec);
    const fs::path& file = ec ? url : resolved;
    if (!fs::exists(file, ec) || fs::is_directory(file, ec))
        return;
    const DomainWindowServices& services = DomainWindowServices::shared();
    TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr;
    if (!controller)
        return;
    TRVError error;
    if (!controller->openDocumentWithContentsOfURL(file, true, &error)) {
        // The user asked for this domain: say why one of its files did not open.
        AlertRequest request = AlertRequest::forError(error, window());
        const QString name = QString::fromStdString(file.filename().string());
        if (!request.messageText.contains(name))
            request.informativeText = QString::fromStdString(file.string()) + "\n\n" + request.informativeText;
        presentInTurn({request});
    }
}

// ---- deleting ----

bool DomainWindowController::canDeleteSelectedDomains() {
    const std::vector<PreferenceDomain> selected = selectedPreferenceDomains();
    if (selected.empty() || !engine())
        return false;
    if (!engine()->objectForKey(kAllowGlobalDomainDeletionKey))
        for (const PreferenceDomain& domain : selected)
            if (domain.domainName() == kNSGlobalDomain)
                return false;
    if (engine()->isSupportingAuthenticatedWrites())
        return true;
    for (const PreferenceDomain& domain : selected) {
        const auto values = engine()->allValuesOfDomain(domain.domainName(), true, false);
        if (values && values->count() > 0)
            return false;
    }
    return true;
}

void DomainWindowController::deleteSelectedDomains() {
    if (!canDeleteSelectedDomains())
        return;
    std::vector<std::string> names;
    unsigned long long settings = 0;
    for (const PreferenceDomain& domain : selectedPreferenceDomains()) {
        names.push_back(domain.domainName());
        for (const auto& values : engine()->persistentNonGlobalDomainValuesInSearchPathOrderForDomain(domain.domainName()))
            if (values)
                settings += values->count();
    }
    const QString settingsPhrase = settings == 1 ? tr("one preference setting") : tr("%1 preference settings").arg(settings);
    const QString domainsPhrase =
        names.size() == 1 ? tr("one domain") : tr("%1 domains").arg(static_cast<unsigned long long>(names.size()));
    AlertRequest request;
    request.messageText = tr("Do you really like to delete the selected preference domains?");
    request.informativeText = tr("This cannot be undone. You are about to remove %1 in %2. The affected applications "
                                 "will be reset to factory default values.")
                                  .arg(settingsPhrase, domainsPhrase);
    request.buttons = {tr("No"), tr("Yes")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    request.style = AlertRequest::Style::Warning;
    request.window = window();
    AlertPresenter* presenter = alertPresenterOfServices();
    if (!presenter)
        return;
    QPointer<DomainWindowController> self(this);
    presenter->present(request, [self, names](int button) {
        if (self && button == 1)
            self->performDeletion(names);
    });
}

void DomainWindowController::performDeletion(const std::vector<std::string>& names) {
    TRVFileAccessUserDefaults* engine = this->engine();
    if (!engine)
        return;
    // What could not be removed, per domain: the files left and why.
    std::vector<std::pair<std::string, std::vector<QString>>> leftOver;
    auto removeScope = [engine](const std::string& name, bool anyUser) {
        const auto values = engine->allValuesOfDomain(name, anyUser, false);
        if (!values || values->count() == 0)
            return true;
        for (const auto& [key, value] : *values)
            engine->removeValueForKey(key, name, anyUser, false);
        return engine->synchronizeDomain(name, anyUser, false);
    };
    for (const std::string& name : names) {
        const bool thisComputer = removeScope(name, false);
        engine->removePersistentDomainForName(name);
        const bool allUsers = removeScope(name, true);
        // A refused scope keeps what its file holds: nothing of it stays pending either.
        if (!thisComputer || !allUsers)
            engine->resetUnsynchronizedChangesForDomain(name);
        std::vector<QString> files;
        for (const PreferenceScope& scope : kListScopes) {
            PreferenceCacheEntryRef entry = engine->cacheEntryForDomain(name, scope.anyUser, scope.anyHost);
            const auto url = engine->preferencesFileURLForDomain(
                name, scope.anyUser, scope.anyHost,
                engine->isSandboxProtectedDomain(name) && !scope.anyUser ? std::optional<std::string>(name)
                                                                          : std::nullopt);
            std::error_code ec;
            if (!url || !fs::exists(*url, ec))
                continue;
            const auto values = engine->allValuesOfDomain(name, scope.anyUser, scope.anyHost);
            const bool failed = (entry && entry->readFailure) || (values && values->count() > 0);
            if (!failed)
                continue;
            QString line = QString::fromStdString(url->string());
            if (entry && entry->readFailure)
                line += tr(" (could not be read: %1)").arg(QString::fromStdString(*entry->readFailure));
            else if (scope.anyUser)
                line += tr(" (writing it needs an administrator's authorisation, which was not given)");
            else
                line += tr(" (it could not be written)");
            files.push_back(line);
        }
        if (!files.empty())
            leftOver.emplace_back(name, std::move(files));
    }
    if (leftOver.empty())
        return;
    std::vector<AlertRequest> requests;
    for (const auto& [name, files] : leftOver) {
        AlertRequest request;
        request.messageText = tr("The preference domain %1 was not deleted completely.").arg(QString::fromStdString(name));
        QStringList lines;
        for (const QString& file : files)
            lines << file;
        request.informativeText = tr("These files are unchanged:\n\n%1").arg(lines.join('\n'));
        request.buttons = {tr("OK")};
        request.window = window();
        requests.push_back(std::move(request));
    }
    presentInTurn(std::move(requests));
}

// ---- inspector, privacy ----

void DomainWindowController::openDomainInspector() {
    const std::shared_ptr<const PreferenceDomain> domain = lastSelectedPreferenceDomain();
    if (!domain)
        return;
    DomainInspectorController* inspector = DomainInspectorController::sharedController();
    if (!inspector)
        return;
    inspector->setInspectedDomain(domain);
    QWidget* panel = inspector->window();
    if (panel && window() && !panel->property("placed").toBool() && !panel->isVisible()) {
        // The first time, the panel goes beside the list rather than wherever the desktop puts it.
        panel->setProperty("placed", true);
        const QRect list = window()->frameGeometry();
        const QRect screen = window()->screen() ? window()->screen()->availableGeometry() : QRect();
        QPoint at(list.right() + 8, list.top());
        if (screen.isValid() && at.x() + panel->width() > screen.right())
            at.setX(std::max(screen.left(), list.left() - panel->frameGeometry().width() - 8));
        panel->move(at);
    }
    inspector->showWindow();
}

void DomainWindowController::updatePrivacyMessage() {
    const DomainWindowServices& services = DomainWindowServices::shared();
    const bool canAccess = services.canAccessAllFiles ? services.canAccessAllFiles() : true;
    const QString name = services.applicationName ? services.applicationName() : QStringLiteral("Orvendal");
    if (privacyMessage_)
        privacyMessage_->setText(tr("%1 cannot access all files. The list may be incomplete.").arg(name));
    if (privacyHelpText_)
        privacyHelpText_->setHtml(privacyHelpHTML(name));
    if (privacyBar_)
        privacyBar_->setVisible(!canAccess || someFolderIsUnreadable_);
}

void DomainWindowController::openPrivacyHelpWindow() {
    if (!privacyHelpWindow_)
        return;
    privacyHelpWindow_->show();
    privacyHelpWindow_->raise();
    privacyHelpWindow_->activateWindow();
}

// ---- dropping an application ----

std::optional<std::string> DomainWindowController::bundleIdentifierForBundleAtURL(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) {
        std::string bytes;
        if (!readWholeFile(fs::path(path.toStdString()) / "Contents" / "Info.plist", bytes))
            return std::nullopt;
        const auto plist = TRVPropertyListSerialization::propertyListWithData(bytes);
        if (!plist)
            return std::nullopt;
        const PlistValue* identifier = valueForKey(*plist, "CFBundleIdentifier");
        if (!identifier || identifier->kind() != PlistValue::Kind::String)
            return std::nullopt;
        return identifier->stringValue();
    }
    // A desktop entry's id is its file name; its Type must say it is an application.
    if (info.isFile() && info.suffix() == QLatin1String("desktop")) {
        std::string bytes;
        if (!readWholeFile(path.toStdString(), bytes, 1 << 20))
            return std::nullopt;
        if (QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                .contains(QLatin1String("\nType=Application")))
            return info.completeBaseName().toStdString();
    }
    return std::nullopt;
}

bool DomainWindowController::fileIconDropViewShouldAcceptFileURLs(TRVFileIconDropView*, const QList<QUrl>& urls) {
    if (urls.size() != 1)
        return false;
    const auto identifier = bundleIdentifierForBundleAtURL(urls.front().toLocalFile());
    return identifier && !identifier->empty();
}

void DomainWindowController::fileIconDropViewDidAcceptFileURLs(TRVFileIconDropView*, const QList<QUrl>& urls) {
    const auto identifier = bundleIdentifierForBundleAtURL(urls.front().toLocalFile());
    if (!identifier || !searchField_)
        return;
    // Setting the text sends the field's action, which filters the list.
    searchField_->setText(QString::fromStdString(*identifier));
}

QIcon DomainWindowController::fileIconDropViewIconForFileURLs(TRVFileIconDropView*, const QList<QUrl>& urls) {
    const QString path = urls.front().toLocalFile();
    const auto identifier = bundleIdentifierForBundleAtURL(path);
    if (!identifier)
        return {};
    const TRVWorkspace& workspace = workspaceOfServices();
    const auto icon = workspace.iconForFile(path.toStdString());
    return EditorIcons::applicationIcon(icon ? QString::fromStdString(*icon) : QString());
}

// ---- restorable state ----

void DomainWindowController::encodeRestorableState(QVariantMap& state) const {
    DefaultDependentWindowController::encodeRestorableState(state);
    state.insert(QStringLiteral("SearchString"), searchField_ ? searchField_->text() : QString());
    qulonglong selection = kNSNotFound;
    if (domainTable_ && domainTable_->selectionModel()) {
        const QModelIndexList rows = domainTable_->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            selection = static_cast<qulonglong>(
                std::min_element(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) {
                    return a.row() < b.row();
                })->row());
    }
    state.insert(QStringLiteral("SelectionIndex"), selection);
    // The selection index counts rows in the table's order, so that order comes back first.
    if (domainTable_) {
        state.insert(QStringLiteral("SortColumn"), domainTable_->horizontalHeader()->sortIndicatorSection());
        state.insert(QStringLiteral("SortAscending"),
                     domainTable_->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder);
    }
}

void DomainWindowController::restoreState(const QVariantMap& state) {
    DefaultDependentWindowController::restoreState(state);
    bool sorted = false;
    const int column = state.value(QStringLiteral("SortColumn")).toInt(&sorted);
    if (sorted && domainTable_ && column >= 0 && column < DomainArrayController::ColumnCount)
        domainTable_->sortByColumn(column, state.value(QStringLiteral("SortAscending"), true).toBool()
                                               ? Qt::AscendingOrder
                                               : Qt::DescendingOrder);
    const QVariant text = state.value(QStringLiteral("SearchString"));
    if (text.typeId() == QMetaType::QString && searchField_) {
        searchField_->setText(text.toString());
        search(searchField_);
    }
    bool ok = false;
    const qulonglong selection = state.value(QStringLiteral("SelectionIndex")).toULongLong(&ok);
    if (ok && selection < domainArrayController_->arrangedCount()) {
        selectArrangedRows({static_cast<int>(selection)});
        if (domainTable_)
            domainTable_->scrollTo(domainArrayController_->index(static_cast<int>(selection), 0));
    }
}

// ---- toolbar ----

QStringList DomainWindowController::defaultItemIdentifiers() {
    QStringList identifiers;
    for (const char* suffix : {"newdomain", "delete", "getinfo", "search", "open"})
        identifiers << QLatin1String(kItemPrefix) + QLatin1String(suffix);
    return identifiers;
}

QAction* DomainWindowController::makeItemForIdentifier(const QString& identifier) {
    if (!identifier.startsWith(QLatin1String(kItemPrefix)) || !mainWindow_)
        return nullptr;
    const QString suffix = identifier.mid(static_cast<qsizetype>(qstrlen(kItemPrefix)));
    QStyle* style = mainWindow_->style();
    QAction* item = nullptr;
    if (suffix == QLatin1String("newdomain")) {
        item = new QAction(EditorIcons::named(QStringLiteral("TBAdd")), tr("New Domain"), this);
        item->setToolTip(tr("Make a new property list"));
        connect(item, &QAction::triggered, this, [] {
            const DomainWindowServices& services = DomainWindowServices::shared();
            if (TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr)
                controller->newDocument();
        });
    } else if (suffix == QLatin1String("delete")) {
        item = new QAction(EditorIcons::named(QStringLiteral("TBRemove")), tr("Delete"), this);
        item->setToolTip(tr("Delete the selected domains"));
        connect(item, &QAction::triggered, this, &DomainWindowController::deleteSelectedDomains);
    } else if (suffix == QLatin1String("getinfo")) {
        item = new QAction(style->standardIcon(QStyle::SP_MessageBoxInformation), tr("Get Info"), this);
        item->setToolTip(tr("Show the files of the selected domain"));
        connect(item, &QAction::triggered, this, &DomainWindowController::openDomainInspector);
    } else if (suffix == QLatin1String("search")) {
        item = new QAction(style->standardIcon(QStyle::SP_FileDialogContentsView), tr("Search"), this);
        item->setToolTip(tr("Filter the list by domain or application"));
        connect(item, &QAction::triggered, this, &DomainWindowController::selectSearchField);
    } else if (suffix == QLatin1String("open")) {
        item = new QAction(style->standardIcon(QStyle::SP_DialogOpenButton), indicatorStringForSelectedDomains(), this);
        connect(item, &QAction::triggered, this, &DomainWindowController::openSelectedDomains);
    }
    if (item)
        item->setObjectName(identifier);
    return item;
}

// ---- the window ----

QWidget* DomainWindowController::loadWindowDefinition() {
    auto* window = new QMainWindow;
    mainWindow_ = window;
    window->setWindowTitle(tr("Preference Domains"));
    window->setWindowIcon(EditorIcons::named(QStringLiteral("Orvendal")));
    window->resize(760, 560);

    toolBar_ = window->addToolBar(tr("Domains"));
    toolBar_->setObjectName(QStringLiteral("domainToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar_->setIconSize(QSize(20, 20));
    for (const QString& identifier : defaultItemIdentifiers()) {
        QAction* item = makeItemForIdentifier(identifier);
        if (!item)
            continue;
        toolBar_->addAction(item);
        if (identifier.endsWith(QLatin1String("newdomain")))
            newDomainAction_ = item;
        else if (identifier.endsWith(QLatin1String("delete")))
            deleteAction_ = item;
        else if (identifier.endsWith(QLatin1String("getinfo")))
            getInfoAction_ = item;
        else if (identifier.endsWith(QLatin1String("search")))
            searchAction_ = item;
        else if (identifier.endsWith(QLatin1String("open"))) {
            openAction_ = item;
            toolBar_->insertSeparator(item);
        }
    }

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 4);
    layout->setSpacing(6);

    auto* filterRow = new QHBoxLayout;
    fileDropView_ = new TRVFileIconDropView;
    fileDropView_->setDelegate(this);
    filterRow->addWidget(fileDropView_);
    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(tr("Filter by domain or application name"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setAccessibleName(tr("Filter"));
    searchField_->installEventFilter(this);
    connect(searchField_, &QLineEdit::textChanged, this, [this] { search(searchField_); });
    filterRow->addWidget(searchField_, 1);
    layout->addLayout(filterRow);

    domainTable_ = new QTableView;
    domainTable_->setObjectName(QStringLiteral("domainTable"));
    domainTable_->setModel(domainArrayController_);
    domainTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    domainTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    domainTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list instead of walking its cells (which would also move the selection).
    domainTable_->setTabKeyNavigation(false);
    domainTable_->setShowGrid(false);
    domainTable_->setAlternatingRowColors(true);
    domainTable_->setWordWrap(false);
    domainTable_->setTextElideMode(Qt::ElideMiddle);
    domainTable_->setIconSize(QSize(18, 18));
    domainTable_->verticalHeader()->hide();
    domainTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    domainTable_->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView* header = domainTable_->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(DomainArrayController::NameColumn, QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->resizeSection(DomainArrayController::NameColumn, 420);
    header->setSortIndicator(DomainArrayController::NameColumn, Qt::AscendingOrder);
    domainTable_->setSortingEnabled(true);
    domainTable_->installEventFilter(this);
    connect(domainTable_, &QAbstractItemView::doubleClicked, this, [this] { openSelectedDomains(); });
    connect(domainTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DomainWindowController::domainTableSelectionDidChange);
    connect(domainArrayController_, &QAbstractItemModel::modelReset, this,
            &DomainWindowController::domainTableSelectionDidChange);
    auto* empty = new QLabel(domainTable_->viewport());
    empty->setObjectName(QStringLiteral("emptyFilterResult"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setEnabled(false);
    empty->hide();
    auto* emptyLayout = new QVBoxLayout(domainTable_->viewport());
    emptyLayout->addWidget(empty);
    layout->addWidget(domainTable_, 1);

    privacyBar_ = new QWidget;
    privacyBar_->setObjectName(QStringLiteral("privacyBar"));
    auto* privacyLayout = new QHBoxLayout(privacyBar_);
    privacyLayout->setContentsMargins(0, 0, 0, 0);
    auto* warning = new QLabel;
    warning->setPixmap(window->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16));
    privacyLayout->addWidget(warning);
    privacyMessage_ = new QLabel;
    privacyMessage_->setObjectName(QStringLiteral("privacyMessage"));
    privacyLayout->addWidget(privacyMessage_, 1);
    auto* help = new QToolButton;
    help->setText(tr("Why?"));
    help->setToolTip(tr("What can keep files from being read, and what to do about it"));
    connect(help, &QToolButton::clicked, this, &DomainWindowController::openPrivacyHelpWindow);
    privacyLayout->addWidget(help);
    privacyBar_->hide();
    layout->addWidget(privacyBar_);

    window->setCentralWidget(central);
    statusLabel_ = new QLabel;
    statusLabel_->setObjectName(QStringLiteral("statusMessage"));
    window->statusBar()->addWidget(statusLabel_, 1);
    window->statusBar()->setSizeGripEnabled(true);

    auto* helpWindow = new QDialog(window);
    helpWindow->setWindowTitle(tr("Access to Preference Files"));
    helpWindow->resize(520, 460);
    auto* helpLayout = new QVBoxLayout(helpWindow);
    privacyHelpText_ = new QTextBrowser;
    privacyHelpText_->setOpenExternalLinks(false);
    helpLayout->addWidget(privacyHelpText_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, helpWindow, &QDialog::hide);
    helpLayout->addWidget(buttons);
    privacyHelpWindow_ = helpWindow;

    buildMenus(window);
    return window;
}

void DomainWindowController::windowDidLoad() {
    validateCommands();
}

void DomainWindowController::buildMenus(QMainWindow* window) {
    auto& app = ApplicationMenuActions::shared();
    QMenuBar* bar = window->menuBar();

    QMenu* file = bar->addMenu(tr("&File"));
    if (app.newDocument)
        file->addAction(app.newDocument);
    if (app.openDocument)
        file->addAction(app.openDocument);
    menuOpenAction_ = file->addAction(tr("Open Selected &Domains"), this, &DomainWindowController::openSelectedDomains);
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
    menuDeleteAction_ = edit->addAction(tr("&Delete"), this, &DomainWindowController::deleteSelectedDomains);
    menuDeleteAction_->setShortcut(QKeySequence::Delete);
    QAction* selectAll = edit->addAction(tr("Select &All"), this, [this] {
        if (domainTable_ && (!searchField_ || !searchField_->hasFocus()))
            domainTable_->selectAll();
        else if (searchField_)
            searchField_->selectAll();
    });
    selectAll->setShortcut(QKeySequence::SelectAll);
    edit->addSeparator();
    QAction* find = edit->addAction(tr("&Find Preference Domain"), this,
                                    &DomainWindowController::makeFilterSearchFieldFirstResponder);
    find->setShortcuts({QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)});
    if (app.useSelectionForFind)
        edit->addAction(app.useSelectionForFind);

    QMenu* domain = bar->addMenu(tr("&Domain"));
    if (newDomainAction_)
        domain->addAction(newDomainAction_);
    menuGetInfoAction_ = domain->addAction(tr("Get &Info"), this, &DomainWindowController::openDomainInspector);
    menuGetInfoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    domain->addAction(menuOpenAction_);
    domain->addAction(menuDeleteAction_);

    windowMenu_ = bar->addMenu(tr("&Window"));
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] {
        windowMenu_->clear();
        QAction* minimize = windowMenu_->addAction(tr("&Minimize"), mainWindow_.data(), &QWidget::showMinimized);
        minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
        windowMenu_->addSeparator();
        for (QAction* action : ApplicationMenuActions::shared().windowCommands()) {
            if (action != ApplicationMenuActions::shared().showDomainInspector) {
                windowMenu_->addAction(action);
                continue;
            }
            // Here the inspector shows the selected domain.
            windowMenu_->addAction(action->text(), this, [this] {
                if (lastSelectedPreferenceDomain())
                    openDomainInspector();
                else if (DomainInspectorController* shown = DomainInspectorController::sharedController())
                    shown->showWindow();
            });
        }
        const DomainWindowServices& services = DomainWindowServices::shared();
        TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr;
        if (!controller)
            return;
        bool separated = false;
        for (TRVDocument* d : controller->documents())
            for (WindowController* w : d->windowControllers()) {
                QPointer<QWidget> shown = w->window();
                if (!shown || !shown->isVisible())
                    continue;
                if (!separated) {
                    windowMenu_->addSeparator();
                    separated = true;
                }
                QString title = shown->windowTitle();
                title.replace(QStringLiteral("[*]"),
                              shown->isWindowModified() ? QStringLiteral(" \u2022") : QString());
                windowMenu_->addAction(title, this, [shown] {
                    if (!shown)
                        return;
                    if (shown->isMinimized())
                        shown->showNormal();
                    shown->raise();
                    shown->activateWindow();
                });
            }
    });
    // The shortcuts of the Window menu's commands work before the menu was ever opened.
    for (QAction* action : app.windowCommands())
        if (action != app.findPreferenceDomain)
            window->addAction(action);

    QMenu* helpMenu = bar->addMenu(tr("&Help"));
    helpMenu->addAction(tr("Access to Preference Files"), this, &DomainWindowController::openPrivacyHelpWindow);
    for (QAction* action : app.helpCommands())
        helpMenu->addAction(action);
    if (app.about) {
        helpMenu->addSeparator();
        helpMenu->addAction(app.about);
    }
    connect(edit, &QMenu::aboutToShow, this, &DomainWindowController::validateCommands);
    connect(domain, &QMenu::aboutToShow, this, &DomainWindowController::validateCommands);
}

bool DomainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return DefaultDependentWindowController::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == searchField_) {
        // Down moves from the filter into the list; Escape empties the filter.
        if (key->key() == Qt::Key_Down && domainTable_ && domainArrayController_->arrangedCount() > 0) {
            domainTable_->setFocus(Qt::TabFocusReason);
            if (!domainTable_->selectionModel()->hasSelection())
                selectArrangedRows({0});
            return true;
        }
        if (key->key() == Qt::Key_Escape && !searchField_->text().isEmpty()) {
            searchField_->clear();
            return true;
        }
    } else if (watched == domainTable_) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            openSelectedDomains();
            return true;
        }
    }
    return DefaultDependentWindowController::eventFilter(watched, event);
}

}  // namespace orv
