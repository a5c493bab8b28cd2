#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QDataStream>
#include <QLabel>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include "../editor/EditorTestSupport.h"
#include "DomainWindowTestSupport.h"
#include "domainwindows/AppGroupDomainNode.h"
#include "domainwindows/AppGroupDomainWindowController.h"

namespace orv {
namespace {

using namespace orv::test;
using IndexPath = AppGroupDomainWindowController::IndexPath;

TEST(AppGroupDomainNodeTest, KindsNamesDescriptionAndChildren) {
    AppGroupDomainNode group("G1.shared");
    EXPECT_FALSE(group.isRepresentingDomain());
    EXPECT_TRUE(group.isLeaf());
    EXPECT_EQ(group.name(), "G1.shared");
    EXPECT_EQ(group.description(), "<AppGroupDomainNode>: AppGroup G1.shared \n");
    EXPECT_EQ(group.addChildWithDomainName(""), nullptr);
    AppGroupDomainNode* first = group.addChildWithDomainName("com.a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->appGroupName(), "G1.shared");
    EXPECT_TRUE(first->isRepresentingDomain());
    EXPECT_TRUE(first->isLeaf());
    EXPECT_EQ(first->name(), "com.a");
    EXPECT_EQ(first->description(), "<AppGroupDomainNode>: AppGroup G1.shared , Domain com.a\n");
    group.addChildWithDomainName("com.b");
    group.addChildWithDomainName("com.a");
    EXPECT_FALSE(group.isLeaf());

    struct Case {
        std::string name;
        bool removed;
        std::vector<std::string> left;
    };
    for (const Case& c : std::vector<Case>{{"", false, {"com.a", "com.b", "com.a"}},
                                           {"com.x", false, {"com.a", "com.b", "com.a"}},
                                           {"com.a", true, {"com.b", "com.a"}},
                                           {"com.a", true, {"com.b"}},
                                           {"com.a", false, {"com.b"}}}) {
        EXPECT_EQ(group.removeChildWithDomainName(c.name), c.removed) << c.name;
        std::vector<std::string> left;
        for (const auto& child : group.children())
            left.push_back(child->name());
        EXPECT_EQ(left, c.left) << c.name;
    }
}

// Groups "group.Zed" (z), "Group.alpha" (one, Two), "group.Beta" (b1, b2); "empty.group" holds
// no property list and "bare.group" no preference folder at all.
class AppGroupWindowTest : public DomainWindowTest {
protected:
    void SetUp() override {
        DomainWindowTest::SetUp();
        for (const auto& [group, domain] : std::vector<std::pair<std::string, std::string>>{
                 {"group.Zed", "z"}, {"Group.alpha", "Two"}, {"Group.alpha", "one"}, {"group.Beta", "b2"},
                 {"group.Beta", "b1"}})
            makeDomain(group, domain);
        writeBytes(groupPrefs("empty.group") / "notes.txt", "not a property list");
        fs::create_directories(tree.home() / "Library" / "Group Containers" / "bare.group");
    }
    void TearDown() override {
        tester.reset();
        groups.reset();
        DomainWindowTest::TearDown();
    }

    fs::path groupPrefs(const std::string& group) const {
        return tree.home() / "Library" / "Group Containers" / group / "Library" / "Preferences";
    }
    fs::path domainFile(const std::string& group, const std::string& domain) const {
        return groupPrefs(group) / (domain + ".plist");
    }
    void makeDomain(const std::string& group, const std::string& domain) {
        writePlist(domainFile(group, domain), dict({{"k", PlistValue::integer(1)}}));
    }

    AppGroupDomainWindowController& openGroups() {
        if (!engine)
            engine = TempTree::engine(tree.configuration());
        tester.reset();
        groups = TRVSingletonWindowController::initWithWindow<AppGroupDomainWindowController>(nullptr);
        tester = std::make_unique<QAbstractItemModelTester>(groups->appGroupDomainController(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        return *groups;
    }

    // The tree as shown: a group's row, then its domains indented; "+" marks an expanded group.
    std::vector<std::string> shownRows() const {
        std::vector<std::string> rows;
        QAbstractItemModel* model = groups->appGroupDomainController();
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            rows.push_back((groups->appGroupOutline()->isExpanded(group) ? "+" : "") +
                           group.data().toString().toStdString());
            for (int d = 0; d < model->rowCount(group); ++d)
                rows.push_back("  " + model->index(d, 0, group).data().toString().toStdString());
        }
        return rows;
    }
    std::vector<fs::path> openedFiles() const {
        std::vector<fs::path> files;
        for (TRVDocument* document : documents.documents())
            files.push_back(document->fileURL());
        return files;
    }

    testing::ModelTesterFailures modelFailures;
    std::unique_ptr<AppGroupDomainWindowController> groups;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(AppGroupWindowTest, ListsGroupsWithFilesInCaseInsensitiveOrderAllExpanded) {
    AppGroupDomainWindowController& window = openGroups();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"+Group.alpha", "  one", "  Two", "+group.Beta", "  b1", "  b2",
                                                     "+group.Zed", "  z"}));
    ASSERT_EQ(window.appGroupDomains().size(), 3u);
    EXPECT_EQ(window.appGroupDomains()[1]->appGroupName(), "group.Beta");
    EXPECT_EQ(window.contentMessage(), "No object selected.");
    EXPECT_EQ(window.window()->objectName(), "AppGroupDomainWindow");

    // Refresh reads the folders again; the selected domain stays selected.
    makeDomain("Group.alpha", "Three");
    makeDomain("a.first", "f");
    window.setSelectionIndexPaths({{1, 0}});
    window.refreshAction()->trigger();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"+a.first", "  f", "+Group.alpha", "  one", "  Three", "  Two",
                                                     "+group.Beta", "  b1", "  b2", "+group.Zed", "  z"}));
    EXPECT_EQ(window.selectionIndexPath(), (IndexPath{2, 0}));
    EXPECT_EQ(window.indicatorStringForSelectedNodes(), "group.Beta");
}

