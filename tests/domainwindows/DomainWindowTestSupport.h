/*
 * Base fixture for the domain window tests. SetUp points the shared DomainWindowServices and the
 * property list document services at this fixture's engine, workspace and document controller.
 * Each is reached through a lambda that reads the member when called, so open() can replace the
 * engine and window at any time and the services follow. TearDown clears the inspector, the window
 * and the open documents, and only then empties the shared services.
 */
#pragma once
// A domain list over an engine on a temporary tree, with scripted questions and a document
// controller that opens property lists as the application does.

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <memory>

#include "../engine/EngineTestSupport.h"
#include "documents/AlertPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "domainwindows/DomainArrayController.h"
#include "domainwindows/DomainInspectorController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/DomainWindowServices.h"
#include "editor/TRVPropertyListWindowController.h"
#include "engine/TRVWorkspace.h"

namespace orv::test {

class DomainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The workspace finds applications in the tree's Applications folder, where
        // makeApplication writes its bundles.
        workspace = std::make_unique<TRVWorkspace>(
            TRVWorkspace::Configuration{{tree.root() / "Applications"}, {}});
        documents.setAlertPresenter(&alerts);
        // Documents autosave at once, do not watch their files, and keep drafts inside the
        // temporary tree.
        documents.setAutosavingDelay(0);
        documents.setWatchesDocumentFiles(false);
        documents.setDraftsFolder(tree.root() / "Drafts");
        TRVPropertyListWindowController::registerDocumentTypes(documents);
        DomainWindowServices& services = DomainWindowServices::shared();
        // The shared services are reset before being filled, so no callback from an earlier test
        // survives.
        services = {};
        services.userDefaults = [this] { return engine.get(); };
        services.workspace = [this] { return workspace.get(); };
        services.documentController = [this] { return &documents; };
        services.applicationName = [] { return QStringLiteral("Orvendal"); };
        services.userName = [] { return QStringLiteral("Jo Example"); };
        services.computerName = [] { return QStringLiteral("Studio"); };
        // Read at call time, so a test must change canAccessAllFiles before open() builds the
        // window.
        services.canAccessAllFiles = [this] { return canAccessAllFiles; };
        PropertyListDocumentServices documentServices;
        documentServices.userDefaults = [this] { return engine.get(); };
        documentServices.workspace = [this]() -> const TRVWorkspace* { return workspace.get(); };
        TRVPropertyListDocument::setServices(documentServices);
    }
    void TearDown() override {
        // The inspector is shared across windows and outlives them. Its domain is cleared before
        // the window and engine it came from are released.
        if (DomainInspectorController* inspector = DomainInspectorController::existingController()) {
            inspector->setInspectedDomain(nullptr);
            if (inspector->window())
                inspector->window()->hide();
        }
        window.reset();
        // The list is copied before closing, so closing documents does not disturb the loop.
        std::vector<TRVDocument*> open = documents.documents();
        for (TRVDocument* d : open)
            d->close();
        // Lets any deferred work from the closed documents run while the services still exist.
        QCoreApplication::processEvents();
        TRVPropertyListDocument::setServices({});
        DomainWindowServices::shared() = {};
    }

    // The engine (made on first use from the tree's configuration) and a fresh window over it.
    DomainWindowController& open(TRVFileAccessUserDefaults::Configuration configuration) {
        // Each call builds a new engine, replacing any made before, from the given configuration.
        engine = TempTree::engine(std::move(configuration));
        // Assigning the new controller destroys the previous window, so earlier references to it
        // are no longer usable.
        window = TRVSingletonWindowController::initWithWindow<DomainWindowController>(nullptr);
        // Runs pending events so the window's first load has happened before a test inspects it.
        QCoreApplication::processEvents();
        return *window;
    }
    DomainWindowController& open() { return open(tree.configuration()); }

    // Names in arranged order, which reflects both the current filter and the sort.
    std::vector<std::string> arrangedNames() const {
        std::vector<std::string> names;
        DomainArrayController* rows = window->domainArrayController();
        for (int row = 0; row < static_cast<int>(rows->arrangedCount()); ++row)
            names.push_back(rows->arrangedObject(row)->domainName());
        return names;
    }
    int arrangedRowOf(const std::string& name) const {
        const auto names = arrangedNames();
        const auto at = std::find(names.begin(), names.end(), name);
        // Gives -1 when the filter hides the name or it is not listed.
        return at == names.end() ? -1 : static_cast<int>(at - names.begin());
    }
    void select(std::initializer_list<const char*> names) {
        std::vector<int> rows;
        for (const char* name : names)
            rows.push_back(arrangedRowOf(name));
        // A hidden name reaches selectArrangedRows as -1.
        window->selectArrangedRows(rows);
    }
    // Setting the field's text is enough to apply the filter. The tests need no further call.
    void filter(const QString& text) { window->searchField()->setText(text); }

    // An application bundle in the tree's Applications folder.
    fs::path makeApplication(const std::string& identifier, const std::string& name) {
        const fs::path bundle = tree.root() / "Applications" / (name + ".app");
        writePlist(bundle / "Contents" / "Info.plist",
                   dict({{"CFBundleIdentifier", PlistValue::string(identifier)},
                         {"CFBundleName", PlistValue::string(name)}}));
        // Refreshing the workspace makes the new bundle visible without building a new workspace.
        workspace->refresh();
        return bundle;
    }

    TempTree tree;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    std::unique_ptr<TRVWorkspace> workspace;
    ScriptedAlertPresenter alerts;
    TRVDocumentController documents;
    bool canAccessAllFiles = true;
    std::unique_ptr<DomainWindowController> window;
};

}  // namespace orv::test
