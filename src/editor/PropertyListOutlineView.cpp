#include "editor/PropertyListOutlineView.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

namespace orv {

PropertyListOutlineView::PropertyListOutlineView(QWidget* parent) : QTreeView(parent) {}

void PropertyListOutlineView::setCurrentCell(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // The row stays selected; only the current cell moves.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    viewport()->update();
}

QModelIndex PropertyListOutlineView::nextEditableCell(const QModelIndex& from, bool forward) const {
    if (!from.isValid())
        return {};
    QModelIndex row = from.siblingAtColumn(kFirstColumn);
    int column = from.column();
    for (int guard = 0; guard < 3 * (kLastColumn + 1) * 1000; ++guard) {
        column += forward ? 1 : -1;
        if (column > kLastColumn) {
            row = indexBelow(row);
            column = kFirstColumn;
        } else if (column < kFirstColumn) {
            row = indexAbove(row);
            column = kLastColumn;
        }
        if (!row.isValid())
            return {};
        const QModelIndex cell = row.siblingAtColumn(column);
        if (cell.flags() & Qt::ItemIsEditable)
            return cell;
    }
    return {};
}

QModelIndex PropertyListOutlineView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Tab and Shift+Tab while editing go through the cells of a row before the next row.
    if (action == MoveNext || action == MovePrevious) {
        const QModelIndex next = nextEditableCell(currentIndex(), action == MoveNext);
        return next.isValid() ? next : currentIndex();
    }
    return QTreeView::moveCursor(action, modifiers);
}

void PropertyListOutlineView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool editing = state() == EditingState;
    if (!editing && current.isValid() && modifiers == Qt::NoModifier) {
        switch (event->key()) {
            case Qt::Key_Right:
                if (current.column() < kLastColumn &&
                    !(current.column() == kFirstColumn && model()->hasChildren(current.siblingAtColumn(0)) &&
                      !isExpanded(current.siblingAtColumn(0)))) {
                    setCurrentCell(current.siblingAtColumn(current.column() + 1));
                    event->accept();
                    return;
                }
                break;
            case Qt::Key_Left:
                if (current.column() > kFirstColumn) {
                    setCurrentCell(current.siblingAtColumn(std::min(current.column(), kLastColumn + 1) - 1));
                    event->accept();
                    return;
                }
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (edit(current, EditKeyPressed, event)) {
                    event->accept();
                    return;
                }
                break;
            default:
                break;
        }
    }
    const bool menuKey = event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
    if (!editing && (menuKey || shiftF10)) {
        const QRect cell = current.isValid() ? visualRect(current) : QRect();
        emit customContextMenuRequested(cell.isValid() ? cell.center() : viewport()->rect().center());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void PropertyListOutlineView::startDrag(Qt::DropActions supportedActions) {
    if (!model() || !selectionModel())
        return;
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    QMimeData* data = model()->mimeData(rows);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(supportedActions, Qt::MoveAction);
}

void PropertyListOutlineView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event);
    if (event->isAccepted() && event->source() != this && event->dropAction() == Qt::MoveAction)
        event->setDropAction(Qt::CopyAction);
}

}  // namespace orv
