/*
 * Tests the reading and writing of XML property lists by TRVPropertyListParser. The writer cases
 * build values, compare the exact text written, and mostly read it back with readRoundTripped to
 * check that value and key order survive. The reader cases feed documents in several encodings to
 * the strict and lenient modes and check values, warnings and the exact error messages. Helpers in
 * the anonymous namespace wrap bodies in the standard header and pull the debug description out of
 * a failed read. Fixed seeds drive two randomized comparisons against reference behaviour:
 * dictionaries with repeated keys, and Base64 decoding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "UnicodeTestSupport.h"
#include "model/PlistDictionary.h"
#include "model/PlistLimits.h"
#include "model/TRVBase64.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListParser.h"

using namespace orv;
using namespace orv::test;
using P = TRVPropertyListParser;

namespace {

const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string document(const std::string& body) { return kHeader + body + "</plist>\n"; }

// Builds a sorted dictionary by setting each pair in turn; keys() then reports them in that order,
// as the check in WholeDocumentText relies on.
std::shared_ptr<TRVMutableSortedDictionary> ordered(std::initializer_list<std::pair<const char*, PlistValue>> items) {
    auto d = TRVMutableSortedDictionary::dictionary();
    for (const auto& [k, v] : items)
        d->setObject(v, k);
    return d;
}

// Writes one value at the given indent level and fails the test if the writer refuses it,
// returning whatever text was appended.
std::string element(const PlistValue& v, unsigned level = 0) {
    std::string out;
    EXPECT_TRUE(P::appendXMLStringForPropertyListElement(v, out, level));
    return out;
}

// Reads a document strictly, and checks that what was read writes and reads back to the same
// value with the same key order.
PlistValue readRoundTripped(const std::string& xml) {
    PlistReadResult r = P().propertyListFromXMLData(xml);
    EXPECT_FALSE(r.error) << (r.error ? r.error->description() : "") << "\n" << xml;
    if (!r.value)
        return {};
    auto written = P::xmlDataForPropertyList(*r.value);
    EXPECT_TRUE(written) << xml;
    if (written) {
        PlistReadResult again = P().propertyListFromXMLData(*written);
        EXPECT_TRUE(again.value && isEqualInOrder(*r.value, *again.value)) << *written;
    }
    return *r.value;
}

// Expects a failed read with the Cocoa corrupt-read error and returns its debug description; "(no
// error)" makes a silent failure show up in the message comparison.
std::string readError(const std::string& xml) {
    PlistReadResult r = P().propertyListFromXMLData(xml);
    EXPECT_FALSE(r.value) << xml;
    if (!r.error)
        return "(no error)";
    EXPECT_EQ(r.error->domain, kCocoaErrorDomain);
    EXPECT_EQ(r.error->code, kPropertyListReadCorruptError);
    return r.error->userInfoValue(kDebugDescriptionKey);
}

}  // namespace

TEST(TRVPropertyListParserWriter, WholeDocumentText) {
    auto root = ordered({
        {"b", PlistValue::string("x")},
        {"a", PlistValue::integer(1)},
        {"empty", PlistValue::dictionary()},
        {"list", PlistValue::array({PlistValue::boolean(false), PlistValue::array()})},
        {"bytes", PlistValue::data({0, 1, 2})},
    });
    auto xml = P::xmlDataForPropertyList(PlistValue::sortedDictionary(root));
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml, document("<dict>\n"
                             "\t<key>b</key>\n\t<string>x</string>\n"
                             "\t<key>a</key>\n\t<integer>1</integer>\n"
                             "\t<key>empty</key>\n\t<dict>\n\t</dict>\n"
                             "\t<key>list</key>\n\t<array>\n\t\t<false/>\n\t\t<array>\n\t\t</array>\n\t</array>\n"
                             "\t<key>bytes</key>\n\t<data>\n\tAAEC\n\t</data>\n"
                             "</dict>\n"));
    // The reader gives the file's order back.
    PlistValue back = readRoundTripped(*xml);
    ASSERT_EQ(back.kind(), PlistValue::Kind::SortedDictionary);
    // A sorted dictionary keeps the file's order, not alphabetical order: "b" comes before "a".
    EXPECT_EQ(back.sortedDictionaryValue()->keys(), (std::vector<std::string>{"b", "a", "empty", "list", "bytes"}));
}

TEST(TRVPropertyListParserWriter, ScalarElements) {
    // Written in shortest exact form because the %.16f form of this value would not read back
    // exactly.
    const double kSmall = 1.2345678901234568e-05;
    const struct {
        PlistValue value;
        unsigned level;
        std::string text;
    } rows[] = {
        {PlistValue::boolean(true), 1, "\t<true/>\n"},
        {PlistValue::integer(-5), 0, "<integer>-5</integer>\n"},
        {PlistValue::integer(std::numeric_limits<std::int64_t>::min()), 0, "<integer>-9223372036854775808</integer>\n"},
        {PlistValue::unsignedInteger(UINT64_MAX), 0, "<integer>18446744073709551615</integer>\n"},
        // %.16f where it reads back exactly, the shortest exact text otherwise.
        {PlistValue::real(0.1), 0, "<real>0.1000000000000000</real>\n"},
        {PlistValue::real(-2.5), 0, "<real>-2.5000000000000000</real>\n"},
        {PlistValue::real(1e-20), 0, "<real>1e-20</real>\n"},
        {PlistValue::real(0.1 + 0.2), 0, "<real>0.30000000000000004</real>\n"},
        {PlistValue::real(kSmall), 0, "<real>1.2345678901234568e-05</real>\n"},
        {PlistValue::real(1e16), 0, "<real>10000000000000000.0000000000000000</real>\n"},
        {PlistValue::date(0), 0, "<date>2001-01-01T00:00:00Z</date>\n"},
        {PlistValue::date(730900800.75), 0, "<date>2024-02-29T12:00:00Z</date>\n"},
        {PlistValue::date(-0.5), 0, "<date>2000-12-31T23:59:59Z</date>\n"},
        {PlistValue::date(-3187296000.0), 0, "<date>1900-01-01T00:00:00Z</date>\n"},
        // From year 0, which some preference files of the system hold, to 9999.
        {PlistValue::date(-63114076800.0), 0, "<date>0000-12-30T00:00:00Z</date>\n"},
        {PlistValue::date(-63140428800.0), 0, "<date>0000-02-29T00:00:00Z</date>\n"},
        {PlistValue::date(-63145526400.0), 0, "<date>0000-01-01T00:00:00Z</date>\n"},
        {PlistValue::date(-63113904000.5), 0, "<date>0000-12-31T23:59:59Z</date>\n"},
        {PlistValue::date(252423993599.0), 0, "<date>9999-12-31T23:59:59Z</date>\n"},
        {PlistValue::data({}), 2, "\t\t<data>\n\t\t\n\t\t</data>\n"},
        {PlistValue::data(PlistData(60, 0xFF)), 0, "<data>\n" + std::string(80, '/') + "\n</data>\n"},
        {PlistValue::string("a<b & c\n"), 0, "<string>a&lt;b &amp; c&#10;</string>\n"},
        {PlistValue::string("\t\r>\"'"), 0, "<string>&#9;&#13;&gt;\"'</string>\n"},
        // Controls, U+0000 and the two non-characters XML cannot carry are dropped.
        {PlistValue::string(std::string("a\x07\x01\x1F\0b", 6)), 0, "<string>ab</string>\n"},
        {PlistValue::string("x\xEF\xBF\xBF\xEF\xBF\xBEy\xEF\xBF\xBD"), 0, "<string>xy\xEF\xBF\xBD</string>\n"},
        {PlistValue::string("\xF0\x9F\x98\x80"), 0, "<string>\xF0\x9F\x98\x80</string>\n"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(element(row.value, row.level), row.text);
        // Everything but the dropped characters and the date fractions reads back as written.
        PlistValue back = readRoundTripped(document(row.text));
        // Writing what was read gives the row's text again, so the writer is stable on its own
        // output.
        EXPECT_EQ(element(back, row.level), row.text);
    }
    EXPECT_EQ(P::cleanXMLCompatibleStringForString("a<b & c\n"), "a&lt;b &amp; c&#10;");
}

TEST(TRVPropertyListParserWriter, NestingIndentsByLevel) {
    PlistValue nested = PlistValue::array({PlistValue::integer(1), PlistValue::string("s")});
    EXPECT_EQ(element(nested, 2), "\t\t<array>\n\t\t\t<integer>1</integer>\n\t\t\t<string>s</string>\n\t\t</array>\n");
    std::string tabs;
    P::appendTabsForRecursionLevel(3, tabs);
    EXPECT_EQ(tabs, "\t\t\t");
}

TEST(TRVPropertyListParserWriter, RefusesWhatTheTextFormCannotHold) {
    // A UID (type code 0) anywhere, a date beyond year 9999 or before year 0, a non-finite date.
    const PlistValue rows[] = {
        PlistValue::uid(1),
        PlistValue::array({PlistValue::integer(1), PlistValue::array({PlistValue::uid(2)})}),
        PlistValue::sortedDictionary(ordered({{"k", PlistValue()}, {"u", PlistValue::uid(3)}})),
        PlistValue::date(1e18),
        PlistValue::date(252423993600.0),
        PlistValue::date(-63145526400.5),
        PlistValue::date(-std::numeric_limits<double>::max()),
        PlistValue::date(std::numeric_limits<double>::max()),
        PlistValue::date(-std::numeric_limits<double>::infinity()),
        PlistValue::date(std::nan("")),
    };
    for (const auto& v : rows)
        EXPECT_FALSE(P::xmlDataForPropertyList(v)) << describe(v);

    // A container that holds itself is refused, not followed forever.
    auto a = std::make_shared<PlistArray>();
    // The array holds a value that points back at the same array.
    PlistValue self = PlistValue::array(a);
    a->push_back(self);
    EXPECT_FALSE(P::xmlDataForPropertyList(self));
    // Clearing the array breaks the self-reference the test built.
    a->clear();

    PlistValue deep = PlistValue::integer(0);
    // 513 arrays wrap the integer, one level more than the 512 the reader accepts in NestingLimit.
    for (int i = 0; i < 513; ++i)
        deep = PlistValue::array({deep});
    EXPECT_FALSE(P::xmlDataForPropertyList(deep));
}

// One rule: the predicate, the writer's report and the list of key paths agree with what the
// writer drops.
TEST(TRVPropertyListParserWriter, TellsWhichStringsAndKeysLoseCharacters) {
    const struct {
        std::string text;
        bool leavesOut;
    } texts[] = {
        {"plain", false},
        {"", false},
        {"\t\n\r<&>\x7F", false},
        {"a\x01z", true},
        {std::string("\0", 1), true},
        {"\x1F", true},
        {"x\xEF\xBF\xBE", true},
        {"\xEF\xBF\xBFy", true},
        {"\xEF\xBF\xBD", false},  // U+FFFD stays
        {"\xEF\xBF", false},      // a cut sequence is copied as it is
    };
    for (const auto& row : texts) {
        SCOPED_TRACE(describe(PlistValue::string(row.text)));
        EXPECT_EQ(P::leavesOutCharacters(row.text), row.leavesOut);
        // Tab, line breaks, '<', '&' and '>' are escaped rather than dropped, so for such texts
        // cleaning always changes them and the comparison would tell nothing.
        if (row.text.find_first_of("\t\n\r<&>") == std::string::npos) {
            EXPECT_EQ(P::cleanXMLCompatibleStringForString(row.text) != row.text, row.leavesOut);
        }
        // Starting the flag at the opposite of the expected answer proves the writer sets it
        // either way instead of leaving it untouched.
        bool leftOut = !row.leavesOut;
        ASSERT_TRUE(P::xmlDataForPropertyList(PlistValue::string(row.text), &leftOut));
        EXPECT_EQ(leftOut, row.leavesOut);
    }

    PlistDictionary plain;
    plain.setObject(PlistValue::string("ok"), "fine");
    // Both the key and its value hold a control character, so the expected list reports the same
    // key path twice.
    plain.setObject(PlistValue::string("b\x02"), "ke\x03y");
    const PlistValue tree = PlistValue::sortedDictionary(ordered({
        {"Name", PlistValue::string("a\x01z")},
        {"Recent", PlistValue::array({PlistValue::string("x"), PlistValue::array({PlistValue::string("\x1B")})})},
        {"Plain", PlistValue::dictionary(std::move(plain))},
        {"Tab\t\xEF\xBF\xBF", PlistValue::integer(1)},
    }));
    bool leftOut = false;
    ASSERT_TRUE(P::xmlDataForPropertyList(tree, &leftOut));
    EXPECT_TRUE(leftOut);
    std::vector<std::pair<std::string, bool>> found;
    for (const auto& c : P::stringsChangedByXML(tree))
        found.emplace_back(c.keyPath, c.isKey);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"root.Name", false},
        {"root.Recent[1][0]", false},
        {"root.Plain.ke\\u0003y", true},
        {"root.Plain.ke\\u0003y", false},
        {"root.Tab\\u0009\\uFFFF", true},
    };
    EXPECT_EQ(found, expected);
    // The second argument replaces "root" as the name of the top of every key path.
    EXPECT_EQ(P::stringsChangedByXML(PlistValue::string("\x01"), "top").at(0).keyPath, "top");

    // A tree the writer refuses is not followed forever either.
    auto a = std::make_shared<PlistArray>();
    PlistValue self = PlistValue::array(a);
    a->push_back(PlistValue::string("\x01"));
    a->push_back(self);
    // Each level of the self-containing array reports its "\x01" string until the depth limit
    // stops the walk, so the count is bounded.
    const std::size_t n = P::stringsChangedByXML(self).size();
    EXPECT_TRUE(n > 0 && n <= static_cast<std::size_t>(kMaxPlistNestingDepth)) << n;
    a->clear();
}

// A key that no value takes is left out, and the reader says so with the key's line, in both
// modes and in every encoding Expat reads.
TEST(TRVPropertyListParserReader, WarnsOfKeysWithoutValue) {
    const struct {
        std::string body;
        std::vector<std::string> keys;
        std::vector<std::string> warnings;
    } rows[] = {
        {"<dict>\n\t<key>a</key>\n\t<true/>\n</dict>\n", {"a"}, {}},
        {"<dict>\n\t<key>x</key>\n</dict>\n", {}, {"line 5: key 'x' has no value; it was left out"}},
        // A second key takes the place of the first.
        {"<dict>\n\t<key>x</key>\n\t<key>y</key>\n\t<true/>\n</dict>\n",
         {"y"},
         {"line 5: key 'x' has no value; it was left out"}},
        {"<dict><key>a</key><dict>\n<key>in</key></dict><key>\n&#9;</key>\r\n</dict>",
         {"a"},
         {"line 5: key 'in' has no value; it was left out",
          "line 5: key '\\u000A\\u0009' has no value; it was left out"}},
        {"<dict>\r\n<key>a</key><false/>\r<!-- \n -->\r\n<key>z</key>\r\n</dict>",
         {"a"},
         {"line 8: key 'z' has no value; it was left out"}},
    };
    // Widens each byte into a 16-bit unit after a byte order mark; this only encodes text
    // correctly because every body here is ASCII.
    auto utf16 = [](const std::string& ascii, bool bigEndian) {
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char c : ascii) {
            out.push_back(bigEndian ? '\0' : c);
            out.push_back(bigEndian ? c : '\0');
        }
        return out;
    };
    for (const auto& row : rows) {
        const std::string utf8 = document(row.body);
        std::string declared16 = utf8;
        // The declaration must name UTF-16 for the widened bytes to be read as UTF-16.
        declared16.replace(declared16.find("UTF-8"), 5, "UTF-16");
        for (const std::string& bytes : {utf8, utf16(declared16, false), utf16(declared16, true)}) {
            for (P::Mode mode : {P::Mode::Strict, P::Mode::Lenient}) {
                SCOPED_TRACE(row.body);
                PlistReadResult r = P(mode).propertyListFromXMLData(bytes);
                ASSERT_TRUE(r.value) << (r.error ? r.error->description() : "");
                EXPECT_EQ(r.warnings, row.warnings);
                std::vector<std::string> keys;
                // The strict mode gives a SortedDictionary and the lenient mode a Dictionary, so
                // the keys are gathered in two ways.
                if (mode == P::Mode::Strict)
                    keys = r.value->sortedDictionaryValue()->keys();
                else
                    for (const auto& [k, v] : *r.value->dictionaryValue())
                        keys.push_back(k);
                EXPECT_EQ(keys, row.keys);
            }
        }
    }
}

// readRoundTripped also rewrites each value, so every normalized result below must write and read
// back unchanged.
TEST(TRVPropertyListParserReader, Values) {
    auto read = [](const std::string& body) { return readRoundTripped(document(body)); };
    // The content of a true element is ignored.
    EXPECT_TRUE(read("<true>anything</true>").boolValue());
    EXPECT_FALSE(read("<false/>").boolValue());
    EXPECT_EQ(read("<integer>+7</integer>").int64Value(), 7);
    // Below the signed 64-bit range the value saturates at the minimum.
    EXPECT_EQ(read("<integer>-9223372036854775809</integer>").int64Value(), std::numeric_limits<std::int64_t>::min());
    PlistValue big = read("<integer>18446744073709551615</integer>");
    EXPECT_TRUE(big.isUnsignedInteger());
    EXPECT_EQ(big.uint64Value(), UINT64_MAX);
    // Values that fit the signed range stay signed, even at its maximum.
    EXPECT_FALSE(read("<integer>9223372036854775807</integer>").isUnsignedInteger());
    // Past the unsigned maximum the value falls back to a signed integer saturated at the signed
    // maximum.
    PlistValue saturated = read("<integer>18446744073709551616</integer>");
    EXPECT_FALSE(saturated.isUnsignedInteger());
    EXPECT_EQ(saturated.int64Value(), std::numeric_limits<std::int64_t>::max());
    // Leading spaces are skipped and text after the number is ignored: "2.5e3xyz" gives 2500.
    EXPECT_EQ(read("<real>  2.5e3xyz</real>").realValue(), 2500.0);
    EXPECT_EQ(read("<real>junk</real>").realValue(), 0.0);
    EXPECT_TRUE(std::isinf(read("<real>1e999</real>").realValue()));
    EXPECT_EQ(read("<date>2024-02-29T12:00:00Z</date>").dateValue(), 730900800.0);
    // Whitespace inside the Base64 text is ignored: "AA" and "EC" join into "AAEC", which gives
    // bytes 0, 1, 2.
    EXPECT_EQ(read("<data>\n\t\tAA\n\t\tEC\n\t</data>").dataValue(), (PlistData{0, 1, 2}));
    // Text that is not Base64 gives empty data, not an error.
    EXPECT_EQ(read("<data>not base64!</data>").dataValue(), PlistData{});
    EXPECT_EQ(read("<string>  two\nlines &amp; &#x1F600; </string>").stringValue(), "  two\nlines & \xF0\x9F\x98\x80 ");
    EXPECT_EQ(read("<string><![CDATA[a<b]]>c</string>").stringValue(), "a<bc");
    EXPECT_EQ(read("<string/>").stringValue(), "");

    // Keys are not trimmed; the keyless "2" replaces the value of "a"; a repeated " k " keeps its
    // first position but takes the last value, 3.
    PlistValue d = read("<dict><key> k </key><string>1</string><key>a</key><string>1</string><string>2</string>"
                        "<key>k2</key><dict/><key> k </key><integer>3</integer></dict>");
    ASSERT_EQ(d.kind(), PlistValue::Kind::SortedDictionary);
    const auto& sd = *d.sortedDictionaryValue();
    EXPECT_EQ(sd.keys(), (std::vector<std::string>{" k ", "a", "k2"}));
    EXPECT_EQ(sd.objectForKey("a")->stringValue(), "2");
    EXPECT_EQ(sd.objectForKey(" k ")->int64Value(), 3);

    // The plist element is optional, and a document with no value gives neither value nor error.
    PlistReadResult bare = P().propertyListFromXMLData("<dict><key>x</key><true/></dict>");
    EXPECT_TRUE(bare.value && bare.value->isDictionary());
    // An empty plist element yields neither a value nor an error.
    PlistReadResult none = P().propertyListFromXMLData(kHeader + "</plist>");
    EXPECT_FALSE(none.value);
    EXPECT_FALSE(none.error);

    // UTF-16 with a byte order mark.
    std::string utf16 = "\xFF\xFE";
    // Little-endian UTF-16 with a byte order mark and no XML declaration, built by pairing each
    // byte with a zero.
    for (char c : std::string("<plist version=\"1.0\"><string>\xC3\xA9</string></plist>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // The needle holds NUL bytes, so its length is passed explicitly; the two widened UTF-8 bytes
    // become the single UTF-16 unit of the same character, which is read back below as the UTF-8
    // pair.
    utf16.replace(utf16.find("\xC3\0\xA9\0", 0, 4), 4, std::string("\xE9\0", 2));
    PlistReadResult wide = P().propertyListFromXMLData(utf16);
    ASSERT_TRUE(wide.value);
    EXPECT_EQ(wide.value->stringValue(), "\xC3\xA9");
}

// Hexadecimal integers read as their value, in both modes, and write back as decimals.
TEST(TRVPropertyListParserReader, IntegerTexts) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* text;
        PlistValue value;
    } rows[] = {
        {"0xDEADBEEF", PlistValue::integer(3735928559)},
        {"0XdeadBEEF", PlistValue::integer(3735928559)},
        {" 42 ", PlistValue::integer(42)},
        {"\n\t-0x10\n", PlistValue::integer(-16)},
        {"+0x7FFFFFFFFFFFFFFF", PlistValue::integer(kMax)},
        {"0x8000000000000000", PlistValue::unsignedInteger(std::uint64_t(1) << 63)},
        {"0xffffffffffffffff", PlistValue::unsignedInteger(UINT64_MAX)},
        {"-0x8000000000000000", PlistValue::integer(kMin)},
        // Beyond 64 bits, as decimals: the signed range saturates.
        {"0x10000000000000000", PlistValue::integer(kMax)},
        {"-0x8000000000000001", PlistValue::integer(kMin)},
        {"007", PlistValue::integer(7)},
        {"0x0", PlistValue::integer(0)},
        {"-0", PlistValue::integer(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string body = std::string("<integer>") + row.text + "</integer>";
        const PlistValue strict = readRoundTripped(document(body));
        EXPECT_TRUE(isEqual(strict, row.value)) << describe(strict);
        EXPECT_EQ(strict.isUnsignedInteger(), row.value.isUnsignedInteger());
        PlistReadResult lenient = P(P::Mode::Lenient).propertyListFromXMLData(document(body));
        EXPECT_TRUE(lenient.value && isEqual(*lenient.value, row.value));
    }
    // A hexadecimal value is written back in decimal.
    EXPECT_EQ(element(readRoundTripped(document("<integer>0xDEADBEEF</integer>"))), "<integer>3735928559</integer>\n");
    // The lenient mode refuses what is no integer too (the messages are below).
    EXPECT_FALSE(P(P::Mode::Lenient).propertyListFromXMLData(document("<integer>x</integer>")).value);
}

TEST(TRVPropertyListParserReader, Messages) {
    const std::pair<std::string, std::string> rows[] = {
        {"<plist version=\"2.0\"><true/></plist>", "Cannot read property list format of version 2.0: not implemented"},
        {"<plist><true/></plist>", "Cannot read property list format of version (null): not implemented"},
        {"<plist version=\"1.0\"><key>a</key></plist>", "Found key outside a dictionary"},
        {"<array><key>a</key></array>", "Found key outside a dictionary"},
        {"<plist version=\"1.0\"><foo/></plist>", "Tag 'foo' not valid for a property list"},
        {"<Dict></Dict>", "Tag 'Dict' not valid for a property list"},
        {"<dict><key>a</key><string>1</string><key><true/></key></dict>",
         "Closing tag 'key' not valid for a property list"},
        {"<date>yesterday</date>", "Could not create entry for 'yesterday'"},
        {"<date>2024-02-30T12:00:00Z</date>", "Could not create entry for '2024-02-30T12:00:00Z'"},
        {"<date>-0001-12-30T00:00:00Z</date>", "Could not create entry for '-0001-12-30T00:00:00Z'"},
        {"<date>0001-02-29T00:00:00Z</date>", "Could not create entry for '0001-02-29T00:00:00Z'"},
        // A text that is no integer is refused rather than read as 0, named with the end tag's line.
        {"<integer>x</integer>", "Could not read 'x' at line 1 as an integer"},
        {"<integer> 42abc</integer>", "Could not read ' 42abc' at line 1 as an integer"},
        {"<array>\n<integer/></array>", "Could not read '' at line 2 as an integer"},
        {"<integer>0x</integer>", "Could not read '0x' at line 1 as an integer"},
        {"<integer>0x-1</integer>", "Could not read '0x-1' at line 1 as an integer"},
        {"<integer>--1</integer>", "Could not read '--1' at line 1 as an integer"},
        {"<integer>1&#9;2</integer>", "Could not read '1\\u00092' at line 1 as an integer"},
        {"<array>\n<integer>\n1.5\n</integer></array>", "Could not read '\\u000A1.5\\u000A' at line 4 as an integer"},
        // Cut short at a character's start.
        {"<integer>" + std::string(63, '1') + "\xC3\xA9x</integer>",
         "Could not read '" + std::string(63, '1') + "...' at line 1 as an integer"},
        {"<plist version=\"1.0\"><true/><false/></plist>", "Element ended in invalid context"},
        {"<string><true/></string>", "Element ended in invalid context"},
        {"<dict><string>x</string></dict>", "No key for current dictionary"},
        {"<plist version=\"1.0\">\n<dict>\n</plist>", "XML error at line 3 column 3: mismatched tag."},
        {"<string>&#0;</string>", "XML error at line 1 column 9: reference to invalid character number."},
        {"<string>&#xD800;</string>", "XML error at line 1 column 9: reference to invalid character number."},
        {"<string>&#x110000;</string>", "XML error at line 1 column 9: reference to invalid character number."},
        {"<string>&bogus;</string>", "XML error at line 1 column 9: undefined entity."},
        {"<string>\xC3\x28</string>", "XML error at line 1 column 9: not well-formed (invalid token)."},
        {"<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><string>&a;</string>", "Entity declarations are not supported"},
    };
    for (const auto& [xml, message] : rows)
        EXPECT_EQ(readError(xml), message) << xml;

    // An empty input is reported in the POSIX error domain, not as a corrupt property list.
    PlistReadResult empty = P().propertyListFromXMLData("");
    EXPECT_FALSE(empty.value);
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->domain, kPOSIXErrorDomain);
    EXPECT_EQ(empty.error->code, 22);
}

TEST(TRVPropertyListParserReader, NestingLimit) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<array>";
        s += "<integer>1</integer>";
        for (int i = 0; i < depth; ++i)
            s += "</array>";
        return s;
    };
    // 512 nested arrays is the deepest accepted nesting; one more is refused.
    EXPECT_TRUE(P().propertyListFromXMLData(nested(512)).value);
    EXPECT_EQ(readError(nested(513)), "Nesting deeper than 512 levels is not supported");
}

TEST(TRVPropertyListParserReader, LenientModeAcceptsOtherVersionsButNoUnknownTags) {
    P lenient(P::Mode::Lenient);
    // The lenient mode accepts a comment, another DOCTYPE and version 0.9.
    PlistReadResult r = lenient.propertyListFromXMLData(
        "<?xml version=\"1.0\"?><!-- note --><!DOCTYPE plist SYSTEM \"x.dtd\"><plist version=\"0.9\">"
        "<dict><key>z</key><integer>1</integer><key>a</key><integer>2</integer></dict></plist>");
    ASSERT_TRUE(r.value);
    ASSERT_EQ(r.value->kind(), PlistValue::Kind::Dictionary);
    // The lenient Dictionary also keeps file order: "z" is first.
    EXPECT_EQ(r.value->dictionaryValue()->entries().front().first, "z");
    EXPECT_FALSE(P(P::Mode::Lenient).propertyListFromXMLData("<plist><foo/></plist>").value);
}

// Raw control characters (not U+0000) are refused by the strict mode and kept as they are by
// the lenient one, wherever they stand and in every encoding Expat reads; a private-use
// character of the text stays what it is.
TEST(TRVPropertyListParserReader, LenientModeKeepsRawControlCharacters) {
    const std::u32string body =
        U"<dict>\n\t<key>keyEquivalent</key>\n\t<string>\x1B</string>\n\t<key>theme</key>\n"
        U"\t<string>Solar\x0Bized</string>\n\t<key>k\x1F</key>\n\t<string><![CDATA[a\x01<b>]]>\U0010FFDB</string>\n"
        U"\t<!-- \x02 --><key>\u00E9</key><integer>\x0C"
        U"7</integer>\n</dict>\n";
    // Builds the lenient result with one parameter: the text of the CDATA string, which differs
    // only in the ISO-8859-1 document.
    auto expected = [](const char* cdata) {
        return PlistValue::dictionary(PlistDictionary({
            {"keyEquivalent", PlistValue::string("\x1B")},
            {"theme", PlistValue::string("Solar\x0Bized")},
            {"k\x1F", PlistValue::string(cdata)},
            {"\xC3\xA9", PlistValue::integer(7)},
        }));
    };
    const std::u32string header = U"<?xml version=\"1.0\" encoding=\"";
    std::vector<std::pair<std::string, std::string>> documents;
    // One document for each form in kEveryEncodedForm, each naming its own encoding in the
    // declaration.
    for (const EncodedForm& e : kEveryEncodedForm)
        documents.emplace_back(e.name, encodedText(header + declaredName(e.form) + U"\"?>\n" + body, e.form, e.mark));
    std::string latin1 = encodedText(header + U"ISO-8859-1\"?>\n" + body, UnicodeForm::UTF8, false);
    // Turns the UTF-8 text into real ISO-8859-1: the four-byte character becomes the single byte
    // 0xFF and the two-byte key becomes one byte, so the character after the CDATA reads back as
    // the UTF-8 pair in the expected value below.
    latin1.replace(latin1.find("\xF4\x8F\xBF\x9B"), 4, "\xFF");
    latin1.replace(latin1.find("\xC3\xA9"), 2, "\xE9");
    documents.emplace_back("ISO-8859-1", latin1);
    for (const auto& [name, bytes] : documents) {
        SCOPED_TRACE(name);
        PlistReadResult strict = P().propertyListFromXMLData(bytes);
        ASSERT_TRUE(strict.error);
        EXPECT_EQ(strict.error->userInfoValue(kDebugDescriptionKey),
                  "XML error at line 4 column 10: not well-formed (invalid token).");
        PlistReadResult lenient = P(P::Mode::Lenient).propertyListFromXMLData(bytes);
        ASSERT_TRUE(lenient.value) << lenient.error->description();
        // The lenient result keeps the raw controls, the CDATA text with its literal "<b>", and
        // the integer 7 despite the form feed before it.
        const PlistValue want = expected(name == "ISO-8859-1" ? "a\x01<b>\xC3\xBF" : "a\x01<b>\xF4\x8F\xBF\x9B");
        EXPECT_TRUE(isEqualInOrder(*lenient.value, want)) << describe(*lenient.value);
    }
    // U+0000 stays refused.
    EXPECT_FALSE(P(P::Mode::Lenient).propertyListFromXMLData(document(std::string("<string>\0</string>", 18))).value);
}

// A unit of 16 or 32 bits that is no character is reported where it stands.
TEST(TRVPropertyListParserReader, UnitsThatAreNoCharacters) {
    for (const EncodedForm& e : kEveryEncodedForm) {
        if (e.form == UnicodeForm::UTF8)
            continue;
        SCOPED_TRACE(e.name);
        std::string bytes = encodedText(U"<array>\n<string>ab</string></array>", e.form, e.mark);
        // 'b' becomes a lone surrogate (16 bits) or a value past U+10FFFF (32 bits).
        const bool wide = e.form == UnicodeForm::UTF32BE || e.form == UnicodeForm::UTF32LE;
        const bool bigEndian = e.form == UnicodeForm::UTF16BE || e.form == UnicodeForm::UTF32BE;
        const std::size_t width = wide ? 4 : 2;
        // Counts back from the end over "b</string></array>" in units of the form's width, so at
        // is the first byte of 'b'; no bytes may follow the text.
        const std::size_t at = bytes.size() - (std::string_view("b</string></array>").size()) * width;
        // In UTF-16, setting the high byte of 'b' gives 0xDC62, a lone surrogate; in UTF-32,
        // setting bits 16 to 23 gives 0x110062, above U+10FFFF.
        bytes[at + (wide ? (bigEndian ? 1 : 2) : (bigEndian ? 0 : 1))] = wide ? '\x11' : '\xDC';
        EXPECT_EQ(readError(bytes), "XML error at line 2 column 10: not well-formed (invalid token).");
    }
}

TEST(TRVPropertyListParser, ElementNamesAndBase64Cleaning) {
    const std::pair<const char*, TRVPropertyListValueType> rows[] = {
        {"dict", TRVPropertyListValueType::Dictionary}, {"array", TRVPropertyListValueType::Array},
        {"string", TRVPropertyListValueType::String},   {"true", TRVPropertyListValueType::Boolean},
        {"false", TRVPropertyListValueType::Boolean},   {"integer", TRVPropertyListValueType::Integer},
        {"real", TRVPropertyListValueType::Real},       {"date", TRVPropertyListValueType::Date},
        {"data", TRVPropertyListValueType::Data},       {"key", TRVPropertyListValueType::None},
        {"plist", TRVPropertyListValueType::None},      {"", TRVPropertyListValueType::None},
        {"DICT", TRVPropertyListValueType::None},       {"datum", TRVPropertyListValueType::None},
    };
    for (const auto& [name, type] : rows)
        EXPECT_EQ(P::nodeTypeForElementName(name), type) << name;
    // Whitespace anywhere is removed before decoding.
    EXPECT_EQ(P::cleanDataForBase64String(" AA\tE C\n"), (PlistData{0, 1, 2}));
    // A single character cannot be Base64 and gives empty data.
    EXPECT_EQ(P::cleanDataForBase64String("A"), PlistData{});
}

// Dictionaries of every size with keys repeated, values without a key of their own (they go
// under the previous key) and keys no value takes: both modes must give what setting the entries
// one by one gives, in the same order.
TEST(TRVPropertyListParserReader, RepeatedKeysInDictionariesOfAnySize) {
    // A fixed seed makes every round the same on each run.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const int n = static_cast<int>(rng() % 60);
        std::string body = "<dict>";
        auto expected = TRVMutableSortedDictionary::dictionary();
        std::string lastKey;
        for (int i = 0; i < n; ++i) {
            // A value without its own key is only possible once some key has been written; it goes
            // under the previous key.
            const bool keyless = !lastKey.empty() && rng() % 8 == 0;
            // Drawing keys from about n/2 names makes repeats frequent, for example up to 30 names
            // for 59 entries.
            const std::string key = keyless ? lastKey : "k" + std::to_string(rng() % (n / 2 + 1));
            if (!keyless)
                body += "<key>" + key + "</key>";
            body += "<integer>" + std::to_string(i) + "</integer>";
            expected->setObject(PlistValue::integer(i), key);
            lastKey = key;
        }
        // About one round in four ends with a key that has no value; both modes must leave it out.
        if (rng() % 4 == 0)
            body += "<key>unpaired</key>";
        body += "</dict>";

        PlistReadResult strict = P().propertyListFromXMLData(document(body));
        ASSERT_TRUE(strict.value) << body;
        EXPECT_TRUE(isEqualInOrder(*strict.value, PlistValue::sortedDictionary(expected))) << body;
        PlistReadResult lenient = P(P::Mode::Lenient).propertyListFromXMLData(document(body));
        ASSERT_TRUE(lenient.value) << body;
        ASSERT_EQ(lenient.value->kind(), PlistValue::Kind::Dictionary);
        EXPECT_TRUE(isEqualInOrder(*lenient.value, PlistValue::sortedDictionary(expected))) << body;
    }
}

// Decoding a data element's text must match a plain reference: keep '+' to 'z', strip up to two
// trailing '=', refuse anything else outside the alphabet or a length that cannot be Base64.
TEST(TRVPropertyListParser, Base64DecodingMatchesAReference) {
    // Returns nullopt where decoding must fail and the bytes otherwise.
    auto reference = [](const std::string& text) -> std::optional<PlistData> {
        static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string kept;
        for (char c : text)
            if (c >= '+' && c <= 'z')
                kept += c;
        std::size_t pad = 0;
        while (pad < 2 && !kept.empty() && kept.back() == '=') {
            kept.pop_back();
            ++pad;
        }
        // Padding must complete a group of four, and a remainder of one character cannot hold a
        // byte.
        if ((pad > 0 && (kept.size() + pad) % 4 != 0) || kept.size() % 4 == 1)
            return std::nullopt;
        PlistData out;
        std::uint32_t acc = 0;
        int bits = 0;
        for (char c : kept) {
            const std::size_t v = alphabet.find(c);
            if (v == std::string::npos)
                return std::nullopt;
            // Six bits go in per character and a byte comes out whenever eight are ready; leftover
            // bits at the end are dropped. "AAEC" gives the 24 bits 0, 0, 4, 2 and so the bytes 0,
            // 1, 2.
            acc = (acc << 6) | static_cast<std::uint32_t>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out.push_back(static_cast<std::uint8_t>(acc >> bits));
            }
        }
        return out;
    };
    const std::string characters = "AQb9+/=\n\t -.";
    std::mt19937 rng(5);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (std::size_t n = rng() % 14; n > 0; --n)
            text += characters[rng() % characters.size()];
        const auto expected = reference(text);
        // Only characters from '+' to 'z' are taken into account, the same rule as the reference.
        EXPECT_EQ(decodeBase64Between(text, '+', 'z'), expected) << text;
        // Without a range the decoder is compared only on texts made of alphabet characters and
        // '='.
        if (text.find_first_of("\n\t -.") == std::string::npos) {
            EXPECT_EQ(decodeBase64(text), expected) << text;
        }
    }
}
