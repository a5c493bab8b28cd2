#pragma once
// The XML form: a writer that keeps every dictionary's key order, and a reader on Expat that
// builds ordered dictionaries in file order. The same reader, in lenient mode, is the XML part
// of the platform serializer (any plist version, plain dictionaries).

#include <optional>
#include <string>
#include <string_view>

#include "model/PlistReadResult.h"
#include "model/PlistValue.h"

namespace orv {

class TRVPropertyListParser {
public:
    enum class Mode { Strict, Lenient };

    // --- writer (class operations) ---
    // None when a value of type code 0 (or a date the text form cannot express, or a tree
    // deeper than the nesting limit) occurs anywhere.
    static std::optional<std::string> xmlDataForPropertyList(const PlistValue& value);
    static bool appendXMLStringForPropertyListElement(const PlistValue& value, std::string& out,
                                                      unsigned recursionLevel);
    static void appendTabsForRecursionLevel(unsigned n, std::string& out);
    static std::string cleanXMLCompatibleStringForString(std::string_view text);
    static void appendCleanXMLCompatibleString(std::string_view text, std::string& out);

    // --- reader ---
    explicit TRVPropertyListParser(Mode mode = Mode::Strict) : mode_(mode) {}
    PlistReadResult propertyListFromXMLData(std::string_view bytes);

    // Element name to type code; every other name (the empty one, "key", "plist") gives None.
    static TRVPropertyListValueType nodeTypeForElementName(std::string_view name);
    // Keeps the code units '+'...'z' and decodes them as Base64; an empty byte string on failure.
    static PlistData cleanDataForBase64String(std::string_view text);

private:
    Mode mode_;
};

}  // namespace orv
