/*
 * Tests TRVOpenStepPropertyListReader::read on raw byte strings through two tables and two further
 * checks. Accepted inputs, in UTF-8, UTF-16 or UTF-32 with or without a byte order mark, must give
 * values equal to the expected ones, including dictionary entry order. Malformed inputs must give
 * no value and an error in the Cocoa domain whose debug text starts with the reader's prefix and
 * holds the given message. The last tests probe the nesting limit and line numbers deep into a
 * long input.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "UnicodeTestSupport.h"
#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/TRVOpenStepPropertyListReader.h"

using namespace orv;
using orv::test::encodedText;

namespace {

// Short builders for the expected values, each wrapping its argument in the matching PlistValue
// kind.
PlistValue S(std::string s) { return PlistValue::string(std::move(s)); }
PlistValue B(std::initializer_list<std::uint8_t> bytes) { return PlistValue::data(PlistData(bytes)); }
PlistValue A(std::initializer_list<PlistValue> items) { return PlistValue::array(PlistArray(items)); }
// Entries are set in the listed order, so with isEqualInOrder the cases also check that the reader
// keeps file order.
PlistValue D(std::initializer_list<std::pair<const char*, PlistValue>> entries) {
    PlistDictionary d;
    for (const auto& [k, v] : entries)
        d.setObject(v, k);
    return PlistValue::dictionary(std::move(d));
}

std::string errorText(const PlistReadResult& r) {
    // Gives the error's debug description, or "<no error>" when the result has none, for use in
    // failure messages.
    return r.error ? r.error->userInfoValue(kDebugDescriptionKey) : std::string("<no error>");
}

// The text as UTF-16 with a byte order mark; the text is ASCII or holds the code points given.
std::string utf16(const std::u16string& text, bool bigEndian) {
    // Writes the mark, then each UTF-16 unit as two bytes in the chosen order: U+00E9 becomes E9
    // 00 little-endian or 00 E9 big-endian. Characters beyond U+FFFF are already two units in a
    // u16string, so surrogates, even lone ones, pass through unchanged.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

struct GoodCase {
    const char* name;
    // Raw bytes handed to read, so the input may start with a mark and use any of the tested
    // encodings.
    std::string input;
    PlistValue expected;
};

struct BadCase {
    const char* name;
    std::string input;
    const char* message;  // expected substring
};

}  // namespace

TEST(TRVOpenStepPropertyListReader, ReadsEveryConstruct) {
    // Worked rows: "\0612" reads at most three octal digits, 061 = '1', then '2', and "\351" is
    // 233 = U+00E9 read as Latin-1. \U takes up to four hex digits, so "\UFFFFF" is U+FFFF then
    // 'F'. A top-level key = value sequence without braces is read as a dictionary, and a bare
    // "key"; in it maps the key to itself.
    const GoodCase cases[] = {
        {"dictionary in file order", "{ z = 1; a = 2; m = 3; }", D({{"z", S("1")}, {"a", S("2")}, {"m", S("3")}})},
        {"final ';' left out", "{ a = b; c = d }", D({{"a", S("b")}, {"c", S("d")}})},
        {"empty dictionary", "{}", D({})},
        {"duplicate key keeps last value in first place", "{ a = 1; b = 2; a = 3; }",
         D({{"a", S("3")}, {"b", S("2")}})},
        {"array", "( a, b, c )", A({S("a"), S("b"), S("c")})},
        {"array trailing comma", "(a,b,)", A({S("a"), S("b")})},
        {"empty array", "( )", A({})},
        {"nested", "{ list = ( { x = \"1\"; }, (), <ab> ); inner = { }; }",
         D({{"list", A({D({{"x", S("1")}}), A({}), B({0xAB})})}, {"inner", D({})}})},
        {"unquoted characters", "{ a_$+/:.-Z9 = 0.5; }", D({{"a_$+/:.-Z9", S("0.5")}})},
        {"quoted keys both quotes", "{ \"a b\" = 'c \"d\"'; 'e' = \"f'g\"; }",
         D({{"a b", S("c \"d\"")}, {"e", S("f'g")}})},
        {"empty quoted string", "( \"\", '' )", A({S(""), S("")})},
        {"simple escapes", R"("\a\b\f\n\r\t\v\"\'\\")", S("\a\b\f\n\r\t\v\"'\\")},
        {"other escaped character stands for itself", R"("\q\/")", S("q/")},
        {"octal escapes", R"("\101\0612\7x")", S(std::string("A12\x07x"))},
        {"octal NUL", R"("a\0b")", S(std::string("a\0b", 3))},
        {"octal above 0x7F as Latin-1", R"("\351\377")", S("\u00E9\u00FF")},
        {"\\U one to four digits", R"("\U41\U00e9\U20AC\UFFFFF")", S("A\u00E9\u20AC\uFFFFF")},
        {"\\U surrogate pair", R"("\UD83D\UDE00")", S("\U0001F600")},
        {"UTF-8 text in strings", "{ \"cl\u00E9\" = \"\u65E5\u672C\"; }", D({{"cl\u00E9", S("\u65E5\u672C")}})},
        {"data with spaces between pairs", "< 0f1E 2d\n3C >", B({0x0F, 0x1E, 0x2D, 0x3C})},
        {"empty data", "<>", B({})},
        {"comments everywhere", "// head\n/* a */{/**/a /* b */=// c\n b /*c*/;/*d*/}// tail",
         D({{"a", S("b")}})},
        {"comment with stars", "/** x **/ ( a ) /***/", A({S("a")})},
        {"slash inside unquoted string is not a comment", "( a//b, /x )", A({S("a//b"), S("/x")})},
        {"single top-level string", "  hello  ", S("hello")},
        {"single top-level quoted string", "/* c */ \"hello world\"\n", S("hello world")},
        {"strings file", "\"a\" = \"b\";\nc = d;\n", D({{"a", S("b")}, {"c", S("d")}})},
        {"strings file without final ';'", "a = b; c = d", D({{"a", S("b")}, {"c", S("d")}})},
        {"strings file bare key", "\"key\"; other = x;", D({{"key", S("key")}, {"other", S("x")}})},
        {"strings file container values", "a = (x); b = { c = d; };",
         D({{"a", A({S("x")})}, {"b", D({{"c", S("d")}})}})},
        {"CRLF line ends", "{\r\n  a = b;\r\n}\r\n", D({{"a", S("b")}})},
        {"UTF-8 BOM", "\xEF\xBB\xBF{ a = \"\u00E9\"; }", D({{"a", S("\u00E9")}})},
        {"UTF-16 LE", utf16(u"{ a = \"\u00E9\u20AC\U0001F600\"; }", false),
         D({{"a", S("\u00E9\u20AC\U0001F600")}})},
        {"UTF-16 BE", utf16(u"( x, \"\u65E5\" )", true), A({S("x"), S("\u65E5")})},
        {"UTF-16 strings file", utf16(u"\"k\" = \"v\";", false), D({{"k", S("v")}})},
        {"UTF-16 BE without mark", encodedText(U"\n{ a = \"\U0001F600\"; }", UnicodeForm::UTF16BE, false),
         D({{"a", S("\U0001F600")}})},
        {"UTF-16 LE without mark", encodedText(U"( x )", UnicodeForm::UTF16LE, false), A({S("x")})},
        {"UTF-32 BE", encodedText(U"{ a = \"\u00E9\U0001F600\"; }", UnicodeForm::UTF32BE, true),
         D({{"a", S("\u00E9\U0001F600")}})},
        {"UTF-32 LE without mark", encodedText(U"( x )", UnicodeForm::UTF32LE, false), A({S("x")})},
    };
    for (const auto& c : cases) {
        // read takes the bytes as they are; a success has a value and no error.
        PlistReadResult r = TRVOpenStepPropertyListReader::read(c.input);
        // ASSERT ends the test at the first case with no value, since the checks below dereference
        // it.
        ASSERT_TRUE(r.value) << c.name << ": " << errorText(r);
        EXPECT_FALSE(r.error) << c.name;
        EXPECT_TRUE(isEqualInOrder(*r.value, c.expected)) << c.name << ": got " << describe(*r.value);
        // Dictionaries come back plain, never ordered.
        if (r.value->isDictionary()) {
            EXPECT_EQ(r.value->kind(), PlistValue::Kind::Dictionary) << c.name;
        }
    }
}

