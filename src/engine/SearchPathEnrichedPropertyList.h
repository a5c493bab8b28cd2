#pragma once
// What a search-path enriched node tree is built from: a property list in which any value may
// be wrapped with the source that supplied it. The engine gives such lists as a key -> enriched
// object map (effective values) and as a list of enriched objects (the sources in order); both
// convert. Containers of enriched values let nested values carry sources of their own.

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/SearchPathEnrichedObject.h"
#include "model/PlistValue.h"

namespace orv {

class SearchPathEnrichedPropertyList {
public:
    using Array = std::vector<SearchPathEnrichedPropertyList>;
    // Entries in order; a key taken twice makes the list unbuildable.
    using Dictionary = std::vector<std::pair<std::string, SearchPathEnrichedPropertyList>>;
    // A value with its source; the value may itself hold enriched values.
    struct Wrapped {
        std::shared_ptr<const SearchPathEnrichedPropertyList> value;
        PreferenceSearchPathSourceRef source;
    };

    SearchPathEnrichedPropertyList() = default;                                 // no value
    SearchPathEnrichedPropertyList(PlistValue plain) : v_(std::move(plain)) {}  // NOLINT(google-explicit-constructor)
    SearchPathEnrichedPropertyList(const SearchPathEnrichedObject& object);     // NOLINT(google-explicit-constructor)
    // A dictionary whose values carry their sources, in the map's key order.
    SearchPathEnrichedPropertyList(const SearchPathEnrichedDictionary& values);  // NOLINT(google-explicit-constructor)
    // An array of values with their sources.
    SearchPathEnrichedPropertyList(const std::vector<SearchPathEnrichedObject>& list);  // NOLINT

    static SearchPathEnrichedPropertyList array(Array items);
    static SearchPathEnrichedPropertyList dictionary(Dictionary entries);
    static SearchPathEnrichedPropertyList wrapped(SearchPathEnrichedPropertyList value,
                                                  PreferenceSearchPathSourceRef source);

    // Exactly one of these is non-null.
    const PlistValue* plain() const { return std::get_if<PlistValue>(&v_); }
    const Wrapped* wrapped() const { return std::get_if<Wrapped>(&v_); }
    const Array* arrayItems() const { return std::get_if<Array>(&v_); }
    const Dictionary* dictionaryEntries() const { return std::get_if<Dictionary>(&v_); }

private:
    std::variant<PlistValue, Wrapped, Array, Dictionary> v_;
};

}  // namespace orv
