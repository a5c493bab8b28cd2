#pragma once
// What the editor windows ask of the application besides what the documents ask of it: the names
// in the status line and the applications that run. The application sets them at launch; tests
// set their own.

#include <QString>
#include <functional>
#include <set>
#include <string>

namespace orv {

struct EditorServices {
    std::function<QString()> userName;
    std::function<QString()> computerName;
    // The bundle identifiers of the applications that run now.
    std::function<std::set<std::string>()> runningApplicationIdentifiers;

    static EditorServices& shared();
};

}  // namespace orv
