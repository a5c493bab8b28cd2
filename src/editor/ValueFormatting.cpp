#include "editor/ValueFormatting.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "model/PlistText.h"
#include "model/TRVDataFormatter.h"

namespace orv::ValueFormatting {

namespace {
constexpr double kReferenceDateUnixSeconds = 978307200.0;  // 2001-01-01 00:00:00 UTC

// tr() in the context "ValueFormatting", declared where lupdate sees it.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(ValueFormatting)
};

QString simplifiedPattern(QString pattern) {
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    pattern.replace(spaces, QStringLiteral(" "));
    return pattern.trimmed();
}
}  // namespace

QString mediumDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // No weekday (with the separator that follows it), and the month's short name.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return simplifiedPattern(pattern);
}

QString mediumTimePattern(const QLocale& locale) {
    QString pattern = locale.timeFormat(QLocale::LongFormat);
    // The time zone goes; in the C locale the long format is already without it.
    static const QRegularExpression zone(QStringLiteral("\\(?t+\\)?"));
    pattern.remove(zone);
    return simplifiedPattern(pattern);
}

QString datePattern(bool withTime, const QLocale& locale) {
    return withTime ? mediumDatePattern(locale) + QStringLiteral(", ") + mediumTimePattern(locale)
                    : mediumDatePattern(locale);
}

QDateTime dateTimeFromPlistDate(double secondsSince2001) {
    const double ms = std::floor((secondsSince2001 + kReferenceDateUnixSeconds) * 1000.0);
    // Beyond what a 64-bit count of milliseconds holds (a binary date may be any double) there
    // is no date to show; the conversion itself would be undefined.
    if (!std::isfinite(ms) || ms < -9.2e18 || ms > 9.2e18)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::utc()).toLocalTime();
}

double plistDateFromDateTime(const QDateTime& dateTime) {
    return static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateUnixSeconds;
}

QString dateText(double secondsSince2001, bool withTime, const QLocale& locale) {
    const QDateTime dt = dateTimeFromPlistDate(secondsSince2001);
    if (!dt.isValid())
        return {};
    return locale.toString(dt, datePattern(withTime, locale));
}

QString decimalText(double value, const QLocale& locale) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QString(QChar(0x221E)) : QStringLiteral("-") + QChar(0x221E);
    QString text = locale.toString(value, 'f', kMaximumFractionDigits);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.indexOf(point);
    if (at >= 0) {
        qsizetype end = text.size();
        while (end > at && text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (end == at + point.size())
            end = at;
        text.truncate(end);
    }
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

std::optional<double> parseDecimal(const QString& text, const QLocale& locale) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    if (ok)
        return value;
    value = QLocale::c().toDouble(trimmed, &ok);
    if (ok)
        return value;
    return std::nullopt;
}

std::optional<PlistValue> parseInteger(const QString& text) {
    const std::string t = text.trimmed().toStdString();
    const char* first = t.data();
    const char* last = first + t.size();
    if (first == last)
        return std::nullopt;
    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) {
        std::uint64_t u = 0;
        auto r = std::from_chars(first + 2, last, u, 16);
        if (r.ec != std::errc() || r.ptr != last)
            return std::nullopt;
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return PlistValue::integer(static_cast<std::int64_t>(u));
        return PlistValue::unsignedInteger(u);
    }
    const bool plus = *first == '+';
    if (plus)
        ++first;
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || (!plus && *first == '-')))
        return std::nullopt;
    std::int64_t i = 0;
    if (auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last)
        return PlistValue::integer(i);
    std::uint64_t u = 0;
    if (auto r = std::from_chars(first, last, u); r.ec == std::errc() && r.ptr == last)
        return PlistValue::unsignedInteger(u);
    return std::nullopt;
}

QString booleanTitle(bool value) {
    return value ? Texts::tr("Yes") : Texts::tr("No");
}

QString dataText(const PlistValue& value) {
    static const TRVDataFormatter formatter;
    const std::optional<std::string> text = formatter.stringForObjectValue(value);
    return text ? QString::fromStdString(*text) : QString();
}

QString integerText(const PlistValue& value) {
    return QString::fromStdString(formatPlistInteger(value.integerValue()));
}

QString numberDescription(const PlistValue& value, const QLocale& locale) {
    if (value.kind() == PlistValue::Kind::Integer)
        return integerText(value);
    if (value.kind() != PlistValue::Kind::Real)
        return {};
    const double d = value.realValue();
    if (!std::isfinite(d))
        return decimalText(d, locale);
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(d, 'g', QLocale::FloatingPointShortest);
}

QString displayText(const PlistValue& value, bool withTime, const QLocale& locale) {
    switch (value.kind()) {
        case PlistValue::Kind::Boolean:
            return booleanTitle(value.boolValue());
        case PlistValue::Kind::Integer:
            return integerText(value);
        case PlistValue::Kind::Real:
            return decimalText(value.realValue(), locale);
        case PlistValue::Kind::Date:
            return dateText(value.dateValue(), withTime, locale);
        case PlistValue::Kind::String:
            return QString::fromStdString(value.stringValue());
        case PlistValue::Kind::Data:
            return dataText(value);
        default:
            return {};
    }
}

QString typeMenuTitle(int index) {
    switch (index) {
        case 0:
            return Texts::tr("Array");
        case 1:
            return Texts::tr("Dictionary");
        case 3:
            return Texts::tr("Boolean");
        case 4:
            return Texts::tr("String");
        case 5:
            return Texts::tr("Integer");
        case 6:
            return Texts::tr("Real");
        case 7:
            return Texts::tr("Date");
        case 8:
            return Texts::tr("Data");
        default:
            return {};
    }
}

}  // namespace orv::ValueFormatting
