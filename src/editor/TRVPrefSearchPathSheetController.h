#pragma once
// The search path sheet of an editor window that presents a preference file: a snapshot of the
// domain's effective settings, each first-level entry with the source in the search path that
// supplies it. Entries of the presented file are bold; the file behind any other file-based
// entry opens with "Follow"; a first-level entry from elsewhere can be copied into the presented
// file, to override there what is inherited. The sheet has its own find bar over keys and values.

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTreeView>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/TRVPropertyListFindAtom.h"
#include "editor/TRVTextFinder.h"
#include "model/PlistValue.h"

class QModelIndex;
class QAbstractItemModel;

namespace orv {

class PreferenceDomain;
class TRVPropertyListNode;
class TRVPropertyListSearchPathEnrichedNode;
class TRVPropertyListWindowController;

class TRVPrefSearchPathSheetController : public QObject, public TRVTextFinderClient {
    Q_OBJECT
public:
    // The outline's columns.
    enum Column { KeyColumn = 0, TypeColumn, ValueColumn, SourceColumn, FollowColumn, ColumnCount };

    explicit TRVPrefSearchPathSheetController(QObject* parent = nullptr);
    ~TRVPrefSearchPathSheetController() override;

    // Takes a new snapshot of the domain's effective settings and shows it as a sheet on the
    // parent's window; nothing without a domain or a parent.
    void openSheetModalForSearchPathOfDomain(const PreferenceDomain* domain, TRVPropertyListWindowController* parent);
    void closePreferenceSearchPathSheet();

    bool isParentAnyUser() const { return isParentAnyUser_; }
    bool isParentAnyHost() const { return isParentAnyHost_; }
    bool isParentGlobal() const { return isParentGlobal_; }
    // None while the sheet is closed.
    TRVPropertyListSearchPathEnrichedNode* searchPathRoot() const { return searchPathRoot_.get(); }

    TRVPropertyListSearchPathEnrichedNode* selectedSearchPathNode() const;
    // Selects the entry and reveals it; none clears the selection.
    void selectNode(const TRVPropertyListNode* node);
    // Whether the entry comes from the very file the editor window presents; firstLevel tells
    // whether it is a first-level entry of the effective settings.
    bool isShownFileSourceOfProxy(const TRVPropertyListNode* node, bool* firstLevelDictionaryElement = nullptr) const;
    // The entry's file can be opened: it has one, and it is not the presented file.
    bool showsFollowButton(const TRVPropertyListNode* node) const;
    bool canSelectedItemBeTransferred() const;

    // "Follow": opens the selected entry's source file as a document; beeps when it cannot.
    void openFileForSelectedEntry();
    // Asks, then copies the selected first-level entry into the presented file.
    void transferEntryToDomain();

    // ---- find ----
    TRVTextFinder* textFinder() const { return textFinder_; }
    const std::vector<TRVPropertyListFindAtom>& findAtomList() const { return findAtomList_; }
    void rebuildFindAtomList();
    void performTextFinderAction(int tag);
    std::uint64_t stringLength() override;
    QString stringAtIndex(std::uint64_t index, Range* effectiveRange, bool* endsWithSearchBoundary) override;
    Range firstSelectedRange() override;
    void scrollRangeToVisible(Range range) override;
    bool allowsMultipleSelection() const override { return false; }
    bool hasSelection() const override { return selectedSearchPathNode() != nullptr; }

    // ---- the sheet's parts (tests drive them) ----
    QDialog* window() const { return sheet_; }
    QTreeView* searchPathOutline() const { return searchPathOutline_; }
    QAbstractItemModel* searchPathSettings() const;
    QLabel* searchPathHeadline() const { return searchPathHeadline_; }
    QLabel* searchPathMessage() const { return searchPathMessage_; }
    QLabel* scopeMessage() const { return scopeMessage_; }
    QPushButton* transferButton() const { return transferButton_; }
    QPushButton* closeButton() const { return closeButton_; }
    // The outline row of an entry; invalid for one that is not shown.
    QModelIndex indexForNode(const TRVPropertyListNode* node, int column = KeyColumn) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadWindow(QWidget* parentWindow);
    void reloadOutline();
    void outlineViewSelectionDidChange();
    void copyEntryIntoPresentedFile(const std::string& key, const PlistValue& value);
    void showSheet();

    bool isParentAnyUser_ = false;
    bool isParentAnyHost_ = false;
    bool isParentGlobal_ = false;
    // Whether the engine recognised the presented file at the last opening; without that no
    // entry can be said to come from it.
    bool isParentRecognised_ = false;
    std::filesystem::path presentedFileURL_;
    std::shared_ptr<TRVPropertyListSearchPathEnrichedNode> searchPathRoot_;
    // Whether a source file is the presented file, by the source's path; reset with each snapshot.
    mutable std::unordered_map<std::string, bool> sameFileAsPresented_;
    QPointer<TRVPropertyListWindowController> parentController_;
    TRVTextFinder* textFinder_ = nullptr;
    std::vector<TRVPropertyListFindAtom> findAtomList_;

    QPointer<QDialog> sheet_;
    QPointer<QLabel> searchPathHeadline_;
    QPointer<QLabel> searchPathMessage_;
    QPointer<QLabel> scopeMessage_;
    QPointer<QTreeView> searchPathOutline_;
    QPointer<QPushButton> transferButton_;
    QPointer<QPushButton> closeButton_;
    class SettingsModel;
    SettingsModel* model_ = nullptr;
};

}  // namespace orv
