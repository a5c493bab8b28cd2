#pragma once
// The editor's outline: a tree view whose rows are entries and whose cells are the key, type
// and value of each, all reachable from the keyboard. Left and Right move the current cell
// between the columns (in the key column Left and Right still collapse and expand); Enter and
// F2 edit the current cell; while editing, Tab and Shift+Tab commit and move on through key,
// type and value to the next row and back, skipping cells that cannot be edited; Shift+F10
// and the Menu key open the context menu of the current entry.

#include <QTreeView>

namespace orv {

class PropertyListOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit PropertyListOutlineView(QWidget* parent = nullptr);

    // The columns the current cell moves between (key, type, value).
    static constexpr int kFirstColumn = 0;
    static constexpr int kLastColumn = 2;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Drags the selected entries; the entries a move takes away are removed by the drop itself.
    void startDrag(Qt::DropActions supportedActions) override;
    // Entries from another window are copied, never moved away from it.
    void dragMoveEvent(QDragMoveEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    // The next (or previous) editable cell in reading order: along the row, then the next row.
    QModelIndex nextEditableCell(const QModelIndex& from, bool forward) const;
    void setCurrentCell(const QModelIndex& index);
};

}  // namespace orv
