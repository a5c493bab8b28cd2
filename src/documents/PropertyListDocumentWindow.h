#pragma once
// What the property-list editor window offers its document. The editor's window controller
// implements it; documents are tested against RecordingPropertyListWindow without any window.

#include <QString>
#include <QVariant>
#include <cstddef>
#include <optional>
#include <vector>

namespace orv {

class TRVPropertyListNode;

class PropertyListDocumentWindow {
public:
    // Index paths as the node tree uses them: the root is {0}.
    using IndexPath = std::vector<std::size_t>;

    virtual ~PropertyListDocumentWindow() = default;

    virtual bool isPresentingPreferenceFile() const = 0;
    virtual bool canAdd() const = 0;
    virtual void invalidateFindAtoms() = 0;
    // A notice to show as a sheet once the window has loaded.
    virtual void enqueueOpeningOfModalSheetWithMessage(const QString& message, const QString& informationalMessage) = 0;

    // The outline's selection (empty: nothing selected) and the path of a node as the outline
    // arranges it (none when the outline does not show it).
    virtual IndexPath selectionIndexPath() const = 0;
    virtual void setSelectionIndexPath(const IndexPath& path) = 0;
    virtual std::optional<IndexPath> arrangedIndexPathForProxyOrNode(const TRVPropertyListNode& node) const = 0;

    // 0: the document's own order; 1: sorted by the outline's column sort descriptors.
    virtual unsigned propertyListSortOrder() const = 0;
    virtual void setPropertyListSortOrder(unsigned order) = 0;
    // The outline's column sort descriptors, in a form of the window's choosing.
    virtual QVariant sortDescriptors() const = 0;
    virtual void setSortDescriptors(const QVariant& descriptors) = 0;
};

}  // namespace orv
