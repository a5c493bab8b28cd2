#include "domainwindows/FindResultsModel.h"

#include <QFont>

namespace orv {

// A domain line's internal id is 0; an entry line's is its domain's row + 1.

FindResultsModel::FindResultsModel(QObject* parent) : QAbstractItemModel(parent) {}

void FindResultsModel::setFindResults(std::vector<TRVFindResultNode> results) {
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
}

void FindResultsModel::appendFindResult(TRVFindResultNode node) {
    const int row = static_cast<int>(results_.size());
    beginInsertRows({}, row, row);
    results_.push_back(std::move(node));
    endInsertRows();
}

const TRVFindResultNode* FindResultsModel::nodeAt(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return nullptr;
    if (index.internalId() == 0)
        return index.row() < static_cast<int>(results_.size()) ? &results_[static_cast<std::size_t>(index.row())]
                                                               : nullptr;
    const std::size_t domain = static_cast<std::size_t>(index.internalId() - 1);
    if (domain >= results_.size() || !results_[domain].children)
        return nullptr;
    const auto& children = *results_[domain].children;
    return index.row() < static_cast<int>(children.size()) ? &children[static_cast<std::size_t>(index.row())]
                                                           : nullptr;
}

QModelIndex FindResultsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(results_.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(results_.size()))
        return {};
    const TRVFindResultNode& domain = results_[static_cast<std::size_t>(parent.row())];
    if (!domain.children || row >= static_cast<int>(domain.children->size()))
        return {};
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex FindResultsModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int FindResultsModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(results_.size());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    const TRVFindResultNode* domain = nodeAt(parent);
    return domain && domain->children ? static_cast<int>(domain->children->size()) : 0;
}

int FindResultsModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant FindResultsModel::data(const QModelIndex& index, int role) const {
    const TRVFindResultNode* node = nodeAt(index);
    if (!node)
        return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return index.column() == KeyColumn ? node->keyDescription : node->valueDescription;
        case Qt::ToolTipRole:
            if (node->associatedURL)
                return QString::fromStdString(node->associatedURL->string());
            return {};
        case Qt::FontRole:
            if (index.internalId() == 0) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        default:
            return {};
    }
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == KeyColumn ? tr("Domain and Key") : tr("Value");
}

Qt::ItemFlags FindResultsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace orv
