/*
 * Tests the two boolean value transformers: the check-mark/blank one that yields text and the
 * bold/regular one that yields a font. Each test registers the transformers through their
 * initialize() and fetches them by class name from the shared registry. The last test checks that
 * a value with no boolean reading throws an internal inconsistency naming both classes and logs at
 * fault level.
 */
#include <gtest/gtest.h>

#include <QFont>

#include "editor/TRVBoolToBoldSystemFontTransformer.h"
#include "editor/TRVBoolToCharacterTransformer.h"
#include "platform/Log.h"
#include "platform/TRVInternalInconsistency.h"

namespace orv {
namespace {

// initialize() must run before the lookup, or the registry has nothing under this name.
TEST(TransformerTest, CheckMarkForTrueBlankForFalseNoneForNone) {
    TRVBoolToCharacterTransformer::initialize();
    auto* t = TRVValueTransformer::valueTransformerForName(QStringLiteral("TRVBoolToCharacterTransformer"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->transformedValue(PlistValue::boolean(true)).toString(), QString(QChar(0x2713)));
    EXPECT_EQ(t->transformedValue(PlistValue::boolean(false)).toString(), QStringLiteral(" "));
    // Numbers and texts have a boolean reading.
    EXPECT_EQ(t->transformedValue(PlistValue::integer(7)).toString(), QString(QChar(0x2713)));
    // The string "NO" reads as false, so it gets the blank.
    EXPECT_EQ(t->transformedValue(PlistValue::string("NO")).toString(), QStringLiteral(" "));
    // An empty PlistValue gives an invalid result rather than either character.
    EXPECT_FALSE(t->transformedValue(PlistValue()).isValid());

    // A separately built instance takes its own characters, and transformedString returns the text
    // directly.
    TRVBoolToCharacterTransformer custom;
    custom.setTrueCharacter(u'Y');
    custom.setFalseCharacter(u'-');
    EXPECT_EQ(custom.transformedString(PlistValue::boolean(true)), QStringLiteral("Y"));
    EXPECT_EQ(custom.transformedString(PlistValue::boolean(false)), QStringLiteral("-"));
}

TEST(TransformerTest, BoldFontForTrueRegularForFalse) {
    TRVBoolToBoldSystemFontTransformer::initialize();
    auto* t = TRVValueTransformer::valueTransformerForName(QStringLiteral("TRVBoolToBoldSystemFontTransformer"));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->transformedValue(PlistValue::boolean(true)).value<QFont>().bold());
    EXPECT_FALSE(t->transformedValue(PlistValue::boolean(false)).value<QFont>().bold());
    EXPECT_FALSE(t->transformedValue(PlistValue()).isValid());
}

TEST(TransformerTest, ValueWithoutBooleanReadingIsAnInternalInconsistencyNamingBothClasses) {
    // The capture is set up first so it records the faults logged by both failed transforms.
    LogCapture log;
    TRVBoolToCharacterTransformer character;
    try {
        character.transformedValue(PlistValue::date(0));
        FAIL() << "no error raised";
    } catch (const TRVInternalInconsistency& e) {
        EXPECT_STREQ(e.what(), "TRVBoolToCharacterTransformer: value of class Date cannot hold a boolean value.");
    }
    TRVBoolToBoldSystemFontTransformer font;
    try {
        font.transformedValue(PlistValue::data({1}));
        FAIL() << "no error raised";
    } catch (const TRVInternalInconsistency& e) {
        EXPECT_STREQ(e.what(), "TRVBoolToBoldSystemFontTransformer: value of class Data cannot hold a boolean value.");
    }
    // Each of the two throws logs one line.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Fault);
}

}  // namespace
}  // namespace orv
