#include "model/TRVBinaryPropertyList.h"

namespace orv {
// Being written.
bool TRVBinaryPropertyList::hasBinaryMagic(std::string_view bytes) { return bytes.substr(0, 8) == "bplist00"; }
PlistReadResult TRVBinaryPropertyList::read(std::string_view) { return {}; }
std::optional<std::string> TRVBinaryPropertyList::write(const PlistValue&, TRVError*) { return std::nullopt; }
}  // namespace orv
