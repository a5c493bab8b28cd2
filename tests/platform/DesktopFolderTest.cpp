#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/DesktopFolder.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(DesktopFolder, UserDirsLinesAsTheXdgToolsReadThem) {
    const fs::path home = "/home/jo";
    const struct {
        const char* text;
        std::optional<fs::path> desktop;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home / "Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"", fs::path("/srv/desk")},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"  XDG_DESKTOP_DIR =\t\"$HOME/Desk top\"\n", home / "Desk top"},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", home / "My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n", fs::path("/second")},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/D\"\n", home / "D"},
        // Forms the tools pass over.
        {"# XDG_DESKTOP_DIR=\"/commented\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"Desktop\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=$HOME/Desktop\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"/unterminated\n", std::nullopt},
        {"XDG_DESKTOP_DIRECTORY=\"/other\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopFolderFromUserDirs(c.text, home), c.desktop) << c.text;
}

TEST(DesktopFolder, ReadsUserDirsOfTheConfigFolderElseDesktopInHome) {
    char pattern[] = "/tmp/orv-desktop-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path home = root / "home";
    fs::create_directories(home / ".config");
    fs::create_directories(root / "config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n";

    std::map<std::string, std::string> environment;
    auto lookup = [&environment](const char* name) -> std::optional<std::string> {
        auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    environment["HOME"] = home.string();
    EXPECT_EQ(desktopFolderPath(lookup), home / "Bureau");
    environment["XDG_CONFIG_HOME"] = (root / "config").string();
    EXPECT_EQ(desktopFolderPath(lookup), home / "Elsewhere");
    // A relative XDG_CONFIG_HOME is no configuration folder.
    environment["XDG_CONFIG_HOME"] = "config";
    EXPECT_EQ(desktopFolderPath(lookup), home / "Bureau");
    environment["XDG_CONFIG_HOME"] = (root / "missing").string();
    EXPECT_EQ(desktopFolderPath(lookup), home / "Desktop");
    fs::remove_all(root);
}

}  // namespace
}  // namespace orv
