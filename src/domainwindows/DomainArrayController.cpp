#include "domainwindows/DomainArrayController.h"

#include <QLineEdit>
#include <algorithm>

#include "editor/EditorIcons.h"

namespace orv {

DomainArrayController::DomainArrayController(QObject* parent) : QAbstractTableModel(parent) {}

DomainArrayController::Row DomainArrayController::makeRow(PreferenceDomain domain) {
    Row row{std::make_shared<const PreferenceDomain>(std::move(domain)), {}, {}};
    row.name = QString::fromStdString(row.domain->domainName());
    row.application = QString::fromStdString(row.domain->localizedApplicationName());
    return row;
}

void DomainArrayController::setContent(std::vector<PreferenceDomain> domains) {
    beginResetModel();
    content_.clear();
    content_.reserve(domains.size());
    for (PreferenceDomain& domain : domains)
        content_.push_back(makeRow(std::move(domain)));
    rearrange();
    endResetModel();
}

bool DomainArrayController::matches(const Row& row) const {
    if (searchString_.isEmpty())
        return true;
    return row.name.contains(searchString_, Qt::CaseInsensitive) ||
           row.application.contains(searchString_, Qt::CaseInsensitive);
}

bool DomainArrayController::matchesSearchString(const PreferenceDomain& domain) const {
    if (searchString_.isEmpty())
        return true;
    return QString::fromStdString(domain.domainName()).contains(searchString_, Qt::CaseInsensitive) ||
           QString::fromStdString(domain.localizedApplicationName()).contains(searchString_, Qt::CaseInsensitive);
}

bool DomainArrayController::arrangedBefore(std::size_t a, std::size_t b) const {
    if (sortColumn_ < 0)
        return a < b;
    const Row& ra = content_[a];
    const Row& rb = content_[b];
    const QString& ka = sortColumn_ == ApplicationColumn ? ra.application : ra.name;
    const QString& kb = sortColumn_ == ApplicationColumn ? rb.application : rb.name;
    int order = ka.compare(kb, Qt::CaseInsensitive);
    if (order == 0)
        return a < b;  // equal keys keep the content's order
    return sortOrder_ == Qt::AscendingOrder ? order < 0 : order > 0;
}

void DomainArrayController::rearrange() {
    arranged_.clear();
    arranged_.reserve(content_.size());
    for (std::size_t i = 0; i < content_.size(); ++i)
        if (matches(content_[i]))
            arranged_.push_back(i);
    if (sortColumn_ >= 0)
        std::stable_sort(arranged_.begin(), arranged_.end(),
                         [this](std::size_t a, std::size_t b) { return arrangedBefore(a, b); });
}

void DomainArrayController::setSearchString(const QString& text) {
    if (text == searchString_)
        return;
    beginResetModel();
    searchString_ = text;
    rearrange();
    endResetModel();
}

void DomainArrayController::search(QObject* sender) {
    if (auto* field = qobject_cast<QLineEdit*>(sender))
        setSearchString(field->text());
}

void DomainArrayController::insertObject(PreferenceDomain domain, std::size_t contentIndex) {
    contentIndex = std::min(contentIndex, content_.size());
    // Every arranged position at or after the new one moves down by one.
    for (std::size_t& index : arranged_)
        if (index >= contentIndex)
            ++index;
    content_.insert(content_.begin() + static_cast<std::ptrdiff_t>(contentIndex), makeRow(std::move(domain)));
    if (!matches(content_[contentIndex]))
        return;
    const auto at = std::lower_bound(arranged_.begin(), arranged_.end(), contentIndex,
                                     [this](std::size_t a, std::size_t b) { return arrangedBefore(a, b); });
    const int row = static_cast<int>(at - arranged_.begin());
    beginInsertRows({}, row, row);
    arranged_.insert(at, contentIndex);
    endInsertRows();
}

void DomainArrayController::removeObjectAtContentIndex(std::size_t contentIndex) {
    if (contentIndex >= content_.size())
        return;
    if (const auto row = arrangedRowOfContentIndex(contentIndex)) {
        beginRemoveRows({}, *row, *row);
        arranged_.erase(arranged_.begin() + *row);
        endRemoveRows();
    }
    content_.erase(content_.begin() + static_cast<std::ptrdiff_t>(contentIndex));
    for (std::size_t& index : arranged_)
        if (index > contentIndex)
            --index;
}

const PreferenceDomain* DomainArrayController::arrangedObject(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= arranged_.size())
        return nullptr;
    return content_[arranged_[static_cast<std::size_t>(row)]].domain.get();
}

std::shared_ptr<const PreferenceDomain> DomainArrayController::arrangedHandle(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= arranged_.size())
        return nullptr;
    return content_[arranged_[static_cast<std::size_t>(row)]].domain;
}

std::optional<int> DomainArrayController::arrangedRowOfContentIndex(std::size_t contentIndex) const {
    if (sortColumn_ < 0) {
        const auto at = std::lower_bound(arranged_.begin(), arranged_.end(), contentIndex);
        if (at != arranged_.end() && *at == contentIndex)
            return static_cast<int>(at - arranged_.begin());
        return std::nullopt;
    }
    const auto at = std::find(arranged_.begin(), arranged_.end(), contentIndex);
    if (at == arranged_.end())
        return std::nullopt;
    return static_cast<int>(at - arranged_.begin());
}

int DomainArrayController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(arranged_.size());
}

int DomainArrayController::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QIcon DomainArrayController::iconForRow(int row) const {
    const PreferenceDomain* domain = arrangedObject(row);
    if (!domain)
        return {};
    const QString key = domain->icon() ? QString::fromStdString(*domain->icon()) : QString();
    // Made on first demand, so rows that are never shown never load their images.
    auto cached = icons_.constFind(key);
    if (cached != icons_.cend())
        return *cached;
    const QIcon icon = EditorIcons::applicationIcon(key);
    icons_.insert(key, icon);
    return icon;
}

QVariant DomainArrayController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(arranged_.size()))
        return {};
    const Row& row = content_[arranged_[static_cast<std::size_t>(index.row())]];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return index.column() == NameColumn ? row.name : row.application;
        case Qt::DecorationRole:
            if (index.column() == NameColumn)
                return iconForRow(index.row());
            return {};
        case Qt::ToolTipRole:
            if (row.domain->isInSandboxContainer())
                return tr("%1 keeps its settings in its sandbox container.").arg(row.name);
            return {};
        default:
            return {};
    }
}

QVariant DomainArrayController::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? tr("Domain") : tr("Application");
}

Qt::ItemFlags DomainArrayController::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DomainArrayController::sort(int column, Qt::SortOrder order) {
    const bool same = (column == NameColumn && order == Qt::AscendingOrder && sortColumn_ < 0) ||
                      (column == sortColumn_ && order == sortOrder_);
    if (same)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::size_t> contentOfBefore;
    contentOfBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        contentOfBefore.push_back(arranged_[static_cast<std::size_t>(index.row())]);
    // The content is kept sorted by name: that order needs no sorting of its own.
    const bool contentOrder = column < 0 || column >= ColumnCount || (column == NameColumn && order == Qt::AscendingOrder);
    sortColumn_ = contentOrder ? -1 : column;
    sortOrder_ = order;
    rearrange();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto row = arrangedRowOfContentIndex(contentOfBefore[static_cast<std::size_t>(i)]);
        after.push_back(row ? index(*row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace orv
