#include "editor/TRVPrefSearchPathSheetController.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>
#include <system_error>

#include "documents/AlertPresenter.h"
#include "documents/PathText.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/TRVPropertyListWindowController.h"
#include "editor/ValueFormatting.h"
#include "engine/PreferenceDomain.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVPropertyListSearchPathEnrichedNode.h"
#include "model/TRVPropertyListNode.h"
#include "platform/TextCompare.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Long data is cut where the editor's outline cuts it: painting a whole blob costs every repaint.
constexpr std::size_t kDisplayedDataBytes = 512;

TRVFileAccessUserDefaults* engine() {
    return TRVPropertyListDocument::services().engine();
}

bool isSameFile(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
    return ec1 || ec2 ? a.lexically_normal() == b.lexically_normal() : ca == cb;
}

// The position of the container's entry with exactly this key (letter case counts).
std::optional<std::uint64_t> firstLevelIndexOfKey(const TRVPropertyListNode& root, const std::string& key) {
    const TRVPropertyListNodeDictionary* entries = root.content().dictionary();
    if (!entries)
        return std::nullopt;
    std::uint64_t index = 0;
    for (const std::string& k : entries->keys()) {
        if (k == key)
            return index;
        ++index;
    }
    return std::nullopt;
}

QString valueText(const TRVPropertyListNode& node, bool withTime) {
    const PlistValue* scalar = node.content().scalar();
    if (!scalar) {
        const PlistValue count = node.value();
        return count.isNone() ? QString() : QString::fromStdString(count.stringValue());
    }
    if (scalar->kind() == PlistValue::Kind::Data && scalar->dataValue().size() > kDisplayedDataBytes) {
        PlistData head(scalar->dataValue().begin(), scalar->dataValue().begin() + kDisplayedDataBytes);
        QString text = ValueFormatting::dataText(PlistValue::data(std::move(head)));
        text.chop(1);
        return text + QStringLiteral(" \u2026>");
    }
    return ValueFormatting::displayText(*scalar, withTime);
}

TRVPropertyListSearchPathEnrichedNode* nodeForIndex(const QModelIndex& index) {
    // Every node of the snapshot is an enriched one.
    return index.isValid() ? static_cast<TRVPropertyListSearchPathEnrichedNode*>(index.internalPointer()) : nullptr;
}

// A freestanding "follow link" arrow in a grey disc, drawn at any size.
QIcon followLinkIcon() {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 128));
        p.drawEllipse(QRectF(1 * s, 1 * s, 14 * s, 14 * s));
        QPen pen(Qt::white, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(5 * s, 8 * s), QPointF(11 * s, 8 * s));
        QPainterPath head;
        head.moveTo(8.5 * s, 5.2 * s);
        head.lineTo(11.2 * s, 8 * s);
        head.lineTo(8.5 * s, 10.8 * s);
        p.drawPath(head);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The "Follow" cells: the icon alone, centred, darker while the mouse presses it.
class FollowButtonDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QIcon icon = plain.icon;
        plain.icon = QIcon();
        plain.features &= ~QStyleOptionViewItem::HasDecoration;
        QStyle* style = plain.widget ? plain.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        if (icon.isNull())
            return;
        const int side = std::min({option.rect.height() - 2, option.rect.width() - 2, 16});
        const QRect target(option.rect.center().x() - side / 2, option.rect.center().y() - side / 2, side, side);
        const bool pressed = (option.state & QStyle::State_Sunken) ||
                             (QApplication::mouseButtons() & Qt::LeftButton && option.state & QStyle::State_MouseOver);
        icon.paint(painter, target, Qt::AlignCenter, pressed ? QIcon::Selected : QIcon::Normal);
    }
};

}  // namespace

// The snapshot's tree as the outline sees it, read from the nodes when a row is shown: a domain
// with thousands of keys opens without making an item per cell first. The tree does not change
// while it is shown; a new snapshot resets the model.
class TRVPrefSearchPathSheetController::SettingsModel final : public QAbstractItemModel {
public:
    explicit SettingsModel(TRVPrefSearchPathSheetController* sheet) : QAbstractItemModel(sheet), sheet_(sheet) {}