TEST(TRVOpenStepPropertyListReader, RefusesMalformedInput) {
    const BadCase cases[] = {
        {"empty", "", "empty"},
        {"only space", " \n\t ", "empty"},
        {"only comments", "// a\n/* b */", "empty"},
        {"only BOM", "\xEF\xBB\xBF", "empty"},
        {"unterminated string", "{ a = \"abc; }", "unterminated quoted string starting at line 1"},
        {"unterminated single-quoted string", "\n'abc", "unterminated quoted string starting at line 2"},
        {"escape at the end", "\"abc\\", "unterminated quoted string"},
        {"unterminated comment", "{ a = b; }\n/* never closed *", "unterminated comment starting at line 2"},
        {"missing '='", "{ a b; }", "missing '=' after key \"a\" at line 1"},
        {"missing '=' in strings file", "a = b;\nc d;", "missing '=' after key \"c\" at line 2"},
        {"bare key inside braces", "{ a; }", "missing '='"},
        {"missing ';'", "{\n a = b\n c = d;\n}", "missing ';' after the value of key \"a\" at line 3"},
        {"missing ';' in strings file", "a = b c = d;", "missing ';'"},
        {"odd hex digits", "<abc>", "odd number of hex digits"},
        {"hex pair split by space", "<a b>", "odd number of hex digits"},
        {"non-hex in data", "<0g>", "unexpected 'g' in data"},
        {"non-hex pair start", "<zz>", "unexpected 'z' in data"},
        {"unterminated data", "( <00", "unterminated data"},
        {"lone high surrogate", R"("\UD800")", "lone UTF-16 surrogate"},
        {"high surrogate then other escape", R"("\UD800\n")", "lone UTF-16 surrogate"},
        {"high surrogate then non-surrogate", R"("\UD800\U0041")", "lone UTF-16 surrogate"},
        {"lone low surrogate", R"("\UDC00")", "lone UTF-16 surrogate"},
        {"\\U without digits", R"("\Uxyz")", "\\U escape without hex digits"},
        {"octal above 377", R"("\400")", "octal escape"},
        {"invalid UTF-8", "{ a = \"\xC3\x28\"; }", "invalid UTF-8 at line 1"},
        {"overlong UTF-8", "\n\"\xC0\xAF\"", "invalid UTF-8 at line 2"},
        {"UTF-8 surrogate", "\"\xED\xA0\x80\"", "invalid UTF-8"},
        {"truncated UTF-8", "\"\xE2\x82", "invalid UTF-8"},
        {"garbage after the value", "{ a = b; } x", "unexpected 'x' after the value"},
        {"second value", "( a ) ( b )", "unexpected '(' after the value"},
        {"garbage after single string", "abc def", "unexpected 'd' after the value"},
        {"garbage after data", "<00> = x;", "unexpected '='"},
        {"unterminated dictionary", "{\n a = b;", "unterminated dictionary (opened at line 1)"},
        {"unterminated array", "\n( a, b", "unterminated array (opened at line 2)"},
        {"unterminated array after comma", "( a,", "unterminated array"},
        {"missing value at the end", "a =", "missing value"},
        {"missing comma", "( a b )", "unexpected 'b' after an array element"},
        {"leading comma", "( , a )", "unexpected ','"},
        {"double comma", "( a,, b )", "unexpected ','"},
        {"data key", "{ <00> = a; }", "dictionary key is not a string"},
        {"dictionary key", "{ { } = a; }", "dictionary key is not a string"},
        {"array key", "{ (a) = b; }", "dictionary key is not a string"},
        {"value missing before ';'", "{ a = ; }", "unexpected ';'"},
        {"stray close", "}", "unexpected '}'"},
        {"non-ASCII unquoted", "{ \u00E9 = a; }", "unexpected U+00E9"},
        {"control character", "( \x01 )", "unexpected U+0001"},
        {"brace in strings file", "a = b; }", "unexpected '}'"},
        {"UTF-16 lone surrogate", utf16(u"( a,\n \xD800 )", false), "lone UTF-16 surrogate in the text at line 2"},
        {"UTF-16 reversed pair", utf16(u"\"\xDC00\xD800\"", true), "lone UTF-16 surrogate"},
        {"UTF-16 odd length", std::string("\xFF\xFE(\0)", 5), "odd number of bytes"},
        {"UTF-16 empty", "\xFE\xFF", "empty"},
        {"UTF-32 beyond U+10FFFF", encodedText(U"( a,\n \x110000 )", UnicodeForm::UTF32LE, false),
         "invalid UTF-32 at line 2"},
        {"UTF-32 cut short", encodedText(U"( a )", UnicodeForm::UTF32BE, true).substr(0, 22),
         "invalid UTF-32 at line 1"},
    };
    for (const auto& c : cases) {
        PlistReadResult r = TRVOpenStepPropertyListReader::read(c.input);
        EXPECT_FALSE(r.value) << c.name << ": got " << (r.value ? describe(*r.value) : "");
        ASSERT_TRUE(r.error) << c.name;
        // All failures share one domain and code; the cases differ only in the debug text.
        EXPECT_EQ(r.error->domain, kCocoaErrorDomain) << c.name;
        EXPECT_EQ(r.error->code, kPropertyListReadCorruptError) << c.name;
        std::string text = errorText(r);
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": \"" << text << "\"";
        // rfind from position 0 checks that the text starts with the reader's prefix.
        EXPECT_EQ(text.rfind("OpenStep property list: ", 0), 0u) << c.name << ": \"" << text << "\"";
    }
}

