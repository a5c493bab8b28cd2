#include "editor/TRVPropertyListItemDelegate.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "editor/DataFormatterValidator.h"
#include "editor/TRVPropertyListItemModel.h"
#include "editor/ValueFormatting.h"
#include "model/TRVPropertyListValueType.h"

namespace orv {

namespace {
using Type = TRVPropertyListValueType;

Type typeOf(const QModelIndex& index) {
    return static_cast<Type>(index.data(TRVPropertyListItemModel::NodeTypeRole).toInt());
}
}  // namespace

TRVPropertyListItemDelegate::TRVPropertyListItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TRVPropertyListItemDelegate::commitOnActivation(QComboBox* box) const {
    connect(box, &QComboBox::activated, this, [this, box] {
        auto* self = const_cast<TRVPropertyListItemDelegate*>(this);
        emit self->commitData(box);
        emit self->closeEditor(box);
    });
}

QWidget* TRVPropertyListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const {
    switch (index.column()) {
        case TRVPropertyListItemModel::TypeColumn: {
            auto* box = new QComboBox(parent);
            for (int i = 0; i < ValueFormatting::kTypeMenuCount; ++i) {
                if (i == ValueFormatting::kTypeMenuSeparatorIndex)
                    box->insertSeparator(i);
                else
                    box->addItem(ValueFormatting::typeMenuTitle(i));
            }
            // A chosen type of a value that can be typed leads on to that value, as Tab does.
            const QPersistentModelIndex value = index.siblingAtColumn(TRVPropertyListItemModel::ValueColumn);
            connect(box, &QComboBox::activated, this, [this, box, value] {
                auto* self = const_cast<TRVPropertyListItemDelegate*>(this);
                emit self->commitData(box);
                const bool next = value.isValid() && (value.flags() & Qt::ItemIsEditable);
                emit self->closeEditor(box, next ? EditNextItem : NoHint);
            });
            // The menu opens at once, from the keyboard as from the mouse.
            QMetaObject::invokeMethod(
                box,
                [box] {
                    if (box->isVisible())
                        box->showPopup();
                },
                Qt::QueuedConnection);
            return box;
        }
        case TRVPropertyListItemModel::ValueColumn:
            return createValueEditor(parent, index);
        default:
            return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

QWidget* TRVPropertyListItemDelegate::createValueEditor(QWidget* parent, const QModelIndex& index) const {
    switch (typeOf(index)) {
        case Type::Boolean: {
            auto* box = new QComboBox(parent);
            box->addItem(ValueFormatting::booleanTitle(false));
            box->addItem(ValueFormatting::booleanTitle(true));
            commitOnActivation(box);
            return box;
        }
        case Type::Data: {
            auto* edit = new QLineEdit(parent);
            edit->setValidator(new DataFormatterValidator(edit));
            return edit;
        }
        case Type::Date: {
            auto* edit = new QDateTimeEdit(parent);
            edit->setDisplayFormat(ValueFormatting::datePattern(showsTime_));
            edit->setCalendarPopup(true);
            edit->setTimeSpec(Qt::LocalTime);
            return edit;
        }
        case Type::Real: {
            auto* edit = new QLineEdit(parent);
            // Digits, signs, separators and an exponent; the number itself is read on commit.
            static const QRegularExpression number(QStringLiteral("[-+0-9.,'\\s\u00a0\u202feE]*"));
            edit->setValidator(new QRegularExpressionValidator(number, edit));
            return edit;
        }
        case Type::String:
            if (index.data(Qt::EditRole).toString().contains(QLatin1Char('\n'))) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setTabChangesFocus(true);
                return edit;
            }
            return new QLineEdit(parent);
        default:
            return new QLineEdit(parent);
    }
}

void TRVPropertyListItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        box->setCurrentIndex(value.metaType().id() == QMetaType::Bool ? (value.toBool() ? 1 : 0) : value.toInt());
        return;
    }
    if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(editor)) {
        dateEdit->setDateTime(value.toDateTime());
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        text->setPlainText(value.toString());
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const QString text = index.column() == TRVPropertyListItemModel::ValueColumn && typeOf(index) == Type::Real
                                 ? ValueFormatting::decimalText(value.toDouble())
                                 : value.toString();
        if (auto* validator = qobject_cast<DataFormatterValidator*>(const_cast<QValidator*>(line->validator())))
            validator->setOriginalText(text);
        line->setText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TRVPropertyListItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                               const QModelIndex& index) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (index.column() == TRVPropertyListItemModel::TypeColumn)
            model->setData(index, box->currentIndex());
        else
            model->setData(index, box->currentIndex() == 1);
        return;
    }
    if (auto* dateEdit = qobject_cast<QDateTimeEdit*>(editor)) {
        if (dateEdit->dateTime() != index.data(Qt::EditRole).toDateTime())
            model->setData(index, dateEdit->dateTime());
        return;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, text->toPlainText());
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // Nothing changed: no edit, so no undo step either.
        const QVariant old = index.data(Qt::EditRole);
        const bool isReal = index.column() == TRVPropertyListItemModel::ValueColumn && typeOf(index) == Type::Real;
        if (line->text() == (isReal ? ValueFormatting::decimalText(old.toDouble()) : old.toString()))
            return;
        model->setData(index, line->text());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void TRVPropertyListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                       const QModelIndex& index) const {
    if (qobject_cast<QPlainTextEdit*>(editor)) {
        QRect r = option.rect;
        r.setHeight(std::max(r.height() * 4, 80));
        editor->setGeometry(r);
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

}  // namespace orv
