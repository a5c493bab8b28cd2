#pragma once
// The release description of the software update check: the checks of its fields, its readers,
// whether it names a release for this application and system, and the choice of its web page and
// notes language. Free of Qt, so the fuzzer and the tests drive it without a network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/PlistValue.h"

namespace orv {

inline constexpr const char* kTRVBuildNumberKey = "TRVBuildNumber";
inline constexpr const char* kTRVMinimumOSVersionKey = "TRVMinimumOSVersion";
inline constexpr const char* kTRVProductCodeKey = "TRVProductCode";
inline constexpr const char* kTRVProductNameKey = "TRVProductName";
inline constexpr const char* kTRVProductURLsKey = "TRVProductURLs";
inline constexpr const char* kTRVReleaseDateKey = "TRVReleaseDate";
inline constexpr const char* kTRVVersionNumberKey = "TRVVersionNumber";

class SoftwareUpdateInfo {
public:
    // What is wrong with a release description, in the words of the log line (the part after the
    // class name); none when every field is as required. The first failing check answers.
    static std::optional<std::string> problemOfUpdateInfo(const PlistValue& description);

    // Any value; the readers answer none (or 0) for what it does not hold.
    explicit SoftwareUpdateInfo(PlistValue description = {}) : description_(std::move(description)) {}
    const PlistValue& description() const { return description_; }

    std::optional<std::string> buildNumber() const { return string(kTRVBuildNumberKey); }
    std::optional<std::string> productName() const { return string(kTRVProductNameKey); }
    std::optional<std::string> versionNumber() const { return string(kTRVVersionNumberKey); }
    // Seconds since 2001-01-01 00:00:00 UTC.
    std::optional<double> releaseDate() const;
    // The product number as an integer; 0 when absent.
    std::int64_t productCode() const;
    // The digits of "TRVMinimumOSVersion" read as a hexadecimal number; 0 when absent or empty.
    std::uint64_t minimumOSVersionCode() const;
    // The language codes and addresses of "TRVProductURLs" that are texts, in their order.
    std::vector<std::pair<std::string, std::string>> productURLs() const;

    // A newer release than appVersion that runs on a system of that version code.
    bool isRelevantUpdate(double appVersion, std::int64_t systemVersionCode) const;
    // The address of the web page in the language that suits the preferred languages best.
    std::optional<std::string> localizedProductURL(const std::vector<std::string>& preferredLanguages) const;

private:
    std::optional<std::string> string(const char* key) const;
    const PlistValue* value(const char* key) const;

    PlistValue description_;
};

// A version text read as one decimal number, as a platform number reader does: leading white
// space and a sign are taken, the longest number at the start is read, and text without one is
// 0. So "5.10" is 5.1 and "5.1.2" is 5.1.
double decimalNumberFromText(std::string_view text);

// Hexadecimal digits (an optional 0x before them) read as a number: leading white space is
// taken, reading stops at the first other character, no digits give 0, more than 64 bits give
// the largest number.
std::uint64_t hexadecimalNumberFromText(std::string_view text);

// The language of the release notes for a language code: "en" and "de" stay; otherwise a code
// with "-" gives its part before the first "-"; otherwise "en".
std::string bestSupportedLanguageCodeForLanguageCode(std::string_view code);

// Of the available localizations, the one that suits the preferred languages (most preferred
// first) best: the same code, else one of the same language; with none of those "en", else the
// first available. None when nothing is available. Codes compare without regard to case or to
// "_" against "-".
std::optional<std::string> preferredLocalization(const std::vector<std::string>& available,
                                                 const std::vector<std::string>& preferredLanguages);

}  // namespace orv
