// Opening the search path sheet of a domain whose effective values have many keys, against
// `orvendalctl read-effective` run in-process on the same tree.
//
//   QT_QPA_PLATFORM=offscreen build/bench/editor_searchpath [KEYS] [RUNS]
//
// A generated macOS tree spreads KEYS (10,000) distinct keys over four files of the domain's
// search path: the user's file (40 %), its by-host file (20 %), the user's global file (30 %) and
// the global file for all users (10 %); a tenth of the values are small dictionaries. The domain's
// file is open in an editor window. "read-effective" runs the command in this process with its
// output going to /dev/null (a new engine reads the files, the keys are sorted, the XML is
// written); "engine alone" is the engine's part of it, the effective values from freshly read
// files; "sheet" drops the window engine's copies of both domains, opens the sheet and lets the
// event loop lay it out once. Best of RUNS (5); the goal is sheet <= 2 x read-effective.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/Orvendalctl.h"
#include "documents/AlertPresenter.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/TRVPrefSearchPathSheetController.h"
#include "editor/TRVPropertyListWindowController.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVPropertyListSearchPathEnrichedNode.h"
#include "engine/TRVWorkspace.h"

namespace {

using namespace orv;
namespace fs = std::filesystem;

constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
constexpr const char* kDomain = "com.example.bench";

double seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Keys first..first+count of one file, each name unique across the files.
void writeFile(const fs::path& file, const char* prefix, int first, int count) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = first; i < first + count; ++i) {
        out << "<key>" << prefix << i << "</key>";
        if (i % 10 == 0)
            out << "<dict><key>n</key><integer>" << i << "</integer><key>s</key><string>v" << i << "</string></dict>\n";
        else if (i % 2)
            out << "<string>value " << i << "</string>\n";
        else
            out << "<integer>" << i << "</integer>\n";
    }
    out << "</dict>\n</plist>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int keys = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path prefs = root / "Users" / "jo" / "Library" / "Preferences";
    const int user = keys * 4 / 10, byHost = keys * 2 / 10, global = keys * 3 / 10;
    const fs::path domainFile = prefs / (std::string(kDomain) + ".plist");
    writeFile(domainFile, "user.", 0, user);
    writeFile(prefs / "ByHost" / (std::string(kDomain) + "." + kHost + ".plist"), "host.", user, byHost);
    writeFile(prefs / ".GlobalPreferences.plist", "global.", user + byHost, global);
    writeFile(root / "Library" / "Preferences" / ".GlobalPreferences.plist", "system.", user + byHost + global,
              keys - user - byHost - global);

    SettingsStore store;
    TRVFileAccessUserDefaults::Configuration c;
    c.tree.home = root / "Users" / "jo";
    c.tree.systemRoot = root;
    c.tree.hostIdentifier = kHost;
    c.tree.userName = "jo";
    c.observeFolders = false;
    c.settings = &store;
    std::unique_ptr<TRVFileAccessUserDefaults> engine = TRVFileAccessUserDefaults::create(c);
    if (!engine) {
        std::fprintf(stderr, "cannot make the engine\n");
        return 1;
    }
    TRVWorkspace workspace(TRVWorkspace::configurationForTree(engine->tree()));
    PropertyListDocumentServices services;
    services.preferredDateFormatterStyle = [] { return 0u; };
    services.userDefaults = [&] { return engine.get(); };
    services.workspace = [&] { return &workspace; };
    services.shouldSupportPrivilegedAccess = [] { return false; };
    TRVPropertyListDocument::setServices(services);

    TRVDocumentController controller;
    ScriptedAlertPresenter alerts;
    controller.setAlertPresenter(&alerts);
    controller.setAutosavingDelay(0);
    controller.setWatchesDocumentFiles(false);
    controller.setDraftsFolder(root / "Drafts");
    TRVPropertyListWindowController::registerDocumentTypes(controller);
    TRVError error;
    TRVDocument* document = controller.openDocumentWithContentsOfURL(domainFile, true, &error);
    if (!document) {
        std::fprintf(stderr, "cannot open %s: %s\n", domainFile.c_str(), error.description().c_str());
        return 1;
    }
    auto* window = static_cast<TRVPropertyListWindowController*>(document->windowControllers().front());
    window->showWindow();
    QCoreApplication::processEvents();

    const auto forget = [&] {
        for (const char* domain : {kDomain, kNSGlobalDomain})
            engine->resetUnsynchronizedChangesForDomain(domain);
    };
    std::FILE* null = std::fopen("/dev/null", "w");
    const std::vector<std::string> command = {"--home", (root / "Users" / "jo").string(), "--system-root",
                                              root.string(), "--host-id", kHost, "read-effective", kDomain};
    double readEffective = 1e9, engineAlone = 1e9, sheet = 1e9;
    std::size_t effectiveKeys = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (runOrvendalctl(command, null, null) != 0) {
            std::fprintf(stderr, "read-effective failed\n");
            return 1;
        }
        readEffective = std::min(readEffective, seconds(timer));

        forget();
        timer.restart();
        const SearchPathEnrichedDictionary effective =
            engine->effectivePersistentDomainValuesSearchPathEnrichedForDomain(kDomain);
        engineAlone = std::min(engineAlone, seconds(timer));
        effectiveKeys = effective.size();

        forget();
        timer.restart();
        window->openPreferenceSearchPathSheet();
        QCoreApplication::processEvents();
        sheet = std::min(sheet, seconds(timer));
        TRVPrefSearchPathSheetController* controllerOfSheet = window->searchPathSheetController();
        if (!controllerOfSheet || !controllerOfSheet->searchPathRoot() ||
            controllerOfSheet->searchPathRoot()->countOfChildren() != effectiveKeys) {
            std::fprintf(stderr, "the sheet does not show the %zu effective keys\n", effectiveKeys);
            return 1;
        }
        controllerOfSheet->closePreferenceSearchPathSheet();
        QCoreApplication::processEvents();
    }
    std::fclose(null);
    std::printf("%zu effective keys, best of %d runs\n", effectiveKeys, runs);
    std::printf("  read-effective in-process: %8.1f ms   (engine alone: %.1f ms)\n", readEffective * 1e3,
                engineAlone * 1e3);
    std::printf("  search path sheet:         %8.1f ms\n", sheet * 1e3);
    std::printf("  ratio sheet / read-effective: %.2fx (goal <= 2x); sheet / engine alone: %.2fx\n",
                sheet / readEffective, sheet / engineAlone);
    document->close();
    return 0;
}
