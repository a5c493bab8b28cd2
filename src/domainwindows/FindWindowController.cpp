#include "domainwindows/FindWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "documents/AlertPresenter.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "domainwindows/DomainWindowServices.h"
#include "editor/ApplicationMenuActions.h"
#include "editor/EditorIcons.h"
#include "editor/FindPasteboard.h"
#include "engine/PreferenceFind.h"
#include "engine/TRVFileAccessUserDefaults.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

FindWindowController* madeFinder = nullptr;

TRVFileAccessUserDefaults* engineOfServices() {
    const DomainWindowServices& services = DomainWindowServices::shared();
    return services.userDefaults ? services.userDefaults() : nullptr;
}

std::string localeDecimalPoint() {
    return QLocale().decimalPoint().toStdString();
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::DragEnter:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

}  // namespace

FindWindowController* FindWindowController::sharedController() {
    return sharedInstance<FindWindowController>();
}

FindWindowController* FindWindowController::existingController() {
    return madeFinder;
}

FindWindowController::FindWindowController() : FindWindowController(nullptr) {}

FindWindowController::FindWindowController(QWidget* window) : DefaultDependentWindowController(window) {
    if (!madeFinder)
        madeFinder = this;
    model_ = new FindResultsModel(this);
    loadWindow();
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                updateFromFindPasteboard();
        });
    // Another window's find field changed the shared text: this field follows.
    connect(&FindPasteboard::general(), &FindPasteboard::stringChanged, this, [this](const QString& text) {
        if (!isFindOperationRunning_)
            setSearchString(text);
    });
    updateFromFindPasteboard();
}

FindWindowController::~FindWindowController() {
    if (madeFinder == this)
        madeFinder = nullptr;
}

void FindWindowController::setFindScope(int scope) {
    findScope_ = scope;
    if (scopeChoice_ && scopeChoice_->currentIndex() != scope && scope >= 0 && scope < scopeChoice_->count())
        scopeChoice_->setCurrentIndex(scope);
}

void FindWindowController::setIgnoringCase(bool ignore) {
    isIgnoringCase_ = ignore;
    if (ignoreCaseChoice_ && ignoreCaseChoice_->isChecked() != ignore)
        ignoreCaseChoice_->setChecked(ignore);
}

void FindWindowController::setFindAnchorType(int type) {
    findAnchorType_ = type;
    if (anchorChoice_ && anchorChoice_->currentIndex() != (type == 1 ? 1 : 0))
        anchorChoice_->setCurrentIndex(type == 1 ? 1 : 0);
}

void FindWindowController::setSearchString(const QString& text) {
    if (searchField_ && searchField_->text() != text)
        searchField_->setText(text);
}

void FindWindowController::updateFromFindPasteboard() {
    if (FindPasteboard::general().hasString())
        setSearchString(FindPasteboard::general().string());
}

void FindWindowController::updateFindPasteboardWithString(const QString& text) {
    FindPasteboard::general().setString(text);
}

std::optional<QString> FindWindowController::oneLineStringForPreferenceValue(const PlistValue& value) {
    const auto line = orv::oneLineStringForPreferenceValue(value, localeDecimalPoint());
    if (!line)
        return std::nullopt;
    return QString::fromStdString(*line);
}

void FindWindowController::find() {
    if (isFindOperationRunning_) {
        // The running search ends after the domain it is working on; until it has, it still
        // runs (no second search starts inside it, and the other windows still wait).
        stopRequested_ = true;
        return;
    }
    if (resultMessage_)
        resultMessage_->clear();
    model_->setFindResults({});
    const QString text = searchField_ ? searchField_->text() : QString();
    if (text.isEmpty())
        return;
    updateFindPasteboardWithString(text);
    isFindOperationRunning_ = true;
    findString(text, findScope_, isIgnoringCase_, findAnchorType_);
    isFindOperationRunning_ = false;
}

void FindWindowController::showSearching(bool searching) {
    if (findButton_)
        findButton_->setText(searching ? tr("Stop") : tr("Find"));
    if (resultMessage_)
        resultMessage_->setVisible(!searching);
    if (progressIndicator_) {
        progressIndicator_->setVisible(searching);
        progressIndicator_->setValue(0);
    }
    // The choices stay as they are (disabling them would move the keyboard focus away); the
    // running search took their values when it started.
    if (window())
        window()->repaint();
}

