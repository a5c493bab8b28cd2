#pragma once
// Locale-independent text helpers over UTF-8.

#include <string>
#include <string_view>

namespace orv {

// Case-insensitive comparison of two UTF-8 texts by simple case folding of each code point
// (ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic); -1, 0 or 1.
int caseInsensitiveCompare(std::string_view a, std::string_view b);

// The text with each code point case-folded as caseInsensitiveCompare folds it, so that two
// texts compare equal without regard to case exactly when their folded forms are equal.
std::string caseFolded(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, <= U+10FFFF).
bool isValidUTF8(std::string_view text);

}  // namespace orv
