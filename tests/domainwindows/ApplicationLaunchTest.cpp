#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <map>

#include "../engine/EngineTestSupport.h"
#include "documents/AlertPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "domainwindows/AppGroupDomainWindowController.h"
#include "domainwindows/DomainArrayController.h"
#include "domainwindows/DomainInspectorController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/DomainWindowServices.h"
#include "domainwindows/FindWindowController.h"
#include "editor/TRVPropertyListWindowController.h"
#include "editor/ApplicationMenuActions.h"
#include "shell/ApplicationDelegate.h"

namespace orv {
namespace {

using namespace orv::test;

// The application as main() makes it, on a temporary tree.
class ApplicationLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerDomainWindowClasses();
        delegate = std::make_unique<ApplicationDelegate>();
        DomainWindowServices::useApplicationDelegate();
        delegate->setAlertPresenter(&alerts);
        delegate->setTerminator([this](int status) { exitStatus = status; });
        delegate->setSessionFile(tree.root() / "Session");
        delegate->setDomainWindowDelay(0);
        auto configuration = tree.configuration();
        configuration.observeFolders = true;
        delegate->setEngineConfiguration(configuration);
        writePlist(tree.userPrefs() / "com.example.alpha.plist", dict({{"a", PlistValue::integer(1)}}));
        writePlist(tree.userPrefs() / "com.example.beta.plist", dict({{"b", PlistValue::integer(2)}}));
        delegate->applicationWillFinishLaunching();
        delegate->documentController()->setAlertPresenter(&alerts);
        delegate->documentController()->setDraftsFolder(tree.root() / "Drafts");
    }
    void TearDown() override {
        if (DomainWindowController* list = DomainWindowController::existingController())
            if (list->window())
                list->window()->hide();
        for (TRVDocument* d : std::vector<TRVDocument*>(delegate->documentController()->documents()))
            d->close();
        QCoreApplication::processEvents();
        DomainWindowServices::shared() = {};
        delegate.reset();
        TRVFileAccessUserDefaults::releaseShared();
    }
    bool domainListShown() const {
        DomainWindowController* list = DomainWindowController::existingController();
        return list && list->isWindowVisible();
    }
    void settle(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    TempTree tree;
    ScriptedAlertPresenter alerts;
    std::unique_ptr<ApplicationDelegate> delegate;
    std::optional<int> exitStatus;
};

TEST_F(ApplicationLaunchTest, AnEmptyStartShowsTheDomainListWhichComesBackWithItsFilterAndSelection) {
    ASSERT_TRUE(ApplicationMenuActions::shared().showDomainWindow);
    EXPECT_TRUE(ApplicationMenuActions::shared().showDomainWindow->isEnabled());
    delegate->applicationDidFinishLaunching();
    settle([this] { return domainListShown(); });
    ASSERT_TRUE(domainListShown());
    DomainWindowController* list = DomainWindowController::existingController();
    EXPECT_EQ(list->preferenceDomainNames(), (std::vector<std::string>{"com.example.alpha", "com.example.beta"}));
    EXPECT_FALSE(exitStatus);

    // Find Preference Domain puts the keyboard into the filter.
    ApplicationMenuActions::shared().findPreferenceDomain->trigger();
    list->searchField()->setText("beta");
    list->selectArrangedRows({0});
    ASSERT_TRUE(delegate->writeSession());
    list->window()->hide();
    list->searchField()->clear();
    list->selectArrangedRows({});

    delegate->restoreSession();
    EXPECT_TRUE(list->isWindowVisible());
    EXPECT_EQ(list->searchField()->text(), "beta");
    EXPECT_EQ(list->indicatorStringForSelectedDomains(), "com.example.beta");

    // A file written by another program appears in the list through the folder watch.
    writePlist(tree.userPrefs() / "com.example.gamma.plist", dict({{"g", PlistValue::integer(3)}}));
    settle([list] { return list->isPresentingDomainWithName("com.example.gamma"); });
    EXPECT_TRUE(list->isPresentingDomainWithName("com.example.gamma"));
}

// Quit with every kind of window open, start again: the same windows come back in their states
// and places, through the session file alone.
TEST_F(ApplicationLaunchTest, EveryWindowComesBackAfterAQuitInItsStateAndPlace) {
    writePlist(tree.home() / "Library" / "Group Containers" / "group.example" / "Library" / "Preferences" /
                   "shared.plist",
               dict({{"s", PlistValue::string("red")}}));
    writePlist(tree.userPrefs() / "com.example.gamma.plist",
               dict({{"zeta", PlistValue::integer(1)}, {"alpha", PlistValue::string("red")}, {"mu", PlistValue::boolean(true)}}));
    delegate->applicationDidFinishLaunching();
    settle([this] { return domainListShown(); });
    ASSERT_TRUE(domainListShown());
    ApplicationMenuActions& app = ApplicationMenuActions::shared();

    DomainWindowController* list = DomainWindowController::existingController();
    list->searchField()->setText("example.");
    settle([list] { return list->preferenceDomainNames().size() == 3; });
    list->selectArrangedRows({1});
    ASSERT_EQ(list->indicatorStringForSelectedDomains(), "com.example.beta");
    app.showDomainInspector->trigger();
    DomainInspectorController* inspector = DomainInspectorController::existingController();
    ASSERT_TRUE(inspector && inspector->isWindowVisible());
    ASSERT_TRUE(inspector->inspectedDomain());
    app.showPreferenceFindWindow->trigger();
    FindWindowController* finder = FindWindowController::existingController();
    ASSERT_TRUE(finder && finder->isWindowVisible());
    finder->searchField()->setText("red");
    finder->find();
    settle([finder] { return !finder->isFindOperationRunning(); });
    const std::vector<TRVFindResultNode> results = finder->findResults();
    ASSERT_FALSE(results.empty());
    app.showApplicationGroupWindow->trigger();
    AppGroupDomainWindowController* groups = AppGroupDomainWindowController::existingController();
    ASSERT_TRUE(groups && groups->isWindowVisible());
    groups->setSelectionIndexPaths({{0, 0}});

    // Two documents: one sorted by its keys with the last key selected, one with a selection.
    TRVDocumentController* documents = delegate->documentController();
    TRVError error;
    auto* gamma = documents->openDocumentWithContentsOfURL(tree.userPrefs() / "com.example.gamma.plist", true, &error);
    auto* alpha = documents->openDocumentWithContentsOfURL(tree.userPrefs() / "com.example.alpha.plist", true, &error);
    ASSERT_TRUE(gamma && alpha) << error.description();
    auto* sorted = qobject_cast<TRVPropertyListWindowController*>(gamma->windowControllers().front());
    sorted->propertyListOutline()->header()->setSortIndicator(0, Qt::AscendingOrder);
    sorted->setSelectionIndexPath({0, 0});  // "zeta", shown last
    auto* plain = qobject_cast<TRVPropertyListWindowController*>(alpha->windowControllers().front());
    plain->setSelectionIndexPath({0, 0});

    // Every window somewhere else.
    std::map<QWidget*, QPoint> places;
    int step = 0;
    for (QWidget* window : {list->window(), inspector->window(), finder->window(), groups->window(), sorted->window(),
                            plain->window()}) {
        window->move(40 + 60 * step, 30 + 45 * step);
        ++step;
        places[window] = window->pos();
    }
    const std::map<std::string, QPoint> documentPlaces = {{"com.example.gamma.plist", sorted->window()->pos()},
                                                          {"com.example.alpha.plist", plain->window()->pos()}};

    app.quit->trigger();
    settle([this] { return exitStatus.has_value(); });
    ASSERT_EQ(exitStatus, 0);
    // What a new process would not have: no documents, the windows hidden and emptied, the places gone.
    for (TRVDocument* d : std::vector<TRVDocument*>(documents->documents()))
        d->close();
    list->searchField()->clear();
    list->selectArrangedRows({});
    finder->searchField()->setText("");
    finder->find();
    groups->setSelectionIndexPaths({});
    for (QWidget* window : {list->window(), inspector->window(), finder->window(), groups->window()}) {
        window->hide();
        window->move(0, 0);
    }
    QCoreApplication::processEvents();
    DomainWindowServices::shared() = {};
    delegate.reset();
    TRVFileAccessUserDefaults::releaseShared();

    delegate = std::make_unique<ApplicationDelegate>();
    DomainWindowServices::useApplicationDelegate();
    delegate->setAlertPresenter(&alerts);
    delegate->setTerminator([this](int status) { exitStatus = status; });
    delegate->setSessionFile(tree.root() / "Session");
    delegate->setDomainWindowDelay(0);
    delegate->setEngineConfiguration(tree.configuration());
    delegate->applicationWillFinishLaunching();
    delegate->documentController()->setAlertPresenter(&alerts);
    delegate->applicationDidFinishLaunching();
    settle([this] { return delegate->documentController()->documents().size() == 2; });
    // The start ends with a look at whether any document is open; let it happen while they are.
    QCoreApplication::processEvents();

    EXPECT_TRUE(list->isWindowVisible());
    EXPECT_EQ(list->searchField()->text(), "example.");
    EXPECT_EQ(list->indicatorStringForSelectedDomains(), "com.example.beta");
    EXPECT_EQ(list->window()->pos(), places[list->window()]);
    EXPECT_TRUE(inspector->isWindowVisible());
    EXPECT_EQ(inspector->window()->pos(), places[inspector->window()]);
    ASSERT_TRUE(inspector->inspectedDomain());
    EXPECT_EQ(inspector->inspectedDomain()->domainName(), "com.example.beta");
    EXPECT_TRUE(finder->isWindowVisible());
    EXPECT_EQ(finder->searchField()->text(), "red");
    EXPECT_EQ(finder->findResults(), results);
    EXPECT_EQ(finder->window()->pos(), places[finder->window()]);
    EXPECT_TRUE(groups->isWindowVisible());
    EXPECT_EQ(groups->selectionIndexPath(), (AppGroupDomainWindowController::IndexPath{0, 0}));
    EXPECT_EQ(groups->window()->pos(), places[groups->window()]);

    const auto& reopened = delegate->documentController()->documents();
    ASSERT_EQ(reopened.size(), 2u);
    for (TRVDocument* d : reopened) {
        auto* w = qobject_cast<TRVPropertyListWindowController*>(d->windowControllers().front());
        ASSERT_NE(w, nullptr);
        const bool isGamma = d->fileURL().filename() == "com.example.gamma.plist";
        EXPECT_EQ(w->propertyListSortOrder(), isGamma ? 1u : 0u) << d->fileURL();
        EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0})) << d->fileURL();
        EXPECT_TRUE(w->window()->isVisible());
        EXPECT_EQ(w->window()->pos(), documentPlaces.at(d->fileURL().filename().string())) << d->fileURL();
    }
    for (QWidget* window : {list->window(), inspector->window(), finder->window(), groups->window()})
        window->hide();
}

TEST_F(ApplicationLaunchTest, AStartWithAFileShowsNoDomainList) {
    const fs::path file = tree.root() / "kept.plist";
    writePlist(file, dict({{"k", PlistValue::boolean(true)}}));
    delegate->setFilesToOpen({file});
    delegate->applicationDidFinishLaunching();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(delegate->documentController()->documents().size(), 1u);
    EXPECT_FALSE(domainListShown());
}

}  // namespace
}  // namespace orv
