#pragma once
// A small reader of rich text (RTF) as written by text editors for release notes. It keeps what
// such notes need, paragraphs, bold text and links, and gives simple HTML for a text browser:
// <p> per paragraph, <br> per line break, <b> and <a href>. Font and colour tables, pictures and
// other destinations are passed over. Qt-free, so the fuzzer can drive it.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

struct RtfReadResult {
    bool ok = false;
    std::string html;   // when ok
    std::string error;  // English, when not ok
};

// Bounds of what the reader takes and gives; beyond them it gives up.
inline constexpr std::size_t kRtfMaximumInputSize = 1024 * 1024;
inline constexpr std::size_t kRtfMaximumOutputSize = 8 * 1024 * 1024;
inline constexpr int kRtfMaximumGroupDepth = 100;

// Text that does not begin with "{\rtf" is no RTF and gives an error, as does RTF deeper or
// larger than the bounds. Links keep only http, https and mailto addresses; other fields keep
// their text. Bytes of \'hh escapes and bytes above 127 are read as Windows-1252.
RtfReadResult readRtfAsHtml(std::string_view rtf);

}  // namespace orv
