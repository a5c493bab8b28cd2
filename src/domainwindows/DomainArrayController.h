#pragma once
// The rows of the domain list: every listed domain (the content, kept sorted by name without
// regard to case) and the ones the filter keeps (the arranged objects), in the order of the
// table's sort column when one is chosen. Icons are made only for rows that are shown.

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "engine/PreferenceDomain.h"

class QObject;

namespace orv {

class DomainArrayController : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ApplicationColumn = 1, ColumnCount = 2 };

    explicit DomainArrayController(QObject* parent = nullptr);

    // ---- content ----
    void setContent(std::vector<PreferenceDomain> domains);
    std::size_t contentCount() const { return content_.size(); }
    const PreferenceDomain& contentObject(std::size_t index) const { return *content_[index].domain; }
    // Inserts at the content position (the caller keeps the content sorted).
    void insertObject(PreferenceDomain domain, std::size_t contentIndex);
    void removeObjectAtContentIndex(std::size_t contentIndex);

    // ---- filter ----
    const QString& searchString() const { return searchString_; }
    void setSearchString(const QString& text);
    // Takes the text of a search field (a QLineEdit); any other sender is ignored.
    void search(QObject* sender);
    // Whether the filter keeps the domain: the text occurs in its name or, failing that, in its
    // application's name, without regard to case.
    bool matchesSearchString(const PreferenceDomain& domain) const;

    // ---- arranged objects ----
    std::size_t arrangedCount() const { return arranged_.size(); }
    const PreferenceDomain* arrangedObject(int row) const;
    // The row's descriptor itself: the inspector tells a new descriptor from the one it shows.
    std::shared_ptr<const PreferenceDomain> arrangedHandle(int row) const;
    std::size_t contentIndexOfArrangedRow(int row) const { return arranged_[static_cast<std::size_t>(row)]; }
    // The arranged row of a content position; none when the filter hides it.
    std::optional<int> arrangedRowOfContentIndex(std::size_t contentIndex) const;

    // ---- the table ----
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A sort column of the table; -1 goes back to the content's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QIcon iconForRow(int row) const;
    // How many icons were made so far: one per icon file, and one shared by rows without one.
    std::size_t loadedIconCount() const { return static_cast<std::size_t>(icons_.size()); }

private:
    struct Row {
        std::shared_ptr<const PreferenceDomain> domain;
        QString name;
        QString application;
    };
    static Row makeRow(PreferenceDomain domain);
    bool matches(const Row& row) const;
    bool arrangedBefore(std::size_t a, std::size_t b) const;
    void rearrange();

    std::vector<Row> content_;
    std::vector<std::size_t> arranged_;
    QString searchString_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    mutable QHash<QString, QIcon> icons_;
};

}  // namespace orv
