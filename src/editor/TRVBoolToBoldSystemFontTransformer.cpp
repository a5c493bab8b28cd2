#include "editor/TRVBoolToBoldSystemFontTransformer.h"

#include <QFontDatabase>
#include <memory>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVDataFormatter.h"
#include "platform/TRVInternalInconsistency.h"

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
    const std::optional<bool> reading = booleanReading(value);
    if (!reading)
        raiseInternalInconsistency(std::string(name) + ": value of class " + userDefaultsClassName(value) +
                                   " cannot hold a boolean value.");
    // The general font at the platform's standard size.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(*reading);
    return font;
}

QVariant TRVBoolToBoldSystemFontTransformer::transformedValue(const PlistValue& value) const {
    const std::optional<QFont> font = transformedFont(value);
    return font ? QVariant(*font) : QVariant();
}

}  // namespace orv
