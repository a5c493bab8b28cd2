#include "model/TRVPlatformSerializer.h"

#include <new>

#include "model/TRVBinaryPropertyList.h"
#include "model/TRVOpenStepPropertyListReader.h"
#include "model/TRVPropertyListParser.h"

namespace orv {

namespace {

constexpr long long kPropertyListWriteInvalidError = 3851;

bool isHexOrSpace(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '\t' ||
           c == '\n' || c == '\r';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decides between XML and OpenStep from the first characters of UTF-8 text.
TRVPropertyListFormat classifyText(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i >= text.size() || text[i] != '<')
        return TRVPropertyListFormat::OpenStep;
    if (i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '!'))
        return TRVPropertyListFormat::XML;
    // "<CA FE>" is OpenStep data; "<dict>", "<plist>" and every other tag are XML.
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == '>')
            return TRVPropertyListFormat::OpenStep;
        if (!isHexOrSpace(text[j]))
            return TRVPropertyListFormat::XML;
    }
    return TRVPropertyListFormat::OpenStep;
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

}  // namespace

bool transcodeUTF16ToUTF8IfMarked(std::string_view bytes, std::string& out, bool& wasUTF16) {
    out.clear();
    wasUTF16 = false;
    if (bytes.size() < 2)
        return true;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    bool little;
    if (b0 == 0xFF && b1 == 0xFE)
        little = true;
    else if (b0 == 0xFE && b1 == 0xFF)
        little = false;
    else
        return true;
    wasUTF16 = true;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t at) -> char16_t {
        const auto x = static_cast<unsigned char>(bytes[at]);
        const auto y = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char16_t>(little ? (y << 8) | x : (x << 8) | y);
    };
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return false;
            char16_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            appendUTF8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        } else {
            appendUTF8(out, u);
        }
    }
    return bytes.size() % 2 == 0;
}

TRVPropertyListFormat TRVPlatformSerializer::detectFormat(std::string_view bytes) {
    if (TRVBinaryPropertyList::hasBinaryMagic(bytes))
        return TRVPropertyListFormat::Binary;
    std::string utf8;
    bool wasUTF16 = false;
    // Only the opening matters; an odd cut at the end of the prefix is harmless here.
    std::string_view head = bytes.substr(0, 4096 & ~std::size_t(1));
    transcodeUTF16ToUTF8IfMarked(head, utf8, wasUTF16);
    return classifyText(wasUTF16 ? std::string_view(utf8) : bytes.substr(0, 4096));
}

TRVPlatformSerializer::ReadResult TRVPlatformSerializer::propertyListWithData(std::string_view bytes) {
    ReadResult result;
    if (bytes.empty()) {
        result.format = TRVPropertyListFormat::OpenStep;
        result.error = TRVError::propertyListError("The data is empty: it holds no property list.");
        return result;
    }
    result.format = detectFormat(bytes);
    PlistReadResult read;
    switch (result.format) {
    case TRVPropertyListFormat::Binary: read = TRVBinaryPropertyList::read(bytes); break;
    case TRVPropertyListFormat::XML:
        read = TRVPropertyListParser(TRVPropertyListParser::Mode::Lenient).propertyListFromXMLData(bytes);
        if (!read.value && !read.error)
            read.error = TRVError::propertyListError("The XML document holds no property-list value.");
        break;
    case TRVPropertyListFormat::OpenStep: read = TRVOpenStepPropertyListReader::read(bytes); break;
    }
    result.value = std::move(read.value);
    result.warnings = std::move(read.warnings);
    if (!result.value)
        result.error = read.error ? std::move(read.error)
                                  : TRVError::propertyListError("The data is not a property list in any known form.");
    return result;
}

std::optional<std::string> TRVPlatformSerializer::dataWithPropertyList(const PlistValue& value,
                                                                        TRVPropertyListFormat format,
                                                                        TRVError* error) {
    auto fail = [&](std::string message) -> std::optional<std::string> {
        if (error) {
            *error = TRVError::propertyListError(std::move(message));
            error->code = kPropertyListWriteInvalidError;
        }
        return std::nullopt;
    };
    switch (format) {
    case TRVPropertyListFormat::Binary: return TRVBinaryPropertyList::write(value, error);
    case TRVPropertyListFormat::XML:
        if (auto xml = TRVPropertyListParser::xmlDataForPropertyList(value))
            return xml;
        return fail("The property list holds a value that the XML form cannot hold.");
    case TRVPropertyListFormat::OpenStep: return fail("The OpenStep form is read only; it cannot be written.");
    }
    return fail("Unknown property-list format.");
}

}  // namespace orv
