#pragma once

#include <cstdint>
#include <limits>

namespace orv {

// The type codes every layer switches on.
enum class TRVPropertyListValueType : int {
    None = 0,
    Array = 1,
    Dictionary = 2,
    Boolean = 3,
    Data = 4,
    Date = 5,
    Real = 6,
    Integer = 7,
    String = 8,
};

// The platform's "not found" position.
inline constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

inline bool isContainerType(TRVPropertyListValueType t) {
    return t == TRVPropertyListValueType::Array || t == TRVPropertyListValueType::Dictionary;
}
inline bool isScalarType(TRVPropertyListValueType t) { return !isContainerType(t); }

// The editor's type menu: 0 Array, 1 Dictionary, 2 separator, 3 Boolean, 4 String, 5 Integer,
// 6 Real, 7 Date, 8 Data.
std::uint64_t typeMenuIndexForType(TRVPropertyListValueType type);   // kNotFound for 0 and codes above 8
TRVPropertyListValueType typeForTypeMenuIndex(std::uint64_t index);  // None for the separator and above 8
// Same, for a raw code as stored elsewhere.
std::uint64_t typeMenuIndexForTypeCode(long long code);

}  // namespace orv
