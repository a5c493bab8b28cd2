#include "model/TRVOpenStepPropertyListReader.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/UnicodeText.h"

namespace orv {

namespace {

// Character classes of the scanner, one table lookup per byte.
enum : std::uint8_t { kSpace = 1, kUnquoted = 2, kHex = 4 };

constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> t{};
    for (char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        t[static_cast<unsigned char>(c)] |= kSpace;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] |= kUnquoted;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] |= kUnquoted;
    for (int c = '0'; c <= '9'; ++c)
        t[c] |= kUnquoted | kHex;
    for (char c : {'_', '$', '+', '/', ':', '.', '-'})
        t[static_cast<unsigned char>(c)] |= kUnquoted;
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] |= kHex;
    return t;
}

constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

inline bool is(char c, std::uint8_t cls) { return (kClasses[static_cast<unsigned char>(c)] & cls) != 0; }

inline int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Lines end at LF, CRLF or a lone CR.
std::size_t lineAt(const char* begin, const char* at) {
    std::size_t line = 1;
    for (const char* p = begin; p < at; ++p) {
        if (*p == '\n' || (*p == '\r' && (p + 1 == at || p[1] != '\n')))
            ++line;
    }
    return line;
}

std::string failureText(const std::string& what) { return "OpenStep property list: " + what; }

PlistReadResult failure(const std::string& what) {
    PlistReadResult r;
    r.error = TRVError::propertyListError(failureText(what));
    return r;
}

