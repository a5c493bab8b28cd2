#pragma once
// Byte strings as "<CA FE>" text and back, and the check of edits while the user types.

#include <optional>
#include <string>
#include <string_view>

#include "model/PlistValue.h"

namespace orv {

class TRVDataFormatter {
public:
    TRVDataFormatter();

    // None for a value that is not a byte string.
    std::optional<std::string> stringForObjectValue(const PlistValue& value) const;

    struct Parsed {
        bool ok = false;
        PlistData bytes;
        std::string errorDescription;
    };
    Parsed getObjectValue(std::string_view text) const;

    // The edit replaced the original selection with the text up to the new insertion point.
    // Positions and lengths count UTF-16 code units, as the cell's ranges do.
    bool isPartialStringValid(std::u16string_view partialString, std::size_t proposedSelectionLocation,
                              std::u16string_view originalString, std::size_t originalSelectionLocation,
                              std::size_t originalSelectionLength) const;

    // True when the unit is outside " <>0123456789ABCDEFabcdef".
    bool isInvalidKeyCharacter(char16_t unit) const;
};

// The boolean reading of numbers, booleans and text; none for other values.
// Text: true when, after leading white space, an optional sign and leading zeros, it begins
// with "Y", "y", "T", "t" or a digit 1 to 9. Numbers: true when not zero.
std::optional<bool> booleanReading(const PlistValue& value);

}  // namespace orv
