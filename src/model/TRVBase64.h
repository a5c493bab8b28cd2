#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/PlistValue.h"

namespace orv {

// RFC 4648, standard alphabet, "=" padding, no line breaks.
void appendBase64(std::string& out, const std::uint8_t* bytes, std::size_t length);
std::string encodeBase64(const PlistData& bytes);
// Strict: only the alphabet, padding only at the end, length a multiple of four
// (a final group without padding is accepted). None on any other text.
std::optional<PlistData> decodeBase64(std::string_view text);
// As decodeBase64 of the characters from low to high alone; all others are skipped.
std::optional<PlistData> decodeBase64Between(std::string_view text, char low, char high);

}  // namespace orv