TEST(TRVOpenStepPropertyListReader, NestingLimit) {
    // Builds depth openers followed by as many closers, e.g. depth 2 with '(' gives "(())".
    auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
    };
    // Exactly kMaxPlistNestingDepth levels are accepted, both as arrays and as dictionaries each
    // holding one key a.
    auto arrays = TRVOpenStepPropertyListReader::read(nested(kMaxPlistNestingDepth, '(', ')'));
    ASSERT_TRUE(arrays.value) << errorText(arrays);

    std::string dicts;
    for (int i = 0; i < kMaxPlistNestingDepth; ++i)
        dicts += "{a=";
    dicts += "x";
    for (int i = 0; i < kMaxPlistNestingDepth; ++i)
        dicts += ";}";
    EXPECT_TRUE(TRVOpenStepPropertyListReader::read(dicts).value);

    // One level too many, 600 levels, 100000 unclosed openers, and an array at full depth as a
    // strings-file value all fail with the same message. The last shows that the implicit
    // top-level dictionary of a strings file counts as a level.
    for (auto input : {nested(kMaxPlistNestingDepth + 1, '(', ')'), nested(600, '(', ')'),
                       std::string(100000, '('), "a = " + nested(kMaxPlistNestingDepth, '(', ')')}) {
        auto r = TRVOpenStepPropertyListReader::read(input);
        EXPECT_FALSE(r.value);
        EXPECT_NE(errorText(r).find("nesting deeper than 512"), std::string::npos) << errorText(r);
    }
}

TEST(TRVOpenStepPropertyListReader, LongInputsKeepLineNumbersAndValues) {
    std::string text = "{\n";
    PlistDictionary expected;
    for (int i = 0; i < 2000; ++i) {
        std::string k = "key" + std::to_string(i);
        text += "  " + k + " = \"v" + std::to_string(i) + "\";\n";
        expected.setObject(S("v" + std::to_string(i)), k);
    }
    auto r = TRVOpenStepPropertyListReader::read(text + "}\n");
    ASSERT_TRUE(r.value) << errorText(r);
    EXPECT_TRUE(isEqualInOrder(*r.value, PlistValue::dictionary(std::move(expected))));

    auto bad = TRVOpenStepPropertyListReader::read(text + "  oops\n}\n");
    EXPECT_NE(errorText(bad).find("at line 2003"), std::string::npos) << errorText(bad);
}
