#include "model/PlistText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orv {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

constexpr double kSecondsPerDay = 86400.0;
// Days from 0001-01-01 to 2001-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t kDaysFromYear1To2001 = 730485;
// The first and last second the text form writes: from year 0 (a leap year of 366 days),
// which some of the system's own preference files hold, to 9999.
constexpr double kFirstWritableSecond = -(730485.0 + 366.0) * kSecondsPerDay;
constexpr double kLastWritableSecond = 252423993599.0;

// Days since 0001-01-01 of a civil date (Howard Hinnant's algorithm, shifted).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 719162;  // 1970 epoch to year-1 epoch
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468 - 719162;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

void addDigit(std::uint64_t& magnitude, bool& overflow, unsigned base, unsigned digit) {
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base)
        overflow = true;
    else
        magnitude = magnitude * base + digit;
}

// 2^63...2^64-1 are unsigned; beyond, the signed range saturates.
PlistInteger integerOf(bool negative, std::uint64_t magnitude, bool overflow) {
    constexpr std::uint64_t maxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (overflow || magnitude > maxSigned + 1)
            return {static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min()), false};
        return {static_cast<std::uint64_t>(-static_cast<std::int64_t>(magnitude - 1) - 1), false};
    }
    if (overflow)
        return {maxSigned, false};
    return {magnitude, magnitude > maxSigned};
}

void appendPadded(std::string& out, std::int64_t v, int width) {
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    for (int n = static_cast<int>(p - buf); n < width; ++n)
        out += '0';
    out.append(buf, p);
}

}  // namespace

void appendPlistInteger(std::string& out, const PlistInteger& value) {
    char buf[24];
    auto r = value.isUnsigned ? std::to_chars(buf, buf + sizeof buf, value.bits)
                              : std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value.bits));
    out.append(buf, r.ptr);
}

std::string formatPlistInteger(const PlistInteger& value) {
    std::string out;
    appendPlistInteger(out, value);
    return out;
}

void appendPlistReal(std::string& out, double value) {
    // Fixed notation needs at most 309 integer digits + '.' + 16 decimals + sign.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 16);
    if (r.ec == std::errc()) {
        double back = 0;
        auto pr = std::from_chars(buf, r.ptr, back);
        if (pr.ec == std::errc() && pr.ptr == r.ptr && (back == value && std::signbit(back) == std::signbit(value))) {
            out.append(buf, r.ptr);
            return;
        }
        if (std::isinf(value)) {
            out.append(buf, r.ptr);
            return;
        }
    }
    r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

std::string formatPlistRealShortest(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool appendPlistDate(std::string& out, double seconds) {
    if (!std::isfinite(seconds))
        return false;
    const double whole = std::floor(seconds);
    // 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z; anything beyond is refused before the
    // conversion to an integer can overflow.
    if (whole < kFirstWritableSecond || whole > kLastWritableSecond)
        return false;
    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / 86400;
    std::int64_t rem = total % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days + kDaysFromYear1To2001, y, m, d);
    if (y < 0 || y > 9999)
        return false;
    appendPadded(out, y, 4);
    out += '-';
    appendPadded(out, m, 2);
    out += '-';
    appendPadded(out, d, 2);
    out += 'T';
    appendPadded(out, rem / 3600, 2);
    out += ':';
    appendPadded(out, (rem / 60) % 60, 2);
    out += ':';
    appendPadded(out, rem % 60, 2);
    out += 'Z';
    return true;
}

std::optional<std::string> formatPlistDate(double seconds) {
    std::string out;
    if (!appendPlistDate(out, seconds))
        return std::nullopt;
    return out;
}

std::optional<double> parsePlistDate(std::string_view t) {
    // yyyy-MM-ddTHH:mm:ssZ
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
        return std::nullopt;
    auto num = [&](std::size_t at, std::size_t len, unsigned& v) {
        v = 0;
        for (std::size_t i = at; i < at + len; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            v = v * 10 + static_cast<unsigned>(t[i] - '0');
        }
        return true;
    };
    unsigned y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
        return std::nullopt;
    static constexpr unsigned monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1 || d > monthDays[mo - 1] || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(y, mo, d) - kDaysFromYear1To2001;
    return static_cast<double>(days) * kSecondsPerDay + h * 3600.0 + mi * 60.0 + s;
}

PlistInteger parsePlistInteger(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isSpace(t[i]))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        addDigit(magnitude, overflow, 10, static_cast<unsigned>(t[i] - '0'));
    return integerOf(negative, magnitude, overflow);
}

std::optional<PlistInteger> parseExactPlistInteger(std::string_view t) {
    while (!t.empty() && isSpace(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isSpace(t.back()))
        t.remove_suffix(1);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    unsigned base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (const char c : t) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        addDigit(magnitude, overflow, base, digit);
    }
    return integerOf(negative, magnitude, overflow);
}

double parsePlistReal(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isSpace(t[i]))
        ++i;
    bool negative = false;
    if (i < t.size() && t[i] == '+')
        ++i;
    else if (i < t.size() && t[i] == '-' && i + 1 < t.size() && t[i + 1] == '+')
        return 0;
    const char* begin = t.data() + i;
    const char* end = t.data() + t.size();
    double v = 0;
    auto r = std::from_chars(begin, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves v alone on range errors: tell overflow from underflow by the exponent.
        if (*begin == '-')
            negative = true;
        const char* p = begin + (negative ? 1 : 0);
        long long exponent10 = 0;
        bool seenDigit = false, afterPoint = false;
        for (; p < r.ptr && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                afterPoint = true;
                continue;
            }
            if (*p != '0')
                seenDigit = true;
            if (seenDigit && !afterPoint)
                ++exponent10;
            if (!seenDigit && afterPoint)
                --exponent10;
        }
        long long e = 0;
        if (p < r.ptr) {
            ++p;
            bool eneg = false;
            if (*p == '+' || *p == '-')
                eneg = *p++ == '-';
            for (; p < r.ptr && e < 100000; ++p)
                e = e * 10 + (*p - '0');
            if (eneg)
                e = -e;
        }
        const bool huge = exponent10 + e > 0;
        v = huge ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -v : v;
    }
    if (r.ec != std::errc())
        return 0;
    return v;
}

}  // namespace orv
