/*
 * Checks TRVDataFormatter both ways: bracketed hexadecimal text becomes bytes or an exact error
 * message, and data values become text. It then checks how the formatter judges a single proposed
 * edit. Last, it checks how booleanReading maps strings, numbers and other kinds of plist value to
 * true, false or no answer.
 */
#include <gtest/gtest.h>

#include "model/TRVDataFormatter.h"

using namespace orv;

namespace {
// Error messages are compared whole against errorDescription, so any change of wording in the
// formatter must be copied here.
const char* kShort = "The entered string is too short or is not enclosed between angle brackets.";
const char* kTooLong =
    "At least one of the hexadecimal numbers is too long. Please specify a sequence of bytes, using hexadecimal "
    "numbers with 2 digits only.";
const char* kInvalid =
    "The input is invalid. Please enter a sequence of bytes in hexadecimal notation enclosed between angle "
    "brackets, e.g. <CA FE>.";
}  // namespace

TEST(TRVDataFormatter, TextToBytes) {
    struct Row {
        const char* text;
        PlistData bytes;
        const char* error;  // nullptr: accepted
    };
    // Whitespace splits the digits into bytes: "<C A F E>" gives four bytes 0x0C 0x0A 0x0F 0x0E,
    // while "<CAFE>" is one group of four digits and is refused as too long. "<00001>" is accepted
    // as 0x01, and "<CA>FE>" is read only up to the first '>'.
    const Row rows[] = {
        {"<CA FE>", {0xCA, 0xFE}, nullptr},
        {"<ca fe>", {0xCA, 0xFE}, nullptr},
        {"<CA\nFE>", {0xCA, 0xFE}, nullptr},
        {"<C A F E>", {0x0C, 0x0A, 0x0F, 0x0E}, nullptr},
        {"<0xCA>", {0xCA}, nullptr},
        {"<00001>", {0x01}, nullptr},
        {"<CA>FE>", {0xCA}, nullptr},
        {"<>", {}, nullptr},
        {"< >", {}, nullptr},
        {"<CAFE>", {}, kTooLong},
        {"<FFFFFFFFFFFFFFFFFFFF>", {}, kTooLong},
        {"<CA,FE>", {}, kInvalid},
        {"<zz>", {}, kInvalid},
        {"CA FE", {}, kShort},
        {"<", {}, kShort},
        {"", {}, kShort},
        {"<CA FE", {}, kShort},
    };
    TRVDataFormatter f;
    for (const auto& row : rows) {
        auto r = f.getObjectValue(row.text);
        if (row.error) {
            EXPECT_FALSE(r.ok) << row.text;
            EXPECT_EQ(r.errorDescription, row.error) << row.text;
        } else {
            EXPECT_TRUE(r.ok) << row.text << ": " << r.errorDescription;
            EXPECT_EQ(r.bytes, row.bytes) << row.text;
        }
    }
}

TEST(TRVDataFormatter, BytesToText) {
    TRVDataFormatter f;
    EXPECT_EQ(f.stringForObjectValue(PlistValue::data({0xCA, 0xFE})), "<CA FE>");
    EXPECT_EQ(f.stringForObjectValue(PlistValue::data({})), "<>");
    EXPECT_EQ(f.stringForObjectValue(PlistValue::data({0x0A})), "<0A>");
    EXPECT_EQ(f.stringForObjectValue(PlistValue::string("CA")), std::nullopt);
}

TEST(TRVDataFormatter, PartialEdits) {
    TRVDataFormatter f;
    // Typing one character at position 3 of "<CA>" (selection was empty at 3).
    auto typed = [&](char16_t c) {
        std::u16string s = u"<CA>";
        s.insert(3, 1, c);
        return f.isPartialStringValid(s, 4, u"<CA>", 3, 0);
    };
    EXPECT_FALSE(typed(u'G'));
    EXPECT_FALSE(typed(u','));
    EXPECT_FALSE(typed(u'\u00E9'));
    EXPECT_TRUE(typed(u' '));
    EXPECT_TRUE(typed(u'f'));
    EXPECT_TRUE(typed(u'>'));
    EXPECT_TRUE(f.isPartialStringValid(u"<C>", 2, u"<CA>", 2, 1));  // deleting
    EXPECT_FALSE(f.isPartialStringValid(u"<CAxyz>", 6, u"<CA>", 3, 0));  // a paste
}

TEST(BooleanReading, TextNumbersAndOthers) {
    // Worked rows: "  +0009" and "-5" read as nonzero numbers after spaces and a sign, and "000"
    // reads as zero. "0x1" and "abc" read as false rather than as no answer.
    const std::pair<const char*, bool> texts[] = {
        {"YES", true}, {"yes", true}, {"true", true}, {"T", true}, {"1", true}, {"  +0009", true},
        {"-5", true}, {"NO", false}, {"false", false}, {"0", false}, {"000", false}, {"", false},
        {"  no", false}, {"abc", false}, {"0x1", false},
    };
    for (auto [text, expected] : texts)
        EXPECT_EQ(booleanReading(PlistValue::string(text)), expected) << text;
    EXPECT_EQ(booleanReading(PlistValue::integer(0)), false);
    EXPECT_EQ(booleanReading(PlistValue::integer(-3)), true);
    EXPECT_EQ(booleanReading(PlistValue::real(0.5)), true);
    EXPECT_EQ(booleanReading(PlistValue::boolean(true)), true);
    // Dates, data and the default value give nullopt, unlike the integer, real and boolean cases
    // above.
    EXPECT_EQ(booleanReading(PlistValue::date(0)), std::nullopt);
    EXPECT_EQ(booleanReading(PlistValue::data({})), std::nullopt);
    EXPECT_EQ(booleanReading(PlistValue()), std::nullopt);
}
