#pragma once
// Texts shown to the user are looked up by their English text; the English text is the fallback.

#include <functional>
#include <string>
#include <string_view>

namespace orv {

using LocalizationHook = std::function<std::string(std::string_view table, std::string_view english)>;

// The default table is the empty name; the application base uses "TRVApplicationSupport".
std::string localized(std::string_view table, std::string_view english);
inline std::string localized(std::string_view english) { return localized({}, english); }

// Replaces the lookup (the Qt layers install one over their translations) and returns the old one.
LocalizationHook setLocalizationHook(LocalizationHook hook);

}  // namespace orv
