#pragma once
// The user's desktop folder as `xdg-user-dir DESKTOP` names it, found without starting a process.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orv {

// Reads one environment variable; none when it is not set. Tests hand in their own.
using EnvironmentVariableLookup = std::function<std::optional<std::string>(const char* name)>;

// XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs), read as the
// XDG user-dirs tools read it: a quoted absolute path or one beginning with $HOME; else
// $HOME/Desktop. HOME is the environment's, else the user database's. None without a home
// folder. The folder need not exist.
std::optional<std::filesystem::path> desktopFolderPath(const EnvironmentVariableLookup& environment = {});

// The value of XDG_DESKTOP_DIR in the text of a user-dirs.dirs file, "$HOME" replaced by home;
// none when no line sets it in a form the tools accept. The last such line wins.
std::optional<std::filesystem::path> desktopFolderFromUserDirs(std::string_view text,
                                                               const std::filesystem::path& home);

}  // namespace orv