    void setRoot(const TRVPropertyListNode* root) {
        beginResetModel();
        root_ = root;
        withTime_ = TRVPropertyListDocument::services().dateFormatterStyle() != 0;
        if (root_ && followIcon_.isNull())
            followIcon_ = followLinkIcon();
        endResetModel();
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        const TRVPropertyListNode* container = nodeOf(parent);
        if (!container || row < 0 || column < 0 || column >= ColumnCount ||
            static_cast<std::uint64_t>(row) >= container->countOfChildren())
            return {};
        const TRVPropertyListNode* child = container->objectInChildrenAtIndex(static_cast<std::uint64_t>(row)).get();
        return child ? createIndex(row, column, const_cast<TRVPropertyListNode*>(child)) : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid())
            return {};
        const TRVPropertyListNode* parent = static_cast<const TRVPropertyListNode*>(child.internalPointer())->parent();
        if (!parent || parent == root_ || !parent->parent())
            return {};
        const std::uint64_t row = parent->parent()->indexForChild(parent);
        return row > static_cast<std::uint64_t>(INT32_MAX) ? QModelIndex()
                                                             : createIndex(static_cast<int>(row), 0,
                                                                           const_cast<TRVPropertyListNode*>(parent));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        const TRVPropertyListNode* container = nodeOf(parent);
        if (!container || container->isLeaf())
            return 0;
        return static_cast<int>(std::min<std::uint64_t>(container->countOfChildren(), INT32_MAX));
    }
    int columnCount(const QModelIndex& = {}) const override { return ColumnCount; }
    bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
            case KeyColumn: return TRVPrefSearchPathSheetController::tr("Key");
            case TypeColumn: return TRVPrefSearchPathSheetController::tr("Type");
            case ValueColumn: return TRVPrefSearchPathSheetController::tr("Value");
            case SourceColumn: return TRVPrefSearchPathSheetController::tr("Source");
            case FollowColumn: return TRVPrefSearchPathSheetController::tr("Follow");
            default: return {};
        }
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const auto* node = static_cast<const TRVPropertyListSearchPathEnrichedNode*>(index.internalPointer());
        const PreferenceSearchPathSourceRef& source = node->source();
        switch (role) {
            case Qt::DisplayRole:
                switch (index.column()) {
                    case KeyColumn: return QString::fromStdString(node->key());
                    case TypeColumn: return ValueFormatting::typeMenuTitle(static_cast<int>(node->typeAsMenuIndex()));
                    case ValueColumn: return valueText(*node, withTime_);
                    case SourceColumn:
                        return source ? QString::fromStdString(source->localizedDescription().value_or("")) : QString();
                    default: return {};
                }
            case Qt::ToolTipRole:
                switch (index.column()) {
                    case ValueColumn:
                        return node->isMultiLineString()
                                   ? QVariant(QString::fromStdString(node->content().scalar()->stringValue()))
                                   : QVariant();
                    case SourceColumn: return source && source->fileURL() ? QVariant(pathText(*source->fileURL())) : QVariant();
                    case FollowColumn:
                        return sheet_->showsFollowButton(node)
                                   ? QVariant(TRVPrefSearchPathSheetController::tr("Open %1")
                                                  .arg(pathText(*source->fileURL())))
                                   : QVariant();
                    default: return {};
                }
            case Qt::DecorationRole:
                return index.column() == FollowColumn && sheet_->showsFollowButton(node) ? QVariant(followIcon_)
                                                                                         : QVariant();
            case Qt::FontRole: {
                if (!sheet_->isShownFileSourceOfProxy(node))
                    return {};
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            default: return {};
        }
    }

private:
    const TRVPropertyListNode* nodeOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<const TRVPropertyListNode*>(index.internalPointer()) : root_;
    }

    TRVPrefSearchPathSheetController* sheet_;
    const TRVPropertyListNode* root_ = nullptr;
    bool withTime_ = false;
    QIcon followIcon_;
};

TRVPrefSearchPathSheetController::TRVPrefSearchPathSheetController(QObject* parent) : QObject(parent) {
    textFinder_ = new TRVTextFinder(this);
    findAtomList_.reserve(100);
    model_ = new SettingsModel(this);
}

