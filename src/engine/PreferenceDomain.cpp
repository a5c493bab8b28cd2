/*
 * Builds the display record of one domain: an installed application whose identifier equals the
 * domain name supplies the icon and display name, the global domain gets a fixed localized label,
 * and the engine sets the sandbox flag.
 */
#include "engine/PreferenceDomain.h"

#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "platform/Localized.h"

namespace orv {

std::optional<PreferenceDomain> PreferenceDomain::initForDomainNamed(const std::string& name,
                                                                     const TRVFileAccessUserDefaults& engine,
                                                                     const TRVWorkspace& workspace) {
    if (name.empty())
        return std::nullopt;
    PreferenceDomain domain;
    domain.domainName_ = name;
    // The application lookup runs first, so a name that both names an application and equals
    // kNSGlobalDomain is shown as that application.
    if (auto application = workspace.absolutePathForAppBundleWithIdentifier(name)) {
        domain.icon_ = workspace.iconForFile(*application);
        domain.localizedApplicationName_ = workspace.displayNameAtPath(*application);
    } else if (name == kNSGlobalDomain) {
        domain.localizedApplicationName_ = localized("- All Applications -");
    }
    domain.isInSandboxContainer_ = engine.isSandboxProtectedDomain(name);
    return domain;
}

}  // namespace orv
