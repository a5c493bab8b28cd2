// The desktop application: orvendal [--home DIR] [--system-root DIR] [--host-id ID] [FILE...]

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "domainwindows/DomainWindowServices.h"
#include "editor/EditorIcons.h"
#include "engine/PreferenceTree.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "shell/ApplicationDelegate.h"
#include "shell/LaunchOptions.h"
#include "shell/Translations.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Before anything shows a text, the usage message included.
    orv::installTranslations(QLocale::system());
    QApplication::setApplicationName(QStringLiteral("Orvendal"));
    QApplication::setApplicationVersion(QStringLiteral(ORVENDAL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.veltran.app.orvendal"));
    QApplication::setWindowIcon(orv::EditorIcons::named(QStringLiteral("Orvendal")));

    QString problem;
    const auto options = orv::LaunchOptions::parse(QApplication::arguments(), &problem);
    if (!options || options->help) {
        std::FILE* out = options ? stdout : stderr;
        if (!options)
            std::fprintf(stderr, "orvendal: %s\n", qPrintable(problem));
        std::fputs(qPrintable(orv::LaunchOptions::usage()), out);
        return options ? 0 : 2;
    }
    std::string message;
    const auto tree = orv::PreferenceTree::resolve(options->tree, &message);
    if (!tree) {
        std::fprintf(stderr, "orvendal: %s\n", message.c_str());
        return 2;
    }

    // The settings' argument domain: the -Key value pairs of the command line.
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1))
        arguments.push_back(argument.toStdString());
    orv::SettingsStore::standardUserDefaults().setArguments(arguments);

    // The domain windows are there before the delegate makes its menu commands.
    orv::registerDomainWindowClasses();
    orv::ApplicationDelegate delegate;
    orv::DomainWindowServices::useApplicationDelegate();
    orv::TRVFileAccessUserDefaults::Configuration configuration;
    configuration.tree = *tree;
    delegate.setEngineConfiguration(configuration);
    delegate.setFilesToOpen(options->files);
    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, &orv::ApplicationDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
