#pragma once
// The computer's identifier as the platform's UUID text: 36 characters, upper-case hexadecimal
// digits grouped 8-4-4-4-12. On Linux it comes from /etc/machine-id; a macOS tree brings its own
// (the ByHost file names of that computer), which overrides it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Accepts 32 hexadecimal digits (a machine-id) or the grouped 36-character form, in any case,
// surrounded by white space; gives the upper-case grouped form, or none.
std::optional<std::string> normalizedHostIdentifier(std::string_view text);

// Reads a machine-id file; none when it is missing or holds no identifier.
std::optional<std::string> readHostIdentifier(const std::filesystem::path& machineIdFile);

// The identifier of this computer: the override when one is set, else /etc/machine-id (or
// /var/lib/dbus/machine-id), read once and kept; while it cannot be read, every call tries again.
std::optional<std::string> currentHostIdentifier();
void setHostIdentifierOverride(std::optional<std::string> identifier);

}  // namespace orv
