#pragma once
// One property-list value: a small tagged type over the eight kinds plus the UID of keyed
// archives. Containers are shared handles, so copying a value never copies a tree and a
// container can be changed in place through any copy (use deepCopy for an independent tree).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/TRVPropertyListValueType.h"

namespace orv {

class PlistValue;
class PlistDictionary;
template <class V>
class TRVMutableSortedDictionaryOf;
using TRVMutableSortedDictionary = TRVMutableSortedDictionaryOf<PlistValue>;

using PlistArray = std::vector<PlistValue>;
using PlistData = std::vector<std::uint8_t>;

// Seconds since 2001-01-01 00:00:00 UTC.
struct PlistDate {
    double secondsSinceReferenceDate = 0;
    bool operator==(const PlistDate&) const = default;
};

// A signed 64-bit integer, or (isUnsigned) an unsigned one above the signed range, which the
// binary form can hold; `bits` holds the two's-complement pattern either way.
struct PlistInteger {
    std::uint64_t bits = 0;
    bool isUnsigned = false;
    bool operator==(const PlistInteger&) const = default;
};

// A keyed archive's object reference; a value of no property-list kind (type code 0).
struct PlistUid {
    std::uint64_t value = 0;
    bool operator==(const PlistUid&) const = default;
};

class PlistValue {
public:
    enum class Kind : std::uint8_t {
        None,
        Boolean,
        Integer,
        Real,
        Date,
        String,
        Data,
        Array,
        Dictionary,        // plain: enumeration order is insertion order
        SortedDictionary,  // TRVMutableSortedDictionary
        Uid,
    };

    PlistValue() = default;  // no value

    static PlistValue boolean(bool b) { return PlistValue(Storage(std::in_place_index<1>, b)); }
    static PlistValue integer(std::int64_t i) {
        return PlistValue(Storage(std::in_place_index<2>, PlistInteger{static_cast<std::uint64_t>(i), false}));
    }
    // Values up to INT64_MAX become plain signed integers.
    static PlistValue unsignedInteger(std::uint64_t u) {
        return PlistValue(Storage(std::in_place_index<2>, PlistInteger{u, u > static_cast<std::uint64_t>(INT64_MAX)}));
    }
    static PlistValue real(double d) { return PlistValue(Storage(std::in_place_index<3>, d)); }
    static PlistValue date(double secondsSince2001) {
        return PlistValue(Storage(std::in_place_index<4>, PlistDate{secondsSince2001}));
    }
    static PlistValue string(std::string s) { return PlistValue(Storage(std::in_place_index<5>, std::move(s))); }
    static PlistValue data(PlistData d) { return PlistValue(Storage(std::in_place_index<6>, std::move(d))); }
    static PlistValue array(std::shared_ptr<PlistArray> a);
    static PlistValue array(PlistArray items = {});
    static PlistValue dictionary(std::shared_ptr<PlistDictionary> d);
    static PlistValue dictionary();
    static PlistValue dictionary(PlistDictionary d);
    static PlistValue sortedDictionary(std::shared_ptr<TRVMutableSortedDictionary> d);
    static PlistValue uid(std::uint64_t u) { return PlistValue(Storage(std::in_place_index<10>, PlistUid{u})); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNone() const { return kind() == Kind::None; }
    explicit operator bool() const { return !isNone(); }

    // The classification of the node tree: UIDs and no value give None.
    TRVPropertyListValueType type() const;
    bool isDictionary() const { return kind() == Kind::Dictionary || kind() == Kind::SortedDictionary; }

    // Accessors; each requires the matching kind.
    bool boolValue() const { return std::get<1>(v_); }
    const PlistInteger& integerValue() const { return std::get<2>(v_); }
    std::int64_t int64Value() const { return static_cast<std::int64_t>(std::get<2>(v_).bits); }
    std::uint64_t uint64Value() const { return std::get<2>(v_).bits; }
    bool isUnsignedInteger() const { return std::get<2>(v_).isUnsigned; }
    double realValue() const { return std::get<3>(v_); }
    double dateValue() const { return std::get<4>(v_).secondsSinceReferenceDate; }
    const std::string& stringValue() const { return std::get<5>(v_); }
    std::string& stringValue() { return std::get<5>(v_); }
    const PlistData& dataValue() const { return std::get<6>(v_); }
    PlistData& dataValue() { return std::get<6>(v_); }
    const std::shared_ptr<PlistArray>& arrayValue() const { return std::get<7>(v_); }
    const std::shared_ptr<PlistDictionary>& dictionaryValue() const { return std::get<8>(v_); }
    const std::shared_ptr<TRVMutableSortedDictionary>& sortedDictionaryValue() const { return std::get<9>(v_); }
    std::uint64_t uidValue() const { return std::get<10>(v_).value; }

    // Identity of a container (its shared object); nullptr for scalars.
    const void* containerIdentity() const;

private:
    using Storage = std::variant<std::monostate, bool, PlistInteger, double, PlistDate, std::string, PlistData,
                                 std::shared_ptr<PlistArray>, std::shared_ptr<PlistDictionary>,
                                 std::shared_ptr<TRVMutableSortedDictionary>, PlistUid>;
    explicit PlistValue(Storage s) : v_(std::move(s)) {}
    Storage v_;
};

// Value equality as the platform's isEqual: dictionaries (plain or ordered) are equal when they
// hold the same keys with equal values, whatever their order; booleans never equal numbers;
// reals and integers compare by number kind and value. Recursion stops at 512 levels (false).
bool isEqual(const PlistValue& a, const PlistValue& b);

// Like isEqual, but dictionaries must also list their keys in the same order.
bool isEqualInOrder(const PlistValue& a, const PlistValue& b);

// The entry under key of a dictionary, plain or ordered; none for a missing key or any other kind.
const PlistValue* valueForKey(const PlistValue& dictionary, const std::string& key);

// An independent copy of the whole tree (kinds kept, ordered dictionaries stay ordered).
PlistValue deepCopy(const PlistValue& value);

// A short human-readable description used in logs and test failures.
std::string describe(const PlistValue& value);

// Test helpers print values with describe().
void PrintTo(const PlistValue& value, std::ostream* os);

}  // namespace orv
