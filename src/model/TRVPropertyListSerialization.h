#pragma once
// The one entry point that turns bytes into property lists and back. XML goes through our
// ordered reader and writer, so key order survives; other forms go through the platform
// serializer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/PlistReadResult.h"
#include "model/PlistValue.h"

namespace orv {

class TRVPropertyListSerialization {
public:
    // leftOutCharacters, when given, tells whether the XML form lost characters of a string or
    // key (TRVPropertyListParser::stringsChangedByXML names them); the binary form loses none.
    static std::optional<std::string> dataWithPropertyList(const PlistValue& value, TRVPropertyListFormat format,
                                                           TRVError* error = nullptr,
                                                           bool* leftOutCharacters = nullptr);

    // On success the error out-parameter may still hold the strict reader's error (the value was
    // then taken from the lenient pass); callers judge success by the value. What the reading
    // passed over (a key without a value, a value only the lenient pass accepted) goes to
    // warnings when given, else to the log.
    static std::optional<PlistValue> propertyListWithData(std::string_view bytes,
                                                          TRVPropertyListFormat* format = nullptr,
                                                          TRVError* error = nullptr,
                                                          std::vector<std::string>* warnings = nullptr);

    static PlistValue propertyListForPropertyListWithSortedDictionaries(const PlistValue& value);
    static bool isSortedDictionaryInPropertyList(const PlistValue& value);
};

}  // namespace orv