void FindWindowController::findString(const QString& text, int scope, bool ignoringCase, int anchorType) {
    TRVFileAccessUserDefaults* engine = engineOfServices();
    if (!engine)
        return;
    PreferenceFindOptions options;
    options.scope = scope;
    options.ignoreCase = ignoringCase;
    options.anchorType = anchorType;
    options.decimalPoint = localeDecimalPoint();
    stopRequested_ = false;
    isFindOperationRunning_ = true;
    showSearching(true);
    // Only this window takes input until the search ends (the application's other windows wait).
    qApp->installEventFilter(this);
    // The window says "Stop" before the domains are listed.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    PreferenceFinder finder(*engine, text.toStdString(), options,
                            [] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    const std::size_t total = finder.domainNames().size();

    // Hits reach the outline at most a few times a second: drawing it after every domain would
    // cost more than the search itself.
    constexpr qint64 kShowResultsEveryMilliseconds = 150;
    std::vector<TRVFindResultNode> pending;
    QElapsedTimer sinceShown;
    sinceShown.start();
    auto showPending = [&] {
        for (TRVFindResultNode& node : pending) {
            model_->appendFindResult(std::move(node));
            if (findResultsOutline_)
                findResultsOutline_->expand(model_->index(static_cast<int>(model_->findResults().size()) - 1, 0));
        }
        pending.clear();
        sinceShown.restart();
    };
    unsigned long long matches = 0;
    std::size_t domainsWithMatches = 0;
    while (!finder.atEnd()) {
        const std::size_t count = finder.domainsSearched() + 1;
        if (progressIndicator_)
            progressIndicator_->setValue(static_cast<int>(count * 100 / std::max<std::size_t>(total, 1)));
        if (!pending.empty() && sinceShown.elapsed() >= kShowResultsEveryMilliseconds)
            showPending();
        if (stepObserver_)
            stepObserver_(count, total);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (stopRequested_)
            break;
        const auto result = finder.searchNextDomain();
        if (!result)
            continue;
        TRVFindResultNode domain;
        domain.keyDescription = QString::fromStdString(result->domain);
        domain.valueDescription = result->entries.size() == 1
                                      ? tr("one match")
                                      : tr("%1 matches").arg(static_cast<unsigned long long>(result->entries.size()));
        domain.children.emplace();
        for (const PreferenceFindEntry& entry : result->entries) {
            TRVFindResultNode node;
            node.keyDescription = QString::fromStdString(entry.key);
            node.valueDescription = QString::fromStdString(entry.value);
            node.associatedURL = entry.url;
            node.associatedKey = QString::fromStdString(entry.key);
            domain.children->push_back(std::move(node));
        }
        matches += result->entries.size();
        ++domainsWithMatches;
        pending.push_back(std::move(domain));
    }
    showPending();
    showSearching(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
    const bool stopped = stopRequested_;
    isFindOperationRunning_ = false;
    stopRequested_ = false;

    QString message;
    if (stopped)
        message = tr("Find operation canceled. The results may not be complete.");
    else if (matches == 0)
        message = tr("No entries found.");
    else
        message = tr("Found %1 entries in %2 preference domains:")
                      .arg(matches)
                      .arg(static_cast<unsigned long long>(domainsWithMatches));
    if (matches == 0)
        QApplication::beep();
    if (resultMessage_)
        resultMessage_->setText(message);
}

void FindWindowController::openEntry(const TRVFindResultNode& node) {
    if (!node.associatedURL)
        return;
    const DomainWindowServices& services = DomainWindowServices::shared();
    TRVDocumentController* controller = services.documentController ? services.documentController() : nullptr;
    if (!controller)
        return;
    std::error_code ec;
    const fs::path resolved = fs::weakly_canonical(*node.associatedURL, ec);
    TRVError error;
    TRVDocument* document = controller->openDocumentWithContentsOfURL(ec ? *node.associatedURL : resolved, true, &error);
    if (!document) {
        // The file changed since the search: say why it did not open.
        controller->alertPresenter().present(AlertRequest::forError(error, window()), [](int) {});
        return;
    }
    if (auto* plist = dynamic_cast<TRVPropertyListDocument*>(document); plist && node.associatedKey)
        plist->selectTopLevelEntryWithDictionaryKey(node.associatedKey->toStdString());
}

void FindWindowController::openDoubleClickedFindResult(const QModelIndex& index) {
    const TRVFindResultNode* node = model_->nodeAt(index);
    if (!node)
        return;
    if (node->associatedURL) {
        openEntry(*node);
        return;
    }
    if (node->children)
        for (const TRVFindResultNode& child : std::vector<TRVFindResultNode>(*node->children))
            openEntry(child);
}

void FindWindowController::encodeRestorableState(QVariantMap& state) const {
    DefaultDependentWindowController::encodeRestorableState(state);
    state.insert(QStringLiteral("SearchString"), searchField_ ? searchField_->text() : QString());
    state.insert(QStringLiteral("FindScope"), findScope_);
    state.insert(QStringLiteral("IgnoreCase"), isIgnoringCase_);
    state.insert(QStringLiteral("FindAnchorType"), findAnchorType_);
    state.insert(QStringLiteral("ResultMessage"), resultMessage_ ? resultMessage_->text() : QString());
    QVariantList nodes;
    for (const TRVFindResultNode& node : model_->findResults())
        nodes.push_back(node.archived());
    state.insert(QStringLiteral("ResultNodes"), nodes);
    QVariantList path;
    if (findResultsOutline_) {
        const QModelIndex current = findResultsOutline_->currentIndex();
        if (current.isValid() && findResultsOutline_->selectionModel()->isSelected(current)) {
            if (current.parent().isValid())
                path << current.parent().row();
            path << current.row();
        }
    }
    state.insert(QStringLiteral("ResultSelectionPath"), path);
}

void FindWindowController::restoreState(const QVariantMap& state) {
    DefaultDependentWindowController::restoreState(state);
    if (state.contains(QStringLiteral("SearchString")))
        setSearchString(state.value(QStringLiteral("SearchString")).toString());
    bool ok = false;
    if (const int scope = state.value(QStringLiteral("FindScope")).toInt(&ok); ok)
        setFindScope(scope);
    if (state.contains(QStringLiteral("IgnoreCase")))
        setIgnoringCase(state.value(QStringLiteral("IgnoreCase")).toBool());
    if (const int anchor = state.value(QStringLiteral("FindAnchorType")).toInt(&ok); ok)
        setFindAnchorType(anchor);
    if (resultMessage_)
        resultMessage_->setText(state.value(QStringLiteral("ResultMessage")).toString());
    std::vector<TRVFindResultNode> nodes;
    for (const QVariant& node : state.value(QStringLiteral("ResultNodes")).toList())
        nodes.push_back(TRVFindResultNode::fromArchive(node));
    model_->setFindResults(std::move(nodes));
    if (findResultsOutline_)
        findResultsOutline_->expandAll();
    const QVariantList path = state.value(QStringLiteral("ResultSelectionPath")).toList();
    QModelIndex selected;
    for (const QVariant& row : path)
        selected = model_->index(row.toInt(), 0, selected);
    if (selected.isValid() && findResultsOutline_)
        findResultsOutline_->selectionModel()->setCurrentIndex(
            selected, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QWidget* FindWindowController::loadWindowDefinition() {
    auto* window = new QMainWindow;
    mainWindow_ = window;
    window->setWindowTitle(tr("Find in All Domains"));
    window->setWindowIcon(EditorIcons::named(QStringLiteral("Orvendal")));
    window->resize(720, 520);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);

    auto* searchRow = new QHBoxLayout;
    searchField_ = new QLineEdit;
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(tr("Text to find in every domain's keys and values"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setAccessibleName(tr("Find"));
    connect(searchField_, &QLineEdit::returnPressed, this, &FindWindowController::find);
    searchField_->installEventFilter(this);
    searchRow->addWidget(searchField_, 1);
    findButton_ = new QPushButton(tr("Find"));
    findButton_->setObjectName(QStringLiteral("findButton"));
    findButton_->setDefault(true);
    connect(findButton_, &QPushButton::clicked, this, &FindWindowController::find);
    searchRow->addWidget(findButton_);
    layout->addLayout(searchRow);

    auto* options = new QHBoxLayout;
    scopeChoice_ = new QComboBox;
    scopeChoice_->addItems({tr("Keys and Values"), tr("Keys Only"), tr("Values Only")});
    scopeChoice_->setAccessibleName(tr("Search in"));
    connect(scopeChoice_, &QComboBox::currentIndexChanged, this, [this](int index) { findScope_ = index; });
    options->addWidget(new QLabel(tr("Search in:")));
    options->addWidget(scopeChoice_);
    anchorChoice_ = new QComboBox;
    anchorChoice_->addItems({tr("Contains"), tr("Starts With")});
    anchorChoice_->setAccessibleName(tr("Match"));
    connect(anchorChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { findAnchorType_ = index == 1 ? 1 : 0; });
    options->addSpacing(12);
    options->addWidget(anchorChoice_);
    ignoreCaseChoice_ = new QCheckBox(tr("&Ignore case"));
    ignoreCaseChoice_->setChecked(true);
    connect(ignoreCaseChoice_, &QCheckBox::toggled, this, [this](bool on) { isIgnoringCase_ = on; });
    options->addSpacing(12);
    options->addWidget(ignoreCaseChoice_);
    options->addStretch(1);
    layout->addLayout(options);

    findResultsOutline_ = new QTreeView;
    findResultsOutline_->setObjectName(QStringLiteral("findResultsOutline"));
    findResultsOutline_->setModel(model_);
    findResultsOutline_->setUniformRowHeights(true);
    findResultsOutline_->setAlternatingRowColors(true);
    findResultsOutline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    findResultsOutline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    findResultsOutline_->setTextElideMode(Qt::ElideMiddle);
    findResultsOutline_->header()->resizeSection(FindResultsModel::KeyColumn, 300);
    findResultsOutline_->installEventFilter(this);
    connect(findResultsOutline_, &QAbstractItemView::doubleClicked, this,
            &FindWindowController::openDoubleClickedFindResult);
    layout->addWidget(findResultsOutline_, 1);

    auto* bottom = new QHBoxLayout;
    resultMessage_ = new QLabel;
    resultMessage_->setObjectName(QStringLiteral("resultMessage"));
    bottom->addWidget(resultMessage_, 1);
    progressIndicator_ = new QProgressBar;
    progressIndicator_->setRange(0, 100);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->hide();
    bottom->addWidget(progressIndicator_, 1);
    layout->addLayout(bottom);
    window->setCentralWidget(central);
    buildMenus(window);
    return window;
}

void FindWindowController::windowDidLoad() {
    setIgnoringCase(true);
    if (resultMessage_)
        resultMessage_->clear();
}

void FindWindowController::buildMenus(QMainWindow* window) {
    auto& app = ApplicationMenuActions::shared();
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(tr("&File"));
    for (QAction* action : {app.newDocument.data(), app.openDocument.data()})
        if (action)
            file->addAction(action);
    file->addSeparator();
    QAction* close = file->addAction(tr("&Close"), window, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    app.addKeyedPropertyListCommands(file);
    if (app.quit) {
        file->addSeparator();
        file->addAction(app.quit);
    }
    QMenu* edit = bar->addMenu(tr("&Edit"));
    QAction* find = edit->addAction(tr("&Find"), this, [this] {
        if (searchField_) {
            searchField_->setFocus(Qt::ShortcutFocusReason);
            searchField_->selectAll();
        }
    });
    find->setShortcut(QKeySequence::Find);
    if (app.useSelectionForFind)
        edit->addAction(app.useSelectionForFind);
    QMenu* windowMenu = bar->addMenu(tr("&Window"));
    QAction* minimize = windowMenu->addAction(tr("&Minimize"), window, &QWidget::showMinimized);
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    windowMenu->addSeparator();
    for (QAction* action : app.windowCommands())
        windowMenu->addAction(action);
    QMenu* help = bar->addMenu(tr("&Help"));
    for (QAction* action : app.helpCommands())
        help->addAction(action);
    if (app.about)
        help->addAction(app.about);
}

bool FindWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (isFindOperationRunning_ && isUserInput(event->type())) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The window's own pop-ups (menus, the lists of its choices) are windows of their own.
        bool inThisWindow = false;
        for (QWidget* w = widget; w && mainWindow_ && !inThisWindow; w = w->parentWidget())
            inThisWindow = w == mainWindow_;
        if (!inThisWindow) {
            // Other windows wait; a close of theirs is refused rather than lost.
            if (event->type() == QEvent::Close)
                event->ignore();
            return widget != nullptr || event->type() == QEvent::Shortcut;
        }
        // Escape, or closing the window, stops the search.
        if (event->type() == QEvent::Close && watched == mainWindow_)
            find();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            find();  // stops
            return true;
        }
        if (event->type() == QEvent::Shortcut)
            return true;
    }
    if (event->type() == QEvent::KeyPress && watched == searchField_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && model_->rowCount() > 0 && findResultsOutline_) {
        // Down moves from the text into the results.
        findResultsOutline_->setFocus(Qt::TabFocusReason);
        if (!findResultsOutline_->currentIndex().isValid())
            findResultsOutline_->setCurrentIndex(model_->index(0, 0));
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == findResultsOutline_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && findResultsOutline_->currentIndex().isValid()) {
            openDoubleClickedFindResult(findResultsOutline_->currentIndex());
            return true;
        }
    }
    return DefaultDependentWindowController::eventFilter(watched, event);
}

}  // namespace orv