QAbstractItemModel* TRVPrefSearchPathSheetController::searchPathSettings() const {
    return model_;
}

TRVPrefSearchPathSheetController::~TRVPrefSearchPathSheetController() {
    textFinder_->setClient(nullptr);
    if (searchPathOutline_)
        searchPathOutline_->setModel(nullptr);
}

void TRVPrefSearchPathSheetController::loadWindow(QWidget* parentWindow) {
    if (sheet_) {
        if (sheet_->parentWidget() == parentWindow)
            return;
        delete sheet_.data();
    }
    sheet_ = new QDialog(parentWindow);
    sheet_->setObjectName(QStringLiteral("TRVPrefSearchPathSheet"));
    sheet_->setWindowTitle(tr("Search Path"));
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->resize(980, 540);

    auto* layout = new QVBoxLayout(sheet_);
    searchPathHeadline_ = new QLabel(sheet_);
    searchPathHeadline_->setObjectName(QStringLiteral("searchPathHeadline"));
    QFont headlineFont = searchPathHeadline_->font();
    headlineFont.setBold(true);
    headlineFont.setPointSizeF(headlineFont.pointSizeF() * 1.15);
    searchPathHeadline_->setFont(headlineFont);
    searchPathHeadline_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    searchPathMessage_ = new QLabel(sheet_);
    searchPathMessage_->setObjectName(QStringLiteral("searchPathMessage"));
    scopeMessage_ = new QLabel(sheet_);
    scopeMessage_->setObjectName(QStringLiteral("scopeMessage"));
    scopeMessage_->setWordWrap(true);
    layout->addWidget(searchPathHeadline_);
    layout->addWidget(searchPathMessage_);
    layout->addWidget(scopeMessage_);

    searchPathOutline_ = new QTreeView(sheet_);
    searchPathOutline_->setObjectName(QStringLiteral("searchPathOutline"));
    searchPathOutline_->setModel(model_);
    searchPathOutline_->setUniformRowHeights(true);
    searchPathOutline_->setAlternatingRowColors(true);
    searchPathOutline_->setSelectionMode(QAbstractItemView::SingleSelection);
    searchPathOutline_->setSelectionBehavior(QAbstractItemView::SelectRows);
    searchPathOutline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    searchPathOutline_->setMouseTracking(true);
    searchPathOutline_->setItemDelegateForColumn(FollowColumn, new FollowButtonDelegate(searchPathOutline_));
    searchPathOutline_->installEventFilter(this);
    QHeaderView* header = searchPathOutline_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The source is what the sheet is about: its column takes the rest, so its text is not cut.
    header->setSectionResizeMode(SourceColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(FollowColumn, QHeaderView::Fixed);
    header->resizeSection(KeyColumn, 240);
    header->resizeSection(TypeColumn, 90);
    header->resizeSection(ValueColumn, 200);
    header->resizeSection(FollowColumn, 56);
    layout->addWidget(searchPathOutline_, 1);
    textFinder_->setClient(this);
    textFinder_->setFindBarContainer(layout, layout->indexOf(searchPathOutline_));

    auto* buttons = new QHBoxLayout;
    transferButton_ = new QPushButton(tr("Copy to Preferences…"), sheet_);
    transferButton_->setObjectName(QStringLiteral("transferButton"));
    transferButton_->setToolTip(tr("Copy the selected entry into the file shown in the window, to override the "
                                   "value found at its place in the search path"));
    closeButton_ = new QPushButton(tr("Close"), sheet_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    // Return belongs to the outline (it follows the selected entry), not to a default button.
    for (QPushButton* b : {transferButton_.data(), closeButton_.data()}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    buttons->addWidget(transferButton_);
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    QWidget::setTabOrder(searchPathOutline_, transferButton_);
    QWidget::setTabOrder(transferButton_, closeButton_);

    // The sheet's own find commands; the editor window's are blocked while the sheet is up.
    const struct {
        int tag;
        QList<QKeySequence> shortcuts;
    } findCommands[] = {
        {TRVTextFinder::ShowFindInterface, {QKeySequence::Find}},
        {TRVTextFinder::NextMatch, {Qt::Key_F3, Qt::CTRL | Qt::Key_G}},
        {TRVTextFinder::PreviousMatch, {Qt::SHIFT | Qt::Key_F3, Qt::CTRL | Qt::SHIFT | Qt::Key_G}},
    };
    for (const auto& command : findCommands) {
        auto* action = new QAction(sheet_);
        action->setShortcuts(command.shortcuts);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, tag = command.tag] {
            if (textFinder_->validateAction(tag))
                performTextFinderAction(tag);
        });
        sheet_->addAction(action);
    }

    connect(searchPathOutline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TRVPrefSearchPathSheetController::outlineViewSelectionDidChange);
    connect(searchPathOutline_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == FollowColumn && index.data(Qt::DecorationRole).isValid())
            openFileForSelectedEntry();
    });
    connect(transferButton_, &QPushButton::clicked, this, &TRVPrefSearchPathSheetController::transferEntryToDomain);
    connect(closeButton_, &QPushButton::clicked, this, &TRVPrefSearchPathSheetController::closePreferenceSearchPathSheet);
    // Escape and the window's close button.
    connect(sheet_, &QDialog::rejected, this, &TRVPrefSearchPathSheetController::closePreferenceSearchPathSheet);
    outlineViewSelectionDidChange();
}

