#pragma once
// The item model of the editor's outline: one top-level row for the document's root (so index
// paths start with 0, as the node tree's do), each node's children below it, and four columns:
// key, type (the type menu index), value and managed.
//
// The model follows the node notifications: insertions and removals become row insertions and
// removals, a sort of a container's keys a layout change of that container, a key or value change
// dataChanged of its row. Nothing is reset except when the whole root is replaced.
//
// A row's cost does not depend on how many siblings it has: an index carries its node, and a
// node's position among its siblings comes from the node's own position cache.

#include <QAbstractItemModel>
#include <QMimeData>
#include <QStringList>
#include <QHash>
#include <QLocale>
#include <functional>
#include <memory>
#include <optional>

#include "model/PlistValue.h"
#include "model/TRVPropertyListNode.h"
#include "platform/NotificationCenter.h"
#include "platform/TRVError.h"

Q_DECLARE_METATYPE(orv::PlistValue)

namespace orv {

class TRVPropertyListItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { KeyColumn = 0, TypeColumn = 1, ValueColumn = 2, ManagedColumn = 3, ColumnCount = 4 };
    enum Role {
        // The node's TRVPropertyListValueType code (int).
        NodeTypeRole = Qt::UserRole + 1,
        // What the sort proxy compares: keys and texts as strings, numbers, dates and booleans as
        // numbers, containers by their count.
        SortRole,
        // The node's value as a PlistValue (scalars only).
        PlistValueRole,
    };

    explicit TRVPropertyListItemModel(QObject* parent = nullptr);
    ~TRVPropertyListItemModel() override;

    // Replaces the whole tree (none: an empty document).
    void setRootNode(std::shared_ptr<TRVPropertyListNode> root);
    const std::shared_ptr<TRVPropertyListNode>& rootNode() const { return root_; }

    TRVPropertyListNode* nodeForIndex(const QModelIndex& index) const;
    // Invalid for a node that is not in this tree.
    QModelIndex indexForNode(const TRVPropertyListNode* node, int column = 0) const;
    QModelIndex indexForIndexPath(const IndexPath& path) const;
    IndexPath indexPathForIndex(const QModelIndex& index) const;

    // Dates show the time too (the "DateFormatStyle" setting).
    bool showsTimeInDates() const { return showsTime_; }
    void setShowsTimeInDates(bool showsTime);
    void setLocale(const QLocale& locale);

    // Whether a first-level dictionary entry is forced by a managed configuration; unset: never.
    using ManagedPredicate = std::function<bool(const TRVPropertyListNode& node)>;
    void setManagedPredicate(ManagedPredicate predicate);
    // The answers of the predicate may have changed.
    void managedStateDidChange();

    // Dragging entries out and dropping onto the outline; the window answers. Unset: no dragging.
    struct DragDropHandlers {
        std::function<QMimeData*(const std::vector<TRVPropertyListNode*>& nodes)> writeItems;
        // A drop between the children of parent at childIndex (-1: onto the parent itself; no
        // parent: the top level).
        std::function<bool(const QMimeData* data, TRVPropertyListNode* parent, int childIndex)> validateDrop;
        std::function<bool(const QMimeData* data, TRVPropertyListNode* parent, int childIndex, Qt::DropAction action)>
            acceptDrop;
    };
    void setDragDropHandlers(DragDropHandlers handlers, const char* itemType) {
        dragDrop_ = std::move(handlers);
        dragDropItemType_ = itemType;
    }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // An edit that the tree refuses (a key that is already present, bytes that cannot be read);
    // the view shows the error and keeps the old value.
    void editRefused(const orv::TRVError& error);

private:
    struct PendingReplacement {
        TRVPropertyListNode* node = nullptr;
        bool layoutChange = false;
    };

    bool isInTree(const TRVPropertyListNode* node) const;
    int childCount(const TRVPropertyListNode* node) const;
    QVariant valueData(const TRVPropertyListNode& node, int role) const;
    QVariant managedData(const TRVPropertyListNode& node) const;
    bool setKeyData(TRVPropertyListNode& node, const QVariant& value);
    bool setValueData(TRVPropertyListNode& node, const QVariant& value);
    void setNodeValue(TRVPropertyListNode& node, const PlistValue& value);
    void remapPersistentIndexes();

    void nodeDidChange(const TRVPropertyListNodeChangeNotification& n);
    void childrenWillChange(const TRVPropertyListNodeChildrenWillChangeNotification& n);
    void childrenDidChange(const TRVPropertyListNodeChildrenDidChangeNotification& n);

    std::shared_ptr<TRVPropertyListNode> root_;
    bool showsTime_ = false;
    QLocale locale_;
    ManagedPredicate managed_;
    std::vector<PendingReplacement> pending_;
    // While rows are announced after the node already changed, the count the views still expect.
    const TRVPropertyListNode* countOverrideNode_ = nullptr;
    int countOverride_ = 0;
    DragDropHandlers dragDrop_;
    const char* dragDropItemType_ = "";
    Subscription changeSubscription_, willChangeSubscription_, didChangeSubscription_;
};

}  // namespace orv
