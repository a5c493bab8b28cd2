#include "editor/TRVBoolToBoldSystemFontTransformer.h"

#include <QFontDatabase>
#include <memory>

namespace orv {

void TRVBoolToBoldSystemFontTransformer::initialize() {
    static const bool registered = [] {
        setValueTransformer(std::make_shared<TRVBoolToBoldSystemFontTransformer>(), QString::fromLatin1(name));
        return true;
    }();
    (void)registered;
}

std::optional<QFont> TRVBoolToBoldSystemFontTransformer::transformedFont(const PlistValue& value) const {
    if (value.isNone())
        return std::nullopt;
    const bool reading = requiredBooleanReading(name, value);
    // The general font at the platform's standard size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(reading);
    return font;
}

QVariant TRVBoolToBoldSystemFontTransformer::transformedValue(const PlistValue& value) const {
    const std::optional<QFont> font = transformedFont(value);
    return font ? QVariant(*font) : QVariant();
}

}  // namespace orv
