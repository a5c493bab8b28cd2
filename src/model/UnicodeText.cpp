#include "model/UnicodeText.h"

namespace orv {

DetectedUnicodeForm detectUnicodeForm(std::string_view bytes) {
    auto at = [&](std::size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100;
    };
    const unsigned b0 = at(0), b1 = at(1), b2 = at(2), b3 = at(3);
    // The 32-bit marks first: FF FE 00 00 would also read as a 16-bit mark.
    if (b0 == 0 && b1 == 0 && b2 == 0xFE && b3 == 0xFF)
        return {UnicodeForm::UTF32BE, 4};
    if (b0 == 0xFF && b1 == 0xFE && b2 == 0 && b3 == 0)
        return {UnicodeForm::UTF32LE, 4};
    if (b0 == 0xFE && b1 == 0xFF)
        return {UnicodeForm::UTF16BE, 2};
    if (b0 == 0xFF && b1 == 0xFE)
        return {UnicodeForm::UTF16LE, 2};
    if (b0 == 0xEF && b1 == 0xBB && b2 == 0xBF)
        return {UnicodeForm::UTF8, 3};
    // Past the end counts as neither zero nor a character (0x100).
    if (b0 == 0 && b1 == 0 && b2 == 0 && b3 != 0 && b3 != 0x100)
        return {UnicodeForm::UTF32BE, 0};
    if (b0 != 0 && b0 != 0x100 && b1 == 0 && b2 == 0 && b3 == 0)
        return {UnicodeForm::UTF32LE, 0};
    if (b0 == 0 && b1 != 0 && b1 != 0x100)
        return {UnicodeForm::UTF16BE, 0};
    if (b0 != 0 && b0 != 0x100 && b1 == 0)
        return {UnicodeForm::UTF16LE, 0};
    return {};
}

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool appendAsUTF8(std::string_view bytes, UnicodeForm form, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const bool bigEndian = form == UnicodeForm::UTF16BE || form == UnicodeForm::UTF32BE;
    const std::size_t width = form == UnicodeForm::UTF16BE || form == UnicodeForm::UTF16LE ? 2 : 4;
    auto unitAt = [&](std::size_t i) -> char32_t {
        char32_t u = 0;
        for (std::size_t k = 0; k < width; ++k)
            u = (u << 8) | p[i + (bigEndian ? k : width - 1 - k)];
        return u;
    };
    bool clean = true;
    auto bad = [&] {
        out += '\xFF';
        clean = false;
    };
    out.reserve(out.size() + n / width + n / (2 * width));
    std::size_t i = 0;
    for (; i + width <= n; i += width) {
        char32_t u = unitAt(i);
        if (width == 2 && u >= 0xD800 && u <= 0xDBFF && i + 2 * width <= n) {
            const char32_t low = unitAt(i + width);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUTF8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += width;
                continue;
            }
        }
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF)
            bad();
        else
            appendUTF8(out, u);
    }
    if (i < n)
        bad();
    return clean;
}

}  // namespace orv
