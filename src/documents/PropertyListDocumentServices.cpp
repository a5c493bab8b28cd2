#include "documents/PropertyListDocumentServices.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <memory>
#include <optional>
#include <utility>

#include "documents/PathText.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"

namespace orv {

namespace fs = std::filesystem;

TRVError errorForSituationResumeRequiresUserDefaults() {
    TRVError error{kOrvendalErrorDomain, 501, {}};
    error.userInfo[kLocalizedDescriptionKey] =
        QObject::tr(
            "The Resume operation for a window was canceled because the preferences subsystem is not ready yet.")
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
    return preferencesService ? preferencesService() : nullptr;
}

const TRVWorkspace* PropertyListDocumentServices::applicationWorkspace() const {
    if (workspace)
        return workspace();
    TRVFileAccessUserDefaults* current = engine();
    if (!current)
        return nullptr;
    // Finding applications means reading folders; it is done once per tree.
    static std::optional<std::pair<fs::path, fs::path>> tree;
    static std::unique_ptr<TRVWorkspace> shared;
    const std::pair<fs::path, fs::path> wanted{current->tree().home, current->tree().systemRoot};
    if (!shared || tree != wanted) {
        shared = std::make_unique<TRVWorkspace>(TRVWorkspace::configurationForTree(current->tree()));
        tree = wanted;
    }
    return shared.get();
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
