/*
 * Builds the bytes of a code point string in UTF-8, UTF-16 or UTF-32 of either byte order, with or
 * without a leading mark, and lists every such combination for tests to loop over. encodedText
 * sends each code point through one of three writers. kEveryEncodedForm supplies the form, the
 * mark flag and a trace name, and declaredName gives the name an XML declaration uses.
 */
#pragma once
// Text in each Unicode form, with or without its byte order mark.

#include <string>
#include <string_view>

#include "model/UnicodeText.h"

namespace orv::test {

inline std::string encodedText(std::u32string_view text, UnicodeForm form, bool mark) {
    std::string out;
    // Appends the low width bytes of unit, most significant first when bigEndian; for example
    // 0x00E9 at width 2 gives 00 E9 big-endian and E9 00 little-endian.
    auto put = [&](char32_t unit, int width, bool bigEndian) {
        for (int k = 0; k < width; ++k) {
            const int shift = 8 * (bigEndian ? width - 1 - k : k);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    auto put16 = [&](char32_t c, bool bigEndian) {
        if (c < 0x10000) {
            put(c, 2, bigEndian);
            return;
        }
        // Code points past the 16-bit range become a surrogate pair: for U+1F600, 0x1F600 -
        // 0x10000 = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 +
        // 0x200 = 0xDE00.
        put(0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
        put(0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
    };
    auto put8 = [&](char32_t c) { appendUTF8(out, c); };
    // The mark is U+FEFF written in the chosen form itself, so its bytes carry that form's byte
    // order.
    if (mark) {
        if (form == UnicodeForm::UTF8)
            put8(0xFEFF);
        else if (form == UnicodeForm::UTF16BE || form == UnicodeForm::UTF16LE)
            put16(0xFEFF, form == UnicodeForm::UTF16BE);
        else
            put(0xFEFF, 4, form == UnicodeForm::UTF32BE);
    }
    for (const char32_t c : text) {
        switch (form) {
        case UnicodeForm::UTF8: put8(c); break;
        case UnicodeForm::UTF16BE:
        case UnicodeForm::UTF16LE: put16(c, form == UnicodeForm::UTF16BE); break;
        // Every form other than UTF-8 and the two UTF-16 forms is written as 32-bit units,
        // big-endian only for UTF32BE.
        default: put(c, 4, form == UnicodeForm::UTF32BE); break;
        }
    }
    return out;
}

// Every form, each with and without its mark.
struct EncodedForm {
    UnicodeForm form;
    bool mark;
    const char* name;
};
// Ten entries, each of the five forms with and without its mark; name serves as the trace label.
inline constexpr EncodedForm kEveryEncodedForm[] = {
    {UnicodeForm::UTF8, false, "UTF-8"},          {UnicodeForm::UTF8, true, "UTF-8 with mark"},
    {UnicodeForm::UTF16BE, false, "UTF-16BE"},    {UnicodeForm::UTF16BE, true, "UTF-16BE with mark"},
    {UnicodeForm::UTF16LE, false, "UTF-16LE"},    {UnicodeForm::UTF16LE, true, "UTF-16LE with mark"},
    {UnicodeForm::UTF32BE, false, "UTF-32BE"},    {UnicodeForm::UTF32BE, true, "UTF-32BE with mark"},
    {UnicodeForm::UTF32LE, false, "UTF-32LE"},    {UnicodeForm::UTF32LE, true, "UTF-32LE with mark"},
};

// The name an XML declaration gives the form.
inline const char32_t* declaredName(UnicodeForm form) {
    // Both byte orders share one name per width, so a declaration never states the byte order.
    switch (form) {
    case UnicodeForm::UTF8: return U"UTF-8";
    case UnicodeForm::UTF16BE:
    case UnicodeForm::UTF16LE: return U"UTF-16";
    default: return U"UTF-32";
    }
}

}  // namespace orv::test
