#pragma once
// A broken precondition of an operation: a programming error, never the answer to bad input.
// It is logged at fault level and raised as an exception the caller is not expected to catch.

#include <stdexcept>
#include <string>
#include <string_view>

namespace orv {

class TRVInternalInconsistency : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] void raiseInternalInconsistency(std::string_view reason);

}  // namespace orv
