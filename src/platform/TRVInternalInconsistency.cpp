#include "platform/TRVInternalInconsistency.h"

#include "platform/Log.h"

namespace orv {

void raiseInternalInconsistency(std::string_view reason) {
    Log::fault(reason);
    throw TRVInternalInconsistency(std::string(reason));
}

}  // namespace orv
