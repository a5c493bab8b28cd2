#include "engine/SearchPathEnrichedPropertyList.h"

namespace orv {

SearchPathEnrichedPropertyList::SearchPathEnrichedPropertyList(const SearchPathEnrichedObject& object)
    : v_(Wrapped{std::make_shared<const SearchPathEnrichedPropertyList>(object.object()), object.source()}) {}

SearchPathEnrichedPropertyList::SearchPathEnrichedPropertyList(const SearchPathEnrichedDictionary& values) {
    Dictionary entries;
    entries.reserve(values.size());
    for (const auto& [key, object] : values)
        entries.emplace_back(key, SearchPathEnrichedPropertyList(object));
    v_ = std::move(entries);
}

SearchPathEnrichedPropertyList::SearchPathEnrichedPropertyList(const std::vector<SearchPathEnrichedObject>& list) {
    Array items;
    items.reserve(list.size());
    for (const auto& object : list)
        items.emplace_back(object);
    v_ = std::move(items);
}

SearchPathEnrichedPropertyList SearchPathEnrichedPropertyList::array(Array items) {
    SearchPathEnrichedPropertyList list;
    list.v_ = std::move(items);
    return list;
}

SearchPathEnrichedPropertyList SearchPathEnrichedPropertyList::dictionary(Dictionary entries) {
    SearchPathEnrichedPropertyList list;
    list.v_ = std::move(entries);
    return list;
}

SearchPathEnrichedPropertyList SearchPathEnrichedPropertyList::wrapped(SearchPathEnrichedPropertyList value,
                                                                       PreferenceSearchPathSourceRef source) {
    SearchPathEnrichedPropertyList list;
    list.v_ = Wrapped{std::make_shared<const SearchPathEnrichedPropertyList>(std::move(value)), std::move(source)};
    return list;
}

}  // namespace orv
