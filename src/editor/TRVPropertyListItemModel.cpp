#include "editor/TRVPropertyListItemModel.h"

#include <QDateTime>
#include <QMimeData>
#include <algorithm>

#include "editor/TRVBoolToCharacterTransformer.h"
#include "editor/ValueFormatting.h"
#include "model/TRVDataFormatter.h"

namespace orv {

namespace {
using Type = TRVPropertyListValueType;

// Data longer than this shows its beginning only; editing still gets all of it.
constexpr std::size_t kDisplayedDataBytes = 512;

TRVError formattingError(const QString& description) {
    TRVError error;
    error.domain = kCocoaErrorDomain;
    error.code = 2048;  // the platform's formatting error
    error.userInfo[kLocalizedDescriptionKey] = description.toStdString();
    return error;
}
}  // namespace

TRVPropertyListItemModel::TRVPropertyListItemModel(QObject* parent) : QAbstractItemModel(parent) {
    TRVBoolToCharacterTransformer::initialize();
    auto& center = NotificationCenter::defaultCenter();
    changeSubscription_ = center.addObserver<TRVPropertyListNodeChangeNotification>(
        [this](const TRVPropertyListNodeChangeNotification& n) { nodeDidChange(n); });
    willChangeSubscription_ = center.addObserver<TRVPropertyListNodeChildrenWillChangeNotification>(
        [this](const TRVPropertyListNodeChildrenWillChangeNotification& n) { childrenWillChange(n); });
    didChangeSubscription_ = center.addObserver<TRVPropertyListNodeChildrenDidChangeNotification>(
        [this](const TRVPropertyListNodeChildrenDidChangeNotification& n) { childrenDidChange(n); });
}

TRVPropertyListItemModel::~TRVPropertyListItemModel() = default;

void TRVPropertyListItemModel::setRootNode(std::shared_ptr<TRVPropertyListNode> root) {
    if (root == root_)
        return;
    if (root_) {
        beginRemoveRows({}, 0, 0);
        root_.reset();
        endRemoveRows();
    }
    if (root) {
        beginInsertRows({}, 0, 0);
        root_ = std::move(root);
        endInsertRows();
    }
}

void TRVPropertyListItemModel::setShowsTimeInDates(bool showsTime) {
    if (showsTime == showsTime_)
        return;
    // Every date text changes; nothing moves.
    emit layoutAboutToBeChanged();
    showsTime_ = showsTime;
    emit layoutChanged();
}

void TRVPropertyListItemModel::setLocale(const QLocale& locale) {
    locale_ = locale;
}

void TRVPropertyListItemModel::setManagedPredicate(ManagedPredicate predicate) {
    managed_ = std::move(predicate);
    managedStateDidChange();
}

void TRVPropertyListItemModel::managedStateDidChange() {
    if (!root_ || root_->countOfChildren() == 0)
        return;
    const QModelIndex rootIndex = index(0, 0);
    const int last = childCount(root_.get()) - 1;
    emit dataChanged(index(0, ManagedColumn, rootIndex), index(last, ManagedColumn, rootIndex), {Qt::DisplayRole});
}

// ---- structure ----

bool TRVPropertyListItemModel::isInTree(const TRVPropertyListNode* node) const {
    return node && root_ && node->rootNode() == root_.get();
}

int TRVPropertyListItemModel::childCount(const TRVPropertyListNode* node) const {
    if (node == countOverrideNode_)
        return countOverride_;
    const std::uint64_t count = node->countOfChildren();
    return count > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(count);
}

TRVPropertyListNode* TRVPropertyListItemModel::nodeForIndex(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TRVPropertyListNode*>(index.internalPointer());
}

QModelIndex TRVPropertyListItemModel::indexForNode(const TRVPropertyListNode* node, int column) const {
    if (!isInTree(node) || column < 0 || column >= ColumnCount)
        return {};
    const TRVPropertyListNode* parent = node->parent();
    if (!parent)
        return createIndex(0, column, const_cast<TRVPropertyListNode*>(node));
    const std::uint64_t row = parent->indexForChild(node);
    if (row == kNotFound)
        return {};
    return createIndex(static_cast<int>(row), column, const_cast<TRVPropertyListNode*>(node));
}

QModelIndex TRVPropertyListItemModel::indexForIndexPath(const IndexPath& path) const {
    if (path.empty() || path.front() != 0 || !root_)
        return {};
    QModelIndex current = index(0, 0);
    for (std::size_t i = 1; i < path.size() && current.isValid(); ++i)
        current = path[i] > static_cast<std::uint64_t>(INT32_MAX) ? QModelIndex()
                                                                  : index(static_cast<int>(path[i]), 0, current);
    return current;
}

IndexPath TRVPropertyListItemModel::indexPathForIndex(const QModelIndex& index) const {
    const TRVPropertyListNode* node = nodeForIndex(index);
    return node && isInTree(node) ? node->indexPath() : IndexPath{};
}

QModelIndex TRVPropertyListItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid()) {
        if (row != 0 || !root_)
            return {};
        return createIndex(0, column, root_.get());
    }
    const TRVPropertyListNode* container = nodeForIndex(parent);
    if (!container || row >= childCount(container))
        return {};
    const std::shared_ptr<TRVPropertyListNode> child =
        container->objectInChildrenAtIndex(static_cast<std::uint64_t>(row));
    return child ? createIndex(row, column, child.get()) : QModelIndex();
}

