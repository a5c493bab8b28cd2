#pragma once
// The find window's result tree over its list of domain nodes: a domain line per domain with
// matches, its entries below. Domains are appended while the search runs.

#include <QAbstractItemModel>
#include <vector>

#include "domainwindows/TRVFindResultNode.h"

namespace orv {

class FindResultsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { KeyColumn = 0, ValueColumn = 1, ColumnCount = 2 };

    explicit FindResultsModel(QObject* parent = nullptr);

    const std::vector<TRVFindResultNode>& findResults() const { return results_; }
    void setFindResults(std::vector<TRVFindResultNode> results);
    void appendFindResult(TRVFindResultNode node);
    // The node of an index (a domain line or an entry line); none for an invalid index.
    const TRVFindResultNode* nodeAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TRVFindResultNode> results_;
};

}  // namespace orv
