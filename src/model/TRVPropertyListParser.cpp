#include "model/TRVPropertyListParser.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/PlistRepeatedKeys.h"
#include "model/PlistText.h"
#include "model/TRVBase64.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/UnicodeText.h"

namespace orv {

namespace {

// ---------------------------------------------------------------------------------------------
// Writer

constexpr std::string_view kXMLHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kXMLFooter = "</plist>\n";

// 0: copied, 1: dropped, 2: written as a reference (see escapeFor), 3: the lead byte of
// U+FFFE and U+FFFF, which XML cannot carry either and which are dropped like the controls.
constexpr std::array<std::uint8_t, 256> makeEscapeClass() {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[c] = 1;
    t['\t'] = t['\n'] = t['\r'] = t['&'] = t['<'] = t['>'] = 2;
    t[0xEF] = 3;
    return t;
}
constexpr auto kEscapeClass = makeEscapeClass();

std::string_view escapeFor(unsigned char c) {
    switch (c) {
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    case '&': return "&amp;";
    case '<': return "&lt;";
    default: return "&gt;";
    }
}

// How many bytes at p the XML form leaves out: one for a control it cannot carry, three for
// U+FFFE or U+FFFF, none for a character it keeps.
std::size_t leftOutLength(const char* p, const char* end) {
    const auto c = static_cast<unsigned char>(*p);
    if (kEscapeClass[c] == 1)
        return 1;
    if (kEscapeClass[c] == 3 && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF &&
        (static_cast<unsigned char>(p[2]) & 0xFE) == 0xBE)
        return 3;
    return 0;
}

// Gives whether characters were left out.
bool appendEscaped(std::string_view text, std::string& out) {
    bool leftOut = false;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end && kEscapeClass[static_cast<unsigned char>(*p)] == 0)
            ++p;
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p);
        if (kEscapeClass[c] == 2) {
            out.append(escapeFor(c));
            ++p;
        } else if (const std::size_t n = leftOutLength(p, end)) {
            p += n;
            leftOut = true;
        } else {
            out.push_back(*p++);
        }
    }
    return leftOut;
}

