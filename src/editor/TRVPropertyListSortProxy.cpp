#include "editor/TRVPropertyListSortProxy.h"

#include "editor/TRVPropertyListItemModel.h"

namespace orv {

TRVPropertyListSortProxy::TRVPropertyListSortProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(TRVPropertyListItemModel::SortRole);
    setDynamicSortFilter(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
}

void TRVPropertyListSortProxy::clearSort() {
    sort(-1, Qt::AscendingOrder);
}

bool TRVPropertyListSortProxy::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid() || !sourceModel())
        return QSortFilterProxyModel::hasChildren(parent);
    return sourceModel()->hasChildren(mapToSource(parent));
}

bool TRVPropertyListSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = sourceModel()->data(left, sortRole());
    const QVariant b = sourceModel()->data(right, sortRole());
    const bool aText = a.metaType().id() == QMetaType::QString;
    const bool bText = b.metaType().id() == QMetaType::QString;
    if (aText && bText)
        return collator_.compare(a.toString(), b.toString()) < 0;
    // Numbers before texts; missing values first.
    if (aText != bText)
        return bText;
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && b.isValid();
    return a.toDouble() < b.toDouble();
}

}  // namespace orv
