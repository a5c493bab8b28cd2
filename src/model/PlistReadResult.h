#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/PlistValue.h"
#include "platform/TRVError.h"

namespace orv {

// What a reader gives: a value, or none with an error (a strict XML document without any value
// element gives neither). With a value, what the reader passed over on the way, one sentence
// each ("line 3: key 'x' has no value; it was left out").
struct PlistReadResult {
    std::optional<PlistValue> value;
    std::optional<TRVError> error;
    std::vector<std::string> warnings;
};

// Property-list format codes of the platform serializer.
enum class TRVPropertyListFormat : int {
    OpenStep = 1,
    XML = 100,
    Binary = 200,
};

}  // namespace orv