// Keys in key paths and messages stay on one line and show what XML would drop: controls,
// DEL, U+FFFE and U+FFFF are written as \uXXXX.
void appendShown(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            out.append(static_cast<unsigned char>(text[i + 2]) == 0xBE ? "\\uFFFE" : "\\uFFFF");
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

// Containers deeper than the limit are refused. Shared handles can make a container its own
// descendant; past a modest depth the ancestors are searched so such a cycle fails at once
// instead of expanding up to the limit.
constexpr std::size_t kCycleCheckDepth = 16;

bool enterContainer(std::vector<const void*>& path, const void* identity, unsigned level) {
    if (level >= static_cast<unsigned>(kMaxPlistNestingDepth))
        return false;
    if (path.size() >= kCycleCheckDepth && std::find(path.begin(), path.end(), identity) != path.end())
        return false;
    path.push_back(identity);
    return true;
}

std::size_t estimatedXMLSize(const PlistValue& value, unsigned level, std::vector<const void*>& path);

// Order does not matter here: walk the map, no lookups. Out of line, which keeps the walk of
// the other kinds small.
[[gnu::noinline]] std::size_t estimatedEntriesSize(const TRVMutableSortedDictionary& d, unsigned level,
                                                   std::vector<const void*>& path) {
    std::size_t total = 0;
    for (const auto& [key, v] : *d.contentDictionary())
        total += level + 11 + key.size() + estimatedXMLSize(v, level, path);
    return total;
}

// About the size of the text; numbers are guessed at their usual width.
std::size_t estimatedXMLSize(const PlistValue& value, unsigned level, std::vector<const void*>& path) {
    using K = PlistValue::Kind;
    const std::size_t indent = level;
    switch (value.kind()) {
    case K::None:
    case K::Uid: return 0;
    case K::Boolean: return indent + 9;
    case K::Integer: return indent + 40;
    case K::Real: return indent + 38;
    case K::Date: return indent + 34;
    case K::String: return indent + 18 + value.stringValue().size();
    case K::Data: return 3 * indent + 16 + (value.dataValue().size() + 2) / 3 * 4;
    default: break;
    }
    if (!enterContainer(path, value.containerIdentity(), level))
        return 0;
    std::size_t total = 2 * indent + 16;
    const std::size_t keyOverhead = indent + 12;
    switch (value.kind()) {
    case K::Array:
        for (const PlistValue& item : *value.arrayValue())
            total += estimatedXMLSize(item, level + 1, path);
        break;
    case K::Dictionary:
        for (const auto& [key, v] : *value.dictionaryValue())
            total += keyOverhead + key.size() + estimatedXMLSize(v, level + 1, path);
        break;
    default: total += estimatedEntriesSize(*value.sortedDictionaryValue(), level + 1, path); break;
    }
    path.pop_back();
    return total;
}

class XMLWriter {
public:
    explicit XMLWriter(std::string& out) : out_(out) {}
    bool write(const PlistValue& value, unsigned level);
    // Whether a string or key written so far lost characters XML cannot carry.
    bool leftOutCharacters() const { return leftOut_; }

private:
    bool writeEntry(const std::string& key, const PlistValue& value, unsigned level) {
        out_.append(level, '\t');
        out_.append("<key>");
        leftOut_ |= appendEscaped(key, out_);
        out_.append("</key>\n");
        return write(value, level);
    }
    // Out of line, which keeps write() itself small.
    [[gnu::noinline]] bool writeEntries(const TRVMutableSortedDictionary& d, unsigned level) {
        // A key the map does not hold (an order list out of step) has nothing to write.
        bool written = true;
        d.forEachInOrder(
            [&](const std::string& key, const PlistValue& v) { written = written && writeEntry(key, v, level); });
        return written;
    }

    std::string& out_;
    std::vector<const void*> path_;
    bool leftOut_ = false;
};

bool XMLWriter::write(const PlistValue& value, unsigned level) {
    using K = PlistValue::Kind;
    std::string& out = out_;
    switch (value.kind()) {
    case K::None:
    case K::Uid: return false;
    case K::Boolean:
        out.append(level, '\t');
        out.append(value.boolValue() ? std::string_view("<true/>\n") : std::string_view("<false/>\n"));
        return true;
    case K::Integer:
        out.append(level, '\t');
        out.append("<integer>");
        appendPlistInteger(out, value.integerValue());
        out.append("</integer>\n");
        return true;
    case K::Real:
        out.append(level, '\t');
        out.append("<real>");
        appendPlistReal(out, value.realValue());
        out.append("</real>\n");
        return true;
    case K::Date:
        out.append(level, '\t');
        out.append("<date>");
        if (!appendPlistDate(out, value.dateValue()))
            return false;
        out.append("</date>\n");
        return true;
    case K::String:
        out.append(level, '\t');
        out.append("<string>");
        leftOut_ |= appendEscaped(value.stringValue(), out);
        out.append("</string>\n");
        return true;
    case K::Data: {
        const PlistData& d = value.dataValue();
        out.append(level, '\t');
        out.append("<data>\n");
        out.append(level, '\t');
        appendBase64(out, d.data(), d.size());
        out += '\n';
        out.append(level, '\t');
        out.append("</data>\n");
        return true;
    }
    default: break;
    }
    if (!enterContainer(path_, value.containerIdentity(), level))
        return false;
    switch (value.kind()) {
    case K::Array:
        out.append(level, '\t');
        out.append("<array>\n");
        for (const PlistValue& item : *value.arrayValue())
            if (!write(item, level + 1))
                return false;
        out.append(level, '\t');
        out.append("</array>\n");
        break;
    case K::Dictionary:
        out.append(level, '\t');
        out.append("<dict>\n");
        for (const auto& [key, v] : *value.dictionaryValue())
            if (!writeEntry(key, v, level + 1))
                return false;
        out.append(level, '\t');
        out.append("</dict>\n");
        break;
    default: {
        const TRVMutableSortedDictionary& d = *value.sortedDictionaryValue();
        out.append(level, '\t');
        out.append("<dict>\n");
        if (!writeEntries(d, level + 1))
            return false;
        out.append(level, '\t');
        out.append("</dict>\n");
        break;
    }
    }
    path_.pop_back();
    return true;
}

// Walks the value as the writer does, noting the strings and keys it shortens.
class ChangedStringFinder {
public:
    explicit ChangedStringFinder(std::string_view root) : keyPath_(root) {}
    void visit(const PlistValue& value, unsigned level);
    std::vector<TRVPropertyListParser::ChangedString> found;

private:
    void visitEntry(const std::string& key, const PlistValue& value, unsigned level) {
        const std::size_t mark = keyPath_.size();
        keyPath_ += '.';
        appendShown(key, keyPath_);
        if (TRVPropertyListParser::leavesOutCharacters(key))
            found.push_back({keyPath_, true});
        visit(value, level);
        keyPath_.resize(mark);
    }

    std::string keyPath_;
    std::vector<const void*> containers_;
};

void ChangedStringFinder::visit(const PlistValue& value, unsigned level) {
    using K = PlistValue::Kind;
    switch (value.kind()) {
    case K::String:
        if (TRVPropertyListParser::leavesOutCharacters(value.stringValue()))
            found.push_back({keyPath_, false});
        return;
    case K::Array:
    case K::Dictionary:
    case K::SortedDictionary: break;
    default: return;
    }
    // Where the writer refuses a tree, the walk stops too.
    if (!enterContainer(containers_, value.containerIdentity(), level))
        return;
    switch (value.kind()) {
    case K::Array: {
        const PlistArray& items = *value.arrayValue();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t mark = keyPath_.size();
            keyPath_ += '[';
            keyPath_ += std::to_string(i);
            keyPath_ += ']';
            visit(items[i], level + 1);
            keyPath_.resize(mark);
        }
        break;
    }
    case K::Dictionary:
        for (const auto& [key, v] : *value.dictionaryValue())
            visitEntry(key, v, level + 1);
        break;
    default:
        value.sortedDictionaryValue()->forEachInOrder(
            [&](const std::string& key, const PlistValue& v) { visitEntry(key, v, level + 1); });
        break;
    }
    containers_.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Reader

// What Expat is given: the document's own bytes, or a UTF-8 copy of them.
struct XMLInput {
    std::string_view bytes;
    std::string copy;
    // Expat reads the copy, as UTF-8 whatever the declaration names.
    bool forcedUTF8 = false;
    // Of UTF-16 text, line breaks are counted in 16-bit units.
    unsigned unitBytes = 1;
    bool bigEndian = false;
    // When raw control characters stand in the copy as placeholders: the one of U+0000.
    char32_t controlPlaceholderBase = 0;

    std::string_view text() const { return forcedUTF8 ? std::string_view(copy) : bytes; }
};

// The controls XML 1.0 refuses even as references; U+0000 stays refused, as it is more
// likely a sign of a broken file than a character someone meant.
bool isRefusedControl(unsigned char c) { return c != 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

bool holdsRefusedControl(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return isRefusedControl(static_cast<unsigned char>(c)); });
}

