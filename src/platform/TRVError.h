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

// Cocoa error codes of file operations.
inline constexpr long long kFileNoSuchFileError = 4;
inline constexpr long long kFileReadUnknownError = 256;
inline constexpr long long kFileReadNoPermissionError = 257;
inline constexpr long long kFileReadCorruptFileError = 259;
inline constexpr long long kFileReadNoSuchFileError = 260;
inline constexpr long long kFileReadTooLargeError = 263;
inline constexpr long long kFileWriteUnknownError = 512;
inline constexpr long long kFileWriteNoPermissionError = 513;
inline constexpr long long kFileWriteOutOfSpaceError = 640;
inline constexpr long long kFileWriteVolumeReadOnlyError = 642;
inline constexpr long long kUserCancelledError = 3072;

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
