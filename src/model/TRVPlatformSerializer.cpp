#include "model/TRVPlatformSerializer.h"

#include <new>

#include "model/TRVBinaryPropertyList.h"
#include "model/TRVOpenStepPropertyListReader.h"
#include "model/TRVPropertyListParser.h"
#include "model/UnicodeText.h"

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

}  // namespace

TRVPropertyListFormat TRVPlatformSerializer::detectFormat(std::string_view bytes) {
    if (TRVBinaryPropertyList::hasBinaryMagic(bytes))
        return TRVPropertyListFormat::Binary;
    // Only the opening matters; a unit cut at the end of the prefix is harmless here.
    const std::string_view head = bytes.substr(0, 4096);
    const DetectedUnicodeForm detected = detectUnicodeForm(head);
    if (!isWideForm(detected.form))
        return classifyText(head);
    std::string utf8;
    appendAsUTF8(head.substr(detected.markLength), detected.form, utf8);
    return classifyText(utf8);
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
