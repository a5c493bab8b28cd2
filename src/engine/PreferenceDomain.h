#pragma once
// How the domain windows show one listed domain: its name, the application that owns it, that
// application's icon and whether the domain lives in a sandbox container.

#include <optional>
#include <string>

namespace orv {

class TRVFileAccessUserDefaults;
class TRVWorkspace;

class PreferenceDomain {
public:
    PreferenceDomain() = default;

    // None for an empty name.
    static std::optional<PreferenceDomain> initForDomainNamed(const std::string& name,
                                                              const TRVFileAccessUserDefaults& engine,
                                                              const TRVWorkspace& workspace);

    const std::string& domainName() const { return domainName_; }
    // The icon file (or icon theme name) of the owning application; the windows make the image.
    const std::optional<std::string>& icon() const { return icon_; }
    const std::string& localizedApplicationName() const { return localizedApplicationName_; }
    bool isInSandboxContainer() const { return isInSandboxContainer_; }

private:
    std::string domainName_;
    std::optional<std::string> icon_;
    std::string localizedApplicationName_;
    bool isInSandboxContainer_ = false;
};

}  // namespace orv
