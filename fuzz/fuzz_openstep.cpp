// Reads arbitrary bytes as the OpenStep text form. What reads is written back out as text
// (UTF-8, and again as UTF-16 with a byte order mark) and must read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/PlistDictionary.h"
#include "model/TRVOpenStepPropertyListReader.h"

using namespace orv;

namespace {

void appendQuoted(std::string& out, const std::string& s) {
    out.push_back('"');
    for (char c : s) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void emit(std::string& out, const PlistValue& v) {
    static const char hex[] = "0123456789abcdef";
    switch (v.kind()) {
    case PlistValue::Kind::String: appendQuoted(out, v.stringValue()); break;
    case PlistValue::Kind::Data:
        out.push_back('<');
        for (std::uint8_t b : v.dataValue()) {
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 15]);
            out.push_back(' ');
        }
        out.push_back('>');
        break;
    case PlistValue::Kind::Array:
        out.push_back('(');
        for (const auto& item : *v.arrayValue()) {
            emit(out, item);
            out.push_back(',');
        }
        out.push_back(')');
        break;
    case PlistValue::Kind::Dictionary:
        out.push_back('{');
        for (const auto& [k, item] : *v.dictionaryValue()) {
            appendQuoted(out, k);
            out.push_back('=');
            emit(out, item);
            out.push_back(';');
        }
        out.push_back('}');
        break;
    default: std::abort();  // the reader gives no other kind
    }
}

std::string toUTF16LE(std::string_view s) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp;
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t j = 1; j < n; ++j)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
        i += n;
        auto unit = [&](std::uint32_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        };
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PlistReadResult r = TRVOpenStepPropertyListReader::read(bytes);
    if ((r.value.has_value()) == (r.error.has_value()))
        std::abort();
    if (!r.value)
        return 0;
    // A space first: a text whose first characters hold zero bytes reads as UTF-16 or UTF-32.
    std::string text = " ";
    emit(text, *r.value);
    PlistReadResult again = TRVOpenStepPropertyListReader::read(text);
    if (!again.value || !isEqualInOrder(*again.value, *r.value))
        std::abort();
    PlistReadResult wide = TRVOpenStepPropertyListReader::read(toUTF16LE(text));
    if (!wide.value || !isEqualInOrder(*wide.value, *r.value))
        std::abort();
    return 0;
}
