#include "model/NodeContent.h"

#include "model/TRVPropertyListNode.h"

namespace orv {

NodeContent NodeContent::emptyArray(std::size_t capacity) {
    auto list = std::make_shared<TRVPropertyListNodeArray>();
    list->reserve(capacity);
    return NodeContent(std::move(list));
}

NodeContent NodeContent::emptyDictionary(std::size_t capacity) {
    return NodeContent(std::make_shared<TRVPropertyListNodeDictionary>(capacity));
}

TRVPropertyListValueType NodeContent::type() const {
    if (const PlistValue* s = scalar())
        return s->type();
    return array() ? TRVPropertyListValueType::Array : TRVPropertyListValueType::Dictionary;
}

bool NodeContent::isSameObject(const NodeContent& other) const {
    if (v_.index() != other.v_.index())
        return false;
    if (const PlistValue* s = scalar())
        return s->isNone() && other.scalar()->isNone();
    return array() ? array() == other.array() : dictionary() == other.dictionary();
}

std::size_t NodeContent::count() const {
    if (const auto* a = array())
        return a->size();
    if (const auto* d = dictionary())
        return d->count();
    return 0;
}

std::string NodeContent::description() const {
    if (const PlistValue* s = scalar())
        return plainDescription(*s);
    auto describeChild = [](const std::shared_ptr<TRVPropertyListNode>& child) {
        return child ? child->description() : std::string("(null)");
    };
    if (const auto* d = dictionary())
        return d->description(describeChild);
    std::string out = "(\n";
    for (const auto& child : *array())
        out += "\t" + describeChild(child) + ",\n";
    out += ")";
    return out;
}

std::string plainDescription(const PlistValue& value) {
    return value.kind() == PlistValue::Kind::String ? value.stringValue() : describe(value);
}

}  // namespace orv
