#pragma once
// What the editor windows ask of the application: the names in the status line, the date style
// setting, the preference engine and the applications that run. The application sets them at
// launch; tests set their own.

#include <QString>
#include <functional>
#include <set>
#include <string>

namespace orv {

class TRVFileAccessUserDefaults;
class TRVWorkspace;

struct EditorServices {
    std::function<QString()> userName;
    std::function<QString()> computerName;
    // "DateFormatStyle": 0 dates only, anything else dates and times.
    std::function<unsigned long long()> preferredDateFormatterStyle;
    // The shared preference engine (none while there is none).
    std::function<TRVFileAccessUserDefaults*()> userDefaults;
    // Finds applications and their icons; none: no application is known.
    std::function<const TRVWorkspace*()> workspace;
    // The bundle identifiers of the applications that run now.
    std::function<std::set<std::string>()> runningApplicationIdentifiers;

    static EditorServices& shared();
};

}  // namespace orv
