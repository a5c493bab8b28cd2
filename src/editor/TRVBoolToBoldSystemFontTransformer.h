#pragma once
// A boolean as a font: the bold system font for true, the regular one for false.

#include <QFont>
#include <optional>

#include "editor/TRVValueTransformer.h"

namespace orv {

class TRVBoolToBoldSystemFontTransformer final : public TRVValueTransformer {
public:
    static constexpr const char* name = "TRVBoolToBoldSystemFontTransformer";
    // Registers the shared instance under its class name, once.
    static void initialize();

    // None for no value; a value without a boolean reading is a programming error.
    std::optional<QFont> transformedFont(const PlistValue& value) const;
    QVariant transformedValue(const PlistValue& value) const override;
};

}  // namespace orv
