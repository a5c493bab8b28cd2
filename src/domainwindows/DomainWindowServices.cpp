#include "domainwindows/DomainWindowServices.h"

#include "documents/TRVDocumentController.h"
#include "domainwindows/AppGroupDomainWindowController.h"
#include "domainwindows/DomainInspectorController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/FindWindowController.h"
#include "shell/ApplicationDelegate.h"

namespace orv {

DomainWindowServices& DomainWindowServices::shared() {
    static DomainWindowServices services;
    return services;
}

void DomainWindowServices::useApplicationDelegate() {
    DomainWindowServices& services = shared();
    services.userDefaults = [] { return ApplicationDelegate::existingUserDefaults(); };
    services.workspace = []() -> const TRVWorkspace* {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate ? delegate->workspace() : nullptr;
    };
    services.documentController = []() -> TRVDocumentController* {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate ? delegate->documentController() : nullptr;
    };
    services.applicationName = [] {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate ? delegate->applicationName() : QStringLiteral("Orvendal");
    };
    services.userName = [] {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate ? delegate->userName() : ApplicationDelegate::localizedSpecificationForUnknownObject();
    };
    services.computerName = [] {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate ? delegate->computerName() : ApplicationDelegate::localizedSpecificationForUnknownObject();
    };
    services.canAccessAllFiles = [] {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate && delegate->canAccessAllFiles();
    };
    services.alertPresenter = []() -> AlertPresenter* {
        ApplicationDelegate* delegate = ApplicationDelegate::shared();
        return delegate ? &delegate->alertPresenter() : nullptr;
    };
}

void registerDomainWindowClasses() {
    TRVSingletonWindowController::registerWindowClass<DomainWindowController>();
    TRVSingletonWindowController::registerWindowClass<DomainInspectorController>();
    TRVSingletonWindowController::registerWindowClass<FindWindowController>();
    TRVSingletonWindowController::registerWindowClass<AppGroupDomainWindowController>();
}

}  // namespace orv
