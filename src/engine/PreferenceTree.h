#pragma once
// Where the engine looks: HOME and the folder that stands for "/". Every path of the engine
// ("/Library/Preferences", HOME/Library/...) hangs off these two.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orv {

struct PreferenceTree {
    std::filesystem::path home;                 // HOME
    std::filesystem::path systemRoot;           // stands for "/"
    std::optional<std::string> hostIdentifier;  // overrides the machine's own when set
    std::string userName;                       // the user's short login name (per-user managed settings)
    // The system root is another system's disk: its symbolic links mean what they mean there,
    // so absolute targets resolve inside it and no link leads out of the tree.
    bool confinesLinks = false;

    // "/Library/Preferences" and friends inside the system root.
    std::filesystem::path system(const std::filesystem::path& absolute) const;
    // The override, else this computer's identifier; none when neither is known.
    std::optional<std::string> effectiveHostIdentifier() const;

    // From the options (--home, --system-root, --host-id), else ORVENDAL_HOME,
    // ORVENDAL_SYSTEM_ROOT, ORVENDAL_HOST_ID, else the app's own tree under
    // $XDG_DATA_HOME/orvendal (home/ and system/), created with its Library/Preferences folders
    // at first start. A given folder must exist. Paths are made absolute and normal; a host
    // identifier is checked and written in upper case. The user name is the name of a given
    // home folder (as on macOS), else the login name. Gives none with a message on failure.
    struct Options {
        std::optional<std::filesystem::path> home, systemRoot;
        std::optional<std::string> hostIdentifier;
    };
    using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
    static std::optional<PreferenceTree> resolve(const Options& options, std::string* message = nullptr,
                                                 const EnvironmentLookup& environment = {});
};

// An absolute, lexically normal path without a trailing separator.
std::filesystem::path normalizedFolderPath(const std::filesystem::path& path);

}  // namespace orv