QModelIndex TRVPropertyListItemModel::parent(const QModelIndex& child) const {
    const TRVPropertyListNode* node = nodeForIndex(child);
    if (!node || !node->parent())
        return {};
    return indexForNode(node->parent(), 0);
}

QModelIndex TRVPropertyListItemModel::sibling(int row, int column, const QModelIndex& idx) const {
    // Same row: no lookup of the parent at all.
    if (idx.isValid() && row == idx.row() && column >= 0 && column < ColumnCount)
        return createIndex(row, column, idx.internalPointer());
    return QAbstractItemModel::sibling(row, column, idx);
}

int TRVPropertyListItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return root_ ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    const TRVPropertyListNode* node = nodeForIndex(parent);
    return node ? childCount(node) : 0;
}

int TRVPropertyListItemModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

bool TRVPropertyListItemModel::hasChildren(const QModelIndex& parent) const {
    // An empty container can still be opened, so that its first entry can be added inside it.
    if (!parent.isValid() || parent.column() != 0)
        return rowCount(parent) > 0;
    const TRVPropertyListNode* node = nodeForIndex(parent);
    return node && !node->isLeaf();
}

// ---- data ----

QVariant TRVPropertyListItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case KeyColumn:
            return tr("Key");
        case TypeColumn:
            return tr("Type");
        case ValueColumn:
            return tr("Value");
        case ManagedColumn:
            return tr("Managed");
        default:
            return {};
    }
}

QVariant TRVPropertyListItemModel::data(const QModelIndex& index, int role) const {
    const TRVPropertyListNode* node = nodeForIndex(index);
    if (!node)
        return {};
    if (role == NodeTypeRole)
        return static_cast<int>(node->type());
    switch (index.column()) {
        case KeyColumn:
            if (role == Qt::DisplayRole || role == Qt::EditRole || role == SortRole)
                return QString::fromStdString(node->key());
            return {};
        case TypeColumn: {
            const int menuIndex = static_cast<int>(node->typeAsMenuIndex());
            if (role == Qt::DisplayRole)
                return ValueFormatting::typeMenuTitle(menuIndex);
            if (role == Qt::EditRole || role == SortRole)
                return menuIndex;
            return {};
        }
        case ValueColumn:
            return valueData(*node, role);
        case ManagedColumn:
            if (role == Qt::DisplayRole)
                return managedData(*node);
            if (role == Qt::TextAlignmentRole)
                return static_cast<int>(Qt::AlignCenter);
            return {};
        default:
            return {};
    }
}