// The encoding the XML declaration names, or empty text without one.
std::string declaredEncoding(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.substr(0, 5) != "<?xml")
        return {};
    text = text.substr(0, text.find("?>"));
    const std::size_t at = text.find("encoding");
    if (at == std::string_view::npos)
        return {};
    std::size_t i = at + 8;
    auto skipSpace = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] != '=')
        return {};
    ++i;
    skipSpace();
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
        return {};
    const std::size_t end = text.find(text[i], i + 1);
    if (end == std::string_view::npos)
        return {};
    std::string name(text.substr(i + 1, end - i - 1));
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

void appendLatin1AsUTF8(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

// Expat refuses raw control characters, which other readers take as they are. For the lenient
// reading each stands in as a character of plane 16 (private use) that the text itself does
// not use, and the character data handler puts the control back. False when the text uses
// every such block (or is not UTF-8 throughout, which Expat will report).
bool replaceControlsByPlaceholders(XMLInput& in) {
    const std::string& text = in.copy;
    if (!holdsRefusedControl(text))
        return true;
    constexpr std::size_t kBlocks = 0x10000 / 32;
    std::vector<bool> used(kBlocks);
    for (std::size_t i = 0; i + 3 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) != 0xF4)
            continue;
        const char32_t c = (char32_t(text[i] & 0x07) << 18) | (char32_t(text[i + 1] & 0x3F) << 12) |
                           (char32_t(text[i + 2] & 0x3F) << 6) | char32_t(text[i + 3] & 0x3F);
        if (c >= 0x100000 && c <= 0x10FFFF)
            used[(c - 0x100000) / 32] = true;
    }
    // The last block holds the non-characters U+10FFFE and U+10FFFF; it is left alone.
    std::size_t block = kBlocks - 1;
    do {
        if (block == 0)
            return false;
        --block;
    } while (used[block]);
    const char32_t base = 0x100000 + static_cast<char32_t>(block * 32);
    std::string replaced;
    replaced.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (isRefusedControl(static_cast<unsigned char>(c)))
            appendUTF8(replaced, base + static_cast<unsigned char>(c));
        else
            replaced += c;
    }
    in.copy = std::move(replaced);
    in.controlPlaceholderBase = base;
    return true;
}

