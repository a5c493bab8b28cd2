#pragma once
// The preferences service that running applications read their settings through. A domain
// document pushes its values into it after saving, so that what applications see matches the
// file. The service is addressed by three coordinates: an application (a domain name, the
// any-application identifier for the global domain, or the path of a preference file), a user and
// a host.

#include <optional>
#include <string>
#include <vector>

#include "model/PlistDictionary.h"

namespace orv {

inline constexpr const char* kCFPreferencesAnyApplication = "kCFPreferencesAnyApplication";
inline constexpr const char* kCFPreferencesCurrentUser = "kCFPreferencesCurrentUser";
inline constexpr const char* kCFPreferencesAnyUser = "kCFPreferencesAnyUser";
inline constexpr const char* kCFPreferencesCurrentHost = "kCFPreferencesCurrentHost";
inline constexpr const char* kCFPreferencesAnyHost = "kCFPreferencesAnyHost";

struct PreferencesCoordinates {
    std::string application;
    std::string user = kCFPreferencesCurrentUser;
    std::string host = kCFPreferencesAnyHost;

    // The coordinates of a domain (or a file path) in the scope of the two flags.
    static PreferencesCoordinates forApplication(std::string application, bool anyUser, bool anyHost);
    bool isAnyUser() const { return user == kCFPreferencesAnyUser; }
    bool isAnyHost() const { return host == kCFPreferencesAnyHost; }

    bool operator==(const PreferencesCoordinates&) const = default;
    auto operator<=>(const PreferencesCoordinates&) const = default;
};

class PreferencesService {
public:
    virtual ~PreferencesService() = default;

    // The keys the service holds at the coordinates; none when it holds none.
    virtual std::optional<std::vector<std::string>> copyKeyList(const PreferencesCoordinates& coordinates) = 0;
    // Sets the given values and removes the given keys, in memory until synchronize.
    virtual void setMultiple(const PlistDictionary& keysToSet, const std::vector<std::string>& keysToRemove,
                             const PreferencesCoordinates& coordinates) = 0;
    // Makes what was set at the coordinates permanent; false when that fails.
    virtual bool synchronize(const PreferencesCoordinates& coordinates) = 0;
};

}  // namespace orv