QVariant TRVPropertyListItemModel::valueData(const TRVPropertyListNode& node, int role) const {
    const PlistValue* scalar = node.content().scalar();
    if (!scalar) {
        // A container: its count text, sorted by its count.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(node.value().isNone() ? std::string() : node.value().stringValue());
        if (role == SortRole)
            return static_cast<qulonglong>(node.countOfChildren());
        return {};
    }
    const PlistValue& v = *scalar;
    switch (role) {
        case Qt::DisplayRole:
            if (v.kind() == PlistValue::Kind::Data && v.dataValue().size() > kDisplayedDataBytes) {
                PlistData head(v.dataValue().begin(), v.dataValue().begin() + kDisplayedDataBytes);
                QString text = ValueFormatting::dataText(PlistValue::data(std::move(head)));
                text.chop(1);
                return text + QStringLiteral(" \u2026>");
            }
            return ValueFormatting::displayText(v, showsTime_, locale_);
        case Qt::EditRole:
            switch (v.kind()) {
                case PlistValue::Kind::Boolean:
                    return v.boolValue();
                case PlistValue::Kind::Real:
                    return v.realValue();
                case PlistValue::Kind::Date:
                    return ValueFormatting::dateTimeFromPlistDate(v.dateValue());
                default:
                    return ValueFormatting::displayText(v, showsTime_, locale_);
            }
        case SortRole:
            switch (v.kind()) {
                case PlistValue::Kind::Boolean:
                    return v.boolValue() ? 1.0 : 0.0;
                case PlistValue::Kind::Integer:
                    return v.isUnsignedInteger() ? static_cast<double>(v.uint64Value())
                                                 : static_cast<double>(v.int64Value());
                case PlistValue::Kind::Real:
                    return v.realValue();
                case PlistValue::Kind::Date:
                    return v.dateValue();
                case PlistValue::Kind::String:
                    return QString::fromStdString(v.stringValue());
                default:
                    return ValueFormatting::displayText(v, false, locale_);
            }
        case PlistValueRole:
            return QVariant::fromValue(v);
        case Qt::ToolTipRole:
            if (node.isMultiLineString())
                return QString::fromStdString(v.stringValue());
            return {};
        default:
            return {};
    }
}

QVariant TRVPropertyListItemModel::managedData(const TRVPropertyListNode& node) const {
    // Only first-level entries of a dictionary can be forced.
    const bool forced = managed_ && node.isFirstLevelDictionaryElement() && managed_(node);
    auto* transformer =
        TRVValueTransformer::valueTransformerForName(QString::fromLatin1(TRVBoolToCharacterTransformer::name));
    return transformer ? transformer->transformedValue(PlistValue::boolean(forced)) : QVariant();
}

Qt::ItemFlags TRVPropertyListItemModel::flags(const QModelIndex& index) const {
    const TRVPropertyListNode* node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != KeyColumn)
        f |= Qt::ItemNeverHasChildren;
    if (dragDrop_.writeItems && node->parent())
        f |= Qt::ItemIsDragEnabled;
    if (dragDrop_.validateDrop && !node->isLeaf())
        f |= Qt::ItemIsDropEnabled;
    switch (index.column()) {
        case KeyColumn:
            if (node->isKeyEditable())
                f |= Qt::ItemIsEditable;
            break;
        case TypeColumn:
            f |= Qt::ItemIsEditable;
            break;
        case ValueColumn:
            if (node->isValueEditable())
                f |= Qt::ItemIsEditable;
            break;
        default:
            break;
    }
    return f;
}

// ---- dragging and dropping: the window decides, the model only translates ----

QStringList TRVPropertyListItemModel::mimeTypes() const {
    return {QString::fromLatin1(dragDropItemType_), QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

QMimeData* TRVPropertyListItemModel::mimeData(const QModelIndexList& indexes) const {
    if (!dragDrop_.writeItems)
        return nullptr;
    std::vector<TRVPropertyListNode*> nodes;
    for (const QModelIndex& index : indexes) {
        if (index.column() != KeyColumn)
            continue;
        TRVPropertyListNode* node = nodeForIndex(index);
        if (node && std::find(nodes.begin(), nodes.end(), node) == nodes.end())
            nodes.push_back(node);
    }
    return nodes.empty() ? nullptr : dragDrop_.writeItems(nodes);
}

bool TRVPropertyListItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                               const QModelIndex& parent) const {
    if (!dragDrop_.validateDrop || !data)
        return false;
    return dragDrop_.validateDrop(data, nodeForIndex(parent), row);
}

bool TRVPropertyListItemModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                            const QModelIndex& parent) {
    if (!dragDrop_.acceptDrop || !data || action == Qt::IgnoreAction)
        return false;
    return dragDrop_.acceptDrop(data, nodeForIndex(parent), row, action);
}