XMLInput prepareXMLInput(std::string_view bytes, bool lenient) {
    XMLInput in;
    in.bytes = bytes;
    const DetectedUnicodeForm detected = detectUnicodeForm(bytes);
    const bool sixteenBits = detected.form == UnicodeForm::UTF16BE || detected.form == UnicodeForm::UTF16LE;
    auto copyAsUTF8 = [&] {
        appendAsUTF8(bytes.substr(detected.markLength), detected.form, in.copy);
        in.forcedUTF8 = true;
    };
    // Expat reads UTF-8 and UTF-16, with a mark or without; UTF-32 it does not know at all.
    if (sixteenBits) {
        in.unitBytes = 2;
        in.bigEndian = detected.form == UnicodeForm::UTF16BE;
    } else if (isWideForm(detected.form)) {
        copyAsUTF8();
    }
    // Only a lenient reading, and only of a text that has such controls, pays for the copy.
    if (lenient && holdsRefusedControl(bytes)) {
        if (sixteenBits) {
            copyAsUTF8();
        } else if (!in.forcedUTF8) {
            const std::string encoding = declaredEncoding(bytes);
            if (encoding == "ISO-8859-1") {
                appendLatin1AsUTF8(bytes, in.copy);
                in.forcedUTF8 = true;
            } else if (encoding.empty() || encoding == "UTF-8" || encoding == "US-ASCII") {
                in.copy = bytes;
                in.forcedUTF8 = true;
            }
        }
        if (in.forcedUTF8 && !replaceControlsByPlaceholders(in) && !isWideForm(detected.form)) {
            // Nothing to stand in with: the text goes to Expat as it is, which refuses it.
            in.copy.clear();
            in.forcedUTF8 = false;
        }
    }
    if (in.forcedUTF8) {
        in.unitBytes = 1;
        in.bigEndian = false;
    }
    return in;
}

enum class Tag : std::uint8_t { Unknown, Plist, Key, Dict, Array, String, True, False, Integer, Real, Date, Data };

// Names from Expat end with a NUL. Dispatch on the first character, then compare the rest.
Tag tagForName(const char* name) {
    auto rest = [name](const char* tail) {
        const char* p = name + 1;
        while (*tail && *p == *tail) {
            ++p;
            ++tail;
        }
        return *p == *tail;
    };
    switch (name[0]) {
    case 'k': return rest("ey") ? Tag::Key : Tag::Unknown;
    case 'd':
        if (rest("ict"))
            return Tag::Dict;
        if (rest("ata"))
            return Tag::Data;
        return rest("ate") ? Tag::Date : Tag::Unknown;
    case 's': return rest("tring") ? Tag::String : Tag::Unknown;
    case 'i': return rest("nteger") ? Tag::Integer : Tag::Unknown;
    case 'r': return rest("eal") ? Tag::Real : Tag::Unknown;
    case 't': return rest("rue") ? Tag::True : Tag::Unknown;
    case 'f': return rest("alse") ? Tag::False : Tag::Unknown;
    case 'a': return rest("rray") ? Tag::Array : Tag::Unknown;
    case 'p': return rest("list") ? Tag::Plist : Tag::Unknown;
    default: return Tag::Unknown;
    }
}

TRVPropertyListValueType typeForTag(Tag t) {
    switch (t) {
    case Tag::Dict: return TRVPropertyListValueType::Dictionary;
    case Tag::Array: return TRVPropertyListValueType::Array;
    case Tag::String: return TRVPropertyListValueType::String;
    case Tag::True:
    case Tag::False: return TRVPropertyListValueType::Boolean;
    case Tag::Integer: return TRVPropertyListValueType::Integer;
    case Tag::Real: return TRVPropertyListValueType::Real;
    case Tag::Date: return TRVPropertyListValueType::Date;
    case Tag::Data: return TRVPropertyListValueType::Data;
    default: return TRVPropertyListValueType::None;
    }
}

// One open value element. The values of open containers wait on the reader's value stack (a
// dictionary's keys on its key stack) and move into a container of the right size when its end
// tag is read.
struct Element {
    TRVPropertyListValueType type = TRVPropertyListValueType::None;
    // A dictionary's newest key waits on top of the key stack until a value takes it.
    bool hasPendingKey = false;
    // That key went with a value already; a second value without a key of its own goes under
    // the same key.
    bool keyStored = false;
    // Where the pending key starts in the document, for the warning when no value takes it.
    std::size_t pendingKeyOffset = 0;
    std::size_t firstValue = 0;
    std::size_t firstKey = 0;
};

class XMLReader {
public:
    explicit XMLReader(TRVPropertyListParser::Mode mode) : lenient_(mode == TRVPropertyListParser::Mode::Lenient) {
        stack_.reserve(20);
    }

