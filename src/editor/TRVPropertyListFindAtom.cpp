#include "editor/TRVPropertyListFindAtom.h"

#include "editor/ValueFormatting.h"
#include "model/TRVPropertyListNode.h"
#include "platform/Log.h"

namespace orv {

namespace {
constexpr const char* kClassName = "TRVPropertyListFindAtom";
}

int TRVPropertyListFindAtom::compareWithSearchStringLocation(std::uint64_t offset) const {
    if (offset < searchStringLocation)
        return 1;
    if (offset >= end())
        return -1;
    return 0;
}

std::string TRVPropertyListFindAtom::description() const {
    return std::string(kClassName) + ": location " + std::to_string(searchStringLocation) + " '" +
           searchString.toStdString() + "' (" + (isReferringToKey ? "key" : "value") + ")";
}

const TRVPropertyListFindAtom* TRVPropertyListFindAtom::findAtomForSearchStringLocation(
    std::uint64_t offset, const std::vector<TRVPropertyListFindAtom>& list) {
    if (list.empty() || offset >= totalLengthOfFindAtomsInList(list))
        return nullptr;
    std::uint64_t low = 0;
    std::uint64_t high = list.size() - 1;
    std::uint64_t middle = high / 2;
    for (;;) {
        const int order = list[middle].compareWithSearchStringLocation(offset);
        if (order == 0)
            return &list[middle];
        // Only a list with gaps or overlaps gets here: running off either end, or (a gap inside)
        // the range closing without a match.
        const bool stuck = (order > 0 && middle == 0) || (order < 0 && middle == list.size() - 1) ||
                           (order > 0 && middle - 1 < low) || (order < 0 && middle + 1 > high);
        if (stuck) {
            Log::write(LogLevel::Error, std::string(kClassName) +
                                            ": internal error detected - find atom list must contain invalid "
                                            "entries (indexes [" +
                                            std::to_string(low) + ", " + std::to_string(middle) + ", " +
                                            std::to_string(high) + "]).");
            return nullptr;
        }
        if (order > 0)
            high = middle - 1;
        else
            low = middle + 1;
        middle = low + (high - low) / 2;
    }
}

std::uint64_t TRVPropertyListFindAtom::totalLengthOfFindAtomsInList(const std::vector<TRVPropertyListFindAtom>& list) {
    return list.empty() ? 0 : list.back().end();
}

std::uint64_t TRVPropertyListFindAtom::addFindAtomsOfEntry(std::vector<TRVPropertyListFindAtom>& list,
                                                           const TRVPropertyListNode& node, std::uint64_t location) {
    auto add = [&](bool isKey, QString text) {
        const auto length = static_cast<std::uint64_t>(text.size());
        list.push_back({isKey, location, std::move(text), &node});
        location += length;
    };
    if (node.isKeyEditable())
        add(true, QString::fromStdString(node.key()));
    if (!node.isLeaf())
        return location;
    if (const PlistValue* value = node.content().scalar()) {
        if (value->kind() == PlistValue::Kind::String)
            add(false, QString::fromStdString(value->stringValue()));
        else if (value->kind() == PlistValue::Kind::Integer || value->kind() == PlistValue::Kind::Real)
            add(false, ValueFormatting::numberDescription(*value));
    }
    return location;
}

}  // namespace orv
