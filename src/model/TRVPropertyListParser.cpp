#include "model/TRVPropertyListParser.h"

namespace orv {
// Being written.
std::optional<std::string> TRVPropertyListParser::xmlDataForPropertyList(const PlistValue&) { return std::nullopt; }
PlistReadResult TRVPropertyListParser::propertyListFromXMLData(std::string_view) { return {}; }
}  // namespace orv