    PlistReadResult run(const XMLInput& input);

private:
    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<XMLReader*>(self)->startElement(name, attributes);
    }
    static void onEnd(void* self, const XML_Char* name) { static_cast<XMLReader*>(self)->endElement(name); }
    static void onCharacters(void* self, const XML_Char* s, int length) {
        static_cast<XMLReader*>(self)->currentString_.append(s, static_cast<std::size_t>(length));
    }
    // Expat never splits a character between two calls.
    static void onCharactersWithPlaceholders(void* self, const XML_Char* s, int length) {
        auto* r = static_cast<XMLReader*>(self);
        const auto n = static_cast<std::size_t>(length);
        for (std::size_t i = 0; i < n;) {
            if (static_cast<unsigned char>(s[i]) == 0xF4 && i + 3 < n) {
                const char32_t c = (char32_t(s[i] & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) |
                                   (char32_t(s[i + 2] & 0x3F) << 6) | char32_t(s[i + 3] & 0x3F);
                if (c - r->placeholderBase_ < 32) {
                    r->currentString_ += static_cast<char>(c - r->placeholderBase_);
                    i += 4;
                    continue;
                }
            }
            r->currentString_ += s[i++];
        }
    }
    // Any entity declaration stops the parse: no expansion attacks, no external loads.
    static void onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                    const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<XMLReader*>(self)->abort("Entity declarations are not supported");
    }
    // A reference to an entity that was never declared (the external DTD is never read).
    static void onSkippedEntity(void* self, const XML_Char*, int) {
        auto* r = static_cast<XMLReader*>(self);
        r->abort(r->xmlErrorMessage(XML_ERROR_UNDEFINED_ENTITY));
    }

    void startElement(const char* name, const char** attributes);
    void endElement(const char* name);
    PlistValue makeArray(const Element& e);
    PlistValue makeDictionary(const Element& e);
    void store(PlistValue&& value);
    void abort(std::string message);
    std::string xmlErrorMessage(XML_Error code) const;
    void warnOfKeyWithoutValue(const std::string& key, std::size_t keyOffset);
    std::string notAnIntegerMessage() const;
    long long lineBreaksBetween(std::size_t from, std::size_t to) const;

    XML_Parser parser_ = nullptr;
    bool lenient_;
    bool failed_ = false;
    bool isReadingKey_ = false;
    // Character data is kept only inside a key or scalar element; elsewhere no rule reads it,
    // and without a handler Expat skips the calls for the white space between elements.
    void collect(bool on) {
        if (on != collecting_) {
            collecting_ = on;
            XML_SetCharacterDataHandler(parser_, on ? characters_ : nullptr);
        }
    }
    bool collecting_ = false;
    XML_CharacterDataHandler characters_ = onCharacters;
    char32_t placeholderBase_ = 0;
    bool hasPropertyList_ = false;
    int openContainers_ = 0;
    PlistValue propertyList_;
    std::string currentString_;
    std::vector<Tag> openTags_;  // of every open element, value or not
    std::vector<Element> stack_;
    std::vector<PlistValue> values_;
    std::vector<std::string> keys_;
    RepeatedKeyScratch repeatedKeys_;
    std::string message_;
    std::string_view bytes_;
    // Of UTF-16 text, line breaks are counted in 16-bit units.
    unsigned unitBytes_ = 1;
    bool bigEndian_ = false;
    std::size_t keyOffset_ = 0;  // of the key being read
    std::vector<std::string> warnings_;
};

void XMLReader::abort(std::string message) {
    if (failed_)
        return;
    failed_ = true;
    message_ = std::move(message);
    XML_StopParser(parser_, XML_FALSE);
}

std::string XMLReader::xmlErrorMessage(XML_Error code) const {
    const char* text = XML_ErrorString(code);
    std::string m = "XML error at line ";
    m += std::to_string(static_cast<long long>(XML_GetCurrentLineNumber(parser_)));
    m += " column ";
    m += std::to_string(static_cast<long long>(XML_GetCurrentColumnNumber(parser_)) + 1);
    m += ": ";
    m += text ? text : "unknown error";
    m += '.';
    return m;
}

// Asking Expat for the line of every key would scan the document a second time, so the line
// is worked out only here: Expat's line at the current event, less the breaks since the key.
void XMLReader::warnOfKeyWithoutValue(const std::string& key, std::size_t keyOffset) {
    const auto here = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
    const long long line =
        static_cast<long long>(XML_GetCurrentLineNumber(parser_)) - lineBreaksBetween(keyOffset, here);
    std::string w = "line " + std::to_string(line) + ": key '";
    appendShown(key, w);
    w += "' has no value; it was left out";
    warnings_.push_back(std::move(w));
}

