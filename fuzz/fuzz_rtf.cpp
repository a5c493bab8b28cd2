// The reader of release notes: any bytes as RTF. What it gives is bounded and its tags are
// balanced.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/RtfReader.h"

using namespace orv;

namespace {

std::size_t count(const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const RtfReadResult result = readRtfAsHtml(bytes);
    if (!result.ok) {
        if (result.error.empty() || !result.html.empty())
            std::abort();
        return 0;
    }
    const std::string& html = result.html;
    if (html.size() > kRtfMaximumOutputSize)
        std::abort();
    if (count(html, "<p>") != count(html, "</p>") || count(html, "<b>") != count(html, "</b>") ||
        count(html, "<a href=\"") != count(html, "</a>"))
        std::abort();
    return 0;
}
