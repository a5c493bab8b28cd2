#include "platform/DesktopFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// user-dirs.dirs holds a handful of short lines; anything bigger is not one.
constexpr std::uint64_t kUserDirsReadCap = 64 * 1024;

std::optional<std::string> processEnvironment(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::optional<fs::path> userDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd record {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::nullopt;
    return fs::path(found->pw_dir);
}

bool skipBlanks(std::string_view& line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return !line.empty();
}

bool consume(std::string_view& line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix)
        return false;
    line.remove_prefix(prefix.size());
    return true;
}

// One line of the form XDG_DESKTOP_DIR="$HOME/Desktop" or XDG_DESKTOP_DIR="/abs/path".
std::optional<fs::path> parseLine(std::string_view line, const fs::path& home) {
    skipBlanks(line);
    if (!consume(line, "XDG_DESKTOP_DIR"))
        return std::nullopt;
    skipBlanks(line);
    if (!consume(line, "="))
        return std::nullopt;
    skipBlanks(line);
    if (!consume(line, "\""))
        return std::nullopt;
    bool relative = false;
    if (consume(line, "$HOME")) {
        relative = true;
        // "$HOMEX" names another variable; only "$HOME" and "$HOME/..." are the home folder.
        if (!line.empty() && line.front() == '/')
            line.remove_prefix(1);
        else if (line.empty() || line.front() != '"')
            return std::nullopt;
    } else if (line.empty() || line.front() != '/') {
        return std::nullopt;
    }
    std::string value;
    bool closed = false;
    while (!line.empty()) {
        const char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\' && !line.empty()) {
            value.push_back(line.front());
            line.remove_prefix(1);
            continue;
        }
        value.push_back(c);
    }
    if (!closed)
        return std::nullopt;
    if (!relative)
        return fs::path(value);
    return value.empty() ? home : home / value;
}

}  // namespace

std::optional<fs::path> desktopFolderFromUserDirs(std::string_view text, const fs::path& home) {
    std::optional<fs::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (auto path = parseLine(line, home))
            found = std::move(path);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return found;
}

std::optional<fs::path> desktopFolderPath(const EnvironmentVariableLookup& environment) {
    const EnvironmentVariableLookup& lookup = environment ? environment : EnvironmentVariableLookup(processEnvironment);
    std::optional<fs::path> home;
    if (auto value = lookup("HOME"); value && !value->empty() && value->front() == '/')
        home = fs::path(*value);
    else
        home = userDatabaseHome();
    if (!home)
        return std::nullopt;

    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    fs::path config = *home / ".config";
    if (auto value = lookup("XDG_CONFIG_HOME"); value && !value->empty() && value->front() == '/')
        config = fs::path(*value);
    std::string text;
    if (readWholeFile(config / "user-dirs.dirs", text, kUserDirsReadCap))
        if (auto desktop = desktopFolderFromUserDirs(text, *home))
            return desktop;
    return *home / "Desktop";
}

}  // namespace orv