void TRVPrefSearchPathSheetController::openSheetModalForSearchPathOfDomain(const PreferenceDomain* domain,
                                                                           TRVPropertyListWindowController* parent) {
    if (!domain || !parent)
        return;
    parentController_ = parent;
    loadWindow(parent->window());

    if (!domain->localizedApplicationName().empty())
        searchPathHeadline_->setText(tr("Effective preference settings for %1")
                                         .arg(QString::fromStdString(domain->localizedApplicationName())));
    else
        searchPathHeadline_->setText(
            tr("Effective preference settings for domain %1").arg(QString::fromStdString(domain->domainName())));
    searchPathMessage_->setText(tr("Snapshot taken at %1.")
                                    .arg(QLocale().toString(QTime::currentTime(), ValueFormatting::mediumTimePattern())));

    TRVFileAccessUserDefaults* e = engine();
    TRVPropertyListDocument* d = parent->propertyListDocument();
    presentedFileURL_ = d ? d->fileURL() : fs::path();
    sameFileAsPresented_.clear();
    const std::optional<AffectedDomain> affected =
        e && !presentedFileURL_.empty() ? e->getAffectedDomain(presentedFileURL_) : std::nullopt;
    // A file the engine does not recognise is none of the search path's files: no entry is
    // marked as its own, rather than by the scope of a file shown earlier.
    isParentRecognised_ = affected.has_value();
    if (affected) {
        isParentAnyUser_ = affected->anyUser;
        isParentAnyHost_ = affected->anyHost;
        isParentGlobal_ = domain->domainName() == kNSGlobalDomain;
    }
    if (isParentRecognised_) {
        PreferenceSearchPathSource presented;
        presented.setType(isParentGlobal_ ? PreferenceSearchPathSource::GlobalDomainFile
                                          : PreferenceSearchPathSource::DomainFile);
        presented.setIsFileBasedForAnyUser(isParentAnyUser_);
        presented.setIsFileBasedForAnyHost(isParentAnyHost_);
        presented.setIsFileBasedForGlobalDomain(isParentGlobal_);
        scopeMessage_->setText(tr("Entries in bold come from the file shown in the window (%1).")
                                   .arg(QString::fromStdString(presented.localizedDescription().value_or(""))));
    } else {
        scopeMessage_->setText(tr("The file shown in the window is not part of this search path."));
    }

    SearchPathEnrichedDictionary effective;
    if (e)
        effective = e->effectivePersistentDomainValuesSearchPathEnrichedForDomain(domain->domainName());
    std::shared_ptr<TRVPropertyListSearchPathEnrichedNode> root =
        TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
            SearchPathEnrichedPropertyList(effective));
    // A value that cannot be a node empties the snapshot rather than leaving the last one up.
    if (!root)
        root = TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
            SearchPathEnrichedPropertyList(SearchPathEnrichedDictionary()));
    root->sortDictionaryContentByKeysUsingSelector(&caseInsensitiveCompare);
    // The outline lets go of the old snapshot before its nodes go.
    model_->setRoot(nullptr);
    searchPathRoot_ = std::move(root);
    reloadOutline();
    rebuildFindAtomList();
    showSheet();
}