// The first byte that does not begin a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF), or nullptr when all of it is well formed.
const char* findInvalidUTF8(const char* begin, const char* end) {
    const auto* p = reinterpret_cast<const unsigned char*>(begin);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    while (p < e) {
        // Most text is ASCII: step over it eight bytes at a time.
        while (e - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (w & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == e)
            break;
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return reinterpret_cast<const char*>(p);
        }
        if (static_cast<std::size_t>(e - p) < n || p[1] < lo || p[1] > hi)
            return reinterpret_cast<const char*>(p);
        for (std::size_t i = 2; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return reinterpret_cast<const char*>(p);
        p += n;
    }
    return nullptr;
}

// UTF-16 (after its byte order mark) to UTF-8. A surrogate that is not half of a pair is refused.
bool transcodeUTF16(std::string_view bytes, bool bigEndian, std::string& out, std::string& error) {
    if (bytes.size() % 2 != 0) {
        error = "UTF-16 text with an odd number of bytes";
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    auto unitAt = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (std::uint32_t{p[2 * i]} << 8) | p[2 * i + 1] : (std::uint32_t{p[2 * i + 1]} << 8) | p[2 * i];
    };
    out.clear();
    out.reserve(units + units / 2);
    std::size_t line = 1;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unitAt(i);
        if (u < 0x80) {
            if (u == '\n' || (u == '\r' && (i + 1 == units || unitAt(i + 1) != '\n')))
                ++line;
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            std::uint32_t next = i + 1 < units ? unitAt(i + 1) : 0;
            if (u >= 0xDC00 || next < 0xDC00 || next > 0xDFFF) {
                error = "lone UTF-16 surrogate in the text at line " + std::to_string(line);
                return false;
            }
            u = 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        appendUTF8(out, u);
    }
    return true;
}

class Reader {
public:
    Reader(const char* begin, const char* end) : begin_(begin), p_(begin), end_(end) {}

    PlistReadResult run();

private:
    enum class FrameKind : std::uint8_t { Array, Dictionary, StringsFile };
    struct Frame {
        FrameKind kind;
        const char* opened;
        PlistArray array;
        PlistDictionary dictionary;
        std::string key;
    };
    enum class State : std::uint8_t { Value, AfterValue, Key, ArrayItem };

    bool fail(const std::string& what, const char* at) {
        error_ = what + " at line " + std::to_string(lineAt(begin_, at));
        return false;
    }
    bool failEnd();
    bool failUnexpected(const char* context);

    bool skipSpace();
    bool startsString(char c) const { return c == '"' || c == '\'' || is(c, kUnquoted); }
    bool readString(std::string& out);
    bool readQuoted(std::string& out);
    bool readHexUnit(std::uint32_t& unit);
    bool readData(PlistData& out);
    bool readLeaf(PlistValue& out);
    bool push(FrameKind kind);
    PlistValue pop();
    bool checkEnd();

    std::string describeHere() const;

    const char* begin_;
    const char* p_;
    const char* end_;
    std::vector<Frame> stack_;
    std::string error_;
};

std::string quotedForMessage(const std::string& text) {
    constexpr std::size_t kMax = 40;
    if (text.size() <= kMax)
        return "\"" + text + "\"";
    std::size_t n = kMax;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return "\"" + text.substr(0, n) + "...\"";
}

// The character at the scan position, for messages: 'x', or U+XXXX when it is not printable ASCII.
std::string Reader::describeHere() const {
    auto c = static_cast<unsigned char>(*p_);
    if (c >= 0x21 && c < 0x7F)
        return std::string("'") + static_cast<char>(c) + "'";
    std::uint32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra > 0) {
        cp = c & (0x3F >> extra);
        for (int i = 1; i <= extra && p_ + i < end_; ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(p_[i]) & 0x3F);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

bool Reader::skipSpace() {
    for (;;) {
        while (p_ < end_ && is(*p_, kSpace))
            ++p_;
        if (end_ - p_ < 2 || p_[0] != '/')
            return true;
        if (p_[1] == '/') {
            p_ += 2;
            while (p_ < end_ && *p_ != '\n' && *p_ != '\r')
                ++p_;
        } else if (p_[1] == '*') {
            const char* start = p_;
            p_ += 2;
            for (;;) {
                const void* star = std::memchr(p_, '*', static_cast<std::size_t>(end_ - p_));
                if (star == nullptr) {
                    p_ = end_;
                    return fail("unterminated comment starting", start);
                }
                p_ = static_cast<const char*>(star) + 1;
                if (p_ < end_ && *p_ == '/') {
                    ++p_;
                    break;
                }
            }
        } else {
            return true;
        }
    }
}

bool Reader::failEnd() {
    if (stack_.empty())
        return fail("unexpected end of input", end_);
    const Frame& f = stack_.back();
    std::string opened = std::to_string(lineAt(begin_, f.opened));
    switch (f.kind) {
    case FrameKind::Array: return fail("unterminated array (opened at line " + opened + ")", end_);
    case FrameKind::Dictionary: return fail("unterminated dictionary (opened at line " + opened + ")", end_);
    case FrameKind::StringsFile: return fail("missing value after '=' at end of input", end_);
    }
    return false;
}

bool Reader::failUnexpected(const char* context) {
    return fail(std::string("unexpected ") + describeHere() + " " + context, p_);
}

bool Reader::readString(std::string& out) {
    if (*p_ == '"' || *p_ == '\'')
        return readQuoted(out);
    const char* start = p_;
    while (p_ < end_ && is(*p_, kUnquoted))
        ++p_;
    out.assign(start, p_);
    return true;
}

// One to four hex digits after \U.
bool Reader::readHexUnit(std::uint32_t& unit) {
    const char* start = p_;
    unit = 0;
    while (p_ < end_ && p_ - start < 4 && is(*p_, kHex))
        unit = (unit << 4) | static_cast<std::uint32_t>(hexValue(*p_++));
    if (p_ == start)
        return fail("\\U escape without hex digits", start);
    return true;
}

bool Reader::readQuoted(std::string& out) {
    const char quote = *p_;
    const char* start = p_;
    ++p_;
    out.clear();
    for (;;) {
        const char* run = p_;
        while (p_ < end_ && *p_ != quote && *p_ != '\\')
            ++p_;
        if (p_ == end_)
            return fail("unterminated quoted string starting", start);
        out.append(run, p_);
        if (*p_ == quote) {
            ++p_;
            return true;
        }
        const char* escape = p_++;
        if (p_ == end_)
            return fail("unterminated quoted string starting", start);
        char c = *p_++;
        switch (c) {
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        case 'U': {
            std::uint32_t unit;
            if (!readHexUnit(unit))
                return false;
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                return fail("lone UTF-16 surrogate in \\U escape", escape);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::uint32_t low = 0;
                if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'U')
                    return fail("lone UTF-16 surrogate in \\U escape", escape);
                p_ += 2;
                if (!readHexUnit(low))
                    return false;
                if (low < 0xDC00 || low > 0xDFFF)
                    return fail("lone UTF-16 surrogate in \\U escape", escape);
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUTF8(out, unit);
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                std::uint32_t v = static_cast<std::uint32_t>(c - '0');
                for (int i = 0; i < 2 && p_ < end_ && *p_ >= '0' && *p_ <= '7'; ++i)
                    v = v * 8 + static_cast<std::uint32_t>(*p_++ - '0');
                if (v > 0xFF)
                    return fail("octal escape above \\377", escape);
                // Bytes above 0x7F are in the NeXTSTEP character set; Latin-1 stands in for it
                // here (the two agree on ASCII and differ only in the upper half).
                appendUTF8(out, v);
            } else {
                // \" \' \\ and any other escaped character stand for themselves; the rest of
                // a multi-byte character follows in the next run.
                out.push_back(c);
            }
            break;
        }
    }
}

bool Reader::readData(PlistData& out) {
    const char* start = p_;
    ++p_;
    out.clear();
    if (const void* close = std::memchr(p_, '>', static_cast<std::size_t>(end_ - p_)))
        out.reserve(static_cast<std::size_t>(static_cast<const char*>(close) - p_) / 2);
    for (;;) {
        while (p_ < end_ && is(*p_, kSpace))
            ++p_;
        if (p_ == end_)
            return fail("unterminated data starting", start);
        if (*p_ == '>') {
            ++p_;
            return true;
        }
        if (!is(*p_, kHex))
            return failUnexpected("in data");
        if (end_ - p_ < 2 || !is(p_[1], kHex)) {
            ++p_;
            if (p_ < end_ && !is(*p_, kSpace) && *p_ != '>')
                return failUnexpected("in data");
            return fail("odd number of hex digits in data", p_ - 1);
        }
        out.push_back(static_cast<std::uint8_t>((hexValue(p_[0]) << 4) | hexValue(p_[1])));
        p_ += 2;
    }
}

bool Reader::readLeaf(PlistValue& out) {
    char c = *p_;
    if (startsString(c)) {
        std::string s;
        if (!readString(s))
            return false;
        out = PlistValue::string(std::move(s));
        return true;
    }
    if (c == '<') {
        PlistData d;
        if (!readData(d))
            return false;
        out = PlistValue::data(std::move(d));
        return true;
    }
    return failUnexpected("where a value was expected");
}

bool Reader::push(FrameKind kind) {
    if (stack_.size() >= static_cast<std::size_t>(kMaxPlistNestingDepth))
        return fail("nesting deeper than " + std::to_string(kMaxPlistNestingDepth) + " levels", p_);
    stack_.push_back(Frame{kind, p_, {}, {}, {}});
    return true;
}

PlistValue Reader::pop() {
    Frame& f = stack_.back();
    PlistValue v = f.kind == FrameKind::Array ? PlistValue::array(std::move(f.array))
                                              : PlistValue::dictionary(std::move(f.dictionary));
    stack_.pop_back();
    return v;
}

bool Reader::checkEnd() {
    if (!skipSpace())
        return false;
    if (p_ != end_)
        return failUnexpected("after the value (text after the end of the property list)");
    return true;
}

PlistReadResult Reader::run() {
    auto result = [this](bool ok, PlistValue v) {
        if (!ok)
            return failure(error_);
        PlistReadResult r;
        r.value = std::move(v);
        return r;
    };

    if (!skipSpace())
        return result(false, {});
    if (p_ == end_)
        return failure("empty input (no value found)");

    State state = State::Value;
    PlistValue pending;

    // A string first may be the whole file, or the first key of a strings file's braceless
    // top level.
    if (startsString(*p_)) {
        const char* at = p_;
        std::string first;
        if (!readString(first) || !skipSpace())
            return result(false, {});
        if (p_ == end_)
            return result(true, PlistValue::string(std::move(first)));
        if (*p_ != '=' && *p_ != ';')
            return result(failUnexpected("after the value (text after the end of the property list)"), {});
        p_ = at;
        push(FrameKind::StringsFile);
        state = State::Key;
    }

    for (;;) {
        switch (state) {
        case State::Value: {
            if (!skipSpace())
                return result(false, {});
            if (p_ == end_)
                return result(failEnd(), {});
            char c = *p_;
            if (c == '{' || c == '(') {
                if (!push(c == '{' ? FrameKind::Dictionary : FrameKind::Array))
                    return result(false, {});
                ++p_;
                state = c == '{' ? State::Key : State::ArrayItem;
                break;
            }
            if (!readLeaf(pending))
                return result(false, {});
            state = State::AfterValue;
            break;
        }
        case State::AfterValue: {
            if (stack_.empty())
                return result(checkEnd(), std::move(pending));
            if (!skipSpace())
                return result(false, {});
            Frame& f = stack_.back();
            if (f.kind == FrameKind::Array) {
                f.array.push_back(std::move(pending));
                if (p_ == end_)
                    return result(failEnd(), {});
                if (*p_ == ',') {
                    ++p_;
                    state = State::ArrayItem;
                } else if (*p_ == ')') {
                    ++p_;
                    pending = pop();
                } else {
                    return result(failUnexpected("after an array element (expected ',' or ')')"), {});
                }
                break;
            }
            bool atEnd = p_ == end_;
            if (!atEnd && *p_ == ';') {
                ++p_;
                f.dictionary.setObject(std::move(pending), std::move(f.key));
                state = State::Key;
            } else if ((f.kind == FrameKind::Dictionary && !atEnd && *p_ == '}') ||
                       (f.kind == FrameKind::StringsFile && atEnd)) {
                // The last pair's ';' left out: accepted.
                if (!atEnd)
                    ++p_;
                f.dictionary.setObject(std::move(pending), std::move(f.key));
                pending = pop();
            } else if (atEnd) {
                return result(failEnd(), {});
            } else {
                return result(fail("missing ';' after the value of key " + quotedForMessage(f.key), p_), {});
            }
            break;
        }
        case State::ArrayItem:
            if (!skipSpace())
                return result(false, {});
            if (p_ == end_)
                return result(failEnd(), {});
            if (*p_ == ')') {
                ++p_;
                pending = pop();
                state = State::AfterValue;
            } else {
                state = State::Value;
            }
            break;
        case State::Key: {
            if (!skipSpace())
                return result(false, {});
            Frame& f = stack_.back();
            if (p_ == end_) {
                if (f.kind != FrameKind::StringsFile)
                    return result(failEnd(), {});
                pending = pop();
                state = State::AfterValue;
                break;
            }
            char c = *p_;
            if (c == '}' && f.kind == FrameKind::Dictionary) {
                ++p_;
                pending = pop();
                state = State::AfterValue;
                break;
            }
            if (!startsString(c)) {
                if (c == '{' || c == '(' || c == '<')
                    return result(fail("dictionary key is not a string", p_), {});
                return result(failUnexpected("where a dictionary key was expected"), {});
            }
            if (!readString(f.key) || !skipSpace())
                return result(false, {});
            if (p_ != end_ && *p_ == '=') {
                ++p_;
                state = State::Value;
            } else if (p_ != end_ && *p_ == ';' && f.kind == FrameKind::StringsFile) {
                // A strings file's bare key stands for itself.
                ++p_;
                PlistValue self = PlistValue::string(f.key);
                f.dictionary.setObject(std::move(self), std::move(f.key));
            } else {
                return result(fail("missing '=' after key " + quotedForMessage(f.key), p_), {});
            }
            break;
        }
        }
    }
}

}  // namespace

PlistReadResult TRVOpenStepPropertyListReader::read(std::string_view bytes) {
    std::string converted;
    // With a byte order mark or without one, as the front end detected the text.
    const DetectedUnicodeForm detected = detectUnicodeForm(bytes);
    if (detected.form == UnicodeForm::UTF16BE || detected.form == UnicodeForm::UTF16LE) {
        std::string error;
        if (!transcodeUTF16(bytes.substr(detected.markLength), detected.form == UnicodeForm::UTF16BE, converted, error))
            return failure(error);
        bytes = converted;
    } else if (isWideForm(detected.form)) {
        if (!appendAsUTF8(bytes.substr(detected.markLength), detected.form, converted))
            return failure("invalid UTF-32 at line " +
                           std::to_string(lineAt(converted.data(), converted.data() + converted.find('\xFF'))));
        bytes = converted;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    if (const char* bad = findInvalidUTF8(begin, end))
        return failure("invalid UTF-8 at line " + std::to_string(lineAt(begin, bad)));
    return Reader(begin, end).run();
}

}  // namespace orv
