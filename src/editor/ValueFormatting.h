#pragma once
// How the editor shows and reads values: dates in the user's locale with the medium date style
// (and the medium time style when asked), reals as decimal numbers with at most 8 fraction
// digits, booleans as "No" and "Yes", data as "<CA FE>".

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

#include "model/PlistValue.h"

namespace orv {

namespace ValueFormatting {

inline constexpr int kMaximumFractionDigits = 8;

// The medium styles built from the locale's own patterns: abbreviated month, no weekday; hours,
// minutes and seconds without the time zone.
QString mediumDatePattern(const QLocale& locale = QLocale());
QString mediumTimePattern(const QLocale& locale = QLocale());
QString datePattern(bool withTime, const QLocale& locale = QLocale());

QDateTime dateTimeFromPlistDate(double secondsSince2001);
double plistDateFromDateTime(const QDateTime& dateTime);
QString dateText(double secondsSince2001, bool withTime, const QLocale& locale = QLocale());

QString decimalText(double value, const QLocale& locale = QLocale());
// The locale's decimal text (group separators allowed) or the C form; none otherwise.
std::optional<double> parseDecimal(const QString& text, const QLocale& locale = QLocale());

// A plain decimal integer with an optional sign, in the signed or unsigned 64-bit range, or a
// hexadecimal one after 0x; none for anything else (nothing is guessed from a partial number).
std::optional<PlistValue> parseInteger(const QString& text);

QString booleanTitle(bool value);
QString dataText(const PlistValue& value);
QString integerText(const PlistValue& value);
// A number as the locale writes it in full (decimal separator, no grouping), for finding.
QString numberDescription(const PlistValue& value, const QLocale& locale = QLocale());

// A scalar as the value column shows it; containers show their count text (the node's value).
QString displayText(const PlistValue& value, bool withTime, const QLocale& locale = QLocale());

// The type menu's item titles by index (the separator at 2 has none).
QString typeMenuTitle(int index);
inline constexpr int kTypeMenuSeparatorIndex = 2;
inline constexpr int kTypeMenuCount = 9;

}  // namespace ValueFormatting

}  // namespace orv