void TRVPrefSearchPathSheetController::showSheet() {
    if (!sheet_)
        return;
    sheet_->open();
    sheet_->raise();
    sheet_->activateWindow();
    searchPathOutline_->setFocus(Qt::OtherFocusReason);
}

void TRVPrefSearchPathSheetController::closePreferenceSearchPathSheet() {
    if (sheet_)
        sheet_->hide();
    if (textFinder_->isFindBarVisible())
        textFinder_->performAction(TRVTextFinder::HideFindInterface);
    model_->setRoot(nullptr);
    searchPathRoot_.reset();
    findAtomList_.clear();
    outlineViewSelectionDidChange();
}

void TRVPrefSearchPathSheetController::reloadOutline() {
    model_->setRoot(searchPathRoot_.get());
}

// ---- entries ----

TRVPropertyListSearchPathEnrichedNode* TRVPrefSearchPathSheetController::selectedSearchPathNode() const {
    if (!searchPathOutline_ || !searchPathRoot_)
        return nullptr;
    const QModelIndexList rows = searchPathOutline_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : nodeForIndex(rows.first());
}

QModelIndex TRVPrefSearchPathSheetController::indexForNode(const TRVPropertyListNode* node, int column) const {
    if (!node || !searchPathRoot_ || node->rootNode() != searchPathRoot_.get() || !node->parent())
        return {};
    // The outline shows each container's entries in the tree's own order, below the root.
    std::vector<const TRVPropertyListNode*> chain;
    for (const TRVPropertyListNode* n = node; n->parent(); n = n->parent())
        chain.push_back(n);
    QModelIndex index;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::uint64_t row = (*it)->parent()->indexForChild(*it);
        index = model_->index(static_cast<int>(row), 0, index);
        if (!index.isValid())
            return {};
    }
    return index.siblingAtColumn(column);
}

void TRVPrefSearchPathSheetController::selectNode(const TRVPropertyListNode* node) {
    if (!searchPathOutline_)
        return;
    const QModelIndex index = indexForNode(node);
    if (!index.isValid()) {
        searchPathOutline_->selectionModel()->clearSelection();
        return;
    }
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        searchPathOutline_->expand(p);
    searchPathOutline_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    searchPathOutline_->scrollTo(index);
}

bool TRVPrefSearchPathSheetController::isShownFileSourceOfProxy(const TRVPropertyListNode* node,
                                                                bool* firstLevelDictionaryElement) const {
    if (firstLevelDictionaryElement)
        *firstLevelDictionaryElement = node && node->isFirstLevelDictionaryElement();
    const auto* enriched = dynamic_cast<const TRVPropertyListSearchPathEnrichedNode*>(node);
    if (!enriched || !enriched->source() || !enriched->source()->fileURL() || !isParentRecognised_)
        return false;
    const PreferenceSearchPathSource& source = *enriched->source();
    if (source.isFileBasedForGlobalDomain() != isParentGlobal_ || source.isFileBasedForAnyUser() != isParentAnyUser_ ||
        source.isFileBasedForAnyHost() != isParentAnyHost_)
        return false;
    // The same scope alone is not enough: the search path of a sandboxed domain names the
    // container's copy, while the window may show the ordinary file of that scope.
    // Every row asks, and all rows come from a handful of files: each file is resolved once per
    // snapshot rather than through the file system per row.
    const std::string& sourceFile = source.fileURL()->native();
    auto known = sameFileAsPresented_.find(sourceFile);
    if (known == sameFileAsPresented_.end())
        known = sameFileAsPresented_.emplace(sourceFile, isSameFile(*source.fileURL(), presentedFileURL_)).first;
    return known->second;
}

bool TRVPrefSearchPathSheetController::showsFollowButton(const TRVPropertyListNode* node) const {
    const auto* enriched = dynamic_cast<const TRVPropertyListSearchPathEnrichedNode*>(node);
    return enriched && enriched->source() && enriched->source()->fileURL() && !isShownFileSourceOfProxy(node);
}