TEST_F(AppGroupWindowTest, SelectionDecidesMessageDeletionAndOpenItem) {
    AppGroupDomainWindowController& window = openGroups();
    struct Case {
        std::vector<IndexPath> selection;
        QString message;
        bool canDelete;
        QString indicator;
    };
    const std::vector<Case> cases = {
        {{}, "No object selected.", false, ""},
        {{{0, 1}},
         "Double click to open: Settings in preference suite 'Two', user Jo Example, any computer, in private "
         "application group 'Group.alpha'.",
         true,
         "Group.alpha"},
        {{{2}}, "Sandbox-protected application group 'group.Zed'.", false, ""},
        {{{0}, {1, 1}}, "Multiple objects selected.", false, "group.Beta"},
        {{{1, 0}, {2, 0}}, "Multiple objects selected.", true, "<2 domains>"},
    };
    for (const Case& c : cases) {
        window.setSelectionIndexPaths(c.selection);
        const QString where = QString::number(c.selection.size()) + " " + c.message;
        EXPECT_EQ(window.contentMessage(), c.message);
        EXPECT_EQ(window.contentMessageField()->text(), c.message);
        EXPECT_EQ(window.canDeleteSelectedDomains(), c.canDelete) << where.toStdString();
        EXPECT_EQ(window.deleteItem()->isEnabled(), c.canDelete) << where.toStdString();
        EXPECT_EQ(window.touchBarEditButton()->text(), c.indicator) << where.toStdString();
        EXPECT_EQ(window.indicatorStringForSelectedNodes(), c.indicator);
        EXPECT_EQ(window.touchBarEditButton()->isEnabled(), !c.indicator.isEmpty()) << where.toStdString();
    }
}

