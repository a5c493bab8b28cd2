// The editor window's outline as a drag source and drop target: entries dragged within one
// window move, between windows they are copied; a property list dropped as text is inserted as
// Paste would; files dropped on the outline open.

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QUndoStack>
#include <QVBoxLayout>

#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/PropertyListDragData.h"
#include "editor/PropertyListOutlineView.h"
#include "editor/TRVPropertyListItemModel.h"
#include "editor/TRVPropertyListSortProxy.h"
#include "editor/TRVPropertyListWindowController.h"
#include "model/PlistLimits.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"

namespace orv {

namespace {

// Names the outline a drag started in, so a drop knows whether it is a move within one outline.
constexpr const char* kDragOriginType = "application/x-orvendal-drag-origin";

QByteArray originOf(const void* outline) {
    return QByteArray::number(static_cast<qlonglong>(::getpid())) + ':' +
           QByteArray::number(reinterpret_cast<quintptr>(outline));
}

QString pointerText(const void* pointer) {
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(pointer), 0, 16);
}

int depthInTree(const TRVPropertyListNode* node) {
    int depth = 0;
    for (; node; node = node->parent())
        ++depth;
    return depth;
}

bool isSelfOrAncestor(const TRVPropertyListNode* candidate, const TRVPropertyListNode* node) {
    for (; node; node = node->parent())
        if (node == candidate)
            return true;
    return false;
}

// A property list written as text (from a text editor), in any form Paste reads.
std::optional<PlistValue> propertyListOfText(const QMimeData* data) {
    if (!data->hasText())
        return std::nullopt;
    const QByteArray bytes = data->text().toUtf8();
    if (bytes.trimmed().isEmpty())
        return std::nullopt;
    return TRVPropertyListSerialization::propertyListWithData(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QList<QUrl> localFiles(const QMimeData* data) {
    QList<QUrl> files;
    if (data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
                files.push_back(url);
    return files;
}

}  // namespace

void TRVPropertyListWindowController::setUpDragging() {
    outline_->setDragEnabled(true);
    outline_->setAcceptDrops(true);
    outline_->setDropIndicatorShown(true);
    outline_->setDragDropMode(QAbstractItemView::DragDrop);
    outline_->setDefaultDropAction(Qt::MoveAction);
    TRVPropertyListItemModel::DragDropHandlers handlers;
    handlers.writeItems = [this](const std::vector<TRVPropertyListNode*>& nodes) {
        return writeItemsToPasteboard(nodes);
    };
    handlers.validateDrop = [this](const QMimeData* data, TRVPropertyListNode* parent, int childIndex) {
        return validateDrop(data, parent, childIndex);
    };
    handlers.acceptDrop = [this](const QMimeData* data, TRVPropertyListNode* parent, int childIndex,
                                 Qt::DropAction action) { return acceptDrop(data, parent, childIndex, action); };
    model_->setDragDropHandlers(std::move(handlers), PropertyListDragData::kDragType);
}

QMimeData* TRVPropertyListWindowController::writeItemsToPasteboard(const std::vector<TRVPropertyListNode*>& nodes) {
    for (const TRVPropertyListNode* node : nodes)
        if (!node || !node->parent())
            return nullptr;
    // An entry whose container is dragged too travels inside it, not a second time on its own.
    std::vector<const TRVPropertyListNode*> dragged;
    for (const TRVPropertyListNode* node : nodes) {
        bool inside = false;
        for (const TRVPropertyListNode* other : nodes)
            inside = inside || (other != node && isSelfOrAncestor(other, node->parent()));
        if (!inside)
            dragged.push_back(node);
    }
    if (!TRVPropertyListNode::isMatchingParentTypeForAllNodesInArray(dragged))
        return nullptr;
    QString error;
    const auto archive = PropertyListDragData::archive(dragged, &error);
    if (!archive) {
        Log::write(LogLevel::Error, "TRVPropertyListWindowController",
                   "Cannot prepare items in outline view " + pointerText(outline_.data()).toStdString() +
                       " for dragging: " + error.toStdString());
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(PropertyListDragData::kDragType), *archive);
    data->setData(QString::fromLatin1(kDragOriginType), originOf(outline_.data()));
    // Other programs get the entries as XML text: one entry as itself, several as a list.
    PlistValue value;
    if (dragged.size() == 1) {
        value = dragged.front()->propertyListRepresentation();
    } else {
        PlistArray list;
        for (const TRVPropertyListNode* node : dragged)
            list.push_back(node->propertyListRepresentation());
        value = PlistValue::array(std::move(list));
    }
    if (auto xml = TRVPropertyListSerialization::dataWithPropertyList(value, TRVPropertyListFormat::XML))
        data->setText(QString::fromUtf8(xml->data(), static_cast<qsizetype>(xml->size())));
    return data;
}

bool TRVPropertyListWindowController::isDragFromThisOutline(const QMimeData* data) const {
    return data->data(QString::fromLatin1(kDragOriginType)) == originOf(outline_.data());
}

TRVPropertyListWindowController::DropKind TRVPropertyListWindowController::checkDrop(const QMimeData* data,
                                                                                     TRVPropertyListNode* parent,
                                                                                     int childIndex,
                                                                                     bool forAccepting,
                                                                                     QString* refusal) {
    if (!data || !propertyListDocument())
        return DropKind::None;
    // Files from a file manager open wherever they are dropped.
    if (!data->hasFormat(QString::fromLatin1(PropertyListDragData::kDragType)) && !localFiles(data).isEmpty())
        return DropKind::Files;
    if (childIndex < 0)
        return DropKind::None;
    if (isCustomizedSortOrderActive()) {
        if (!forAccepting)
            showDragNotice();
        return DropKind::None;
    }
    if (!parent || parent->isLeaf())
        return DropKind::None;
    if (!data->hasFormat(QString::fromLatin1(PropertyListDragData::kDragType))) {
        const auto value = propertyListOfText(data);
        if (!value)
            return DropKind::None;
        return DropKind::Text;
    }
    QString error;
    const auto entries = PropertyListDragData::unarchive(data->data(QString::fromLatin1(PropertyListDragData::kDragType)),
                                                         &error);
    if (!entries) {
        Log::write(LogLevel::Error, "TRVPropertyListWindowController",
                   std::string(forAccepting ? "Could not accept drop in outline view " : "Could not validate items in outline view ") +
                       pointerText(outline_.data()).toStdString() + (forAccepting ? " after dragging: " : " for dragging: ") +
                       error.toStdString());
        return DropKind::None;
    }
    std::size_t keyed = 0;
    int deepest = 0;
    for (const TRVPropertyListSubtree& entry : *entries) {
        if (entry.linkKey)
            ++keyed;
        deepest = std::max(deepest, PropertyListDragData::depthOf(*entry.node));
    }
    const bool intoDictionary = parent->type() == TRVPropertyListValueType::Dictionary;
    const bool intoArray = parent->type() == TRVPropertyListValueType::Array;
    if (!((intoDictionary && keyed == entries->size()) || (intoArray && keyed == 0)))
        return DropKind::None;
    if (depthInTree(parent) + deepest > kMaxPlistNestingDepth) {
        if (refusal)
            *refusal = tr("The entries cannot be dropped there: they would be nested more than %1 levels deep.")
                           .arg(kMaxPlistNestingDepth);
        return DropKind::None;
    }
    // An entry moved into its own subtree would take the copy with it when it is removed.
    if (isDragFromThisOutline(data))
        if (TRVPropertyListDocument* d = propertyListDocument())
            for (const TRVPropertyListSubtree& entry : *entries)
                if (auto source = d->propertyListNodeAtIndexPath(entry.indexPath); source && isSelfOrAncestor(source.get(), parent))
                    return DropKind::None;
    return DropKind::Entries;
}

bool TRVPropertyListWindowController::validateDrop(const QMimeData* data, TRVPropertyListNode* parent, int childIndex) {
    return checkDrop(data, parent, childIndex, false, nullptr) != DropKind::None;
}

bool TRVPropertyListWindowController::acceptDrop(const QMimeData* data, TRVPropertyListNode* parent, int childIndex,
                                                 Qt::DropAction action) {
    TRVPropertyListDocument* d = propertyListDocument();
    QString refusal;
    const DropKind kind = checkDrop(data, parent, childIndex, true, &refusal);
    if (kind == DropKind::None || !d) {
        if (!refusal.isEmpty()) {
            TRVError error{kCocoaErrorDomain, 0, {}};
            error.userInfo[kLocalizedDescriptionKey] = refusal.toStdString();
            presentError(error);
        }
        return false;
    }
    if (kind == DropKind::Files) {
        if (TRVDocumentController* controller = d->documentController())
            for (const QUrl& url : localFiles(data)) {
                TRVError error;
                if (!controller->openDocumentWithContentsOfURL(url.toLocalFile().toStdString(), true, &error))
                    presentError(error);
            }
        return true;
    }
    IndexPath target = parent->indexPath();
    target.push_back(static_cast<std::uint64_t>(childIndex));
    if (kind == DropKind::Text) {
        auto subtree = TRVPropertyListNode::initWithPropertyList(*propertyListOfText(data));
        if (!subtree)
            return false;
        d->beginUndoGrouping(tr("Copy entries"));
        const bool added = d->addSubtree(std::move(subtree), target, std::nullopt);
        d->endUndoGrouping();
        return added;
    }
    auto entries = PropertyListDragData::unarchive(data->data(QString::fromLatin1(PropertyListDragData::kDragType)), nullptr);
    if (!entries)
        return false;
    const bool move = action == Qt::MoveAction && isDragFromThisOutline(data);
    // One user action: everything below is one undo step.
    d->beginUndoGrouping(move ? tr("Move entries") : tr("Copy entries"));
    std::vector<std::shared_ptr<TRVPropertyListNode>> sources;
    if (move) {
        // The document may have changed while the drag was under way: an entry is only taken away
        // where it still is what was dragged; otherwise the drop stays a copy.
        for (const TRVPropertyListSubtree& entry : *entries) {
            auto source = d->propertyListNodeAtIndexPath(entry.indexPath);
            const bool same = source && source->parent() &&
                              (source->isKeyEditable() ? entry.linkKey && source->key() == *entry.linkKey
                                                       : !entry.linkKey) &&
                              isEqualInOrder(source->propertyListRepresentation(), entry.node->propertyListRepresentation());
            if (!same) {
                sources.clear();
                break;
            }
            sources.push_back(std::move(source));
        }
        // The copies go in under the entries' own keys; the originals step aside until removed.
        for (const auto& source : sources)
            if (source->isKeyEditable())
                source->setKey(source->key() + " - " + pointerText(source.get()).toStdString());
    }
    const bool keyed = parent->type() == TRVPropertyListValueType::Dictionary;
    d->beginDeferringSelection();
    bool allAdded = true;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it)
        allAdded = d->addSubtree(it->node, target, keyed ? it->linkKey : std::nullopt) && allAdded;
    // Nothing is taken away unless every copy is in place.
    if (!allAdded)
        sources.clear();
    for (const auto& source : sources) {
        TRVPropertyListNode* container = source->parent();
        const std::uint64_t index = indexOfChildNode(source.get(), container);
        if (index != kNotFound)
            container->removeObjectFromChildrenAtIndex(index);
    }
    d->endUndoGrouping();
    d->endDeferringSelection();
    // The first dropped entry is selected where it landed.
    if (!entries->empty() && entries->front().node->parent())
        selectNode(entries->front().node.get());
    return true;
}

QWidget* TRVPropertyListWindowController::dragNoticePopover() const {
    return dragNotice_ && dragNotice_->isVisible() ? dragNotice_.data() : nullptr;
}

void TRVPropertyListWindowController::showDragNotice() {
    if (!sortModePopUp_ || !window_)
        return;
    if (!dragNotice_) {
        auto* notice = new QFrame(window_, Qt::ToolTip);
        notice->setObjectName(QStringLiteral("dragNotice"));
        notice->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(notice);
        auto* text = new QLabel(tr("Entries cannot be dropped while the list is sorted by a column.\n"
                                   "Choose “Document Order” to arrange them by dragging."),
                                notice);
        layout->addWidget(text);
        dragNotice_ = notice;
    }
    if (dragNotice_->isVisible())
        return;
    dragNotice_->adjustSize();
    // Beside the sort-mode pop-up, on its left edge.
    const QPoint anchor = sortModePopUp_->mapToGlobal(QPoint(0, 0));
    dragNotice_->move(anchor.x(), anchor.y() - dragNotice_->height() - 4);
    dragNotice_->show();
}

void TRVPropertyListWindowController::closeDragNotice() {
    if (dragNotice_)
        dragNotice_->hide();
}

}  // namespace orv
