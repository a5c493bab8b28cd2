#include "editor/TRVBoolToCharacterTransformer.h"

#include <memory>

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
    const bool reading = requiredBooleanReading(name, value);
    return QString(QChar(reading ? trueCharacter_ : falseCharacter_));
}

QVariant TRVBoolToCharacterTransformer::transformedValue(const PlistValue& value) const {
    const std::optional<QString> text = transformedString(value);
    return text ? QVariant(*text) : QVariant();
}

}  // namespace orv
