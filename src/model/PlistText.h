#pragma once
// Locale-independent texts of numbers and dates, as the XML form writes and reads them.

#include <optional>
#include <string>
#include <string_view>

#include "model/PlistValue.h"

namespace orv {

// "%lld", or the unsigned decimal of an integer above the signed range.
std::string formatPlistInteger(const PlistInteger& value);
void appendPlistInteger(std::string& out, const PlistInteger& value);

// "%.16f" when that text reads back to the same double; otherwise the shortest text that does.
void appendPlistReal(std::string& out, double value);
std::string formatPlistRealShortest(double value);

// "yyyy-MM-dd'T'HH:mm:ss'Z'" in UTC, proleptic Gregorian, fractions dropped (floor).
// None for a non-finite instant or one whose year is outside 0...9999.
std::optional<std::string> formatPlistDate(double secondsSince2001);
bool appendPlistDate(std::string& out, double secondsSince2001);
// Exactly the pattern above, fields in range; none otherwise.
std::optional<double> parsePlistDate(std::string_view text);

// Leading white space skipped, optional sign, decimal digits up to the first other character;
// no digits give 0. 2^63...2^64-1 read as unsigned; beyond, the signed range saturates.
PlistInteger parsePlistInteger(std::string_view text);
// The integer text of the XML form: white space around it, an optional sign, then decimal
// digits or "0x" (or "0X") and hexadecimal digits, and nothing else; none for any other text.
// Out of range as above.
std::optional<PlistInteger> parseExactPlistInteger(std::string_view text);

// Leading white space skipped, the longest decimal floating prefix; none gives 0,
// overflow gives an infinity.
double parsePlistReal(std::string_view text);

}  // namespace orv
