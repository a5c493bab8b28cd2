// The release description of the software update check: any bytes read as the site's property
// list, then every check and reader. A description the checks accept must answer every reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"
#include "shell/SoftwareUpdateInfo.h"

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Log::setSink([](LogLevel, std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The readers of version texts and language codes take any text.
    (void)decimalNumberFromText(bytes);
    (void)hexadecimalNumberFromText(bytes);
    if (bestSupportedLanguageCodeForLanguageCode(bytes).empty())
        std::abort();

    std::vector<std::string> warnings;
    const auto value = TRVPropertyListSerialization::propertyListWithData(bytes, nullptr, nullptr, &warnings);
    if (!value)
        return 0;
    const auto problem = SoftwareUpdateInfo::problemOfUpdateInfo(*value);
    const SoftwareUpdateInfo info(*value);
    (void)info.productCode();
    (void)info.minimumOSVersionCode();
    (void)info.isRelevantUpdate(5.1, 0x10F7);
    const auto url = info.localizedProductURL({"de-CH", "en"});
    if (problem)
        return 0;
    if (!info.buildNumber() || info.buildNumber()->empty() || !info.productName() || info.productName()->empty() ||
        !info.versionNumber() || info.versionNumber()->empty() || !info.releaseDate())
        std::abort();
    // Every address of a valid description is a non-empty text, so a page is found when any is there.
    if (!info.productURLs().empty() && (!url || url->empty()))
        std::abort();
    return 0;
}
