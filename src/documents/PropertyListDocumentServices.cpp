#include "documents/PropertyListDocumentServices.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <memory>

#include "documents/PathText.h"
#include "engine/FilePreferencesService.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"

namespace orv {

namespace {

// Made for the engine they serve; made again when the engine is another one.
template <class T>
struct PerEngine {
    const TRVFileAccessUserDefaults* engine = nullptr;
    std::unique_ptr<T> object;
};

}  // namespace

TRVError errorForSituationResumeRequiresUserDefaults() {
    TRVError error{kOrvendalErrorDomain, 501, {}};
    error.userInfo[kLocalizedDescriptionKey] =
        QObject::tr("The Resume operation for a window was canceled because the preferences subsystem is not ready yet.")
            .toStdString();
    return error;
}

bool PropertyListDocumentServices::supportsPrivilegedAccess() const {
    return shouldSupportPrivilegedAccess ? shouldSupportPrivilegedAccess() : true;
}

unsigned PropertyListDocumentServices::dateFormatterStyle() const {
    return preferredDateFormatterStyle ? preferredDateFormatterStyle() : 0;
}

TRVError PropertyListDocumentServices::resumeRequiresUserDefaultsError() const {
    return errorForSituationResumeRequiresUserDefaults ? errorForSituationResumeRequiresUserDefaults()
                                                       : orv::errorForSituationResumeRequiresUserDefaults();
}

TRVFileAccessUserDefaults* PropertyListDocumentServices::engine() const {
    return userDefaults ? userDefaults() : TRVFileAccessUserDefaults::userDefaults();
}

PreferencesService* PropertyListDocumentServices::service() const {
    if (preferencesService)
        return preferencesService();
    static PerEngine<FilePreferencesService> shared;
    TRVFileAccessUserDefaults* current = engine();
    if (!current)
        return nullptr;
    if (shared.engine != current || !shared.object) {
        shared.object = std::make_unique<FilePreferencesService>(*current);
        shared.engine = current;
    }
    return shared.object.get();
}

const TRVWorkspace* PropertyListDocumentServices::applicationWorkspace() const {
    if (workspace)
        return workspace();
    static PerEngine<TRVWorkspace> shared;
    TRVFileAccessUserDefaults* current = engine();
    if (!current)
        return nullptr;
    if (shared.engine != current || !shared.object) {
        shared.object = std::make_unique<TRVWorkspace>(TRVWorkspace::configurationForTree(current->tree()));
        shared.engine = current;
    }
    return shared.object.get();
}

bool PropertyListDocumentServices::launchApplication(const std::string& bundleIdentifier) const {
    if (launchApplicationWithBundleIdentifier)
        return launchApplicationWithBundleIdentifier(bundleIdentifier);
    const TRVWorkspace* found = applicationWorkspace();
    if (!found)
        return false;
    auto application = found->absolutePathForAppBundleWithIdentifier(bundleIdentifier);
    // A macOS application bundle cannot run here; only desktop entries start.
    if (!application || application->extension() != ".desktop")
        return false;
    return launchDesktopEntry(*application);
}

Pasteboard* PropertyListDocumentServices::pasteboard() const {
    return generalPasteboard ? generalPasteboard() : nullptr;
}

bool launchDesktopEntry(const std::filesystem::path& desktopFile) {
    QFile file(pathText(desktopFile));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    QString exec;
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QStringLiteral("[Desktop Entry]");
        else if (inEntry && line.startsWith(QStringLiteral("Exec=")))
            exec = line.mid(5);
    }
    QStringList words = QProcess::splitCommand(exec);
    // Field codes stand for files and addresses to open; there are none.
    QStringList arguments;
    for (const QString& word : words) {
        if (word.size() == 2 && word.front() == u'%' && word != QStringLiteral("%%"))
            continue;
        arguments << QString(word).replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    return QProcess::startDetached(program, arguments);
}

}  // namespace orv
