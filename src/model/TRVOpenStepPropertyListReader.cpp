#include "model/TRVOpenStepPropertyListReader.h"

namespace orv {
// Being written.
PlistReadResult TRVOpenStepPropertyListReader::read(std::string_view) { return {}; }
}  // namespace orv
