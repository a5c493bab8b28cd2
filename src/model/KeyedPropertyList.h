#pragma once
// Keyed property-list files (extension "trvepl"): the binary form of a property list, RC4
// enciphered under a 16-byte key, with no header, length or checksum. A wrong key is not
// detected as such: the deciphered bytes are simply no property list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

inline constexpr const char* kKeyedPropertyListExtension = "trvepl";

using KeyedPropertyListKey = std::array<std::uint8_t, 16>;

// Enciphers (encode) or deciphers the bytes; RC4 does both with the same keystream, so
// applying it twice gives the bytes back. Empty bytes give none.
std::optional<std::string> keyedDataForData(std::string_view bytes, bool encode, const KeyedPropertyListKey& key);

}  // namespace orv
