#pragma once
// The base of the windows that show preference domains: they refuse to come back at launch while
// the preference engine cannot reach all preference files.

#include "shell/TRVSingletonWindowController.h"

namespace orv {

class DefaultDependentWindowController : public TRVSingletonWindowController {
    Q_OBJECT
public:
    // Whether the shared preference engine exists and reaches every preference file.
    static bool isCompleteDefaultsAccessPossible();

protected:
    using TRVSingletonWindowController::TRVSingletonWindowController;

    template <class T>
    static void restoreWindowOfClass(const QString& identifier, const QVariantMap& state,
                                     const RestoreCompletion& completion) {
        if (isCompleteDefaultsAccessPossible())
            TRVSingletonWindowController::restoreWindowOfClass<T>(identifier, state, completion);
        else
            completion(nullptr, resumeRequiresUserDefaultsError());
    }

private:
    static TRVError resumeRequiresUserDefaultsError();
};

}  // namespace orv
