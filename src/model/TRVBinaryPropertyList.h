#pragma once
// The binary form "bplist00" (version 1.0), read and written by our own code.

#include <optional>
#include <string>
#include <string_view>

#include "model/PlistReadResult.h"
#include "model/PlistValue.h"

namespace orv {

class TRVBinaryPropertyList {
public:
    static bool hasBinaryMagic(std::string_view bytes);  // begins with "bplist00"

    // Dictionaries come back as plain dictionaries in the file's order; UIDs as PlistUid.
    // Malformed input of any kind gives an error record (Cocoa domain, 3840, with a message
    // under "NSDebugDescription"), never a crash; expansion through shared references is
    // bounded (see the .cpp).
    static PlistReadResult read(std::string_view bytes);

    // Equal strings, numbers and dates are written once. Ordered and plain dictionaries are
    // both written in their order. None with an error for a value of type 0 other than a UID,
    // a string that is not UTF-8, or nesting beyond the limit.
    static std::optional<std::string> write(const PlistValue& value, TRVError* error = nullptr);
};

}  // namespace orv