// Reading such a text as 0 would lose the value on the next save. The line is that of the end
// tag; the text is cut short, as a broken file may hold any amount of it.
std::string XMLReader::notAnIntegerMessage() const {
    constexpr std::size_t kShownBytes = 64;
    std::string_view text = currentString_;
    const bool cut = text.size() > kShownBytes;
    if (cut) {
        std::size_t n = kShownBytes;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
        text = text.substr(0, n);
    }
    std::string m = "Could not read '";
    appendShown(text, m);
    if (cut)
        m += "...";
    m += "' at line ";
    m += std::to_string(static_cast<long long>(XML_GetCurrentLineNumber(parser_)));
    m += " as an integer";
    return m;
}

// As Expat counts them: a line feed, a carriage return, or the two together.
long long XMLReader::lineBreaksBetween(std::size_t from, std::size_t to) const {
    to = std::min(to, bytes_.size());
    auto unitAt = [this](std::size_t i) -> unsigned {
        if (unitBytes_ == 1)
            return static_cast<unsigned char>(bytes_[i]);
        const unsigned a = static_cast<unsigned char>(bytes_[i]), b = static_cast<unsigned char>(bytes_[i + 1]);
        return bigEndian_ ? (a << 8 | b) : (b << 8 | a);
    };
    long long breaks = 0;
    for (std::size_t i = from; i + unitBytes_ <= to; i += unitBytes_) {
        const unsigned u = unitAt(i);
        if (u == '\n')
            ++breaks;
        else if (u == '\r' && !(i + 2 * unitBytes_ <= bytes_.size() && unitAt(i + unitBytes_) == '\n'))
            ++breaks;
    }
    return breaks;
}

void XMLReader::startElement(const char* name, const char** attributes) {
    if (failed_)
        return;
    currentString_.clear();
    const Tag tag = tagForName(name);
    openTags_.push_back(tag);
    switch (tag) {
    case Tag::Plist: {
        collect(false);
        if (lenient_)
            return;
        const char* version = nullptr;
        for (const char** a = attributes; a[0]; a += 2)
            if (std::strcmp(a[0], "version") == 0)
                version = a[1];
        if (!version || parsePlistReal(version) != 1.0)
            abort(std::string("Cannot read property list format of version ") + (version ? version : "(null)") +
                  ": not implemented");
        return;
    }
    case Tag::Key:
        isReadingKey_ = true;
        keyOffset_ = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
        collect(true);
        if (stack_.empty() || stack_.back().type != TRVPropertyListValueType::Dictionary)
            abort("Found key outside a dictionary");
        return;
    case Tag::Unknown:
        isReadingKey_ = false;
        abort("Tag '" + std::string(name) + "' not valid for a property list");
        return;
    default: break;
    }
    isReadingKey_ = false;
    const bool container = tag == Tag::Dict || tag == Tag::Array;
    // Containers up to the limit, and a scalar inside the innermost one.
    if (container ? openContainers_ >= kMaxPlistNestingDepth : stack_.size() > kMaxPlistNestingDepth) {
        abort("Nesting deeper than 512 levels is not supported");
        return;
    }
    Element& e = stack_.emplace_back();
    e.type = typeForTag(tag);
    e.firstValue = values_.size();
    e.firstKey = keys_.size();
    collect(!container);
    openContainers_ += container;
}

PlistValue XMLReader::makeArray(const Element& e) {
    auto first = values_.begin() + static_cast<std::ptrdiff_t>(e.firstValue);
    return PlistValue::array(
        std::make_shared<PlistArray>(std::make_move_iterator(first), std::make_move_iterator(values_.end())));
}

PlistValue XMLReader::makeDictionary(const Element& e) {
    const std::size_t n = values_.size() - e.firstValue;
    std::string* keys = keys_.data() + e.firstKey;
    PlistValue* values = values_.data() + e.firstValue;
    const std::size_t distinct = markRepeatedKeys(
        n, [&](std::size_t i) -> const std::string& { return keys[i]; },
        [&](std::size_t from, std::size_t to) { values[to] = std::move(values[from]); }, repeatedKeys_);
    const std::vector<std::uint8_t>& repeated = repeatedKeys_.repeated;
    // In file order, so the order of the dictionary is the order of the file.
    if (lenient_) {
        std::vector<PlistDictionary::Entry> entries;
        entries.reserve(distinct);
        for (std::size_t i = 0; i < n; ++i)
            if (!repeated[i])
                entries.emplace_back(std::move(keys[i]), std::move(values[i]));
        return PlistValue::dictionary(std::make_shared<PlistDictionary>(std::move(entries)));
    }
    auto d = std::make_shared<TRVMutableSortedDictionary>(distinct);
    for (std::size_t i = 0; i < n; ++i)
        if (!repeated[i])
            d->appendNewObject(std::move(values[i]), std::move(keys[i]));
    return PlistValue::sortedDictionary(std::move(d));
}

