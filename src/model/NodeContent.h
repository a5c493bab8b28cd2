#pragma once
// What a node holds: a scalar value, a list of child nodes, or an ordered dictionary from key to
// child node. Containers are shared handles, so a content taken from a notification names the
// very list or dictionary the node held (the undo of a type change or a sort puts it back).

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "model/PlistValue.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListValueType.h"

namespace orv {

class TRVPropertyListNode;

using TRVPropertyListNodeArray = std::vector<std::shared_ptr<TRVPropertyListNode>>;
using TRVPropertyListNodeDictionary = TRVMutableSortedDictionaryOf<std::shared_ptr<TRVPropertyListNode>>;

class NodeContent {
public:
    NodeContent() = default;  // no value (type 0)
    // A scalar. A plain array or dictionary here is not a content: nodes refuse it.
    NodeContent(PlistValue scalar) : v_(std::move(scalar)) {}  // NOLINT(google-explicit-constructor)
    NodeContent(std::shared_ptr<TRVPropertyListNodeArray> children) : v_(std::move(children)) {}       // NOLINT
    NodeContent(std::shared_ptr<TRVPropertyListNodeDictionary> children) : v_(std::move(children)) {}  // NOLINT

    static NodeContent emptyArray(std::size_t capacity = 0);
    static NodeContent emptyDictionary(std::size_t capacity = 0);

    TRVPropertyListValueType type() const;
    bool isNone() const { return scalar() && scalar()->isNone(); }

    // Exactly one of these is non-null. Read-only: children change only through their node,
    // which keeps their parent links and position caches right.
    const PlistValue* scalar() const { return std::get_if<PlistValue>(&v_); }
    const TRVPropertyListNodeArray* array() const { return mutableArray(); }
    const TRVPropertyListNodeDictionary* dictionary() const { return mutableDictionary(); }

    // A scalar that is a plain container: not a valid node content.
    bool isPlainContainer() const { return scalar() && !isScalarType(scalar()->type()); }

    // Containers are the same object when they are the same list or dictionary; two absent
    // values are the same; scalars are values and never the same object.
    bool isSameObject(const NodeContent& other) const;

    // The number of children (0 for a scalar).
    std::size_t count() const;

    std::string description() const;

private:
    friend class TRVPropertyListNode;
    TRVPropertyListNodeArray* mutableArray() const {
        auto* p = std::get_if<std::shared_ptr<TRVPropertyListNodeArray>>(&v_);
        return p ? p->get() : nullptr;
    }
    TRVPropertyListNodeDictionary* mutableDictionary() const {
        auto* p = std::get_if<std::shared_ptr<TRVPropertyListNodeDictionary>>(&v_);
        return p ? p->get() : nullptr;
    }
    const std::shared_ptr<TRVPropertyListNodeDictionary>* dictionaryHandle() const {
        return std::get_if<std::shared_ptr<TRVPropertyListNodeDictionary>>(&v_);
    }

    std::variant<PlistValue, std::shared_ptr<TRVPropertyListNodeArray>, std::shared_ptr<TRVPropertyListNodeDictionary>>
        v_;
};

// A value as log lines and substitution texts show it: a string as itself, anything else as
// describe() gives it.
std::string plainDescription(const PlistValue& value);

}  // namespace orv