Qt::DropActions TRVPropertyListItemModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TRVPropertyListItemModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

bool TRVPropertyListItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TRVPropertyListNode* node = nodeForIndex(index);
    if (!node || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    switch (index.column()) {
        case KeyColumn:
            return setKeyData(*node, value);
        case TypeColumn: {
            bool ok = false;
            const int menuIndex = value.toInt(&ok);
            if (!ok || menuIndex < 0 || menuIndex >= ValueFormatting::kTypeMenuCount ||
                menuIndex == ValueFormatting::kTypeMenuSeparatorIndex)
                return false;
            node->setTypeAsMenuIndex(static_cast<std::uint64_t>(menuIndex));
            return true;
        }
        case ValueColumn:
            return setValueData(*node, value);
        default:
            return false;
    }
}

bool TRVPropertyListItemModel::setKeyData(TRVPropertyListNode& node, const QVariant& value) {
    const std::string key = value.toString().toStdString();
    if (key == node.key())
        return true;
    TRVError error;
    if (!node.validateKey(key, &error)) {
        emit editRefused(error);
        return false;
    }
    node.setKey(key);
    return true;
}

void TRVPropertyListItemModel::setNodeValue(TRVPropertyListNode& node, const PlistValue& value) {
    // The same value again is no edit (and no undo step).
    const PlistValue* old = node.content().scalar();
    if (old && old->type() == value.type() && isEqual(*old, value))
        return;
    node.setValue(value);
}

bool TRVPropertyListItemModel::setValueData(TRVPropertyListNode& node, const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<PlistValue>()) {
        setNodeValue(node, value.value<PlistValue>());
        return true;
    }
    const bool isText = value.metaType().id() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    switch (node.type()) {
        case Type::Boolean:
            if (isText)
                setNodeValue(node, PlistValue::string(text.toStdString()));
            else
                setNodeValue(node, PlistValue::boolean(value.toBool()));
            return true;
        case Type::Data: {
            if (value.metaType().id() == QMetaType::QByteArray) {
                const QByteArray bytes = value.toByteArray();
                setNodeValue(node, PlistValue::data(PlistData(bytes.begin(), bytes.end())));
                return true;
            }
            static const TRVDataFormatter formatter;
            TRVDataFormatter::Parsed parsed = formatter.getObjectValue(text.toStdString());
            if (!parsed.ok) {
                emit editRefused(formattingError(QString::fromStdString(parsed.errorDescription)));
                return false;
            }
            setNodeValue(node, PlistValue::data(std::move(parsed.bytes)));
            return true;
        }
        case Type::Date: {
            QDateTime when;
            if (value.metaType().id() == QMetaType::QDateTime)
                when = value.toDateTime();
            else if (isText)
                when = locale_.toDateTime(text.trimmed(), ValueFormatting::datePattern(showsTime_, locale_));
            if (!when.isValid()) {
                emit editRefused(formattingError(tr("The text “%1” is not a date.").arg(text)));
                return false;
            }
            setNodeValue(node, PlistValue::date(ValueFormatting::plistDateFromDateTime(when)));
            return true;
        }
        case Type::Real: {
            std::optional<double> number;
            if (isText) {
                number = ValueFormatting::parseDecimal(text, locale_);
            } else {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (ok)
                    number = d;
            }
            if (!number) {
                emit editRefused(formattingError(tr("The text “%1” is not a number.").arg(text)));
                return false;
            }
            setNodeValue(node, PlistValue::real(*number));
            return true;
        }
        case Type::Integer:
            if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int)
                setNodeValue(node, PlistValue::integer(value.toLongLong()));
            else if (value.metaType().id() == QMetaType::ULongLong)
                setNodeValue(node, PlistValue::unsignedInteger(value.toULongLong()));
            else if (auto number = ValueFormatting::parseInteger(value.toString()))
                setNodeValue(node, *number);
            else {
                emit editRefused(formattingError(
                    tr("The text “%1” is not an integer. Type a whole number in decimal digits, with an optional "
                       "sign, from -9223372036854775808 to 18446744073709551615, or in hexadecimal after 0x.")
                        .arg(value.toString())));
                return false;
            }
            return true;
        case Type::String:
            setNodeValue(node, PlistValue::string(value.toString().toStdString()));
            return true;
        default:
            return false;
    }
}