bool TRVPrefSearchPathSheetController::canSelectedItemBeTransferred() const {
    const TRVPropertyListSearchPathEnrichedNode* node = selectedSearchPathNode();
    bool firstLevel = false;
    const bool fromPresentedFile = isShownFileSourceOfProxy(node, &firstLevel);
    return node && firstLevel && !fromPresentedFile;
}

void TRVPrefSearchPathSheetController::outlineViewSelectionDidChange() {
    if (transferButton_)
        transferButton_->setEnabled(canSelectedItemBeTransferred());
}

bool TRVPrefSearchPathSheetController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == searchPathOutline_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            openFileForSelectedEntry();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- commands ----

void TRVPrefSearchPathSheetController::openFileForSelectedEntry() {
    const TRVPropertyListSearchPathEnrichedNode* node = selectedSearchPathNode();
    if (!showsFollowButton(node)) {
        QApplication::beep();
        return;
    }
    TRVDocumentController* controller = nullptr;
    if (parentController_ && parentController_->document())
        controller = parentController_->document()->documentController();
    if (!controller)
        controller = TRVDocumentController::sharedDocumentController();
    TRVError error;
    TRVDocument* opened =
        controller ? controller->openDocumentWithContentsOfURL(*node->source()->fileURL(), true, &error) : nullptr;
    if (!opened) {
        QApplication::beep();
        return;
    }
    // The same entry in the opened file, found by its keys and positions from the top.
    std::vector<const TRVPropertyListNode*> chain;
    for (const TRVPropertyListNode* n = node; n && n->parent(); n = n->parent())
        chain.push_back(n);
    auto* document = dynamic_cast<TRVPropertyListDocument*>(opened);
    const TRVPropertyListNode* found = document ? document->propertyListRoot().get() : nullptr;
    PropertyListDocumentWindow::IndexPath path{0};
    for (auto it = chain.rbegin(); found && it != chain.rend(); ++it) {
        std::optional<std::uint64_t> index;
        if (found->type() == TRVPropertyListValueType::Dictionary)
            index = firstLevelIndexOfKey(*found, (*it)->key());
        else if (found->type() == TRVPropertyListValueType::Array)
            index = (*it)->parent()->indexForChild(*it);
        found = index ? found->objectInChildrenAtIndex(*index).get() : nullptr;
        if (found)
            path.push_back(*index);
    }
    if (found && !opened->windowControllers().empty())
        if (auto* window = qobject_cast<TRVPropertyListWindowController*>(opened->windowControllers().front()))
            window->setSelectionIndexPath(path);
}

void TRVPrefSearchPathSheetController::transferEntryToDomain() {
    const TRVPropertyListSearchPathEnrichedNode* node = selectedSearchPathNode();
    TRVPropertyListDocument* d = parentController_ ? parentController_->propertyListDocument() : nullptr;
    const std::shared_ptr<TRVPropertyListNode> root = d ? d->propertyListRoot() : nullptr;
    // Only first-level entries from elsewhere: a nested one has no key in the presented file,
    // and one from the presented file is there already.
    if (!node || !canSelectedItemBeTransferred() || !root || root->type() != TRVPropertyListValueType::Dictionary) {
        QApplication::beep();
        return;
    }
    const std::string key = node->key();
    const QString k = QString::fromStdString(key);
    AlertRequest request;
    if (firstLevelIndexOfKey(*root, key)) {
        request.messageText = tr("Do you really like to replace the current value for '%1' in preferences?").arg(k);
        request.informativeText = tr("You will lose the current value.");
    } else {
        request.messageText = tr("Do you like to copy the entry for '%1' to preferences?").arg(k);
        request.informativeText = tr("The copied entry can be used to override the value at the selected location in "
                                     "the domain search path.");
    }
    request.buttons = {tr("Yes"), tr("No")};
    request.window = parentController_->window();
    PlistValue value = node->propertyListRepresentation();

    // The sheet goes while the question is up and keeps its snapshot for "No".
    if (sheet_)
        sheet_->hide();
    QPointer<TRVPrefSearchPathSheetController> self(this);
    d->alertPresenter().present(request, [self, key, value = std::move(value)](int button) {
        if (!self)
            return;
        if (button == 0)
            self->copyEntryIntoPresentedFile(key, value);
        else
            self->showSheet();
    });
}

