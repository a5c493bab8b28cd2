#pragma once
// Which Unicode form a text file is in, from its byte order mark or, without one, from the zero
// bytes of its first characters (the way XML tells its encodings apart), and the way to UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

enum class UnicodeForm : std::uint8_t { UTF8, UTF16BE, UTF16LE, UTF32BE, UTF32LE };

struct DetectedUnicodeForm {
    UnicodeForm form = UnicodeForm::UTF8;
    std::size_t markLength = 0;  // of the byte order mark; 0 without one
};

// A file starts with markup or white space, so the first characters are ASCII: in 16 bits one
// byte of each is zero, in 32 bits three. UTF-8, and any text without such zeros, gives UTF8
// (with the length of a UTF-8 mark when there is one).
DetectedUnicodeForm detectUnicodeForm(std::string_view bytes);

// Whether the form has units of 16 or 32 bits.
inline bool isWideForm(UnicodeForm form) { return form != UnicodeForm::UTF8; }

// One character as UTF-8 (the caller checks that it is one).
void appendUTF8(std::string& out, char32_t c);

// The value of a hexadecimal digit of either case, or -1 for any other character.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Text of a 16- or 32-bit form (after its mark) as UTF-8, appended to out. A unit that is no
// character (a lone surrogate, a value beyond U+10FFFF, a unit cut short at the end) is written
// as the byte 0xFF, which UTF-8 never holds, so a reader reports it where it stands; the result
// then is false.
bool appendAsUTF8(std::string_view bytes, UnicodeForm form, std::string& out);

}  // namespace orv
