#pragma once
// The sheet that deletes several children of one container at once: it lists the container's
// children (key, type, value) and hands back the rows the user selected. The removal itself is
// the editor window's, which looks every node up again by identity when the sheet ends.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "editor/TRVFlatDeletionProxy.h"

class QAbstractItemModel;
class QDialog;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace orv {

class TRVPropertyListNode;

class TRVMultiDeletionSheetController : public QObject {
    Q_OBJECT
public:
    static constexpr int kCancelTag = 0;
    static constexpr int kDeleteTag = 1;

    explicit TRVMultiDeletionSheetController(QObject* parent = nullptr);
    ~TRVMultiDeletionSheetController() override;

    QDialog* window();

    // None once the container is gone.
    std::shared_ptr<TRVPropertyListNode> rootObject() const { return rootObject_.lock(); }
    // Lists the container's children, in its order; nothing for the container already shown.
    void setRootObject(const std::shared_ptr<TRVPropertyListNode>& container);
    const std::vector<TRVFlatDeletionProxy>& containerNodes() const { return containerNodes_; }
    // The nodes of the selected rows, in the order they were selected; vanished ones left out.
    std::vector<std::shared_ptr<TRVPropertyListNode>> selectedNodes() const;

    // Window-modal on the window; didEnd gets the tag of the button that closed the sheet, once.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int returnCode)> didEnd);
    // The buttons' action: ends the sheet with the tag as its return code.
    void closeMultiDeletionSheet(int tag);

    // ---- the sheet's parts (tests drive them) ----
    QTableView* containerNodeTable();
    QLabel* parentKeyField();
    QPushButton* cancelButton();
    QPushButton* deleteButton();

private:
    void loadWindow();
    void selectionDidChange();

    std::weak_ptr<TRVPropertyListNode> rootObject_;
    std::vector<TRVFlatDeletionProxy> containerNodes_;
    QAbstractItemModel* containerNodeModel_ = nullptr;
    QPointer<QDialog> window_;
    QPointer<QTableView> table_;
    QPointer<QLabel> parentKeyField_;
    QPointer<QPushButton> cancelButton_;
    QPointer<QPushButton> deleteButton_;
    std::function<void(int)> didEnd_;
};

}  // namespace orv
