#pragma once
// The outline's editors: a line edit for keys, the type menu for types, and per value type the
// No/Yes pop-up (booleans), a line edit checked by the data formatter (data), a date and time
// editor in the medium styles (dates), a line edit for decimal numbers (reals), plain line edits
// for integers and texts, and a multi-line editor for texts with line breaks.

#include <QStyledItemDelegate>

class QComboBox;

namespace orv {

class TRVPropertyListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TRVPropertyListItemDelegate(QObject* parent = nullptr);

    // Date editors show the time too.
    void setShowsTimeInDates(bool showsTime) { showsTime_ = showsTime; }
    bool showsTimeInDates() const { return showsTime_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    QWidget* createValueEditor(QWidget* parent, const QModelIndex& index) const;
    // Pop-ups commit as soon as an item is chosen.
    void commitOnActivation(QComboBox* box) const;

    bool showsTime_ = false;
};

}  // namespace orv
