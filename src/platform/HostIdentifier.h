#pragma once
// The computer's identifier as the platform's UUID text: 36 characters, upper-case hexadecimal
// digits grouped 8-4-4-4-12. On Linux it comes from /etc/machine-id; a macOS tree brings its own
// (the ByHost file names of that computer), which overrides it. Older macOS systems name the
// ByHost files with the computer's network address instead: 12 hexadecimal digits, which they
// write in lower case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Accepts 32 hexadecimal digits (a machine-id) or the grouped 36-character form, in any case,
// surrounded by white space, and gives the upper-case grouped form; accepts 12 hexadecimal
// digits (a network address), in any case, and gives them in lower case; none for other text.
std::optional<std::string> normalizedHostIdentifier(std::string_view text);

// Whether a normalized identifier is a network address.
bool isNetworkAddressHostIdentifier(std::string_view identifier);

// Of a ByHost file's name without ".plist", the domain part before ".IDENTIFIER", when the name
// ends so: a UUID as it is, a network address in any case (files copied between systems differ
// in case). None for another computer's file.
std::optional<std::string_view> domainOfByHostFileName(std::string_view name, std::string_view identifier);

// Reads a machine-id file; none when it is missing or holds no identifier.
std::optional<std::string> readHostIdentifier(const std::filesystem::path& machineIdFile);

// The identifier of this computer: the override when one is set, else /etc/machine-id (or
// /var/lib/dbus/machine-id), read once and kept; while it cannot be read, every call tries again.
std::optional<std::string> currentHostIdentifier();
void setHostIdentifierOverride(std::optional<std::string> identifier);

}  // namespace orv
