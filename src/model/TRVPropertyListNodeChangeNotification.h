#pragma once
// The notifications a node posts on the default notification centre, with the node as sender.
//
// TRVPropertyListNodeChangeNotification announces every change of a node's content, key or
// children; the document records its inverse for undo. An insertion is posted after the child
// went in; a removal before the child goes out (isPrior), so the child can still be read at its
// position; a replacement after the change, with the old and new key or content.
//
// The will/did pair brackets every change of a node's children (insertion, removal, content
// replacement, sort) so an item model can call beginInsertRows/endInsertRows,
// beginRemoveRows/endRemoveRows or layoutAboutToBeChanged/layoutChanged around it. For a
// removal the order is: change notification (prior), will change, removal, did change.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/NodeContent.h"

namespace orv {

class TRVPropertyListNode;

// The change kinds of key-value observation.
enum class TRVKeyValueChangeKind : int {
    Insertion = 2,
    Removal = 3,
    Replacement = 4,
};

inline constexpr const char* kTRVPropertyListNodeKeyPathKey = "key";
inline constexpr const char* kTRVPropertyListNodeKeyPathContent = "content";

struct TRVPropertyListNodeChangeNotification {
    TRVPropertyListNode* node = nullptr;  // the sender: for insertions and removals the container
    TRVKeyValueChangeKind kind = TRVKeyValueChangeKind::Replacement;
    std::optional<std::uint64_t> index;          // insertion, removal: the one child position
    std::shared_ptr<TRVPropertyListNode> child;  // insertion, removal: the child at that position
    // Replacement: "key" or "content" (the user info's TRVPropertyListNodeKeyValueChangeKeyPathKey).
    std::string keyPath;
    // Replacement: for "key" the keys as string values, for "content" the contents.
    NodeContent oldValue;
    NodeContent newValue;
    bool isPrior = false;  // true for removals only
};

struct TRVPropertyListNodeChildrenWillChangeNotification {
    TRVPropertyListNode* node = nullptr;
    TRVKeyValueChangeKind kind = TRVKeyValueChangeKind::Replacement;
    std::optional<std::uint64_t> index;  // insertion, removal; none for a replacement of all children
    std::uint64_t count = 1;             // removal: the children from index on that go at once
};

struct TRVPropertyListNodeChildrenDidChangeNotification {
    TRVPropertyListNode* node = nullptr;
    TRVKeyValueChangeKind kind = TRVKeyValueChangeKind::Replacement;
    std::optional<std::uint64_t> index;
    std::uint64_t count = 1;
};

}  // namespace orv
