#include "editor/TRVFlatDeletionProxy.h"

#include "editor/ValueFormatting.h"
#include "model/TRVPropertyListNode.h"

namespace orv {

namespace {
// A row is one line: a megabyte of data would otherwise become three megabytes of text.
constexpr std::size_t kShownDataBytes = 64;
}  // namespace

std::optional<TRVFlatDeletionProxy> TRVFlatDeletionProxy::init(const std::shared_ptr<TRVPropertyListNode>& node) {
    if (!node)
        return std::nullopt;
    return TRVFlatDeletionProxy(node);
}

QString TRVFlatDeletionProxy::key() const {
    const auto node = associatedNode();
    return node ? QString::fromStdString(node->key()) : QString();
}

QString TRVFlatDeletionProxy::valueString() const {
    const auto node = associatedNode();
    if (!node)
        return {};
    const PlistValue* scalar = node->content().scalar();
    if (!scalar) {
        const PlistValue count = node->value();
        return count.kind() == PlistValue::Kind::String ? QString::fromStdString(count.stringValue()) : QString();
    }
    if (scalar->kind() == PlistValue::Kind::String)
        return QString::fromStdString(scalar->stringValue());
    if (scalar->kind() == PlistValue::Kind::Data && scalar->dataValue().size() > kShownDataBytes) {
        const PlistData& bytes = scalar->dataValue();
        QString text =
            ValueFormatting::dataText(PlistValue::data(PlistData(bytes.begin(), bytes.begin() + kShownDataBytes)));
        text.chop(1);
        return text + QStringLiteral(" \u2026>");
    }
    return ValueFormatting::displayText(*scalar, true);
}

std::uint64_t TRVFlatDeletionProxy::typeAsMenuIndex() const {
    const auto node = associatedNode();
    return node ? TRVPropertyListNode::menuIndexForType(node->type()) : kNotFound;
}

}  // namespace orv
