#pragma once
// A boolean as one character: a check mark for true, a blank for false.

#include <QString>
#include <optional>

#include "editor/TRVValueTransformer.h"

namespace orv {

class TRVBoolToCharacterTransformer final : public TRVValueTransformer {
public:
    static constexpr const char* name = "TRVBoolToCharacterTransformer";
    // Registers the shared instance under its class name, once.
    static void initialize();

    char16_t trueCharacter() const { return trueCharacter_; }
    void setTrueCharacter(char16_t c) { trueCharacter_ = c; }
    char16_t falseCharacter() const { return falseCharacter_; }
    void setFalseCharacter(char16_t c) { falseCharacter_ = c; }

    // None for no value; a value without a boolean reading is a programming error.
    std::optional<QString> transformedString(const PlistValue& value) const;
    QVariant transformedValue(const PlistValue& value) const override;

private:
    char16_t trueCharacter_ = u'\u2713';
    char16_t falseCharacter_ = u' ';
};

}  // namespace orv
