#pragma once
// Where the engine looks: HOME and the folder that stands for "/". Every path of the engine
// ("/Library/Preferences", HOME/Library/...) hangs off these two.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct PreferenceTree {
    std::filesystem::path home;        // HOME
    std::filesystem::path systemRoot;  // stands for "/"
    std::optional<std::string> hostIdentifier;  // overrides the machine's own when set

    // "/Library/Preferences" and friends inside the system root.
    std::filesystem::path system(const std::filesystem::path& absolute) const;

    // From --home/--system-root/--host-id (already parsed, may be empty), else ORVENDAL_HOME,
    // ORVENDAL_SYSTEM_ROOT, ORVENDAL_HOST_ID, else the app's own tree under
    // $XDG_DATA_HOME/orvendal (home/ and system/), created with its Library/Preferences folders.
    // Paths are made absolute. Gives none with a message when the default tree cannot be made.
    struct Options {
        std::optional<std::filesystem::path> home, systemRoot;
        std::optional<std::string> hostIdentifier;
    };
    static std::optional<PreferenceTree> resolve(const Options& options, std::string* message = nullptr);
};

}  // namespace orv
