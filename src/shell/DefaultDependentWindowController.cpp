#include "shell/DefaultDependentWindowController.h"

#include "engine/TRVFileAccessUserDefaults.h"
#include "shell/ApplicationDelegate.h"

namespace orv {

bool DefaultDependentWindowController::isCompleteDefaultsAccessPossible() {
    const TRVFileAccessUserDefaults* engine = ApplicationDelegate::existingUserDefaults();
    return engine && engine->isCompleteDefaultsAccessPossible();
}

TRVError DefaultDependentWindowController::resumeRequiresUserDefaultsError() {
    return ApplicationDelegate::errorForSituationResumeRequiresUserDefaults();
}

}  // namespace orv
