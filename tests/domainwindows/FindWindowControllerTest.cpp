/*
 * Tests the window that searches every preference domain for text in keys and values. SetUp writes
 * three domains, builds the engine and then the FindWindowController. Results form a tree of
 * TRVFindResultNode: one node per matching domain, with a child for each matching entry that
 * carries the entry's file. search() sets the text, runs find() and returns the result message.
 * The last test checks that the command-line tool prints the same entries and message for a copied
 * sample tree.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QTreeView>

#include "DomainWindowTestSupport.h"
#include "documents/TRVPropertyListDocument.h"
#include "domainwindows/FindWindowController.h"
#include "editor/FindPasteboard.h"

namespace orv {
namespace {

using namespace orv::test;

class FindWindowTest : public DomainWindowTest {
protected:
    void SetUp() override {
        DomainWindowTest::SetUp();
        // The shared find text is emptied so a later check can show that a search writes to it.
        FindPasteboard::general().setString(QString());
        writePlist(tree.userPrefs() / "com.example.one.plist",
                   dict({{"Color", PlistValue::string("red")}, {"Size", PlistValue::integer(12)}}));
        // For red, one domain matches by value (Color), two by key (RedEye) and by value (Dark
        // red), and three not at all: 3 entries in 2 domains.
        writePlist(tree.userPrefs() / "com.example.two.plist",
                   dict({{"RedEye", PlistValue::boolean(true)}, {"Tint", PlistValue::string("Dark red")}}));
        writePlist(tree.systemPrefs() / "com.example.three.plist", dict({{"Other", PlistValue::string("blue")}}));
        engine = TempTree::engine(tree.configuration());
        finder = TRVSingletonWindowController::initWithWindow<FindWindowController>(nullptr);
    }
    void TearDown() override {
        finder.reset();
        DomainWindowTest::TearDown();
    }
    QString search(const QString& text) {
        finder->searchField()->setText(text);
        finder->find();
        return finder->resultMessage()->text();
    }
    std::unique_ptr<FindWindowController> finder;
};

TEST_F(FindWindowTest, ResultsByDomainWithTheirMessages) {
    // An empty search gives an empty message and no results.
    EXPECT_EQ(search(""), "");
    EXPECT_TRUE(finder->findResults().empty());

    EXPECT_EQ(search("red"), "Found 3 entries in 2 preference domains:");
    const auto& results = finder->findResults();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].keyDescription, "com.example.one");
    // A domain node has no file of its own and reports its count as text, singular for one.
    EXPECT_EQ(results[0].valueDescription, "one match");
    EXPECT_FALSE(results[0].associatedURL);
    ASSERT_TRUE(results[0].children);
    EXPECT_EQ((*results[0].children)[0].keyDescription, "Color");
    EXPECT_EQ((*results[0].children)[0].associatedURL, tree.userPrefs() / "com.example.one.plist");
    EXPECT_EQ(results[1].valueDescription, "2 matches");
    EXPECT_EQ((*results[1].children)[0].keyDescription, "RedEye");
    // The boolean true value is described as 1.
    EXPECT_EQ((*results[1].children)[0].valueDescription, "1");
    EXPECT_EQ((*results[1].children)[1].valueDescription, "Dark red");
    EXPECT_EQ(finder->findButton()->text(), "Find");
    // The outline model places the two matches of the second domain under its row.
    EXPECT_EQ(finder->findResultsController()->rowCount(finder->findResultsController()->index(1, 0)), 2);
    // The searched text is the application's find text now.
    EXPECT_EQ(FindPasteboard::general().string(), "red");

    finder->setFindScope(1);
    // Scope 1 narrows the search, and here only one entry in one domain is found.
    EXPECT_EQ(search("red"), "Found 1 entries in 1 preference domains:");
    finder->setFindScope(0);
    EXPECT_EQ(search("nowhere at all"), "No entries found.");
    EXPECT_TRUE(finder->findResults().empty());
}

TEST_F(FindWindowTest, StopEndsAfterTheCurrentDomainAndKeepsWhatWasFound) {
    // Called after each domain is searched. While a search runs, the button reads Stop and find()
    // acts as Stop.
    finder->setStepObserver([this](std::size_t searched, std::size_t) {
        EXPECT_EQ(finder->findButton()->text(), "Stop");
        if (searched == 3)
            finder->find();  // the Stop button
    });
    EXPECT_EQ(search("red"), "Find operation canceled. The results may not be complete.");
    // Stopping keeps what was found before it, here only com.example.one.
    ASSERT_EQ(finder->findResults().size(), 1u);
    EXPECT_EQ(finder->findResults()[0].keyDescription, "com.example.one");
    EXPECT_FALSE(finder->isFindOperationRunning());
    EXPECT_EQ(finder->findButton()->text(), "Find");
}

TEST_F(FindWindowTest, DoubleClickOpensTheFileWithTheEntrySelectedAndStateComesBack) {
    search("red");
    const QModelIndex domainLine = finder->findResultsController()->index(1, 0);
    // Row 1 under the second domain is the Tint entry, and its file opens as one document.
    finder->openDoubleClickedFindResult(finder->findResultsController()->index(1, 0, domainLine));
    ASSERT_EQ(documents.documents().size(), 1u);
    auto* document = dynamic_cast<TRVPropertyListDocument*>(documents.documents().front());
    ASSERT_NE(document, nullptr);
    // A domain line opens its files once each.
    finder->openDoubleClickedFindResult(domainLine);
    // Domain row 0 opens com.example.one's file. com.example.two's file is already open and is not
    // opened again, so 2 documents remain.
    finder->openDoubleClickedFindResult(finder->findResultsController()->index(0, 0));
    EXPECT_EQ(documents.documents().size(), 2u);

    finder->findResultsOutline()->setCurrentIndex(finder->findResultsController()->index(1, 0, domainLine));
    // Anchor type and current row are set here so the restore below can check them.
    finder->setFindAnchorType(1);
    QVariantMap state;
    finder->encodeRestorableState(state);
    // A second controller rebuilt only from the encoded state must show the same results, text,
    // message and current entry.
    auto again = TRVSingletonWindowController::initWithWindow<FindWindowController>(nullptr);
    again->restoreState(state);
    EXPECT_EQ(again->findResults(), finder->findResults());
    EXPECT_EQ(again->searchField()->text(), "red");
    EXPECT_EQ(again->findAnchorType(), 1);
    EXPECT_EQ(again->resultMessage()->text(), "Found 3 entries in 2 preference domains:");
    const QModelIndex restored = again->findResultsOutline()->currentIndex();
    EXPECT_EQ(again->findResultsController()->nodeAt(restored)->keyDescription, "Tint");
}

TEST_F(FindWindowTest, TheCommandLineFindsWhatTheWindowShows) {
    const fs::path sample = tree.root() / "sample";
    // A sample tree from the sources is copied, so the window and the tool read the same files.
    fs::copy(fs::path(ORVENDAL_SOURCE_DIR) / "samples" / "mac-tree", sample,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    auto configuration = tree.configuration();
    configuration.tree.home = sample / "Users" / "jo";
    configuration.tree.systemRoot = sample;
    // The engine is rebuilt over the copy with its home and system root, matching the tool's
    // arguments.
    engine = TempTree::engine(configuration);
    for (const char* text : {"example", "1", "dark"}) {
        search(QString::fromLatin1(text));
        QString fromWindow;
        // Builds one tab-separated line per entry (domain, key, value, file), the form the tool
        // prints on standard output.
        for (const TRVFindResultNode& domain : finder->findResults())
            for (const TRVFindResultNode& entry : *domain.children)
                fromWindow += domain.keyDescription + '\t' + entry.keyDescription + '\t' + entry.valueDescription +
                              '\t' + QString::fromStdString(entry.associatedURL->string()) + '\n';
        QProcess ctl;
        ctl.setProcessEnvironment([] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // A fixed C locale keeps the tool's output from varying with the environment.
            environment.insert("LC_ALL", "C");
            return environment;
        }());
        ctl.start(QStringLiteral(ORVENDAL_CTL_PATH),
                  {"--home", QString::fromStdString(configuration.tree.home.string()), "--system-root",
                   QString::fromStdString(sample.string()), "--host-id", kHost, "find", text});
        // The tool gets 30 seconds to finish before the test fails.
        ASSERT_TRUE(ctl.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(ctl.readAllStandardOutput()), fromWindow) << text;
        // The tool's standard error must carry the same summary as the window's message.
        EXPECT_EQ(QString::fromUtf8(ctl.readAllStandardError()).trimmed(), finder->resultMessage()->text()) << text;
        // Each text must find something, so the comparison above checks real output and not two
        // empty strings.
        EXPECT_FALSE(fromWindow.isEmpty()) << text;
    }
}

}  // namespace
}  // namespace orv
