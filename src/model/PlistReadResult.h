#pragma once

#include <optional>

#include "model/PlistValue.h"
#include "platform/TRVError.h"

namespace orv {

// What a reader gives: a value, or none with an error (a strict XML document without any value
// element gives neither).
struct PlistReadResult {
    std::optional<PlistValue> value;
    std::optional<TRVError> error;
};

// Property-list format codes of the platform serializer.
enum class TRVPropertyListFormat : int {
    OpenStep = 1,
    XML = 100,
    Binary = 200,
};

}  // namespace orv
