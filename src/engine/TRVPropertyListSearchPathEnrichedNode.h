#pragma once
// The node of the search path sheet's tree: a property-list node that also carries the
// search-path source its value came from. It lives in the engine layer because the source is
// an engine type; the tree itself behaves as any node tree.

#include <memory>

#include "engine/PreferenceSearchPathSource.h"
#include "engine/SearchPathEnrichedPropertyList.h"
#include "model/TRVPropertyListNode.h"

namespace orv {

class TRVPropertyListSearchPathEnrichedNode : public TRVPropertyListNode {
public:
    TRVPropertyListSearchPathEnrichedNode() = default;

    // Builds the tree as initWithPropertyList does without substitution, except that a wrapped
    // value is first unwrapped: its source becomes the node's and its value is built. Children
    // are built the same way, so each nested value carries its own source, and a plain one
    // none. None when a value (a null marker among them) cannot be a node, or a dictionary
    // names a key twice.
    static std::shared_ptr<TRVPropertyListSearchPathEnrichedNode> initWithSearchPathEnrichedPropertyList(
        const SearchPathEnrichedPropertyList& list);

    // Read-only: set while building.
    const PreferenceSearchPathSourceRef& source() const { return source_; }

protected:
    const char* className() const override { return "TRVPropertyListSearchPathEnrichedNode"; }
    std::shared_ptr<TRVPropertyListNode> makeChildNode() const override;

private:
    bool build(const SearchPathEnrichedPropertyList& list, int depth);

    PreferenceSearchPathSourceRef source_;
};

}  // namespace orv
