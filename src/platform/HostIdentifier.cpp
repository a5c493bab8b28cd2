#include "platform/HostIdentifier.h"

#include <cctype>

#include "platform/AtomicFile.h"

namespace orv {

namespace {

struct HostIdentifierState {
    std::optional<std::string> override;
    std::optional<std::string> machine;
};

HostIdentifierState& state() {
    static HostIdentifierState s;
    return s;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> normalizedHostIdentifier(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.size() == 12) {
        std::string out;
        for (const char c : text) {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
            out += asciiLower(c);
        }
        return out;
    }
    std::string digits;
    if (text.size() == 32) {
        digits = text;
    } else if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool dashPlace = i == 8 || i == 13 || i == 18 || i == 23;
            if (dashPlace != (text[i] == '-'))
                return std::nullopt;
            if (!dashPlace)
                digits += text[i];
        }
    } else {
        return std::nullopt;
    }
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(digits[i]);
        if (!std::isxdigit(c))
            return std::nullopt;
        if (i == 8 || i == 12 || i == 16 || i == 20)
            out += '-';
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

bool isNetworkAddressHostIdentifier(std::string_view identifier) { return identifier.size() == 12; }

std::optional<std::string_view> domainOfByHostFileName(std::string_view name, std::string_view identifier) {
    if (name.size() <= identifier.size() + 1)
        return std::nullopt;
    const std::size_t dot = name.size() - identifier.size() - 1;
    if (name[dot] != '.')
        return std::nullopt;
    const std::string_view tail = name.substr(dot + 1);
    if (isNetworkAddressHostIdentifier(identifier)) {
        for (std::size_t i = 0; i < tail.size(); ++i)
            if (asciiLower(tail[i]) != asciiLower(identifier[i]))
                return std::nullopt;
    } else if (tail != identifier) {
        return std::nullopt;
    }
    return name.substr(0, dot);
}

std::optional<std::string> readHostIdentifier(const std::filesystem::path& machineIdFile) {
    std::string bytes;
    if (!readWholeFile(machineIdFile, bytes, 4096))
        return std::nullopt;
    return normalizedHostIdentifier(bytes);
}

std::optional<std::string> currentHostIdentifier() {
    auto& s = state();
    if (s.override)
        return s.override;
    if (!s.machine) {
        s.machine = readHostIdentifier("/etc/machine-id");
        if (!s.machine)
            s.machine = readHostIdentifier("/var/lib/dbus/machine-id");
    }
    return s.machine;
}

void setHostIdentifierOverride(std::optional<std::string> identifier) { state().override = std::move(identifier); }

}  // namespace orv
