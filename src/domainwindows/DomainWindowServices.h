#pragma once
// What the domain windows ask of the application: the preference engine, the workspace that
// names applications, the document controller that opens files, the names for the status line,
// whether every file can be reached, and where questions are asked. The application fills them
// from its delegate; tests give their own.

#include <QString>
#include <functional>

namespace orv {

class AlertPresenter;
class TRVDocumentController;
class TRVFileAccessUserDefaults;
class TRVWorkspace;

struct DomainWindowServices {
    std::function<TRVFileAccessUserDefaults*()> userDefaults;
    std::function<const TRVWorkspace*()> workspace;
    std::function<TRVDocumentController*()> documentController;
    std::function<QString()> applicationName;
    std::function<QString()> userName;
    std::function<QString()> computerName;
    std::function<bool()> canAccessAllFiles;
    std::function<AlertPresenter*()> alertPresenter;

    static DomainWindowServices& shared();
    // Every service from the application delegate.
    static void useApplicationDelegate();
};

// Lets the application's menu commands and its session reach the domain list, the inspector and
// the application group window.
void registerDomainWindowClasses();

}  // namespace orv
