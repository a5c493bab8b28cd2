#pragma once
// The XML form: a writer that keeps every dictionary's key order, and a reader on Expat that
// builds ordered dictionaries in file order. The same reader, in lenient mode, is the XML part
// of the platform serializer (any plist version, plain dictionaries).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/PlistReadResult.h"
#include "model/PlistValue.h"

namespace orv {

class TRVPropertyListParser {
public:
    enum class Mode { Strict, Lenient };

    // --- writer (class operations) ---
    // None when a value of type code 0 (or a date the text form cannot express, or a tree
    // deeper than the nesting limit) occurs anywhere. leftOutCharacters, when given, tells
    // whether a string or key lost characters on the way (see leavesOutCharacters).
    static std::optional<std::string> xmlDataForPropertyList(const PlistValue& value,
                                                             bool* leftOutCharacters = nullptr);
    static bool appendXMLStringForPropertyListElement(const PlistValue& value, std::string& out,
                                                      unsigned recursionLevel);
    static void appendTabsForRecursionLevel(unsigned n, std::string& out);
    static std::string cleanXMLCompatibleStringForString(std::string_view text);
    static void appendCleanXMLCompatibleString(std::string_view text, std::string& out);

    // Whether the writer leaves characters of the text out, because XML 1.0 cannot carry them:
    // the controls other than tab, line feed and carriage return, and U+FFFE and U+FFFF.
    static bool leavesOutCharacters(std::string_view text);
    // A string, or a dictionary's key, that the writer shortens.
    struct ChangedString {
        std::string keyPath;
        bool isKey = false;
    };
    // Those of the value, in the order the writer writes them. A key path is root, then ".KEY"
    // per dictionary and "[INDEX]" per array ("root.Theme.Name", "root.Recent[2]"); a key's
    // path ends with the key itself. In keys, controls, DEL, U+FFFE and U+FFFF show as \uXXXX.
    static std::vector<ChangedString> stringsChangedByXML(const PlistValue& value, std::string_view root = "root");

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