// ---- following the tree ----

void TRVPropertyListItemModel::nodeDidChange(const TRVPropertyListNodeChangeNotification& n) {
    if (n.kind != TRVKeyValueChangeKind::Replacement || !isInTree(n.node))
        return;
    const bool keyChange = n.keyPath == kTRVPropertyListNodeKeyPathKey;
    const QModelIndex first = indexForNode(n.node, keyChange ? KeyColumn : TypeColumn);
    const QModelIndex last = indexForNode(n.node, ManagedColumn);
    if (first.isValid())
        emit dataChanged(first, last);
}

void TRVPropertyListItemModel::childrenWillChange(const TRVPropertyListNodeChildrenWillChangeNotification& n) {
    if (!isInTree(n.node))
        return;
    const QModelIndex parent = indexForNode(n.node);
    if (!parent.isValid())
        return;
    const int row = n.index && *n.index <= static_cast<std::uint64_t>(INT32_MAX) ? static_cast<int>(*n.index) : -1;
    switch (n.kind) {
        case TRVKeyValueChangeKind::Insertion:
            beginInsertRows(parent, row, row);
            break;
        case TRVKeyValueChangeKind::Removal: {
            const std::uint64_t last = row < 0 || n.count == 0 ? 0 : static_cast<std::uint64_t>(row) + n.count - 1;
            beginRemoveRows(parent, row, row >= 0 && last <= INT32_MAX ? static_cast<int>(last) : row);
            break;
        }
        default: {
            // All children at once: a sort keeps them and only moves them (a layout change); new
            // children of a container that had none are inserted once they are there.
            PendingReplacement pending{n.node, childCount(n.node) > 0};
            if (pending.layoutChange)
                emit layoutAboutToBeChanged({QPersistentModelIndex(parent)});
            pending_.push_back(pending);
            break;
        }
    }
}

void TRVPropertyListItemModel::childrenDidChange(const TRVPropertyListNodeChildrenDidChangeNotification& n) {
    switch (n.kind) {
        case TRVKeyValueChangeKind::Insertion:
        case TRVKeyValueChangeKind::Removal: {
            if (!isInTree(n.node))
                return;
            if (n.kind == TRVKeyValueChangeKind::Insertion)
                endInsertRows();
            else
                endRemoveRows();
            // The container's count text changed.
            const QModelIndex value = indexForNode(n.node, ValueColumn);
            emit dataChanged(value, value, {Qt::DisplayRole});
            return;
        }
        default: {
            auto it = std::find_if(pending_.rbegin(), pending_.rend(),
                                   [&](const PendingReplacement& p) { return p.node == n.node; });
            if (it == pending_.rend())
                return;
            const PendingReplacement pending = *it;
            pending_.erase(std::next(it).base());
            if (pending.layoutChange) {
                remapPersistentIndexes();
                const QModelIndex parent = indexForNode(n.node);
                emit layoutChanged({QPersistentModelIndex(parent)});
                return;
            }
            const QModelIndex parent = indexForNode(n.node);
            const int count = childCount(n.node);
            if (parent.isValid() && count > 0) {
                countOverrideNode_ = n.node;
                countOverride_ = 0;
                beginInsertRows(parent, 0, count - 1);
                countOverrideNode_ = nullptr;
                endInsertRows();
            }
            return;
        }
    }
}

void TRVPropertyListItemModel::remapPersistentIndexes() {
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList from, to;
    for (const QModelIndex& p : persistent) {
        const auto* node = static_cast<const TRVPropertyListNode*>(p.internalPointer());
        const QModelIndex now = indexForNode(node, p.column());
        if (now != p) {
            from.append(p);
            to.append(now);
        }
    }
    changePersistentIndexList(from, to);
}

}  // namespace orv
