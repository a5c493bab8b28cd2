#pragma once
// The OpenStep (old ASCII) text form: dictionaries, arrays, quoted and unquoted strings,
// <hex data>, comments, and the braceless top level of strings files. UTF-8, or UTF-16 with
// a byte order mark.

#include <string_view>

#include "model/PlistReadResult.h"

namespace orv {

class TRVOpenStepPropertyListReader {
public:
    // Dictionaries come back as plain dictionaries in the file's order; every leaf is a string
    // or data. Errors name the line.
    static PlistReadResult read(std::string_view bytes);
};

}  // namespace orv
