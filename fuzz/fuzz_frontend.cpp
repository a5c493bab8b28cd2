// The serialization front end over any bytes: detection, both XML passes, every reader; and
// for whatever it accepts, both writers and a re-read of each.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Log::setSink([](LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TRVPropertyListFormat format{};
    TRVError error;
    auto value = TRVPropertyListSerialization::propertyListWithData(bytes, &format, &error);
    if (!value)
        return 0;
    for (auto target : {TRVPropertyListFormat::XML, TRVPropertyListFormat::Binary}) {
        auto written = TRVPropertyListSerialization::dataWithPropertyList(*value, target, &error);
        if (!written)
            continue;
        auto again = TRVPropertyListSerialization::propertyListWithData(*written, nullptr, &error);
        // What we wrote must read back; the binary form must keep the value exactly (XML drops
        // fractions of dates and control characters by design).
        if (!again || (target == TRVPropertyListFormat::Binary && !isEqual(*value, *again)))
            std::abort();
    }
    return 0;
}
