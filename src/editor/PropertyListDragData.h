#pragma once
// What a drag of outline entries carries: the portable info of every dragged entry (its subtree
// as XML, its index path and, in a dictionary, its key), in drag order, archived as a binary
// property list under the application's own drag type. Only this application reads it, and it
// reads it strictly: a foreign program using the type name, a cut archive or a kind that does not
// belong in portable info is refused as a whole.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "model/PlistValue.h"
#include "model/TRVPropertyListNode.h"

namespace orv::PropertyListDragData {

inline constexpr const char* kDragType = "com.veltran.drag.property-list.items";

// The archive of the entries' portable infos; none with a reason when one cannot be archived.
std::optional<QByteArray> archive(const std::vector<const TRVPropertyListNode*>& nodes, QString* error);

// The entries of an archive in drag order; none with a reason when the archive is refused.
std::optional<std::vector<TRVPropertyListSubtree>> unarchive(const QByteArray& bytes, QString* error);

// The deepest nesting of a subtree, counting the node itself as 1.
int depthOf(const TRVPropertyListNode& node);

}  // namespace orv::PropertyListDragData
