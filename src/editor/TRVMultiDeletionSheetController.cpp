#include "editor/TRVMultiDeletionSheetController.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/ValueFormatting.h"
#include "model/TRVPropertyListNode.h"

namespace orv {

namespace {

enum Column { KeyColumn, TypeColumn, ValueColumn, ColumnCount };

// The rows of the sheet's table: the controller's proxies, read as they are drawn.
class ContainerNodeModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setProxies(const std::vector<TRVFlatDeletionProxy>* proxies) {
        beginResetModel();
        proxies_ = proxies;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !proxies_ ? 0 : static_cast<int>(proxies_->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!proxies_ || !index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
            return {};
        const TRVFlatDeletionProxy& proxy = (*proxies_)[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
            case KeyColumn:
                return proxy.key();
            case TypeColumn:
                return ValueFormatting::typeMenuTitle(static_cast<int>(proxy.typeAsMenuIndex()));
            case ValueColumn:
                return proxy.valueString();
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
            case KeyColumn:
                return TRVMultiDeletionSheetController::tr("Key");
            case TypeColumn:
                return TRVMultiDeletionSheetController::tr("Type");
            case ValueColumn:
                return TRVMultiDeletionSheetController::tr("Value");
            default:
                return {};
        }
    }

private:
    const std::vector<TRVFlatDeletionProxy>* proxies_ = nullptr;
};

}  // namespace

TRVMultiDeletionSheetController::TRVMultiDeletionSheetController(QObject* parent) : QObject(parent) {}

TRVMultiDeletionSheetController::~TRVMultiDeletionSheetController() {
    // A sheet closed by its owner's end answers no one; the table, which reads the proxies while
    // it draws, goes before they do.
    didEnd_ = {};
    delete window_.data();
}

QDialog* TRVMultiDeletionSheetController::window() {
    loadWindow();
    return window_;
}

QTableView* TRVMultiDeletionSheetController::containerNodeTable() {
    loadWindow();
    return table_;
}

QLabel* TRVMultiDeletionSheetController::parentKeyField() {
    loadWindow();
    return parentKeyField_;
}

QPushButton* TRVMultiDeletionSheetController::cancelButton() {
    loadWindow();
    return cancelButton_;
}

QPushButton* TRVMultiDeletionSheetController::deleteButton() {
    loadWindow();
    return deleteButton_;
}

void TRVMultiDeletionSheetController::loadWindow() {
    if (window_)
        return;
    window_ = new QDialog;
    window_->setObjectName(QStringLiteral("TRVMultiDeletionSheetController"));
    window_->setWindowTitle(tr("Delete Several Entries"));
    window_->resize(560, 400);
    auto* layout = new QVBoxLayout(window_);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(tr("Select the entries to delete from:"), window_));
    parentKeyField_ = new QLabel(window_);
    parentKeyField_->setObjectName(QStringLiteral("parentKeyField"));
    parentKeyField_->setTextFormat(Qt::PlainText);
    QFont bold = parentKeyField_->font();
    bold.setBold(true);
    parentKeyField_->setFont(bold);
    heading->addWidget(parentKeyField_, 1);
    layout->addLayout(heading);

    auto* model = new ContainerNodeModel(window_);
    containerNodeModel_ = model;
    table_ = new QTableView(window_);
    table_->setObjectName(QStringLiteral("containerNodeTable"));
    table_->setModel(model);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows as dense as the outline's, not the table's roomy default.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->resizeSection(KeyColumn, 180);
    table_->horizontalHeader()->resizeSection(TypeColumn, 90);
    table_->horizontalHeader()->setStretchLastSection(true);
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TRVMultiDeletionSheetController::selectionDidChange);
    layout->addWidget(table_, 1);

    auto* buttons = new QHBoxLayout;
    auto* hint = new QLabel(tr("Ctrl-click or Shift-click to select several entries."), window_);
    hint->setEnabled(false);
    buttons->addWidget(hint, 1);
    cancelButton_ = new QPushButton(tr("Cancel"), window_);
    deleteButton_ = new QPushButton(tr("Delete"), window_);
    // Return deletes only what the user chose: with nothing chosen, no button is the default.
    for (QPushButton* button : {cancelButton_.data(), deleteButton_.data()}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    connect(cancelButton_, &QPushButton::clicked, this, [this] { closeMultiDeletionSheet(kCancelTag); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { closeMultiDeletionSheet(kDeleteTag); });
    layout->addLayout(buttons);

    // Escape and the window's close button answer Cancel (QDialog::Rejected is 0).
    connect(window_, &QDialog::finished, this, [this](int result) {
        if (auto didEnd = std::exchange(didEnd_, {}))
            didEnd(result);
    });
    selectionDidChange();
}

void TRVMultiDeletionSheetController::setRootObject(const std::shared_ptr<TRVPropertyListNode>& container) {
    if (container == rootObject_.lock() && !rootObject_.expired())
        return;
    loadWindow();
    rootObject_ = container;
    std::vector<TRVFlatDeletionProxy> proxies;
    if (container) {
        const std::uint64_t count = container->countOfChildren();
        proxies.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i)
            if (auto proxy = TRVFlatDeletionProxy::init(container->objectInChildrenAtIndex(i)))
                proxies.push_back(std::move(*proxy));
    }
    static_cast<ContainerNodeModel*>(containerNodeModel_)->setProxies(nullptr);
    containerNodes_ = std::move(proxies);
    static_cast<ContainerNodeModel*>(containerNodeModel_)->setProxies(&containerNodes_);
    parentKeyField_->setText(container ? QString::fromStdString(container->key()) : QString());
    selectionDidChange();
}

std::vector<std::shared_ptr<TRVPropertyListNode>> TRVMultiDeletionSheetController::selectedNodes() const {
    std::vector<std::shared_ptr<TRVPropertyListNode>> nodes;
    if (!table_)
        return nodes;
    // Rows are selected whole, so the ranges' rows are the answer; selectedRows() would test every
    // row against every range, which takes seconds for thousands of single-row ranges.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : table_->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    nodes.reserve(rows.size());
    for (const int row : rows) {
        if (row < 0 || static_cast<std::size_t>(row) >= containerNodes_.size())
            continue;
        if (auto node = containerNodes_[static_cast<std::size_t>(row)].associatedNode())
            nodes.push_back(std::move(node));
    }
    return nodes;
}

void TRVMultiDeletionSheetController::beginSheetModalForWindow(QWidget* window,
                                                               std::function<void(int returnCode)> didEnd) {
    loadWindow();
    didEnd_ = std::move(didEnd);
    if (window && window_->parentWidget() != window)
        window_->setParent(window, Qt::Dialog);
    window_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    table_->setFocus();
    window_->open();
}

void TRVMultiDeletionSheetController::closeMultiDeletionSheet(int tag) {
    if (window_)
        window_->done(tag);
}

void TRVMultiDeletionSheetController::selectionDidChange() {
    if (deleteButton_ && table_)
        deleteButton_->setDefault(table_->selectionModel()->hasSelection());
}

}  // namespace orv
