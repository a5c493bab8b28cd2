#include "shell/RtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/UnicodeText.h"

namespace orv {

namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the upper half is Latin-1. 0 marks a byte that
// has no character.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t fromWindows1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        const char32_t c = kWindows1252High[byte - 0x80];
        return c ? c : 0xFFFD;
    }
    return byte;
}

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Destinations whose text is not part of the document.
// clang-format off
constexpr std::string_view kSkippedDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer",
    "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "revtbl", "rsidtbl",
    "object", "xmlnstbl", "filetbl", "themedata", "colorschememapping", "latentstyles", "datastore",
    "nonshppict", "generator",
};
// clang-format on

// Longest address kept as a link; a longer one keeps only its text.
constexpr std::size_t kMaximumLinkLength = 2048;

// The address of a HYPERLINK field instruction when it is one to follow.
std::optional<std::string> hyperlinkTarget(std::string_view instruction) {
    const auto skipSpace = [&] {
        while (!instruction.empty() && (instruction.front() == ' ' || instruction.front() == '\t'))
            instruction.remove_prefix(1);
    };
    skipSpace();
    if (!startsWithNoCase(instruction, "hyperlink"))
        return std::nullopt;
    instruction.remove_prefix(9);
    skipSpace();
    std::string_view target;
    if (!instruction.empty() && instruction.front() == '"') {
        instruction.remove_prefix(1);
        target = instruction.substr(0, instruction.find('"'));
    } else {
        target = instruction.substr(0, instruction.find_first_of(" \t"));
    }
    // Only addresses of the web and of mail: a link in release notes must not start a program.
    if (target.empty() || target.size() > kMaximumLinkLength ||
        !(startsWithNoCase(target, "http://") || startsWithNoCase(target, "https://") ||
          startsWithNoCase(target, "mailto:")))
        return std::nullopt;
    return std::string(target);
}

class Reader {
public:
    explicit Reader(std::string_view input) : in_(input) {}

    RtfReadResult read() {
        RtfReadResult result;
        std::size_t start = 0;
        while (start < in_.size() &&
               (in_[start] == ' ' || in_[start] == '\t' || in_[start] == '\r' || in_[start] == '\n'))
            ++start;
        if (in_.substr(start, 5) != "{\\rtf") {
            result.error = "The text is no RTF.";
            return result;
        }
        pos_ = start;
        while (pos_ < in_.size() && !failed_ && !finished_)
            step();
        if (!failed_) {
            flushSurrogate();
            endParagraph(false);
        }
        if (!failed_ && out_.size() > kRtfMaximumOutputSize)
            fail("The RTF gives too much text.");
        if (failed_) {
            result.error = error_;
            return result;
        }
        result.ok = true;
        result.html = std::move(out_);
        return result;
    }

private:
    enum class Destination { Text, Skip, FieldInstruction, FieldResult };

    struct Group {
        Destination destination = Destination::Text;
        bool bold = false;
        int unicodeSkip = 1;   // characters that stand in for each \uN
        bool starred = false;  // \* seen: an unknown destination is passed over
        bool opensLink = false;
        int field = -1;  // index into fields_ of the field this group's text belongs to
    };

    struct Field {
        std::string instruction;
        std::optional<std::string> link;
    };

    void fail(std::string message) {
        if (!failed_) {
            failed_ = true;
            error_ = std::move(message);
        }
    }

    Group& group() { return groups_.back(); }

    void step() {
        const char c = in_[pos_];
        if (c == '{') {
            ++pos_;
            skipCount_ = 0;
            if (static_cast<int>(groups_.size()) >= kRtfMaximumGroupDepth) {
                fail("The RTF nests its groups too deeply.");
                return;
            }
            Group inner = groups_.empty() ? Group{} : group();
            inner.starred = false;
            inner.opensLink = false;
            groups_.push_back(inner);
        } else if (c == '}') {
            ++pos_;
            skipCount_ = 0;
            if (groups_.empty())
                return;
            const Group ended = groups_.back();
            groups_.pop_back();
            if (ended.opensLink && ended.field >= 0)
                fields_[static_cast<std::size_t>(ended.field)].link.reset();
            if (groups_.empty())
                finished_ = true;  // what follows the document is not read
        } else if (c == '\\') {
            ++pos_;
            controlSequence();
        } else if (c == '\r' || c == '\n') {
            ++pos_;
        } else if (c == '\t') {
            // Text editors write tabs as they are.
            ++pos_;
            if (!groups_.empty() && !consumeSkipped())
                tab();
        } else {
            ++pos_;
            if (groups_.empty())
                return;
            if (consumeSkipped())
                return;
            character(fromWindows1252(static_cast<unsigned char>(c)));
        }
        if (out_.size() > kRtfMaximumOutputSize)
            fail("The RTF gives too much text.");
    }

