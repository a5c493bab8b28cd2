/*
 * Builds a property-list node tree from a search-path-enriched list, in which a value may be
 * wrapped together with the source that supplied it. build strips the wrappers and records the
 * innermost source. Plain values go to the base node's content builder. For arrays and
 * dictionaries, it sets empty content of the right size and then builds and appends each child
 * recursively, and any failing child fails the whole tree. Depth counts both wrapper layers and
 * nesting, and kMaxPlistNestingDepth caps it.
 */
#include "engine/TRVPropertyListSearchPathEnrichedNode.h"

#include "model/PlistLimits.h"

namespace orv {

std::shared_ptr<TRVPropertyListSearchPathEnrichedNode>
TRVPropertyListSearchPathEnrichedNode::initWithSearchPathEnrichedPropertyList(
    const SearchPathEnrichedPropertyList& list) {
    auto node = std::make_shared<TRVPropertyListSearchPathEnrichedNode>();
    // A failure anywhere yields null rather than a partial tree.
    if (!node->build(list, 0))
        return nullptr;
    return node;
}

std::shared_ptr<TRVPropertyListNode> TRVPropertyListSearchPathEnrichedNode::makeChildNode() const {
    // Children made by the base class are of this enriched type, so they can carry a source too.
    return std::make_shared<TRVPropertyListSearchPathEnrichedNode>();
}

bool TRVPropertyListSearchPathEnrichedNode::build(const SearchPathEnrichedPropertyList& list, int depth) {
    if (depth > kMaxPlistNestingDepth)
        return false;
    const SearchPathEnrichedPropertyList* current = &list;
    // A wrapped value may wrap another; the innermost source is the one that supplied it.
    while (const auto* wrapped = current->wrapped()) {
        if (!wrapped->value)
            return false;
        // This is overwritten at each layer, so the last, innermost wrapper's source is the one
        // kept.
        source_ = wrapped->source;
        current = wrapped->value.get();
        // Each wrapper layer counts against the cap, so a long chain of wrappers cannot get past
        // it.
        if (++depth > kMaxPlistNestingDepth)
            return false;
    }
    if (const PlistValue* plain = current->plain())
        return buildContent(*plain, false);  // nested plain values get nodes without a source

    auto buildChild = [depth](const SearchPathEnrichedPropertyList& item) {
        auto child = std::make_shared<TRVPropertyListSearchPathEnrichedNode>();
        return child->build(item, depth + 1) ? child : nullptr;
    };
    if (const auto* items = current->arrayItems()) {
        setContentWhileBuilding(NodeContent::emptyArray(items->size()));
        for (const auto& item : *items) {
            auto child = buildChild(item);
            // A child that fails to build or cannot be appended aborts the whole build.
            if (!child || !appendChildWhileBuilding(std::move(child)))
                return false;
        }
        return true;
    }
    // Anything that is neither plain nor an array is handled as a dictionary.
    const auto* entries = current->dictionaryEntries();
    setContentWhileBuilding(NodeContent::emptyDictionary(entries->size()));
    for (const auto& [key, item] : *entries) {
        auto child = buildChild(item);
        // Appending under the entry's key is what rejects a key named twice.
        if (!child || !appendChildWhileBuilding(std::move(child), key))
            return false;
    }
    return true;
}

}  // namespace orv
