#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include "../engine/EngineTestSupport.h"
#include "documents/AlertPresenter.h"
#include "documents/TRVDocument.h"
#include "documents/TRVDocumentController.h"
#include "domainwindows/DomainArrayController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/DomainWindowServices.h"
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