void XMLReader::endElement(const char* name) {
    if (failed_)
        return;
    collect(false);
    // Expat checks that an end tag names the element it closes.
    const Tag tag = openTags_.back();
    openTags_.pop_back();
    if (tag == Tag::Plist)
        return;
    if (tag == Tag::Key && isReadingKey_ && !stack_.empty() &&
        stack_.back().type == TRVPropertyListValueType::Dictionary) {
        Element& r = stack_.back();
        // A key that no value took yet gives way to this one.
        if (r.hasPendingKey && !r.keyStored) {
            warnOfKeyWithoutValue(keys_.back(), r.pendingKeyOffset);
            keys_.back() = std::move(currentString_);
        } else {
            keys_.push_back(std::move(currentString_));
        }
        currentString_.clear();
        r.pendingKeyOffset = keyOffset_;
        r.hasPendingKey = true;
        r.keyStored = false;
        isReadingKey_ = false;
        return;
    }
    const TRVPropertyListValueType type = typeForTag(tag);
    if (type == TRVPropertyListValueType::None) {
        abort("Closing tag '" + std::string(name) + "' not valid for a property list");
        return;
    }
    if (stack_.empty() || stack_.back().type != type) {
        abort("Found incorrectly nested tag: '" + std::string(name) + "' cannot be closed here");
        return;
    }
    if (tag == Tag::Dict || tag == Tag::Array) {
        const Element& e = stack_.back();
        if (e.hasPendingKey && !e.keyStored)
            warnOfKeyWithoutValue(keys_.back(), e.pendingKeyOffset);
        PlistValue container = tag == Tag::Dict ? makeDictionary(e) : makeArray(e);
        values_.resize(e.firstValue);
        keys_.resize(e.firstKey);
        --openContainers_;
        stack_.pop_back();
        store(std::move(container));
        return;
    }
    stack_.pop_back();
    switch (tag) {
    case Tag::True: store(PlistValue::boolean(true)); break;
    case Tag::False: store(PlistValue::boolean(false)); break;
    case Tag::Data: store(PlistValue::data(TRVPropertyListParser::cleanDataForBase64String(currentString_))); break;
    case Tag::Date:
        if (auto d = parsePlistDate(currentString_))
            store(PlistValue::date(*d));
        else
            abort("Could not create entry for '" + currentString_ + "'");
        break;
    case Tag::Real: store(PlistValue::real(parsePlistReal(currentString_))); break;
    case Tag::Integer:
        if (const std::optional<PlistInteger> i = parseExactPlistInteger(currentString_))
            store(i->isUnsigned ? PlistValue::unsignedInteger(i->bits)
                                : PlistValue::integer(static_cast<std::int64_t>(i->bits)));
        else
            abort(notAnIntegerMessage());
        break;
    default:
        store(PlistValue::string(std::move(currentString_)));
        currentString_.clear();
        break;
    }
}

void XMLReader::store(PlistValue&& value) {
    if (stack_.empty()) {
        if (hasPropertyList_) {
            abort("Element ended in invalid context");
            return;
        }
        propertyList_ = std::move(value);
        hasPropertyList_ = true;
        return;
    }
    Element& p = stack_.back();
    if (p.type == TRVPropertyListValueType::Array) {
        values_.push_back(std::move(value));
        return;
    }
    if (p.type != TRVPropertyListValueType::Dictionary) {
        abort("Element ended in invalid context");
        return;
    }
    if (!p.hasPendingKey) {
        abort("No key for current dictionary");
        return;
    }
    // Everything the value's own content pushed is gone again, so the key on top is the
    // pending one, or (stored already) the one the previous value took.
    if (p.keyStored)
        keys_.push_back(keys_.back());
    p.keyStored = true;
    values_.push_back(std::move(value));
}

