#pragma once
// One row of the multiple-deletion sheet: a child of the offered container, seen through a weak
// link. The sheet may outlive the child (the file can be read again while the sheet is open), so
// every value is read at the time it is asked for and a vanished child reads as empty.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace orv {

class TRVPropertyListNode;

class TRVFlatDeletionProxy {
public:
    // None without a node.
    static std::optional<TRVFlatDeletionProxy> init(const std::shared_ptr<TRVPropertyListNode>& node);

    // None once the child is gone.
    std::shared_ptr<TRVPropertyListNode> associatedNode() const { return associatedNode_.lock(); }
    QString key() const;
    // A string as it is; anything else as its text (containers their count, long data cut short).
    QString valueString() const;
    // kNotFound once the child is gone.
    std::uint64_t typeAsMenuIndex() const;

private:
    explicit TRVFlatDeletionProxy(const std::shared_ptr<TRVPropertyListNode>& node) : associatedNode_(node) {}

    std::weak_ptr<TRVPropertyListNode> associatedNode_;
};

}  // namespace orv
