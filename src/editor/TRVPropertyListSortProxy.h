#pragma once
// The outline's arranged order: the document's own order until a column is sorted, then the
// entries of every container sorted by that column (keys and texts case-insensitively and with
// numbers read as numbers, numbers, dates and booleans by value, containers by their count).

#include <QCollator>
#include <QSortFilterProxyModel>

namespace orv {

class TRVPropertyListSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TRVPropertyListSortProxy(QObject* parent = nullptr);

    // A column sort is in effect (the tree controller has sort descriptors).
    bool isSorted() const { return sortColumn() >= 0; }
    // Back to the document's own order.
    void clearSort();
    // The source's answer: the base class says no for a container without rows, which could then
    // never be opened to add its first entry.
    bool hasChildren(const QModelIndex& parent = {}) const override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator collator_;
};

}  // namespace orv
