#pragma once
// An error record: domain, code and the user-info texts.

#include <map>
#include <string>

namespace orv {

inline constexpr const char* kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* kOrvendalErrorDomain = "com.veltran.errordomain.orvendal";

inline constexpr const char* kDebugDescriptionKey = "NSDebugDescription";
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";
inline constexpr const char* kLocalizedRecoverySuggestionKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* kFilePathKey = "NSFilePath";

// The code of property-list read and write failures in the Cocoa domain.
inline constexpr long long kPropertyListReadCorruptError = 3840;

struct TRVError {
    std::string domain;
    long long code = 0;
    std::map<std::string, std::string> userInfo;

    static TRVError propertyListError(std::string debugDescription);
    static TRVError posix(int errnoValue);

    std::string userInfoValue(const std::string& key) const;
    // The text to show: the localized description when there is one, else the debug
    // description, else a generic text naming domain and code.
    std::string description() const;

    bool operator==(const TRVError&) const = default;
};

}  // namespace orv