void TRVPrefSearchPathSheetController::copyEntryIntoPresentedFile(const std::string& key, const PlistValue& value) {
    TRVPropertyListDocument* d = parentController_ ? parentController_->propertyListDocument() : nullptr;
    const std::shared_ptr<TRVPropertyListNode> root = d ? d->propertyListRoot() : nullptr;
    std::shared_ptr<TRVPropertyListNode> subtree = TRVPropertyListNode::initWithPropertyList(value);
    if (!root || root->type() != TRVPropertyListValueType::Dictionary || !subtree) {
        QApplication::beep();
        closePreferenceSearchPathSheet();
        return;
    }
    // Looked up again: the file may have changed on disk while the question was up.
    if (const std::optional<std::uint64_t> index = firstLevelIndexOfKey(*root, key)) {
        // Removed and added at the same place, so the replaced entry keeps its position.
        d->removeSubtreeFromPropertyListAtIndexPath({0, *index});
        d->addSubtree(std::move(subtree), {0, *index}, key);
    } else {
        d->addSubtree(std::move(subtree), {0, root->countOfChildren()}, key);
    }
    closePreferenceSearchPathSheet();
}

// ---- find ----

void TRVPrefSearchPathSheetController::rebuildFindAtomList() {
    findAtomList_.clear();
    if (!searchPathRoot_)
        return;
    std::uint64_t location = 0;
    // Pre-order over the first-level entries and their contents, in the displayed order.
    std::vector<std::pair<const TRVPropertyListNode*, std::uint64_t>> stack{{searchPathRoot_.get(), 0}};
    while (!stack.empty()) {
        auto& [container, next] = stack.back();
        if (next >= container->countOfChildren()) {
            stack.pop_back();
            continue;
        }
        const TRVPropertyListNode* child = container->objectInChildrenAtIndex(next++).get();
        if (!child)
            continue;
        location = TRVPropertyListFindAtom::addFindAtomsOfEntry(findAtomList_, *child, location);
        if (!child->isLeaf())
            stack.emplace_back(child, 0);
    }
}

void TRVPrefSearchPathSheetController::performTextFinderAction(int tag) {
    textFinder_->performAction(tag);
}

std::uint64_t TRVPrefSearchPathSheetController::stringLength() {
    return TRVPropertyListFindAtom::totalLengthOfFindAtomsInList(findAtomList_);
}

QString TRVPrefSearchPathSheetController::stringAtIndex(std::uint64_t index, Range* effectiveRange,
                                                        bool* endsWithSearchBoundary) {
    const TRVPropertyListFindAtom* atom = TRVPropertyListFindAtom::findAtomForSearchStringLocation(index, findAtomList_);
    if (!atom)
        return {};
    if (effectiveRange)
        *effectiveRange = {atom->searchStringLocation, static_cast<std::uint64_t>(atom->searchString.size())};
    if (endsWithSearchBoundary)
        *endsWithSearchBoundary = true;
    return atom->searchString;
}

TRVTextFinderClient::Range TRVPrefSearchPathSheetController::firstSelectedRange() {
    const TRVPropertyListNode* node = selectedSearchPathNode();
    if (!node)
        return {};
    const TRVPropertyListFindAtom* key = nullptr;
    const TRVPropertyListFindAtom* value = nullptr;
    for (const TRVPropertyListFindAtom& atom : findAtomList_) {
        if (atom.associatedProxy != node)
            continue;
        (atom.isReferringToKey ? key : value) = &atom;
    }
    if (!key && !value)
        return {};
    const std::uint64_t length = (key ? key->searchString.size() : 0) + (value ? value->searchString.size() : 0);
    return {key ? key->searchStringLocation : value->searchStringLocation, length};
}

void TRVPrefSearchPathSheetController::scrollRangeToVisible(Range range) {
    const TRVPropertyListFindAtom* atom =
        TRVPropertyListFindAtom::findAtomForSearchStringLocation(range.location, findAtomList_);
    if (atom && atom->associatedProxy)
        selectNode(atom->associatedProxy);
}

}  // namespace orv