TEST_F(AppGroupWindowTest, OpeningSkipsGroupsAndMissingFiles) {
    AppGroupDomainWindowController& window = openGroups();
    // A group with one of its domains: deletion is refused, opening opens the domain alone.
    window.setSelectionIndexPaths({{0}, {1, 1}});
    window.deleteSelectedDomains();
    EXPECT_TRUE(alerts.questions().empty());
    window.touchBarEditButton()->trigger();
    EXPECT_EQ(openedFiles(), std::vector<fs::path>{domainFile("group.Beta", "b2")});

    // Return in the tree opens too; a file gone since the last refresh is passed over quietly.
    fs::remove(domainFile("Group.alpha", "one"));
    window.setSelectionIndexPaths({{0, 0}, {2, 0}});
    QTest::keyClick(window.appGroupOutline(), Qt::Key_Return);
    EXPECT_EQ(openedFiles(), (std::vector<fs::path>{domainFile("group.Beta", "b2"), domainFile("group.Zed", "z")}));
    EXPECT_TRUE(alerts.questions().empty());
}

TEST_F(AppGroupWindowTest, AnsweringNoDeletesNothingAndKeepsTheTree) {
    AppGroupDomainWindowController& window = openGroups();
    window.setSelectionIndexPaths({{0, 0}, {1, 1}});
    makeDomain("a.later", "l");
    alerts.answer("No");
    window.deleteSelectedDomains();
    ASSERT_EQ(alerts.questions().size(), 1u);
    const AlertRequest& question = alerts.questions()[0];
    EXPECT_EQ(question.messageText, "Do you really like to delete the selected preference settings?");
    EXPECT_EQ(question.informativeText,
              "This cannot be undone. You are about to remove 2 preference suites. The settings will be reset to "
              "factory default values for all applications using the affected shared application groups.");
    EXPECT_EQ(question.buttons, (QStringList{"No", "Yes"}));
    EXPECT_EQ(question.defaultButton, 0);
    EXPECT_EQ(question.window, window.window());
    EXPECT_TRUE(fs::exists(domainFile("Group.alpha", "one")));
    EXPECT_TRUE(fs::exists(domainFile("group.Beta", "b2")));
    EXPECT_EQ(shownRows().front(), "+Group.alpha");  // not read again

    window.setSelectionIndexPaths({{2, 0}});
    window.deleteSelectedDomains();  // nothing queued: Escape, which is "No"
    EXPECT_EQ(alerts.questions().back().informativeText,
              "This cannot be undone. You are about to remove one preference suite. The settings will be reset to "
              "factory default values for all applications using the affected shared application groups.");
    EXPECT_EQ(alerts.unexpectedQuestions(), 1);
    EXPECT_TRUE(fs::exists(domainFile("group.Zed", "z")));
}

TEST_F(AppGroupWindowTest, YesDeletesInSelectionOrderAndStopsAtTheFirstFailure) {
    // "b1" cannot be removed: a folder that is not empty stands where its file was.
    fs::remove(domainFile("group.Beta", "b1"));
    writeBytes(domainFile("group.Beta", "b1") / "inside", "x");
    AppGroupDomainWindowController& window = openGroups();
    window.setSelectionIndexPaths({{2, 0}, {1, 0}, {0, 1}});
    alerts.answer("Yes");
    alerts.answer("OK");
    window.deleteSelectedDomains();
    EXPECT_FALSE(fs::exists(domainFile("group.Zed", "z")));
    EXPECT_TRUE(fs::exists(domainFile("group.Beta", "b1")));
    EXPECT_TRUE(fs::exists(domainFile("Group.alpha", "Two")));
    ASSERT_EQ(alerts.questions().size(), 2u);
    const AlertRequest& failure = alerts.questions()[1];
    EXPECT_EQ(failure.messageText, "\u201C" "b1.plist\u201D couldn\u2019t be removed (Is a directory).");
    EXPECT_TRUE(failure.informativeText.contains(QString::fromStdString(groupPrefs("group.Beta").string())));
    EXPECT_TRUE(failure.informativeText.contains("selected after it were not deleted"));
    EXPECT_EQ(failure.buttons, QStringList{"OK"});
    EXPECT_EQ(failure.window, window.window());
    // Read again: the emptied group is gone, what stayed is still selected.
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"+Group.alpha", "  one", "  Two", "+group.Beta", "  b1", "  b2"}));
    EXPECT_EQ(window.contentMessage(), "Multiple objects selected.");

    alerts.answer("Yes");
    window.setSelectionIndexPaths({{0, 0}, {1, 1}});
    window.deleteSelectedDomains();
    EXPECT_EQ(alerts.questions().size(), 3u);  // nothing went wrong to report
    EXPECT_FALSE(fs::exists(domainFile("Group.alpha", "one")));
    EXPECT_FALSE(fs::exists(domainFile("group.Beta", "b2")));
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"+Group.alpha", "  Two", "+group.Beta", "  b1"}));
    EXPECT_EQ(window.contentMessage(), "No object selected.");
}

