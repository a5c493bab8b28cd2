/*
 * Tests reading and writing property lists through TRVPropertyListSerialization, and format
 * detection through TRVPlatformSerializer. Byte strings built here, or encoded by the Unicode test
 * helpers, go into propertyListWithData. Each test then checks the value's kind and key order, the
 * format reported through the out-parameter, and the warnings, error record and log lines
 * produced. XML is read by a strict pass first; when that fails, a lenient pass supplies the value
 * plus a note naming the strict failure. Writing tests pass values through dataWithPropertyList to
 * check key order, round trips and which formats leave characters out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "UnicodeTestSupport.h"
#include "model/PlistDictionary.h"
#include "model/TRVBinaryPropertyList.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPlatformSerializer.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::test;
using S = TRVPropertyListSerialization;
using F = TRVPropertyListFormat;

namespace {

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// The version text lands in the plist element; the tests expect "1.0" to read strictly and "2.0"
// to make the strict pass fail as not implemented.
std::string xmlDoc(const std::string& version, const std::string& body) {
    return std::string(kHeader) + "<plist version=\"" + version + "\">\n" + body + "</plist>\n";
}

// Returns a dictionary value's keys in the order the value holds them, for either dictionary kind;
// callers here pass only dictionaries.
std::vector<std::string> keysOf(const PlistValue& v) {
    std::vector<std::string> keys;
    if (v.kind() == PlistValue::Kind::SortedDictionary)
        return v.sortedDictionaryValue()->keys();
    // A plain dictionary is walked directly; the binary test expects b before a from this walk, so
    // its order follows insertion.
    for (const auto& [k, x] : *v.dictionaryValue())
        keys.push_back(k);
    return keys;
}

// Builds a sorted dictionary in the order the pairs are listed, so tests can state an expected key
// order directly.
std::shared_ptr<TRVMutableSortedDictionary> ordered(std::initializer_list<std::pair<const char*, PlistValue>> items) {
    auto d = TRVMutableSortedDictionary::dictionary();
    for (const auto& [k, v] : items)
        d->setObject(v, k);
    return d;
}

}  // namespace

// Each row pairs leading bytes with the format detectFormat must report: binary from its prefix,
// XML from a declaration, a doctype, a bare dict or plist element, and OpenStep for angle-bracket
// data, braces or a quoted string.
TEST(TRVPlatformSerializer, DetectsEachForm) {
    const std::pair<const char*, F> rows[] = {
        {"bplist00whatever", F::Binary},
        {"<?xml version=\"1.0\"?><plist/>", F::XML},
        {"\xEF\xBB\xBF  <!DOCTYPE plist><plist/>", F::XML},
        {"<dict></dict>", F::XML},
        {"<plist version=\"1.0\"><true/></plist>", F::XML},
        {"<CA FE>", F::OpenStep},
        {"<>", F::OpenStep},
        {"{ a = b; }", F::OpenStep},
        {"\"a\" = \"b\";", F::OpenStep},
        {"\xFF\xFE<\0?\0x\0m\0l\0", F::XML},
    };
    for (const auto& [text, format] : rows) {
        // The last row contains zero bytes, so strlen would stop early; its first byte picks it
        // out and its 12 bytes are given by count instead.
        std::string bytes(text, text[0] == '\xFF' ? 12 : std::strlen(text));
        EXPECT_EQ(TRVPlatformSerializer::detectFormat(bytes), format) << text;
    }
}

// Text in 16 or 32 bits is told by its mark or, without one, by the zeros of its first
// characters; XML and OpenStep are then told apart as in UTF-8.
TEST(TRVPlatformSerializer, DetectsTextInEveryUnicodeForm) {
    const std::pair<std::u32string, F> rows[] = {
        {U"<?xml version=\"1.0\"?><plist/>", F::XML},
        {U"\n  <plist version=\"1.0\"><true/></plist>", F::XML},
        {U"<dict/>", F::XML},
        {U"{ a = b; }", F::OpenStep},
        {U"<CA FE>", F::OpenStep},
    };
    // Every text is tried in all ten encodings of kEveryEncodedForm and must give the same format
    // each time; leading whitespace before the plist element still counts as XML.
    for (const auto& [text, format] : rows)
        for (const EncodedForm& e : kEveryEncodedForm)
            EXPECT_EQ(TRVPlatformSerializer::detectFormat(encodedText(text, e.form, e.mark)), format) << e.name;
}

// A document reads alike in every form, lines counted in its own characters.
TEST(TRVPropertyListSerialization, ReadsTextInEveryUnicodeForm) {
    // The body has characters of two, four and three UTF-8 bytes, and ends with a key that has no
    // value, so both decoding and the warning's line count are checked.
    const std::u32string body =
        U"<plist version=\"1.0\">\n<dict>\n\t<key>caf\u00E9</key>\n\t<string>\U0001F600 \u65E5</string>\n"
        U"\t<key>dangling</key>\n</dict>\n</plist>\n";
    // The expected value holds the same characters as UTF-8 bytes, and the dangling key is absent.
    const PlistValue expected =
        PlistValue::sortedDictionary(ordered({{"caf\xC3\xA9", PlistValue::string("\xF0\x9F\x98\x80 \xE6\x97\xA5")}}));
    for (const EncodedForm& e : kEveryEncodedForm) {
        SCOPED_TRACE(e.name);
        const std::u32string declared =
            U"<?xml version=\"1.0\" encoding=\"" + std::u32string(declaredName(e.form)) + U"\"?>\n";
        for (const std::u32string& text : {declared + body, U"\n" + body}) {
            // format starts at a value the reader must overwrite, so the later check proves it was
            // set; the other tests follow the same pattern.
            F format = F::OpenStep;
            std::vector<std::string> warnings;
            auto v = S::propertyListWithData(encodedText(text, e.form, e.mark), &format, nullptr, &warnings);
            ASSERT_TRUE(v);
            EXPECT_EQ(format, F::XML);
            EXPECT_TRUE(isEqualInOrder(*v, expected)) << describe(*v);
            EXPECT_EQ(warnings, (std::vector<std::string>{"line 6: key 'dangling' has no value; it was left out"}));
        }
        // The same content written as OpenStep text must also decode in every form.
        F format = F::XML;
        auto step = S::propertyListWithData(encodedText(U"{ \"caf\u00E9\" = \"\U0001F600 \u65E5\"; }", e.form, e.mark),
                                            &format);
        ASSERT_TRUE(step);
        EXPECT_EQ(format, F::OpenStep);
        EXPECT_TRUE(isEqual(*step, expected)) << describe(*step);
    }
}

// A strict XML read yields a SortedDictionary that keeps the file's key order z, a, m rather than
// sorting the keys.
TEST(TRVPropertyListSerialization, XMLKeepsFileOrderWithFormat100) {
    std::string doc = xmlDoc("1.0",
                             "<dict>\n\t<key>z</key>\n\t<integer>1</integer>\n\t<key>a</key>\n\t<integer>2</integer>\n"
                             "\t<key>m</key>\n\t<integer>3</integer>\n</dict>\n");
    F format = F::OpenStep;
    TRVError error;
    auto v = S::propertyListWithData(doc, &format, &error);
    ASSERT_TRUE(v);
    EXPECT_EQ(format, F::XML);
    EXPECT_EQ(v->kind(), PlistValue::Kind::SortedDictionary);
    EXPECT_EQ(keysOf(*v), (std::vector<std::string>{"z", "a", "m"}));
}

// A plain dictionary written as binary comes back as the plain Dictionary kind with its written
// order, and the reported format changes from XML to Binary.
TEST(TRVPropertyListSerialization, BinaryGivesPlainDictionariesWithFormat200) {
    PlistDictionary d;
    d.setObject(PlistValue::integer(1), "b");
    d.setObject(PlistValue::integer(2), "a");
    auto bytes = TRVBinaryPropertyList::write(PlistValue::dictionary(std::move(d)));
    ASSERT_TRUE(bytes);
    F format = F::XML;
    auto v = S::propertyListWithData(*bytes, &format);
    ASSERT_TRUE(v);
    EXPECT_EQ(format, F::Binary);
    EXPECT_EQ(v->kind(), PlistValue::Kind::Dictionary);
    EXPECT_EQ(keysOf(*v), (std::vector<std::string>{"b", "a"}));
}

TEST(TRVPropertyListSerialization, OpenStepGivesFormat1) {
    F format = F::XML;
    auto v = S::propertyListWithData("{ name = value; }", &format);
    ASSERT_TRUE(v);
    EXPECT_EQ(format, F::OpenStep);
}

// Version 2.0 makes the strict pass fail, so the lenient pass supplies a plain Dictionary; the
// call still succeeds, yet the error record carries the strict failure and one Default-level log
// line repeats it.
TEST(TRVPropertyListSerialization, StrictFailureFallsBackToLenientValueWithWarning) {
    std::string doc = xmlDoc("2.0", "<dict>\n\t<key>b</key>\n\t<true/>\n\t<key>a</key>\n\t<false/>\n</dict>\n");
    LogCapture log;
    F format = F::OpenStep;
    TRVError error;
    auto v = S::propertyListWithData(doc, &format, &error);
    ASSERT_TRUE(v);
    EXPECT_EQ(format, F::XML);
    EXPECT_EQ(v->kind(), PlistValue::Kind::Dictionary);  // the lenient pass's plain dictionaries
    EXPECT_EQ(keysOf(*v), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(error.userInfoValue(kDebugDescriptionKey),
              "Cannot read property list format of version 2.0: not implemented");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Default);
    EXPECT_EQ(log.lines()[0].text,
              "WARNING: we accept the specified property list although we detected the following error during "
              "strict parsing: Cannot read property list format of version 2.0: not implemented");

    // Without an error record to fill, the log still names the reason.
    log.clear();
    // With no format, error or warnings argument, the same warning still reaches the log.
    EXPECT_TRUE(S::propertyListWithData(doc));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "WARNING: we accept the specified property list although we detected the following error during "
              "strict parsing: Cannot read property list format of version 2.0: not implemented");
}

// The caller that asks for the warnings gets them instead of the log; the lenient pass's own
// warnings follow its note.
TEST(TRVPropertyListSerialization, WarningsGoToTheCallerWhenAskedElseToTheLog) {
    const std::string dangling = "<dict>\n\t<key>a</key>\n\t<true/>\n\t<key>x</key>\n</dict>\n";
    const struct {
        std::string bytes;
        std::vector<std::string> warnings;
    } rows[] = {
        {xmlDoc("1.0", dangling), {"line 7: key 'x' has no value; it was left out"}},
        {xmlDoc("2.0", dangling),
         {"read leniently; the strict reader failed: Cannot read property list format of version 2.0: not "
          "implemented",
          "line 7: key 'x' has no value; it was left out"}},
        {xmlDoc("1.0", "<dict>\n\t<key>x</key>\n\t<true/>\n</dict>\n"), {}},
        {"{ x = 1; }", {}},
    };
    // Each row is read twice: once collecting warnings, which must keep the log empty, and once
    // without, which must log exactly one line per warning.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        LogCapture log;
        std::vector<std::string> warnings;
        EXPECT_TRUE(S::propertyListWithData(row.bytes, nullptr, nullptr, &warnings));
        EXPECT_EQ(warnings, row.warnings);
        EXPECT_TRUE(log.lines().empty());

        EXPECT_TRUE(S::propertyListWithData(row.bytes));
        ASSERT_EQ(log.lines().size(), row.warnings.size());
        // The strict reader's note keeps its wording in the log.
        const std::string last = log.lines().empty() ? "" : log.lines().back().text;
        // Only the last logged line is compared, as the last warning prefixed with "WARNING: ".
        // The 2.0 row's first line is skipped because in the log the strict note has the longer
        // wording checked in the test above.
        EXPECT_EQ(last, row.warnings.empty() ? "" : "WARNING: " + row.warnings.back());
    }
}

// Empty input, a truncated binary, XML with an unclosed key, unfinished OpenStep and another file
// type's header must each fail with a kCocoaErrorDomain error whose description is not empty.
TEST(TRVPropertyListSerialization, UnreadableBytesGiveTheSerializersError) {
    const char* rows[] = {"", "bplist00\x01\x02", "<plist version=\"1.0\"><dict><key>a</dict></plist>",
                          "{ a = ", "\x89PNG\r\n\x1a\n"};
    for (const char* bytes : rows) {
        TRVError error;
        auto v = S::propertyListWithData(std::string(bytes), nullptr, &error);
        EXPECT_FALSE(v) << bytes;
        EXPECT_EQ(error.domain, kCocoaErrorDomain) << bytes;
        EXPECT_FALSE(error.description().empty()) << bytes;
    }
}

// Raw control characters, as real files hold them, are kept as they are.
TEST(TRVPropertyListSerialization, ControlCharactersReadLenientlyAsTheyAre) {
    const std::string doc =
        xmlDoc("1.0", "<dict>\n\t<key>keyEquivalent</key>\n\t<string>\x1B</string>\n\t<key>theme</key>\n"
                      "\t<string>Solar\x0Bized</string>\n</dict>\n");
    F format = F::OpenStep;
    TRVError error;
    std::vector<std::string> warnings;
    auto v = S::propertyListWithData(doc, &format, &error, &warnings);
    ASSERT_TRUE(v);
    EXPECT_EQ(format, F::XML);
    EXPECT_TRUE(isEqual(*v, PlistValue::dictionary(PlistDictionary({{"keyEquivalent", PlistValue::string("\x1B")},
                                                                    {"theme", PlistValue::string("Solar\x0Bized")}}))))
        << describe(*v);
    EXPECT_EQ(warnings, (std::vector<std::string>{"read leniently; the strict reader failed: XML error at line 6 "
                                                  "column 10: not well-formed (invalid token)."}));
    EXPECT_EQ(error.userInfoValue(kDebugDescriptionKey),
              "XML error at line 6 column 10: not well-formed (invalid token).");
    // Binary keeps them.
    auto binary = S::dataWithPropertyList(*v, F::Binary);
    ASSERT_TRUE(binary);
    auto back = S::propertyListWithData(*binary);
    EXPECT_TRUE(back && isEqual(*back, *v));
}

// A date the system itself writes in preference files reads and writes back unchanged.
TEST(TRVPropertyListSerialization, DatesFromYearZeroRoundTrip) {
    // The year-zero date must read without warnings, equal exactly the seconds value shown, and
    // write back to identical XML both directly and after a binary round trip.
    const std::string doc = xmlDoc("1.0", "<dict>\n\t<key>unset</key>\n\t<date>0000-12-30T00:00:00Z</date>\n</dict>\n");
    std::vector<std::string> warnings;
    auto v = S::propertyListWithData(doc, nullptr, nullptr, &warnings);
    ASSERT_TRUE(v);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(v->kind(), PlistValue::Kind::SortedDictionary);
    EXPECT_EQ(v->sortedDictionaryValue()->objectForKey("unset")->dateValue(), -63114076800.0);
    EXPECT_EQ(S::dataWithPropertyList(*v, F::XML), doc);
    auto binary = S::dataWithPropertyList(*v, F::Binary);
    ASSERT_TRUE(binary);
    auto back = S::propertyListWithData(*binary);
    ASSERT_TRUE(back);
    EXPECT_EQ(S::dataWithPropertyList(*back, F::XML), doc);
}

// A hexadecimal integer reads as its value; a text that is no integer fails the whole reading
// (the lenient pass too) instead of giving 0.
TEST(TRVPropertyListSerialization, IntegerTexts) {
    // The hexadecimal text reads as 3735928559, which exceeds the 32-bit signed range, so it is
    // compared through int64Value.
    auto hex = S::propertyListWithData(xmlDoc("1.0", "<integer>0xDEADBEEF</integer>\n"));
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->int64Value(), 3735928559);
    TRVError error;
    EXPECT_FALSE(S::propertyListWithData(xmlDoc("1.0", "<array>\n\t<integer>12 monkeys</integer>\n</array>\n"),
                                         nullptr, &error));
    EXPECT_EQ(error.userInfoValue(kDebugDescriptionKey), "Could not read '12 monkeys' at line 5 as an integer");
}

// A sorted dictionary with b before a must write b first in XML and read back equal from binary;
// writing OpenStep fails with a described error.
TEST(TRVPropertyListSerialization, WritingKeepsOrderInXMLAndWritesBinary) {
    auto value = PlistValue::sortedDictionary(ordered({{"b", PlistValue::integer(1)}, {"a", PlistValue::integer(2)}}));
    auto xml = S::dataWithPropertyList(value, F::XML);
    ASSERT_TRUE(xml);
    EXPECT_LT(xml->find("<key>b</key>"), xml->find("<key>a</key>"));
    auto bin = S::dataWithPropertyList(value, F::Binary);
    ASSERT_TRUE(bin);
    auto back = S::propertyListWithData(*bin);
    ASSERT_TRUE(back);
    EXPECT_TRUE(isEqual(*back, value));

    TRVError error;
    EXPECT_FALSE(S::dataWithPropertyList(value, F::OpenStep, &error));
    EXPECT_FALSE(error.description().empty());

    // XML failure leaves the caller's error as it was.
    TRVError untouched{"mine", 7, {}};
    EXPECT_FALSE(S::dataWithPropertyList(PlistValue::array({PlistValue::uid(1)}), F::XML, &untouched));
    EXPECT_EQ(untouched.domain, "mine");
}

// The fourth argument reports whether writing left characters out: XML drops a control byte in a
// string or a key but keeps a tab, while binary drops nothing in any row.
TEST(TRVPropertyListSerialization, OnlyTheXMLFormLeavesCharactersOut) {
    const PlistValue rows[] = {
        PlistValue::string("a\x01z"),
        PlistValue::sortedDictionary(ordered({{"k\x1B", PlistValue::boolean(true)}})),
        PlistValue::string("a\tz"),
    };
    for (const PlistValue& v : rows) {
        bool xml = true, binary = true;
        ASSERT_TRUE(S::dataWithPropertyList(v, F::XML, nullptr, &xml));
        ASSERT_TRUE(S::dataWithPropertyList(v, F::Binary, nullptr, &binary));
        // The flag is expected true for every row except the tab string.
        EXPECT_EQ(xml, v.kind() != PlistValue::Kind::String || v.stringValue() != "a\tz") << describe(v);
        EXPECT_FALSE(binary);
    }
}

// Detection must find a sorted dictionary nested in a plain dictionary inside an array. Conversion
// must return an equal tree with none left, leave its argument unchanged, and hand a scalar back
// equal to itself.
TEST(TRVPropertyListSerialization, SortedDictionaryDetectionAndConversion) {
    auto inner = PlistValue::sortedDictionary(ordered({{"k", PlistValue::string("v")}}));
    PlistDictionary plain;
    plain.setObject(inner, "x");
    auto tree = PlistValue::array({PlistValue::dictionary(std::move(plain))});
    EXPECT_TRUE(S::isSortedDictionaryInPropertyList(tree));
    EXPECT_FALSE(S::isSortedDictionaryInPropertyList(PlistValue::string("s")));

    auto converted = S::propertyListForPropertyListWithSortedDictionaries(tree);
    EXPECT_FALSE(S::isSortedDictionaryInPropertyList(converted));
    EXPECT_TRUE(isEqual(converted, tree));
    // Different container identities show the result is built anew rather than being the argument
    // returned.
    EXPECT_NE(converted.containerIdentity(), tree.containerIdentity());
    EXPECT_TRUE(S::isSortedDictionaryInPropertyList(tree));  // the argument is unchanged

    auto scalar = PlistValue::string("same");
    EXPECT_TRUE(isEqual(S::propertyListForPropertyListWithSortedDictionaries(scalar), scalar));
}