    // After \uN the next characters stand in for it for readers without Unicode.
    bool consumeSkipped() {
        if (skipCount_ <= 0)
            return false;
        --skipCount_;
        return true;
    }

    void controlSequence() {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        if (!isLetter(c)) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        const std::size_t wordStart = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - wordStart < 32)
            ++pos_;
        const std::string_view word = in_.substr(wordStart, pos_ - wordStart);
        std::optional<long> parameter;
        bool negative = false;
        if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && isDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (pos_ < in_.size() && isDigit(in_[pos_])) {
            long value = 0;
            const std::size_t digitsStart = pos_;
            while (pos_ < in_.size() && isDigit(in_[pos_])) {
                // Parameters are 16 or 32 bits; longer digit runs are kept at the bound.
                if (pos_ - digitsStart < 10)
                    value = value * 10 + (in_[pos_] - '0');
                ++pos_;
            }
            parameter = negative ? -value : value;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_;
        if (groups_.empty())
            return;
        controlWord(word, parameter);
    }

    void controlSymbol(char c) {
        if (groups_.empty())
            return;
        if (c == '*') {
            group().starred = true;
            return;
        }
        if (c == '\'') {
            const int high = pos_ < in_.size() ? hexDigitValue(in_[pos_]) : -1;
            const int low = pos_ + 1 < in_.size() ? hexDigitValue(in_[pos_ + 1]) : -1;
            if (high < 0 || low < 0)
                return;  // a broken escape is passed over
            pos_ += 2;
            if (!consumeSkipped())
                character(fromWindows1252(static_cast<unsigned char>(high * 16 + low)));
            return;
        }
        if (consumeSkipped())
            return;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                character(static_cast<unsigned char>(c));
                return;
            case '~':
                character(0x00A0);
                return;
            case '_':
                character(0x2011);
                return;
            case '\r':
            case '\n':
                paragraph();
                return;
            case '\t':
                tab();
                return;
            default:
                return;  // \- and other symbols show nothing
        }
    }

    void controlWord(std::string_view word, std::optional<long> parameter) {
        Group& g = group();
        const bool starred = std::exchange(g.starred, false);
        if (word == "fldinst") {
            g.destination = g.field >= 0 ? Destination::FieldInstruction : Destination::Skip;
            return;
        }
        if (starred || std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
                           std::end(kSkippedDestinations)) {
            g.destination = Destination::Skip;
            return;
        }
        if (word == "field") {
            fields_.push_back({});
            g.field = static_cast<int>(fields_.size()) - 1;
            return;
        }
        if (word == "fldrslt") {
            if (g.destination == Destination::Skip)
                return;
            g.destination = Destination::FieldResult;
            if (g.field >= 0) {
                Field& field = fields_[static_cast<std::size_t>(g.field)];
                field.link = hyperlinkTarget(field.instruction);
                g.opensLink = true;
            }
            return;
        }
        if (word == "bin") {
            // Binary data of the given length follows; it is no text.
            const std::size_t length = parameter && *parameter > 0 ? static_cast<std::size_t>(*parameter) : 0;
            if (length > in_.size() - pos_) {
                fail("The RTF ends inside binary data.");
                return;
            }
            pos_ += length;
            return;
        }
        if (word == "u") {
            long code = parameter.value_or(0);
            if (code < 0)
                code += 65536;
            unicode(code >= 0 && code <= 0xFFFF ? static_cast<char32_t>(code) : 0xFFFD);
            skipCount_ = g.unicodeSkip;
            return;
        }
        if (consumeSkipped())
            return;
        if (word == "uc") {
            g.unicodeSkip = static_cast<int>(std::clamp(parameter.value_or(1), 0L, 16L));
        } else if (word == "b") {
            g.bold = parameter.value_or(1) != 0;
        } else if (word == "plain") {
            g.bold = false;
        } else if (word == "par" || word == "row" || word == "sect" || word == "page") {
            paragraph();
        } else if (word == "line") {
            lineBreak();
        } else if (word == "tab" || word == "cell") {
            tab();
        } else if (word == "emdash") {
            character(0x2014);
        } else if (word == "endash") {
            character(0x2013);
        } else if (word == "bullet") {
            character(0x2022);
        } else if (word == "lquote") {
            character(0x2018);
        } else if (word == "rquote") {
            character(0x2019);
        } else if (word == "ldblquote") {
            character(0x201C);
        } else if (word == "rdblquote") {
            character(0x201D);
        } else if (word == "emspace" || word == "enspace") {
            character(word == "emspace" ? 0x2003 : 0x2002);
        }
    }

    bool showsText() const {
        const Destination d = groups_.back().destination;
        return d == Destination::Text || d == Destination::FieldResult;
    }

    // A \uN of UTF-16: pairs of surrogates make one character.
    void unicode(char32_t unit) {
        if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_) {
            const char32_t high = *std::exchange(highSurrogate_, std::nullopt);
            character(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        flushSurrogate();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            highSurrogate_ = unit;
            return;
        }
        character(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
    }

    void flushSurrogate() {
        if (highSurrogate_) {
            highSurrogate_.reset();
            character(0xFFFD);
        }
    }

    void character(char32_t c) {
        flushSurrogate();
        if (groups_.empty())
            return;
        const Group& g = group();
        if (g.destination == Destination::FieldInstruction) {
            if (g.field >= 0) {
                std::string& instruction = fields_[static_cast<std::size_t>(g.field)].instruction;
                // Room for the keyword, a switch or two and the longest kept address.
                if (instruction.size() < kMaximumLinkLength + 64)
                    appendUTF8(instruction, c);
            }
            return;
        }
        if (!showsText())
            return;
        // Control characters of the text are no part of what is shown.
        if (c < 0x20 || c == 0x7F)
            return;
        syncMarkup();
        std::string utf8;
        appendUTF8(utf8, c);
        appendEscaped(out_, utf8);
    }

    // The link and bold of the current text, opened lazily so that tags nest: <p><a><b>.
    void syncMarkup() {
        if (!paragraphOpen_) {
            out_ += "<p>";
            paragraphOpen_ = true;
        }
        // Links are told apart by their field, so no address is compared per character.
        const int link = currentLinkField();
        if (link != htmlLinkField_) {
            closeBold();
            if (htmlLinkField_ >= 0)
                out_ += "</a>";
            htmlLinkField_ = link;
            if (link >= 0) {
                out_ += "<a href=\"";
                appendEscaped(out_, *fields_[static_cast<std::size_t>(link)].link);
                out_ += "\">";
            }
        }
        const bool bold = group().bold;
        if (bold && !htmlBold_) {
            out_ += "<b>";
            htmlBold_ = true;
        } else if (!bold) {
            closeBold();
        }
    }

    // The field whose link the current text belongs to; -1 for none.
    int currentLinkField() const {
        const Group& g = groups_.back();
        if (g.destination != Destination::FieldResult || g.field < 0 ||
            !fields_[static_cast<std::size_t>(g.field)].link)
            return -1;
        return g.field;
    }

    void closeBold() {
        if (htmlBold_) {
            out_ += "</b>";
            htmlBold_ = false;
        }
    }

    void closeInline() {
        closeBold();
        if (htmlLinkField_ >= 0) {
            out_ += "</a>";
            htmlLinkField_ = -1;
        }
    }

    // Ends the paragraph; an empty one is kept as a blank line unless it is the last.
    void endParagraph(bool keepEmpty) {
        if (paragraphOpen_) {
            closeInline();
            out_ += "</p>";
            paragraphOpen_ = false;
        } else if (keepEmpty) {
            out_ += "<p></p>";
        }
    }

    void paragraph() {
        if (!showsText())
            return;
        flushSurrogate();
        endParagraph(true);
    }

    void lineBreak() {
        if (!showsText())
            return;
        flushSurrogate();
        syncMarkup();
        out_ += "<br>";
    }

    // An em space: HTML would fold a tab into a space.
    void tab() { character(0x2003); }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::vector<Group> groups_;
    std::vector<Field> fields_;
    std::string out_;
    int skipCount_ = 0;
    std::optional<char32_t> highSurrogate_;
    bool paragraphOpen_ = false;
    bool htmlBold_ = false;
    int htmlLinkField_ = -1;
    bool failed_ = false;
    bool finished_ = false;
    std::string error_;
};

}  // namespace

RtfReadResult readRtfAsHtml(std::string_view rtf) {
    if (rtf.size() > kRtfMaximumInputSize) {
        RtfReadResult result;
        result.error = "The RTF is larger than 1 MB.";
        return result;
    }
    return Reader(rtf).read();
}

}  // namespace orv
