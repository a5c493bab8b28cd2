#include "model/TRVDataFormatter.h"

#include <cstdint>

#include "model/UnicodeText.h"
#include "platform/Localized.h"

namespace orv {

namespace {

bool isScannerSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

TRVDataFormatter::TRVDataFormatter() = default;

bool TRVDataFormatter::isInvalidKeyCharacter(char16_t u) const {
    return !(u == ' ' || u == '<' || u == '>' || hexDigitValue(static_cast<char>(u < 0x80 ? u : 0)) >= 0);
}

std::optional<std::string> TRVDataFormatter::stringForObjectValue(const PlistValue& value) const {
    if (value.kind() != PlistValue::Kind::Data)
        return std::nullopt;
    static const char* hex = "0123456789ABCDEF";
    const auto& bytes = value.dataValue();
    std::string out;
    out.reserve(bytes.size() * 3 + 2);
    out += '<';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ' ';
        out += hex[bytes[i] >> 4];
        out += hex[bytes[i] & 15];
    }
    out += '>';
    return out;
}

TRVDataFormatter::Parsed TRVDataFormatter::getObjectValue(std::string_view text) const {
    Parsed r;
    if (text.size() < 2 || text.front() != '<' || text.back() != '>') {
        r.errorDescription = localized("The entered string is too short or is not enclosed between angle brackets.");
        return r;
    }
    if (text == "<>") {
        r.ok = true;
        return r;
    }
    std::size_t i = 1;
    for (;;) {
        while (i < text.size() && isScannerSpace(text[i]))
            ++i;
        if (i >= text.size())
            break;
        // A hexadecimal number: optional 0x/0X, then at least one digit.
        std::size_t j = i;
        if (j + 1 < text.size() && text[j] == '0' && (text[j + 1] == 'x' || text[j + 1] == 'X') &&
            j + 2 < text.size() && hexDigitValue(text[j + 2]) >= 0)
            j += 2;
        if (hexDigitValue(text[j]) < 0) {
            if (text[i] == '>')
                break;  // the closing bracket; whatever follows is ignored
            r.errorDescription = localized(
                "The input is invalid. Please enter a sequence of bytes in hexadecimal notation enclosed between "
                "angle brackets, e.g. <CA FE>.");
            return r;
        }
        std::uint64_t v = 0;
        for (; j < text.size() && hexDigitValue(text[j]) >= 0; ++j)
            v = v > 0xFFFFFFFFu ? v : v * 16 + static_cast<std::uint64_t>(hexDigitValue(text[j]));
        if (v > 255) {
            r.errorDescription = localized(
                "At least one of the hexadecimal numbers is too long. Please specify a sequence of bytes, using "
                "hexadecimal numbers with 2 digits only.");
            return r;
        }
        r.bytes.push_back(static_cast<std::uint8_t>(v));
        i = j;
    }
    r.ok = true;
    return r;
}

bool TRVDataFormatter::isPartialStringValid(std::u16string_view partial, std::size_t proposedLocation,
                                            std::u16string_view /*original*/, std::size_t originalLocation,
                                            std::size_t /*originalLength*/) const {
    if (proposedLocation <= originalLocation)
        return true;  // a deletion inserts nothing
    const std::size_t end = std::min(proposedLocation, partial.size());
    for (std::size_t k = originalLocation; k < end; ++k)
        if (isInvalidKeyCharacter(partial[k]))
            return false;
    return true;
}

std::optional<bool> booleanReading(const PlistValue& value) {
    switch (value.kind()) {
    case PlistValue::Kind::Boolean: return value.boolValue();
    case PlistValue::Kind::Integer: return value.uint64Value() != 0;
    case PlistValue::Kind::Real: return value.realValue() != 0.0;
    case PlistValue::Kind::String: {
        const std::string& s = value.stringValue();
        std::size_t i = 0;
        while (i < s.size() && isScannerSpace(s[i]))
            ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        while (i < s.size() && s[i] == '0')
            ++i;
        if (i >= s.size())
            return false;
        const char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return std::nullopt;
    }
}

}  // namespace orv
