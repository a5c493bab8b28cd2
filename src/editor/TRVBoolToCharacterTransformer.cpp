#include "editor/TRVBoolToCharacterTransformer.h"

#include <memory>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVDataFormatter.h"
#include "platform/TRVInternalInconsistency.h"

namespace orv {

void TRVBoolToCharacterTransformer::initialize() {
    static const bool registered = [] {
        setValueTransformer(std::make_shared<TRVBoolToCharacterTransformer>(), QString::fromLatin1(name));
        return true;
    }();
    (void)registered;
}

std::optional<QString> TRVBoolToCharacterTransformer::transformedString(const PlistValue& value) const {
    if (value.isNone())
        return std::nullopt;
    const std::optional<bool> reading = booleanReading(value);
    if (!reading)
        raiseInternalInconsistency(std::string(name) + ": value of class " + userDefaultsClassName(value) +
                                   " cannot hold a boolean value.");
    return QString(QChar(*reading ? trueCharacter_ : falseCharacter_));
}

QVariant TRVBoolToCharacterTransformer::transformedValue(const PlistValue& value) const {
    const std::optional<QString> text = transformedString(value);
    return text ? QVariant(*text) : QVariant();
}

}  // namespace orv
