#pragma once
// Our stand-in for the platform's property-list serializer: reads every form (detecting it),
// writes XML and binary. Its values hold plain dictionaries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/PlistReadResult.h"

namespace orv {

class TRVPlatformSerializer {
public:
    struct ReadResult {
        std::optional<PlistValue> value;
        TRVPropertyListFormat format = TRVPropertyListFormat::XML;
        std::optional<TRVError> error;
        std::vector<std::string> warnings;  // as in PlistReadResult
    };

    // The form a reader would pick for these bytes.
    static TRVPropertyListFormat detectFormat(std::string_view bytes);

    static ReadResult propertyListWithData(std::string_view bytes);

    // Writes XML (100) or binary (200); OpenStep (1) is refused with an error.
    static std::optional<std::string> dataWithPropertyList(const PlistValue& value, TRVPropertyListFormat format,
                                                           TRVError* error);
};

}  // namespace orv