PlistReadResult XMLReader::run(const XMLInput& input) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreate(input.forcedUTF8 ? "UTF-8" : nullptr), XML_ParserFree);
    if (!parser)
        return {std::nullopt, TRVError::propertyListError("XML error at line 0 column 1: out of memory."), {}};
    parser_ = parser.get();
    const std::string_view bytes = input.text();
    bytes_ = bytes;
    unitBytes_ = input.unitBytes;
    bigEndian_ = input.bigEndian;
    placeholderBase_ = input.controlPlaceholderBase;
    if (placeholderBase_)
        characters_ = onCharactersWithPlaceholders;
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetEntityDeclHandler(parser_, onEntityDeclaration);
    XML_SetSkippedEntityHandler(parser_, onSkippedEntity);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);

    // One final piece: after every piece that is not the last, Expat scans the piece a second
    // time to count lines and columns, which costs about a fifth of the whole parse. It copies
    // the piece into a buffer of its own either way.
    constexpr std::size_t kPiece = std::size_t(1) << 30;
    bool ok = true;
    std::size_t offset = 0;
    do {
        const std::size_t n = std::min(kPiece, bytes.size() - offset);
        const bool last = offset + n == bytes.size();
        void* buffer = XML_GetBuffer(parser_, static_cast<int>(n));
        if (!buffer) {
            ok = false;
            break;
        }
        std::memcpy(buffer, bytes.data() + offset, n);
        ok = XML_ParseBuffer(parser_, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        offset += n;
    } while (ok && offset < bytes.size());

    if (failed_)
        return {std::nullopt, TRVError::propertyListError(std::move(message_)), {}};
    if (!ok)
        return {std::nullopt, TRVError::propertyListError(xmlErrorMessage(XML_GetErrorCode(parser_))), {}};
    if (!hasPropertyList_)
        return {};
    return {std::move(propertyList_), std::nullopt, std::move(warnings_)};
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// Writer

std::optional<std::string> TRVPropertyListParser::xmlDataForPropertyList(const PlistValue& value,
                                                                         bool* leftOutCharacters) {
    if (leftOutCharacters)
        *leftOutCharacters = false;
    std::string out;
    {
        // Sizing first spares the output the copies and page faults of repeated growth.
        std::vector<const void*> path;
        const std::size_t estimate = estimatedXMLSize(value, 0, path);
        out.reserve(kXMLHeader.size() + kXMLFooter.size() + estimate + estimate / 8 + 64);
    }
    out.append(kXMLHeader);
    XMLWriter writer(out);
    if (!writer.write(value, 0))
        return std::nullopt;
    out.append(kXMLFooter);
    if (leftOutCharacters)
        *leftOutCharacters = writer.leftOutCharacters();
    return out;
}

bool TRVPropertyListParser::appendXMLStringForPropertyListElement(const PlistValue& value, std::string& out,
                                                                  unsigned recursionLevel) {
    return XMLWriter(out).write(value, recursionLevel);
}

void TRVPropertyListParser::appendTabsForRecursionLevel(unsigned n, std::string& out) { out.append(n, '\t'); }

void TRVPropertyListParser::appendCleanXMLCompatibleString(std::string_view text, std::string& out) {
    appendEscaped(text, out);
}

std::string TRVPropertyListParser::cleanXMLCompatibleStringForString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(text, out);
    return out;
}

bool TRVPropertyListParser::leavesOutCharacters(std::string_view text) {
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        const std::uint8_t k = kEscapeClass[static_cast<unsigned char>(*p)];
        if ((k == 1 || k == 3) && leftOutLength(p, end))
            return true;
    }
    return false;
}

std::vector<TRVPropertyListParser::ChangedString> TRVPropertyListParser::stringsChangedByXML(const PlistValue& value,
                                                                                             std::string_view root) {
    ChangedStringFinder finder(root);
    finder.visit(value, 0);
    return std::move(finder.found);
}

// -------------------------------------------------------------------------------------------------
// Reader

PlistReadResult TRVPropertyListParser::propertyListFromXMLData(std::string_view bytes) {
    if (bytes.empty())
        return {std::nullopt, TRVError::posix(22), {}};
    const XMLInput input = prepareXMLInput(bytes, mode_ == Mode::Lenient);
    XMLReader reader(mode_);
    return reader.run(input);
}

TRVPropertyListValueType TRVPropertyListParser::nodeTypeForElementName(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        return TRVPropertyListValueType::None;
    return typeForTag(tagForName(std::string(name).c_str()));
}

PlistData TRVPropertyListParser::cleanDataForBase64String(std::string_view text) {
    auto decoded = decodeBase64Between(text, '+', 'z');
    return decoded ? std::move(*decoded) : PlistData();
}

}  // namespace orv
