// The import of keyed property lists: any bytes deciphered with a fixed key and read as the
// document reads them (the front end, then the node tree, top-level keys of a binary file
// sorted); and for whatever opens, the export again: its binary form enciphered, deciphered
// and read must give the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/KeyedPropertyList.h"
#include "model/TRVPropertyListNode.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"
#include "platform/TextCompare.h"

using namespace orv;

namespace {
// The key the seeds of fuzz/corpus/keyed were made with.
constexpr KeyedPropertyListKey kKey = {0x4f, 0x72, 0x76, 0x65, 0x6e, 0x64, 0x61, 0x6c,
                                       0x2d, 0x66, 0x75, 0x7a, 0x7a, 0x2d, 0x6b, 0x31};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Log::setSink([](LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const auto plain = keyedDataForData(std::string_view(reinterpret_cast<const char*>(data), size), false, kKey);
    if (!plain)
        return 0;
    TRVPropertyListFormat format{};
    TRVError error;
    auto value = TRVPropertyListSerialization::propertyListWithData(*plain, &format, &error);
    if (!value)
        return 0;
    auto root = TRVPropertyListNode::initWithPropertyList(*value);
    if (!root)
        root = TRVPropertyListNode::initWithPropertyList(*value, true);
    if (!root)
        return 0;
    if (format == TRVPropertyListFormat::Binary && root->type() == TRVPropertyListValueType::Dictionary)
        root->sortDictionaryContentByKeysUsingSelector(caseInsensitiveCompare);

    const PlistValue shown = root->propertyListRepresentation();
    const auto binary =
        TRVPropertyListSerialization::dataWithPropertyList(shown, TRVPropertyListFormat::Binary, &error);
    if (!binary)
        return 0;
    const auto keyed = keyedDataForData(*binary, true, kKey);
    const auto back = keyed ? keyedDataForData(*keyed, false, kKey) : std::nullopt;
    if (!back || *back != *binary)
        std::abort();
    const auto again = TRVPropertyListSerialization::propertyListWithData(*back, nullptr, &error);
    if (!again || !isEqual(shown, *again))
        std::abort();
    return 0;
}
