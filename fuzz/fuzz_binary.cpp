// The binary property-list reader over any bytes; whatever it accepts must write and read back
// as the same value, keys in the same order.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/TRVBinaryPropertyList.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PlistReadResult read = TRVBinaryPropertyList::read(bytes);
    if (read.value.has_value() == read.error.has_value())
        std::abort();
    if (!read.value)
        return 0;
    TRVError error;
    auto written = TRVBinaryPropertyList::write(*read.value, &error);
    if (!written)
        std::abort();
    PlistReadResult again = TRVBinaryPropertyList::read(*written);
    if (!again.value || !isEqualInOrder(*read.value, *again.value))
        std::abort();
    return 0;
}
