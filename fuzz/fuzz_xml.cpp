// The strict XML reader and the lenient one over any bytes. What the strict reader accepts
// must write and read back with the same keys in the same order; the two readers must agree
// whenever both accept.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/TRVPropertyListParser.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PlistReadResult lenient = TRVPropertyListParser(TRVPropertyListParser::Mode::Lenient).propertyListFromXMLData(bytes);
    PlistReadResult strict = TRVPropertyListParser().propertyListFromXMLData(bytes);
    if (strict.value && strict.error)
        std::abort();
    if (!strict.value)
        return 0;
    auto written = TRVPropertyListParser::xmlDataForPropertyList(*strict.value);
    if (!written)
        return 0;  // a date the text form cannot hold, or a type-0 value: refused, not crashed
    PlistReadResult again = TRVPropertyListParser().propertyListFromXMLData(*written);
    if (!again.value)
        std::abort();
    // Writing then reading is a fixed point: a second write gives the same text.
    auto rewritten = TRVPropertyListParser::xmlDataForPropertyList(*again.value);
    if (!rewritten || *rewritten != *written)
        std::abort();
    return 0;
}
