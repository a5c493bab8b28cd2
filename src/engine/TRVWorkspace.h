#pragma once
// Finds applications by bundle identifier, the part of the platform's workspace the domain
// descriptors need: macOS application bundles (.app folders with an Info.plist) in the tree's
// Applications folders, and XDG desktop entries whose id is the identifier.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/PreferenceTree.h"

namespace orv {

class TRVWorkspace {
public:
    struct Configuration {
        // Searched in this order; the first application with an identifier wins.
        std::vector<std::filesystem::path> applicationFolders;
        // Folders holding desktop entries (XDG "applications" folders).
        std::vector<std::filesystem::path> desktopEntryFolders;
    };
    // HOME/Applications and the system root's Applications; the XDG applications folders of
    // $XDG_DATA_HOME and $XDG_DATA_DIRS.
    static Configuration configurationForTree(const PreferenceTree& tree);

    explicit TRVWorkspace(Configuration configuration);

    // The application bundle (or desktop entry file) whose identifier is the given one.
    std::optional<std::filesystem::path> absolutePathForAppBundleWithIdentifier(const std::string& identifier) const;
    // The name to show for an application found above: "CFBundleDisplayName", "CFBundleName"
    // or the bundle's name without ".app"; a desktop entry's Name. Other paths: the file name.
    std::string displayNameAtPath(const std::filesystem::path& path) const;
    // The application's icon: the bundle's "CFBundleIconFile" in Contents/Resources (".icns"
    // added when it has no extension), or a desktop entry's Icon (a path or a theme name).
    std::optional<std::string> iconForFile(const std::filesystem::path& path) const;

    // Forgets what was found, so that the next question looks again.
    void refresh() { indexed_ = false; }

private:
    struct Application {
        std::filesystem::path path;
        std::string displayName;
        std::optional<std::string> icon;
    };
    void buildIndex() const;
    void addBundle(const std::filesystem::path& bundle) const;
    void addDesktopEntries(const std::filesystem::path& folder, const std::string& prefix, int depth) const;

    Configuration config_;
    mutable bool indexed_ = false;
    mutable std::map<std::string, Application> byIdentifier_;
    mutable std::map<std::filesystem::path, Application> byPath_;
};

}  // namespace orv
