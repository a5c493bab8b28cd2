#include "platform/TRVError.h"

#include <cstring>

namespace orv {

TRVError TRVError::propertyListError(std::string debugDescription) {
    TRVError e{kCocoaErrorDomain, kPropertyListReadCorruptError, {}};
    e.userInfo[kDebugDescriptionKey] = std::move(debugDescription);
    return e;
}

TRVError TRVError::posix(int errnoValue) {
    TRVError e{kPOSIXErrorDomain, errnoValue, {}};
    e.userInfo[kLocalizedDescriptionKey] = std::strerror(errnoValue);
    return e;
}

std::string TRVError::userInfoValue(const std::string& key) const {
    auto it = userInfo.find(key);
    return it == userInfo.end() ? std::string() : it->second;
}

std::string TRVError::description() const {
    if (auto d = userInfoValue(kLocalizedDescriptionKey); !d.empty())
        return d;
    if (auto d = userInfoValue(kDebugDescriptionKey); !d.empty())
        return d;
    return "The operation couldn\u2019t be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

}  // namespace orv
