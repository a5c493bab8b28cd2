#include "editor/PropertyListDragData.h"

#include <QCoreApplication>
#include <algorithm>

#include "model/PlistLimits.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"

namespace orv::PropertyListDragData {

namespace {

// tr() in the context "PropertyListDragData", declared where lupdate sees it.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(PropertyListDragData)
};

// Lists, dictionaries, index paths (lists of integers), strings, numbers, dates and data.
bool holdsOnlyPortableKinds(const PlistValue& value, int depth) {
    if (depth > kMaxPlistNestingDepth)
        return false;
    switch (value.kind()) {
        case PlistValue::Kind::Boolean:
        case PlistValue::Kind::Integer:
        case PlistValue::Kind::Real:
        case PlistValue::Kind::Date:
        case PlistValue::Kind::String:
        case PlistValue::Kind::Data:
            return true;
        case PlistValue::Kind::Array:
            for (const PlistValue& element : *value.arrayValue())
                if (!holdsOnlyPortableKinds(element, depth + 1))
                    return false;
            return true;
        case PlistValue::Kind::Dictionary:
            for (const auto& [key, element] : *value.dictionaryValue())
                if (!holdsOnlyPortableKinds(element, depth + 1))
                    return false;
            return true;
        case PlistValue::Kind::SortedDictionary: {
            bool portable = true;
            value.sortedDictionaryValue()->forEachInOrder([&](const std::string&, const PlistValue& element) {
                portable = portable && holdsOnlyPortableKinds(element, depth + 1);
            });
            return portable;
        }
        case PlistValue::Kind::None:
        case PlistValue::Kind::Uid:
            return false;
    }
    return false;
}

}  // namespace

std::optional<QByteArray> archive(const std::vector<const TRVPropertyListNode*>& nodes, QString* error) {
    PlistArray infos;
    infos.reserve(nodes.size());
    for (const TRVPropertyListNode* node : nodes) {
        std::optional<PlistValue> info = node ? node->portableInfo() : std::nullopt;
        if (!info) {
            if (error)
                *error = Texts::tr("An entry could not be prepared for dragging.");
            return std::nullopt;
        }
        infos.push_back(std::move(*info));
    }
    TRVError failure;
    const auto bytes = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::array(std::move(infos)),
                                                                          TRVPropertyListFormat::Binary, &failure);
    if (!bytes) {
        if (error)
            *error = QString::fromStdString(failure.description());
        return std::nullopt;
    }
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

std::optional<std::vector<TRVPropertyListSubtree>> unarchive(const QByteArray& bytes, QString* error) {
    auto refuse = [error](const QString& reason) -> std::optional<std::vector<TRVPropertyListSubtree>> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return refuse(Texts::tr("The dragged data is empty."));
    TRVPropertyListFormat format{};
    const auto list = TRVPropertyListSerialization::propertyListWithData(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), &format);
    if (!list || format != TRVPropertyListFormat::Binary)
        return refuse(Texts::tr("The dragged data is not a list of entries."));
    if (list->kind() != PlistValue::Kind::Array)
        return refuse(Texts::tr("The dragged data is not a list of entries."));
    std::vector<TRVPropertyListSubtree> subtrees;
    subtrees.reserve(list->arrayValue()->size());
    for (const PlistValue& info : *list->arrayValue()) {
        if (!info.isDictionary() || !holdsOnlyPortableKinds(info, 1))
            return refuse(Texts::tr("The dragged data holds something that is no entry."));
        auto subtree = TRVPropertyListNode::getSubtree(info);
        if (!subtree || !subtree->node)
            return refuse(Texts::tr("The dragged data holds an entry that cannot be read."));
        subtrees.push_back(std::move(*subtree));
    }
    return subtrees;
}

int depthOf(const TRVPropertyListNode& node) {
    int deepest = 0;
    for (std::uint64_t i = 0; i < node.countOfChildren(); ++i)
        if (const auto child = node.objectInChildrenAtIndex(i))
            deepest = std::max(deepest, depthOf(*child));
    return deepest + 1;
}

}  // namespace orv::PropertyListDragData
