/*
 * Maps the two scope flags onto the service's user and host constants: (false, true) gives the
 * current user and any host.
 */
#include "engine/PreferencesService.h"

namespace orv {

PreferencesCoordinates PreferencesCoordinates::forApplication(std::string application, bool anyUser, bool anyHost) {
    return {std::move(application), anyUser ? kCFPreferencesAnyUser : kCFPreferencesCurrentUser,
            anyHost ? kCFPreferencesAnyHost : kCFPreferencesCurrentHost};
}

}  // namespace orv
