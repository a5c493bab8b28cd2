#include "model/TRVBase64.h"

#include <array>

namespace orv {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& x : t)
        x = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kDecode = makeDecodeTable();
}  // namespace

void appendBase64(std::string& out, const std::uint8_t* p, std::size_t n) {
    const std::size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8) | p[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (n - i == 1) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (n - i == 2) {
        std::uint32_t v = (std::uint32_t(p[i]) << 16) | (std::uint32_t(p[i + 1]) << 8);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
}

std::string encodeBase64(const PlistData& bytes) {
    std::string out;
    appendBase64(out, bytes.data(), bytes.size());
    return out;
}

namespace {

// Decodes the characters of text that keep() accepts, as if they stood alone.
template <class Keep>
std::optional<PlistData> decodeKept(std::string_view text, Keep keep) {
    std::size_t kept = 0;
    std::size_t trailingPad = 0;
    for (char c : text) {
        if (keep(c)) {
            ++kept;
            trailingPad = c == '=' ? trailingPad + 1 : 0;
        }
    }
    const std::size_t pad = trailingPad < 2 ? trailingPad : 2;
    if (pad > 0 && kept % 4 != 0)
        return std::nullopt;
    const std::size_t len = kept - pad;
    if (len % 4 == 1)
        return std::nullopt;
    PlistData out(len / 4 * 3 + (len % 4 ? len % 4 - 1 : 0));
    std::uint8_t* o = out.data();
    std::uint32_t acc = 0;
    std::size_t decoded = 0;
    for (char c : text) {
        if (!keep(c))
            continue;
        if (decoded == len)
            break;
        const std::int8_t v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0)
            return std::nullopt;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++decoded % 4 == 0) {
            o[0] = static_cast<std::uint8_t>(acc >> 16);
            o[1] = static_cast<std::uint8_t>(acc >> 8);
            o[2] = static_cast<std::uint8_t>(acc);
            o += 3;
            acc = 0;
        }
    }
    // A final group of two or three characters holds one or two bytes.
    if (len % 4 == 2) {
        o[0] = static_cast<std::uint8_t>(acc >> 4);
    } else if (len % 4 == 3) {
        o[0] = static_cast<std::uint8_t>(acc >> 10);
        o[1] = static_cast<std::uint8_t>(acc >> 2);
    }
    return out;
}

}  // namespace

std::optional<PlistData> decodeBase64(std::string_view text) {
    return decodeKept(text, [](char) { return true; });
}

std::optional<PlistData> decodeBase64Between(std::string_view text, char low, char high) {
    return decodeKept(text, [low, high](char c) { return c >= low && c <= high; });
}

}  // namespace orv
