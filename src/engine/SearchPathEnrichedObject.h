#pragma once
// A value paired with the search-path source that supplied it. In the lists of a domain's
// sources the value is the source's dictionary, or none (the null marker) for a file position
// without values; among effective values it is one key's value.

#include <map>
#include <memory>
#include <string>

#include "engine/PreferenceSearchPathSource.h"
#include "model/PlistValue.h"

namespace orv {

class SearchPathEnrichedObject {
public:
    SearchPathEnrichedObject() = default;
    SearchPathEnrichedObject(PlistValue object, PreferenceSearchPathSourceRef source)
        : object_(std::move(object)), source_(std::move(source)) {}
    static SearchPathEnrichedObject object(PlistValue object, PreferenceSearchPathSourceRef source) {
        return {std::move(object), std::move(source)};
    }

    // None stands for the null marker.
    const PlistValue& object() const { return object_; }
    void setObject(PlistValue object) { object_ = std::move(object); }
    // Shared: the values of one source all name the same source object.
    const PreferenceSearchPathSourceRef& source() const { return source_; }
    void setSource(PreferenceSearchPathSourceRef source) { source_ = std::move(source); }

private:
    PlistValue object_;
    PreferenceSearchPathSourceRef source_;
};

// Effective values with their sources: key -> value and source.
using SearchPathEnrichedDictionary = std::map<std::string, SearchPathEnrichedObject>;

}  // namespace orv