TEST_F(AppGroupWindowTest, RestorableStateComesBackThroughTheSessionFile) {
    AppGroupDomainWindowController& first = openGroups();
    first.setSelectionIndexPaths({{2, 0}, {1, 1}});
    QVariantMap state;
    first.encodeRestorableState(state);
    EXPECT_TRUE(state.contains("WindowFrame"));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << state;
    }
    QVariantMap read;
    QDataStream in(bytes);
    in >> read;

    AppGroupDomainWindowController& again = openGroups();
    again.restoreState(read);
    EXPECT_EQ(again.selectionIndexPath(), (IndexPath{1, 1}));
    EXPECT_EQ(again.contentMessage(),
              "Double click to open: Settings in preference suite 'b2', user Jo Example, any computer, in private "
              "application group 'group.Beta'.");

    // Values that are no index path of this tree leave the selection alone; an empty one clears it.
    for (const QVariant& value : {QVariant(QStringLiteral("1.1")), QVariant(QVariantList{99}),
                                  QVariant(QVariantList{1, 7}), QVariant(QVariantList{QStringLiteral("0")}),
                                  QVariant(QVariantList{0, 0, 0}), QVariant()}) {
        state.insert("SelectionIndexPath", value);
        again.restoreState(state);
        EXPECT_EQ(again.selectionIndexPath(), (IndexPath{1, 1})) << value.toString().toStdString();
    }
    state.insert("SelectionIndexPath", QVariantList{});
    again.restoreState(state);
    EXPECT_EQ(again.selectionIndexPath(), std::nullopt);
    QVariantMap none;
    again.encodeRestorableState(none);
    EXPECT_EQ(none.value("SelectionIndexPath"), QVariant(QVariantList{}));
}

TEST_F(AppGroupWindowTest, ToolbarItemsAndRegistration) {
    AppGroupDomainWindowController& window = openGroups();
    EXPECT_EQ(AppGroupDomainWindowController::defaultItemIdentifiers(),
              (QStringList{"com.veltran.orvendal.appgroupwindow.delete", "com.veltran.orvendal.appgroupwindow.open"}));
    EXPECT_EQ(window.makeItemForIdentifier("com.veltran.orvendal.appgroupwindow.share"), nullptr);
    EXPECT_EQ(window.makeItemForIdentifier("com.veltran.orvendal.domainwindow.open"), nullptr);
    QStringList shown;
    for (QAction* item : window.toolBar()->actions())
        shown << item->objectName();
    EXPECT_EQ(shown, AppGroupDomainWindowController::defaultItemIdentifiers());
    EXPECT_FALSE(window.deleteItem()->isEnabled());
    EXPECT_FALSE(window.touchBarEditButton()->isEnabled());

    registerDomainWindowClasses();
    EXPECT_TRUE(TRVSingletonWindowController::isWindowClassRegistered("AppGroupDomainWindowController"));
    EXPECT_EQ(AppGroupDomainWindowController::windowRestorationIdentifier(), "AppGroupDomainWindow");
}

}  // namespace
}  // namespace orv
