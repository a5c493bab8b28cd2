#pragma once
// What the property-list documents take from the application around them: its settings, the
// preference engine, the preferences service, the general pasteboard and the launching of
// applications. The application sets them once at start-up; tests set their own. Every unset
// member has a default that works without the application.

#include <filesystem>
#include <functional>
#include <string>

#include "engine/PreferencesService.h"
#include "platform/TRVError.h"

namespace orv {

class Pasteboard;
class TRVFileAccessUserDefaults;
class TRVWorkspace;

struct PropertyListDocumentServices {
    // The application's shouldSupportPrivilegedAccess (the setting "DisablePrivilegedAccess"
    // negated). Unset: true.
    std::function<bool()> shouldSupportPrivilegedAccess;
    // The application's preferredDateFormatterStyle (the setting "DateFormatStyle"), for the
    // document's window. Unset: 0.
    std::function<unsigned()> preferredDateFormatterStyle;
    // The error a refused window restoration reports. Unset: errorForSituationResumeRequiresUserDefaults().
    std::function<TRVError()> errorForSituationResumeRequiresUserDefaults;

    // The preference engine. Unset: the shared engine (none when it cannot be made).
    std::function<TRVFileAccessUserDefaults*()> userDefaults;
    // The service domain documents push their values into. Unset: the file-backed service over
    // the engine (made for each push).
    std::function<PreferencesService*()> preferencesService;
    // The two optional functions of a platform preferences service, called after a domain
    // document was pushed: one with the pushed coordinates, the other with the domain. A
    // platform without them (Linux) leaves them unset and the calls are skipped.
    std::function<void(const PreferencesCoordinates&)> synchronizeForProcessTermination;
    std::function<void(const PreferencesCoordinates&)> flushCachesForIdentifier;

    // The workspace that finds applications. Unset: one over the engine's tree.
    std::function<const TRVWorkspace*()> workspace;
    // Starts the application with the bundle identifier without waiting for it; false when it
    // cannot. Unset: the application found by the workspace, when it is a desktop entry.
    std::function<bool(const std::string& bundleIdentifier)> launchApplicationWithBundleIdentifier;
    // The general pasteboard. Unset: none, so nothing can be pasted.
    std::function<Pasteboard*()> generalPasteboard;

    // --- The values, with the defaults filled in

    bool supportsPrivilegedAccess() const;
    unsigned dateFormatterStyle() const;
    TRVError resumeRequiresUserDefaultsError() const;
    TRVFileAccessUserDefaults* engine() const;
    // None when unset.
    PreferencesService* service() const;
    const TRVWorkspace* applicationWorkspace() const;
    bool launchApplication(const std::string& bundleIdentifier) const;
    Pasteboard* pasteboard() const;
};

// Error 501: a window that needs the preference engine is not restored while it is not ready.
TRVError errorForSituationResumeRequiresUserDefaults();

// Starts the program of a desktop entry file (its Exec line) without waiting; false when the
// entry has none or it cannot be started.
bool launchDesktopEntry(const std::filesystem::path& desktopFile);

}  // namespace orv
