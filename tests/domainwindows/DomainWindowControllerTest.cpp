/*
 * Tests the preference domain list window against a fixture tree holding files in the user,
 * ByHost, all-users and container scopes. Each test first calls open() from DomainWindowTest, so
 * the engine and DomainWindowController are built after the fixture files exist. The helpers
 * select and filter work on arranged rows, so a domain can only be selected while the current
 * filter shows it. Every question the window asks is answered from the queue in alerts, which must
 * be filled before the action that asks. The tests cover listing, filtering, selection, list
 * upkeep, deletion, opening, application drops, restorable state and the toolbar.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QUrl>

#include "DomainWindowTestSupport.h"
#include "platform/Log.h"

namespace orv {
namespace {

using namespace orv::test;

// user: alpha, com.Zeta, NSGlobalDomain, broken (no property list), the container's domain;
// ByHost: alpha, beta (another computer's gamma is not listed); all users: Delta, alpha.
class DomainListTest : public DomainWindowTest {
protected:
    void SetUp() override {
        DomainWindowTest::SetUp();
        writePlist(tree.userPrefs() / "alpha.plist", dict({{"a", PlistValue::integer(1)}, {"b", PlistValue::integer(2)}}));
        writePlist(tree.userPrefs() / "com.Zeta.plist", dict({{"z", PlistValue::boolean(true)}}));
        writePlist(tree.userPrefs() / ".GlobalPreferences.plist", dict({{"AppleLocale", PlistValue::string("en_GB")}}));
        // The bytes start like a binary property list but stop short, so the domain is listed
        // while its only file cannot be read. Later tests rely on this for the unreadable-file
        // report and the failed open.
        writeBytes(tree.userPrefs() / "broken.plist", "bplist00\x01\x02");
        writePlist(tree.byHost() / (std::string("alpha.") + kHost + ".plist"), dict({{"h", PlistValue::integer(3)}}));
        writePlist(tree.byHost() / (std::string("beta.") + kHost + ".plist"), dict({{"h", PlistValue::integer(4)}}));
        // gamma's file carries kOtherHost, so it must not add a row. The expected total of 7
        // depends on this.
        writePlist(tree.byHost() / (std::string("gamma.") + kOtherHost + ".plist"), dict({{"h", PlistValue::integer(5)}}));
        writePlist(tree.systemPrefs() / "Delta.plist", dict({{"d", PlistValue::integer(6)}}));
        writePlist(tree.systemPrefs() / "alpha.plist", dict({{"s", PlistValue::integer(7)}}));
        writePlist(tree.container("com.example.box") / "com.example.box.plist", dict({{"c", PlistValue::integer(8)}}));
        // Registers the bundle for com.example.box. Its name, Sandbox Box, fills that row's
        // application column and is the only text the case-blind filter test can match.
        makeApplication("com.example.box", "Sandbox Box");
    }
};

// Seven names come from four user files, one container domain, beta from ByHost and Delta from all
// users. alpha appears in three scopes but counts once.
TEST_F(DomainListTest, ListsEveryScopeOnceSortedWithoutCaseWithItsStatusLine) {
    // The container's domain has a file outside its container too: it is listed once.
    writePlist(tree.userPrefs() / "com.example.box.plist", dict({{"old", PlistValue::integer(0)}}));
    DomainWindowController& list = open();
    // Comparison ignores case, so com.example.box (e before z) comes before com.Zeta, and
    // NSGlobalDomain (from .GlobalPreferences.plist) sorts last.
    EXPECT_EQ(arrangedNames(), (std::vector<std::string>{"alpha", "beta", "broken", "com.example.box", "com.Zeta",
                                                         "Delta", "NSGlobalDomain"}));
    DomainArrayController* rows = list.domainArrayController();
    EXPECT_EQ(rows->data(rows->index(3, DomainArrayController::ApplicationColumn), Qt::DisplayRole).toString(),
              "Sandbox Box");
    // Row 6 is NSGlobalDomain, whose application column shows the all-applications label instead
    // of a bundle name.
    EXPECT_EQ(rows->data(rows->index(6, DomainArrayController::ApplicationColumn), Qt::DisplayRole).toString(),
              "- All Applications -");
    EXPECT_EQ(list.statusMessage(), "7 preference domains for user Jo Example on computer Studio. Double-click to open.");
    // The label found by its object name must show the same text the controller reports.
    EXPECT_EQ(list.window()->findChild<QLabel*>("statusMessage")->text(), list.statusMessage());
    // The fixture's canAccessAllFiles is true, so the privacy bar stays hidden.
    EXPECT_FALSE(list.privacyBar()->isVisibleTo(list.window()));
}

TEST_F(DomainListTest, FilterKeepsNameOrApplicationMatchesAndTheSelection) {
    DomainWindowController& list = open();
    select({"com.example.box"});
    EXPECT_EQ(list.indicatorStringForSelectedDomains(), "com.example.box");
    // Only the application's name holds the text, in another case.
    filter("sandbox BOX");
    EXPECT_EQ(arrangedNames(), std::vector<std::string>{"com.example.box"});
    // While a filter is active the status line changes to the "N of M available" form. Here 1 of
    // the 7 rows matches.
    EXPECT_EQ(list.statusMessage(),
              "1 of 7 available domains for user Jo Example on computer Studio. Double-click to open.");
    // The selected row is still visible, so the selection survives the filter.
    EXPECT_EQ(list.indicatorStringForSelectedDomains(), "com.example.box");

    // No name or application of com.example.box contains alpha, so this filter hides the selected
    // row.
    filter("ALPHA");
    EXPECT_EQ(arrangedNames(), std::vector<std::string>{"alpha"});
    filter("nothing like it");
    EXPECT_TRUE(arrangedNames().empty());
    // The empty-result label is a child of the table's viewport and is looked up by its object
    // name.
    auto* empty = list.domainTable()->viewport()->findChild<QLabel*>("emptyFilterResult");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(list.window()));
    EXPECT_EQ(empty->text(), "No domain matches \u201Cnothing like it\u201D.");

    filter("");
    EXPECT_EQ(arrangedNames().size(), 7u);
    EXPECT_FALSE(empty->isVisibleTo(list.window()));
    // A selected row that a filter hid is no longer selected.
    EXPECT_EQ(list.indicatorStringForSelectedDomains(), "");
    select({"alpha", "beta", "Delta"});
    // More than one selected row is shown as a count in angle brackets and not as names.
    EXPECT_EQ(list.indicatorStringForSelectedDomains(), "<3 domains>");
}

TEST_F(DomainListTest, SortedPositionsAndListMaintenance) {
    DomainWindowController& list = open();
    struct Case {
        std::string name;
        std::size_t index;
        bool exact;
    };
    // Each case gives the sorted position a name would take and whether a presented name equals it
    // ignoring case. For example, aa sorts before alpha (0, not exact), d sorts before Delta (5,
    // not exact), and zzz lands past the end at 7, the row count.
    for (const Case& c : std::vector<Case>{{"ALPHA", 0, true},
                                           {"aa", 0, false},
                                           {"com.zeta", 4, true},
                                           {"d", 5, false},
                                           {"zzz", 7, false}}) {
        // The flag starts as the opposite of the expected value, so the check proves the call
        // writes it.
        bool exact = !c.exact;
        EXPECT_EQ(list.indexForPreferenceDomainWithName(c.name, &exact), c.index) << c.name;
        EXPECT_EQ(exact, c.exact) << c.name;
    }
    bool untouched = true;
    // An empty name gives kNSNotFound and leaves the flag as it was.
    EXPECT_EQ(list.indexForPreferenceDomainWithName("", &untouched), kNSNotFound);
    EXPECT_TRUE(untouched);

    // LogCapture gathers the log lines written while it exists. The duplicate add below must log
    // exactly one warning.
    LogCapture log;
    list.addPresentationForDomainWithName("alpha");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"DomainWindowController: ignoring attempt to add preference "
                                                    "domain 'alpha' because we are already presenting it."});
    list.addPresentationForDomainWithName("Charlie");
    // The empty name is ignored, so Charlie is the only addition: 7 plus 1 gives 8 names.
    list.addPresentationForDomainWithName("");
    // Charlie sorts between broken and com.example.box because ch comes before co when case is
    // ignored.
    EXPECT_EQ(list.preferenceDomainNames(),
              (std::vector<std::string>{"alpha", "beta", "broken", "Charlie", "com.example.box", "com.Zeta", "Delta",
                                        "NSGlobalDomain"}));
    list.removePresentationForDomainWithName("charlie");  // another spelling is not this domain
    EXPECT_TRUE(list.isPresentingDomainWithName("Charlie"));
    // ... but a domain of its own, listed next to it and removed on its own.
    list.addPresentationForDomainWithName("charlie");
    // Spellings that tie when case is ignored stay separate entries. Among themselves they fall in
    // plain byte order, uppercase first, at positions 3 to 5 of the 10 names (7 plus 3).
    list.addPresentationForDomainWithName("CHARLIE");
    const std::vector<std::string> names = list.preferenceDomainNames();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.begin() + 6),
              (std::vector<std::string>{"CHARLIE", "Charlie", "charlie"}));
    list.removePresentationForDomainWithName("charlie");
    list.removePresentationForDomainWithName("CHARLIE");
    list.removePresentationForDomainWithName("Charlie");
    EXPECT_FALSE(list.isPresentingDomainWithName("Charlie"));
    // After the three removals the list is back to the fixture's 7 domains.
    EXPECT_EQ(list.preferenceDomainCount(), 7u);
}

TEST_F(DomainListTest, FollowsFileChangesAndKeepsDomainsWithFilesLeft) {
    DomainWindowController& list = open();
    filter("e");  // the new row must also find its place among the filtered ones
    select({"beta"});
    // Posts a change notice as the engine would, with the engine as sender. The two flags give the
    // scope of the changed file.
    auto report = [&](const std::string& domain, const fs::path& url, bool anyUser, bool anyHost) {
        UserDefaultsDidChange change;
        change.domain = domain;
        change.url = url;
        change.anyUserScope = anyUser;
        change.anyHostScope = anyHost;
        NotificationCenter::defaultCenter().post(change, engine.get());
    };
    writePlist(tree.userPrefs() / "Echo.plist", dict({{"e", PlistValue::integer(1)}}));
    report("Echo", tree.userPrefs() / "Echo.plist", false, true);
    // The same report arrives twice and must still add only one row.
    report("Echo", tree.userPrefs() / "Echo.plist", false, true);
    // Filter e shows beta, broken, com.example.box, com.Zeta and Delta. Echo is inserted at its
    // sorted place among them, making 6 visible of 8.
    EXPECT_EQ(arrangedNames(),
              (std::vector<std::string>{"beta", "broken", "com.example.box", "com.Zeta", "Delta", "Echo"}));
    EXPECT_EQ(list.preferenceDomainCount(), 8u);
    // Inserting a row must not move the selection off beta.
    EXPECT_EQ(list.indicatorStringForSelectedDomains(), "beta");
    EXPECT_EQ(list.statusMessage(),
              "6 of 8 available domains for user Jo Example on computer Studio. Double-click to open.");

    // alpha loses its user file but keeps its ByHost and all-users files.
    fs::remove(tree.userPrefs() / "alpha.plist");
    // Only alpha's user file is gone. Its ByHost and all-users files keep the domain listed.
    report("alpha", tree.userPrefs() / "alpha.plist", false, true);
    EXPECT_TRUE(list.isPresentingDomainWithName("alpha"));

    // Delta loses its only file while the inspector shows it: the row goes, the panel empties.
    filter("");
    select({"Delta"});
    // The inspector is a single shared controller, reached through existingController, and shows
    // the selected domain.
    list.openDomainInspector();
    DomainInspectorController* inspector = DomainInspectorController::existingController();
    ASSERT_NE(inspector, nullptr);
    ASSERT_TRUE(inspector->inspectedDomain());
    EXPECT_EQ(inspector->inspectedDomain()->domainName(), "Delta");
    fs::remove(tree.systemPrefs() / "Delta.plist");
    // This was Delta's only file, so the report drops the row. It also clears the inspector, which
    // held that domain.
    report("Delta", tree.systemPrefs() / "Delta.plist", true, false);
    EXPECT_FALSE(list.isPresentingDomainWithName("Delta"));
    EXPECT_EQ(inspector->inspectedDomain(), nullptr);
    EXPECT_TRUE(inspector->fileDescriptions().empty());
}

TEST_F(DomainListTest, DeletionRuleForTheGlobalDomainAndSandboxedRuns) {
    DomainWindowController& list = open();
    EXPECT_FALSE(list.canDeleteSelectedDomains());  // nothing selected
    select({"alpha", "NSGlobalDomain"});
    // A selection that includes NSGlobalDomain cannot be deleted by default, even alongside a
    // deletable domain.
    EXPECT_FALSE(list.canDeleteSelectedDomains());
    ASSERT_NE(list.deleteAction(), nullptr);
    EXPECT_FALSE(list.deleteAction()->isEnabled());
    // Any value lifts the rule, false too.
    writePlist(tree.userPrefs() / (std::string(kApplicationBundleIdentifier) + ".plist"),
               dict({{"AllowGlobalDomainDeletion", PlistValue::boolean(false)}}));
    // A fresh open() rebuilds the engine and window so the new application default is read. From
    // here the checks go through window, which holds the controller made by this call.
    open();
    select({"alpha", "NSGlobalDomain"});
    EXPECT_TRUE(window->canDeleteSelectedDomains());
    EXPECT_TRUE(window->deleteAction()->isEnabled());

    // Without authorised writes (a sandbox), a domain with all-users values cannot go.
    auto sandboxed = tree.configuration();
    // The configuration reports a sandbox, so writes needing authorisation are not available.
    sandboxed.isRunningInSandbox = [] { return true; };
    open(sandboxed);
    // alpha has an all-users file, so any selection containing it is refused. beta and com.Zeta
    // have only the user's own files.
    select({"beta", "alpha"});
    EXPECT_FALSE(window->canDeleteSelectedDomains());
    select({"beta", "com.Zeta"});
    EXPECT_TRUE(window->canDeleteSelectedDomains());
}

TEST_F(DomainListTest, DeletionAsksFirstAndRemovesEveryScope) {
    DomainWindowController& list = open();
    select({"alpha", "beta"});
    // The first question gets No, so nothing may be removed.
    alerts.answer("No");
    list.deleteSelectedDomains();
    ASSERT_EQ(alerts.questions().size(), 1u);
    const AlertRequest& question = alerts.questions()[0];
    EXPECT_EQ(question.messageText, "Do you really like to delete the selected preference domains?");
    // Five settings: alpha has a and b in its user file, h in ByHost and s in all users (4), and
    // beta has h (1).
    EXPECT_EQ(question.informativeText,
              "This cannot be undone. You are about to remove 5 preference settings in 2 domains. The affected "
              "applications will be reset to factory default values.");
    EXPECT_EQ(question.buttons, (QStringList{"No", "Yes"}));
    // Default button index 0 is No, the first of the two buttons.
    EXPECT_EQ(question.defaultButton, 0);
    const std::vector<fs::path> files = {tree.userPrefs() / "alpha.plist",
                                         tree.byHost() / (std::string("alpha.") + kHost + ".plist"),
                                         tree.systemPrefs() / "alpha.plist",
                                         tree.byHost() / (std::string("beta.") + kHost + ".plist")};
    for (const fs::path& file : files)
        EXPECT_TRUE(fs::exists(file)) << file;

    alerts.answer("Yes");
    list.deleteSelectedDomains();
    for (const fs::path& file : files)
        EXPECT_FALSE(fs::exists(file)) << file;
    // Only the two confirmations were asked. A failed removal would have added a report.
    EXPECT_EQ(alerts.questions().size(), 2u);  // nothing went wrong to report
    EXPECT_TRUE(fs::exists(tree.userPrefs() / "com.Zeta.plist"));

    select({"com.Zeta"});
    list.deleteSelectedDomains();
    // com.Zeta has a single key, z, so the text switches to the singular wording.
    EXPECT_EQ(alerts.questions().back().informativeText,
              "This cannot be undone. You are about to remove one preference setting in one domain. The affected "
              "applications will be reset to factory default values.");
    EXPECT_EQ(alerts.unexpectedQuestions(), 1);  // no answer queued: the escape button, No
    EXPECT_TRUE(fs::exists(tree.userPrefs() / "com.Zeta.plist"));
}

TEST_F(DomainListTest, RefusedAuthorisationAndUnreadableFilesAreReportedAndKept) {
    auto configuration = tree.configuration();
    const fs::path system = tree.systemPrefs() / "alpha.plist";
    // The all-users file refuses the plain write, and no administrator can be asked.
    configuration.writeFile = [system](const fs::path& p, std::string_view bytes) {
        if (p == system)
            return FileResult{false, EACCES, "Permission denied", {}};
        return writeFileAtomically(p, bytes);
    };
    configuration.removeFile = [system](const fs::path& p) {
        if (p == system)
            return FileResult{false, EACCES, "Permission denied", {}};
        std::error_code ec;
        fs::remove(p, ec);
        // The result counts as success only when removal set no error code. A missing file leaves
        // ec empty.
        return FileResult{!ec, ec.value(), ec.message(), {}};
    };
    // An empty factory result means no privileged writer exists, so the refused file cannot be
    // retried with elevation.
    configuration.makePrivilegedFileWriter = [] { return std::unique_ptr<TRVPrivilegedFileWriter>(); };
    // The all-users file's bytes before deletion, used to prove it was left untouched.
    const std::string before = readBytes(system);
    DomainWindowController& list = open(configuration);
    select({"alpha", "broken"});
    // One Yes for the confirmation, then one OK for each of the two per-domain failure reports.
    alerts.answer("Yes");
    alerts.answer("OK");
    alerts.answer("OK");
    list.deleteSelectedDomains();
    ASSERT_EQ(alerts.questions().size(), 3u);
    EXPECT_EQ(alerts.questions()[1].messageText, "The preference domain alpha was not deleted completely.");
    // alpha's report names the path of the file that was refused.
    EXPECT_TRUE(alerts.questions()[1].informativeText.contains(QString::fromStdString(system.string())));
    EXPECT_EQ(alerts.questions()[2].messageText, "The preference domain broken was not deleted completely.");
    EXPECT_TRUE(alerts.questions()[2].informativeText.contains("could not be read"));
    // The user's own files of alpha are gone; the refused one and the unreadable one are as they were.
    EXPECT_FALSE(fs::exists(tree.userPrefs() / "alpha.plist"));
    EXPECT_EQ(readBytes(system), before);
    EXPECT_EQ(readBytes(tree.userPrefs() / "broken.plist"), std::string("bplist00\x01\x02"));
    // Nothing of the refused scope waits to be written later.
    EXPECT_TRUE(engine->synchronize());
    EXPECT_EQ(readBytes(system), before);
}

TEST_F(DomainListTest, OpeningGivesOneDocumentPerFileAndShowsWhyAFileDidNotOpen) {
    DomainWindowController& list = open();
    select({"alpha"});
    list.openSelectedDomains();
    // alpha has a user, a ByHost and an all-users file, and each opens as its own document.
    EXPECT_EQ(documents.documents().size(), 3u);
    EXPECT_TRUE(alerts.questions().empty());

    select({"broken"});
    alerts.answer("OK");
    list.openSelectedDomains();
    // broken's file cannot be read, so no document is added and one alert explains why.
    EXPECT_EQ(documents.documents().size(), 3u);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].messageText.contains("broken.plist") ||
                alerts.questions()[0].informativeText.contains("broken.plist"));
    // The alert is attached to the list's window.
    EXPECT_EQ(alerts.questions()[0].window, list.window());
}

TEST_F(DomainListTest, DroppingOneApplicationFiltersTheList) {
    DomainWindowController& list = open();
    TRVFileIconDropView* drop = list.fileDropView();
    const fs::path box = tree.root() / "Applications" / "Sandbox Box.app";
    const fs::path other = makeApplication("com.example.other", "Other");
    // A desktop entry named after com.Zeta, used as a second kind of dropped application.
    const fs::path desktop = tree.root() / "share" / "applications" / "com.Zeta.desktop";
    writeBytes(desktop, "[Desktop Entry]\nType=Application\nName=Zeta\nExec=zeta\n");
    auto url = [](const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); };

    // Two applications at once, or a file that is not an application, are refused. The image and
    // the list stay as they were.
    EXPECT_FALSE(drop->acceptFileURLs({url(box), url(other)}));
    EXPECT_FALSE(drop->acceptFileURLs({url(tree.userPrefs() / "alpha.plist")}));
    EXPECT_FALSE(drop->hasImage());
    EXPECT_EQ(arrangedNames().size(), 7u);

    EXPECT_TRUE(drop->acceptFileURLs({url(box)}));
    // Accepting one application puts its bundle identifier into the search field. The filter then
    // reduces the list to that domain.
    EXPECT_EQ(list.searchField()->text(), "com.example.box");
    EXPECT_EQ(arrangedNames(), std::vector<std::string>{"com.example.box"});
    EXPECT_TRUE(drop->hasImage());

    EXPECT_TRUE(drop->acceptFileURLs({url(desktop)}));
    // The desktop entry is accepted too, and the list is filtered to com.Zeta, the name its file
    // carries.
    EXPECT_EQ(arrangedNames(), std::vector<std::string>{"com.Zeta"});
    // Typing clears the dropped application's image.
    filter("a");
    EXPECT_FALSE(drop->hasImage());
}

TEST_F(DomainListTest, RestorableStateKeepsFilterAndSelection) {
    DomainWindowController& list = open();
    // The descending order makes the arranged row differ from the position in the sorted name
    // list. The stored index is the arranged row.
    list.domainTable()->sortByColumn(DomainArrayController::NameColumn, Qt::DescendingOrder);
    filter("a");
    select({"Delta"});
    QVariantMap state;
    list.encodeRestorableState(state);
    EXPECT_EQ(state.value("SearchString").toString(), "a");
    // With filter a and names descending, NSGlobalDomain comes first and Delta second, so the
    // stored index is 1.
    EXPECT_EQ(state.value("SelectionIndex").toULongLong(), static_cast<qulonglong>(arrangedRowOf("Delta")));

    DomainWindowController& again = open();
    // Restoring must bring back both the search text and the selected domain.
    again.restoreState(state);
    EXPECT_EQ(again.searchField()->text(), "a");
    EXPECT_EQ(again.indicatorStringForSelectedDomains(), "Delta");

    DomainWindowController& third = open();
    // An index past every row and a null search string restore to an empty field with nothing
    // selected.
    state.insert("SelectionIndex", 99);
    state.insert("SearchString", QVariant());
    third.restoreState(state);
    EXPECT_EQ(third.searchField()->text(), "");
    EXPECT_FALSE(third.canOpenSelectedDomains());

    QVariantMap none;
    third.encodeRestorableState(none);
    // With nothing selected, encoding stores kNSNotFound as the index.
    EXPECT_EQ(none.value("SelectionIndex").toULongLong(), kNSNotFound);
}

TEST_F(DomainListTest, ToolbarItemsAndThePrivacyMessage) {
    // The services lambda reads this flag when the window is built, so it must be set before
    // open().
    canAccessAllFiles = false;
    DomainWindowController& list = open();
    EXPECT_TRUE(list.privacyBar()->isVisibleTo(list.window()));
    // The message takes its application name from the services set up in the fixture.
    EXPECT_EQ(list.privacyMessage()->text(), "Orvendal cannot access all files. The list may be incomplete.");

    EXPECT_EQ(DomainWindowController::defaultItemIdentifiers(),
              (QStringList{"com.veltran.orvendal.domainwindow.newdomain", "com.veltran.orvendal.domainwindow.delete",
                           "com.veltran.orvendal.domainwindow.getinfo", "com.veltran.orvendal.domainwindow.search",
                           "com.veltran.orvendal.domainwindow.open"}));
    // Identifiers outside the window's own set produce no toolbar item.
    EXPECT_EQ(list.makeItemForIdentifier("com.veltran.orvendal.domainwindow.share"), nullptr);
    EXPECT_EQ(list.makeItemForIdentifier("com.example.open"), nullptr);
    QAction* openItem = nullptr;
    // The open item is found by its identifier, which toolbar actions carry as their object name.
    for (QAction* item : list.toolBar()->actions())
        if (item->objectName() == "com.veltran.orvendal.domainwindow.open")
            openItem = item;
    ASSERT_NE(openItem, nullptr);
    EXPECT_FALSE(openItem->isEnabled());
    select({"alpha", "beta"});
    EXPECT_TRUE(openItem->isEnabled());
    // With a selection, the open item is enabled and its text follows the selection indicator
    // string.
    EXPECT_EQ(openItem->text(), "<2 domains>");
}

}  // namespace
}  // namespace orv
