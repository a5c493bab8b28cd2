/*
 * Resolves the two folders the engine reads and a host identifier. resolve takes each from the
 * options first, then the environment, checks what was given, and for any folder still missing
 * creates the app's own tree. normalizedFolderPath puts every folder into one comparable form, and
 * system maps an absolute path into the system root.
 */
#include "engine/PreferenceTree.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/HostIdentifier.h"
#include "platform/TRVEnvironment.h"

namespace orv {

namespace fs = std::filesystem;

fs::path normalizedFolderPath(const fs::path& path) {
    std::error_code ec;
    // If making the path absolute fails, the path is kept as given before normalizing.
    fs::path p = path.is_absolute() ? path : fs::absolute(path, ec);
    if (ec)
        p = path;
    p = p.lexically_normal();
    std::string s = p.string();
    // Strips trailing separators but keeps a lone "/": "/a/b/" becomes "/a/b", while "/" stays
    // "/".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return fs::path(s);
}

// relative_path drops the root, so "/Library/Preferences" under root "/mnt/disk" gives
// "/mnt/disk/Library/Preferences"; appending the absolute path itself would replace the root.
fs::path PreferenceTree::system(const fs::path& absolute) const { return systemRoot / absolute.relative_path(); }

std::optional<std::string> PreferenceTree::effectiveHostIdentifier() const {
    // The override is returned as set; only without one is this computer's identifier looked up.
    return hostIdentifier ? hostIdentifier : currentHostIdentifier();
}

std::optional<PreferenceTree> PreferenceTree::resolve(const Options& options, std::string* message,
                                                      const EnvironmentLookup& environment) {
    auto lookup = [&](const char* name) -> std::optional<std::string> {
        std::optional<std::string> v;
        if (environment) {
            v = environment(name);
        } else if (const char* e = std::getenv(name)) {
            v = std::string(e);
        }
        // An empty variable counts as unset, whether it comes from the lookup function or from the
        // process environment.
        if (v && v->empty())
            v.reset();
        return v;
    };
    auto fail = [&](std::string text) -> std::optional<PreferenceTree> {
        if (message)
            *message = std::move(text);
        return std::nullopt;
    };

    std::optional<fs::path> home = options.home;
    if (!home)
        if (auto e = lookup("ORVENDAL_HOME"))
            home = fs::path(*e);
    std::optional<fs::path> systemRoot = options.systemRoot;
    if (!systemRoot)
        if (auto e = lookup("ORVENDAL_SYSTEM_ROOT"))
            systemRoot = fs::path(*e);
    std::optional<std::string> hostText = options.hostIdentifier;
    if (!hostText)
        hostText = lookup("ORVENDAL_HOST_ID");

    PreferenceTree tree;
    if (hostText) {
        tree.hostIdentifier = normalizedHostIdentifier(*hostText);
        if (!tree.hostIdentifier)
            return fail("'" + *hostText +
                        "' is no host identifier (expected a UUID such as 01234567-89AB-CDEF-0123-456789ABCDEF or "
                        "a network address of 12 hexadecimal digits such as 001b63aff4c4)");
    }

    // Only given folders are checked: each must already exist, while missing ones are created
    // below.
    for (auto* given : {&home, &systemRoot}) {
        if (!*given)
            continue;
        if (given->value().empty())
            return fail(std::string(given == &home ? "the home folder" : "the system root") + " is empty");
        **given = normalizedFolderPath(**given);
        std::error_code ec;
        if (!fs::is_directory(**given, ec))
            return fail(given->value().string() + ": no such folder");
    }

    if (!home || !systemRoot) {
        // The app's own tree, so that the application works out of the box on a system without
        // preference folders.
        fs::path base;
        // A relative XDG_DATA_HOME is passed over and HOME's .local/share is used instead.
        if (auto x = lookup("XDG_DATA_HOME"); x && fs::path(*x).is_absolute()) {
            base = *x;
        } else {
            std::optional<std::string> userHome = lookup("HOME");
            if (!userHome)
                userHome = TRVEnvironment::shared().pathOfTrueHomeFolder();
            if (!userHome || userHome->empty())
                return fail("cannot find a folder for the preference tree: neither XDG_DATA_HOME nor HOME is set");
            base = fs::path(*userHome) / ".local" / "share";
        }
        const fs::path own = normalizedFolderPath(base / "orvendal");
        std::vector<fs::path> created;
        // Only the folders not given are created: with only a home given, just
        // orvendal/system/Library/Preferences is made.
        if (!home) {
            home = own / "home";
            created.push_back(*home / "Library" / "Preferences");
        }
        if (!systemRoot) {
            systemRoot = own / "system";
            created.push_back(*systemRoot / "Library" / "Preferences");
        }
        for (const fs::path& folder : created) {
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec)
                return fail(folder.string() + ": " + ec.message());
        }
    }

    tree.home = *home;
    tree.systemRoot = *systemRoot;
    // Links are confined only for an explicitly given system root other than "/"; the app's own
    // tree never confines them.
    tree.confinesLinks = (options.systemRoot || lookup("ORVENDAL_SYSTEM_ROOT")) && tree.systemRoot != "/";
    if (options.home || lookup("ORVENDAL_HOME")) {
        // A given home names the user by its last component, so /Volumes/Disk/Users/guest gives
        // "guest".
        tree.userName = tree.home.filename().string();
    } else {
        tree.userName = TRVEnvironment::shared().userName().value_or(std::string());
    }
    return tree;
}

}  // namespace orv
