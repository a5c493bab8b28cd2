/*
 * Tests the ValueFormatting helpers that turn plist values into locale-aware display text and
 * parse typed text back into values. It also tests the data-field validator on a real QLineEdit.
 * Decimals and dates are checked across locales, integers against signed, unsigned and hexadecimal
 * edge cases, and dates at values no calendar can hold.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "editor/DataFormatterValidator.h"
#include "editor/ValueFormatting.h"

namespace orv {
namespace {

using namespace ValueFormatting;

// decimalText rounds to eight fraction digits, drops trailing zeros and uses the locale's group
// and decimal separators. Negative zero and 1e-9 both round to "0".
TEST(ValueFormattingTest, DecimalsShowAtMostEightFractionDigitsInTheLocale) {
    const QLocale c = QLocale::c();
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        double value;
        QLocale locale;
        const char* text;
    } cases[] = {
        {3.141592653589793, en, "3.14159265"},
        {2.5, en, "2.5"},
        {1234567.25, en, "1,234,567.25"},
        {1234567.25, de, "1.234.567,25"},
        {-0.0, en, "0"},
        {0.000000001, en, "0"},
        {42.0, c, "42"},
        {1e-8, c, "0.00000001"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(decimalText(k.value, k.locale), QString::fromUtf8(k.text)) << k.value;
    // In German, "1.234,5" uses '.' for grouping and ',' for decimals, giving 1234.5.
    EXPECT_EQ(parseDecimal(QStringLiteral("1.234,5"), de), 1234.5);
    EXPECT_EQ(parseDecimal(QStringLiteral("2.5"), de), 2.5);  // the C form is read too
    EXPECT_EQ(parseDecimal(QStringLiteral("1e3"), en), 1000.0);
    // Text that is not a number and text of only spaces both give no value.
    EXPECT_EQ(parseDecimal(QStringLiteral("abc"), en), std::nullopt);
    EXPECT_EQ(parseDecimal(QStringLiteral("  "), en), std::nullopt);
}

TEST(ValueFormattingTest, DatesUseTheMediumDateAndOptionallyTheMediumTime) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(mediumDatePattern(en), QStringLiteral("MMM d, yyyy"));
    EXPECT_EQ(mediumTimePattern(en), QStringLiteral("h:mm:ss AP"));
    // 2001-01-01 00:00:00 UTC plus one day and a bit (the tests run in UTC).
    const double when = 86400.0 + 3600.0 + 61.0;
    EXPECT_EQ(dateText(when, false, en), QStringLiteral("Jan 2, 2001"));
    EXPECT_EQ(dateText(when, true, en), QStringLiteral("Jan 2, 2001, 1:01:01 AM"));
    // Converting to a date-time and back must return exactly the same seconds.
    EXPECT_EQ(plistDateFromDateTime(dateTimeFromPlistDate(when)), when);
}

// Huge, infinite and NaN seconds yield an invalid date-time rather than a wrapped or clamped one.
// Zero, the reference date itself, stays valid.
TEST(ValueFormattingTest, DatesBeyondAnyCalendarShowNoDate) {
    // A binary date may hold any double.
    for (double seconds : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_FALSE(dateTimeFromPlistDate(seconds).isValid()) << seconds;
    EXPECT_TRUE(dateTimeFromPlistDate(0).isValid());
}

TEST(ValueFormattingTest, BooleansDataAndTypeMenu) {
    EXPECT_EQ(booleanTitle(false), QStringLiteral("No"));
    EXPECT_EQ(booleanTitle(true), QStringLiteral("Yes"));
    // Bytes show as uppercase hex pairs separated by spaces inside angle brackets. No bytes gives
    // "<>".
    EXPECT_EQ(dataText(PlistValue::data({0xCA, 0xFE})), QStringLiteral("<CA FE>"));
    EXPECT_EQ(dataText(PlistValue::data({})), QStringLiteral("<>"));
    // Index 2 of the type menu has an empty title.
    const char* titles[] = {"Array", "Dictionary", "", "Boolean", "String", "Integer", "Real", "Date", "Data"};
    for (int i = 0; i < kTypeMenuCount; ++i)
        EXPECT_EQ(typeMenuTitle(i), QString::fromLatin1(titles[i]));
}

TEST(ValueFormattingTest, DataFieldRefusesTypingOfOtherCharacters) {
    QLineEdit edit;
    // The line edit is the validator's parent, so it deletes the validator with itself.
    auto* validator = new DataFormatterValidator(&edit);
    edit.setValidator(validator);
    validator->setOriginalText(QStringLiteral("<CA FE>"));
    edit.setText(QStringLiteral("<CA FE>"));
    edit.setCursorPosition(6);
    // A non-hex letter is rejected and the text stays unchanged.
    edit.insert(QStringLiteral("G"));
    EXPECT_EQ(edit.text(), QStringLiteral("<CA FE>"));
    // A space and a hex digit are accepted.
    edit.insert(QStringLiteral(" f"));
    EXPECT_EQ(edit.text(), QStringLiteral("<CA FE f>"));
    edit.backspace();
    edit.backspace();
    EXPECT_EQ(edit.text(), QStringLiteral("<CA FE>"));
    edit.selectAll();
    // Replacing the whole text is rejected as soon as any character is not allowed.
    edit.insert(QStringLiteral("<0x01>"));  // x is not a hexadecimal digit
    EXPECT_EQ(edit.text(), QStringLiteral("<CA FE>"));
}

// parseInteger trims surrounding spaces and takes one optional sign. It accepts a 0x/0X hex prefix
// only without a minus sign. Values above INT64_MAX become unsigned up to UINT64_MAX. Fractions,
// exponents, trailing letters and out-of-range values give nothing.
TEST(ValueFormattingTest, IntegersAreTakenOnlyWhenTheWholeTextIsOne) {
    struct Case {
        const char* text;
        std::optional<PlistValue> value;
    };
    const Case cases[] = {
        {"42", PlistValue::integer(42)},
        {" -42 ", PlistValue::integer(-42)},
        {"+7", PlistValue::integer(7)},
        {"-9223372036854775808", PlistValue::integer(INT64_MIN)},
        {"18446744073709551615", PlistValue::unsignedInteger(UINT64_MAX)},
        {"0x1F", PlistValue::integer(31)},
        {"0XFFFFFFFFFFFFFFFF", PlistValue::unsignedInteger(UINT64_MAX)},
        {"abc", std::nullopt},
        {"12abc", std::nullopt},
        {"1e3", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"0x", std::nullopt},
        {"0x1G", std::nullopt},
        {"-0x10", std::nullopt},
        {"+-5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = ValueFormatting::parseInteger(QString::fromUtf8(c.text));
        // ASSERT ends the test on a mismatch before the dereferences below.
        ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
        if (parsed) {
            EXPECT_TRUE(isEqual(*parsed, *c.value)) << c.text;
            // Signedness must match too: "0x1F" gives a signed 31, while all-F hex gives an
            // unsigned value.
            EXPECT_EQ(parsed->isUnsignedInteger(), c.value->isUnsignedInteger()) << c.text;
        }
    }
}

}  // namespace
}  // namespace orv
