#include "model/TRVPropertyListValueType.h"

namespace orv {

std::uint64_t typeMenuIndexForTypeCode(long long code) {
    static constexpr std::uint64_t table[9] = {kNotFound, 0, 1, 3, 8, 7, 6, 5, 4};
    if (code < 0 || code > 8)
        return kNotFound;
    return table[code];
}

std::uint64_t typeMenuIndexForType(TRVPropertyListValueType type) {
    return typeMenuIndexForTypeCode(static_cast<long long>(type));
}

TRVPropertyListValueType typeForTypeMenuIndex(std::uint64_t index) {
    static constexpr int table[9] = {1, 2, 0, 3, 8, 7, 6, 5, 4};
    if (index > 8)
        return TRVPropertyListValueType::None;
    return static_cast<TRVPropertyListValueType>(table[index]);
}

}  // namespace orv
