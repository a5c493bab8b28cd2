#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "EditorTestSupport.h"
#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/EditorServices.h"
#include "editor/TRVPrefSearchPathSheetController.h"
#include "editor/TRVPropertyListWindowController.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVPropertyListSearchPathEnrichedNode.h"
#include "engine/TRVWorkspace.h"
#include "model/MemoryPasteboard.h"
#include "platform/Log.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Sheet = TRVPrefSearchPathSheetController;

constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
constexpr const char* kApp = "com.example.editor";

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// A macOS tree with an installed application, an engine over it whose settings store (the
// arguments and registration rows of every search path) belongs to the test, and a document
// controller whose alerts are scripted.
class SearchPathSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(prefs() / "ByHost");
        fs::create_directories(systemPrefs());
        const fs::path app = root() / "Applications" / "Example Editor.app" / "Contents";
        write(app / "Info.plist", "<dict><key>CFBundleIdentifier</key><string>com.example.editor</string>"
                                  "<key>CFBundleName</key><string>Example Editor</string></dict>");

        TRVFileAccessUserDefaults::Configuration c;
        c.tree.home = home();
        c.tree.systemRoot = root();
        c.tree.hostIdentifier = kHost;
        c.tree.userName = "jo";
        c.observeFolders = false;
        c.settings = &store;
        engine = TRVFileAccessUserDefaults::create(c);
        ASSERT_TRUE(engine);
        workspace = std::make_unique<TRVWorkspace>(TRVWorkspace::configurationForTree(engine->tree()));

        EditorServices& services = EditorServices::shared();
        services.userName = [] { return QStringLiteral("Jo Example"); };
        services.computerName = [] { return QStringLiteral("Testbook"); };
        PropertyListDocumentServices documents;
        documents.preferredDateFormatterStyle = [] { return 0u; };
        documents.userDefaults = [this] { return engine.get(); };
        documents.workspace = [this] { return workspace.get(); };
        documents.shouldSupportPrivilegedAccess = [] { return false; };
        documents.generalPasteboard = [this] { return &pasteboard; };
        previousServices = TRVPropertyListDocument::setServices(documents);

        controller.setAlertPresenter(&alerts);
        controller.setFilePanelPresenter(&panels);
        controller.setAutosavingDelay(0);
        controller.setDraftsFolder(root() / "Drafts");
        TRVPropertyListWindowController::registerDocumentTypes(controller);
    }
    void TearDown() override {
        for (TRVDocument* d : std::vector<TRVDocument*>(controller.documents()))
            d->close();
        EditorServices::shared() = {};
        TRVPropertyListDocument::setServices(previousServices);
    }

    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path home() const { return root() / "Users" / "jo"; }
    fs::path prefs() const { return home() / "Library" / "Preferences"; }
    fs::path systemPrefs() const { return root() / "Library" / "Preferences"; }
    fs::path appFile() const { return prefs() / (std::string(kApp) + ".plist"); }
    fs::path appByHostFile() const { return prefs() / "ByHost" / (std::string(kApp) + "." + kHost + ".plist"); }
    fs::path globalFile() const { return prefs() / ".GlobalPreferences.plist"; }
    fs::path systemGlobalFile() const { return systemPrefs() / ".GlobalPreferences.plist"; }
    static void write(const fs::path& file, const std::string& body) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << plist(body);
    }

    TRVPropertyListWindowController* open(const fs::path& file) {
        TRVError error;
        TRVDocument* document = controller.openDocumentWithContentsOfURL(file, true, &error);
        EXPECT_NE(document, nullptr) << error.description();
        if (!document || document->windowControllers().empty())
            return nullptr;
        return qobject_cast<TRVPropertyListWindowController*>(document->windowControllers().front());
    }
    static TRVPropertyListWindowController* windowOf(TRVDocument* document) {
        return document->windowControllers().empty()
                   ? nullptr
                   : qobject_cast<TRVPropertyListWindowController*>(document->windowControllers().front());
    }
    // Opens the file and its search path sheet.
    Sheet* openSheet(const fs::path& file) {
        // The files were written after the engine read them (it does not watch folders here).
        for (const char* domain : {kApp, kNSGlobalDomain})
            engine->resetUnsynchronizedChangesForDomain(domain);
        window = open(file);
        if (!window)
            return nullptr;
        window->window();
        window->openPreferenceSearchPathSheet();
        Sheet* sheet = window->searchPathSheetController();
        EXPECT_TRUE(sheet->window() && sheet->window()->isVisible());
        return sheet;
    }

    static const TRVPropertyListNode* entry(Sheet* sheet, const std::vector<std::string>& keys) {
        const TRVPropertyListNode* node = sheet->searchPathRoot();
        for (const std::string& key : keys) {
            const TRVPropertyListNode* found = nullptr;
            for (std::uint64_t i = 0; node && i < node->countOfChildren(); ++i)
                if (node->objectInChildrenAtIndex(i)->key() == key)
                    found = node->objectInChildrenAtIndex(i).get();
            node = found;
        }
        EXPECT_NE(node, nullptr) << keys.back();
        return node;
    }
    static QStringList topLevelKeys(Sheet* sheet) {
        QStringList keys;
        for (int r = 0; r < sheet->searchPathSettings()->rowCount(); ++r)
            keys << sheet->searchPathSettings()->index(r, Sheet::KeyColumn).data().toString();
        return keys;
    }
    QStringList documentKeys() const {
        QStringList keys;
        const auto& root = window->propertyListDocument()->propertyListRoot();
        for (std::uint64_t i = 0; i < root->countOfChildren(); ++i)
            keys << QString::fromStdString(root->objectInChildrenAtIndex(i)->key());
        return keys;
    }
    std::string documentString(const std::string& key) const {
        const auto& root = window->propertyListDocument()->propertyListRoot();
        for (std::uint64_t i = 0; i < root->countOfChildren(); ++i)
            if (root->objectInChildrenAtIndex(i)->key() == key)
                return root->objectInChildrenAtIndex(i)->value().stringValue();
        return "(absent)";
    }

    // How one row shows: its source text, bold, with "Follow", and whether it can be copied.
    struct Row {
        std::vector<std::string> path;
        const char* source;
        bool bold;
        bool follow;
        bool transferable;
    };
    static void expectRows(Sheet* sheet, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            const TRVPropertyListNode* node = entry(sheet, row.path);
            if (!node)
                continue;
            const QModelIndex key = sheet->indexForNode(node);
            ASSERT_TRUE(key.isValid()) << row.path.back();
            EXPECT_EQ(key.siblingAtColumn(Sheet::SourceColumn).data().toString(), QString::fromUtf8(row.source))
                << row.path.back();
            for (int column = 0; column < Sheet::ColumnCount; ++column)
                EXPECT_EQ(key.siblingAtColumn(column).data(Qt::FontRole).value<QFont>().bold(), row.bold)
                    << row.path.back() << " column " << column;
            EXPECT_EQ(key.siblingAtColumn(Sheet::FollowColumn).data(Qt::DecorationRole).isValid(), row.follow)
                << row.path.back();
            sheet->selectNode(node);
            EXPECT_EQ(sheet->canSelectedItemBeTransferred(), row.transferable) << row.path.back();
            EXPECT_EQ(sheet->transferButton()->isEnabled(), row.transferable) << row.path.back();
        }
    }

    QTemporaryDir dir;
    SettingsStore store;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    std::unique_ptr<TRVWorkspace> workspace;
    PropertyListDocumentServices previousServices;
    MemoryPasteboard pasteboard;
    ScriptedAlertPresenter alerts;
    ScriptedFilePanelPresenter panels;
    TRVDocumentController controller;
    TRVPropertyListWindowController* window = nullptr;
};

constexpr const char* kThisApp = "settings for this application, this user, any computer";
constexpr const char* kAllApps = "settings for all applications, this user, any computer";

TEST_F(SearchPathSheetTest, EntriesShowTheirSourcesAndOnlyOthersCanBeFollowedOrCopied) {
    write(appFile(), "<dict><key>Own</key><string>mine</string><key>Shared</key><integer>1</integer>"
                     "<key>List</key><array><string>x</string></array></dict>");
    write(globalFile(), "<dict><key>Shared</key><integer>2</integer><key>GlobalOnly</key><string>g</string>"
                        "<key>apple</key><true/></dict>");
    store.setArguments({"-Argued", "yes"});
    PlistDictionary registered;
    registered.setObject(PlistValue::string("r"), "Registered");
    store.registerDefaults(registered);

    Sheet* sheet = openSheet(appFile());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->searchPathHeadline()->text(), "Effective preference settings for Example Editor");
    EXPECT_TRUE(sheet->searchPathMessage()->text().startsWith("Snapshot taken at "));
    EXPECT_FALSE(sheet->isParentAnyUser());
    EXPECT_TRUE(sheet->isParentAnyHost());
    EXPECT_FALSE(sheet->isParentGlobal());
    // Sorted by key without regard to case.
    EXPECT_EQ(topLevelKeys(sheet),
              (QStringList{"apple", "Argued", "GlobalOnly", "List", "Own", "Registered", "Shared"}));
    expectRows(sheet, {
                          {{"Own"}, kThisApp, true, false, false},
                          {{"Shared"}, kThisApp, true, false, false},  // the domain's file wins
                          {{"List"}, kThisApp, true, false, false},
                          {{"List", "0"}, "", false, false, false},  // nested: no source of its own
                          {{"GlobalOnly"}, kAllApps, false, true, true},
                          {{"Argued"}, "command line arguments", false, false, true},
                          {{"Registered"}, "fallback settings (Registration Domain)", false, false, true},
                      });
    // Values and types as the editor shows them.
    for (const auto& [key, type, value] : {std::tuple{"apple", "Boolean", "Yes"}, std::tuple{"Own", "String", "mine"},
                                           std::tuple{"List", "Array", "1 ordered object"}}) {
        const QModelIndex index = sheet->indexForNode(entry(sheet, {key}));
        EXPECT_EQ(index.siblingAtColumn(Sheet::TypeColumn).data().toString(), type);
        EXPECT_EQ(index.siblingAtColumn(Sheet::ValueColumn).data().toString(), value);
    }
}

TEST_F(SearchPathSheetTest, AByHostFileIsNotItsDomainsAnyComputerFile) {
    write(appByHostFile(), "<dict><key>Here</key><string>this computer</string></dict>");
    write(appFile(), "<dict><key>Wide</key><string>any computer</string></dict>");
    Sheet* sheet = openSheet(appByHostFile());
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isParentAnyHost());
    expectRows(sheet, {
                          {{"Here"}, "settings for this application, this user, this computer", true, false, false},
                          {{"Wide"}, kThisApp, false, true, true},
                      });
}

TEST_F(SearchPathSheetTest, CopyingAnEntryReplacesInPlaceOrAppends) {
    const QString replace = "Do you really like to replace the current value for '%1' in preferences?";
    const QString copy = "Do you like to copy the entry for '%1' to preferences?";
    struct Case {
        const char* name;
        fs::path presented;
        std::string presentedBody;
        fs::path other;
        std::string otherBody;
        std::vector<std::string> arguments;
        std::string key;
        QString message;
        QString informative;
        QStringList keysAfter;
        std::string valueAfter;
    } cases[] = {
        // The any-user global file shown; the user's global file overrides one of its keys.
        {"global", systemGlobalFile(),
         "<dict><key>Alpha</key><string>a</string><key>Shared</key><string>all</string>"
         "<key>Omega</key><string>o</string></dict>",
         globalFile(), "<dict><key>Shared</key><string>user</string></dict>", {}, "Shared", replace.arg("Shared"),
         "You will lose the current value.", {"Alpha", "Shared", "Omega"}, "user"},
        {"argument", appFile(),
         "<dict><key>Alpha</key><string>a</string><key>Argued</key><string>file</string>"
         "<key>Omega</key><string>o</string></dict>",
         {}, {}, {"-Argued", "line"}, "Argued", replace.arg("Argued"), "You will lose the current value.",
         {"Alpha", "Argued", "Omega"}, "line"},
        {"new", appFile(), "<dict><key>Alpha</key><string>a</string><key>Omega</key><string>o</string></dict>",
         globalFile(), "<dict><key>GlobalOnly</key><string>g</string></dict>", {}, "GlobalOnly",
         copy.arg("GlobalOnly"),
         "The copied entry can be used to override the value at the selected location in the domain search path.",
         {"Alpha", "Omega", "GlobalOnly"}, "g"},
        // Keys differ in letter case: a new entry, the old one stays.
        {"case", appFile(), "<dict><key>shared</key><string>lower</string><key>Omega</key><string>o</string></dict>",
         globalFile(), "<dict><key>Shared</key><string>upper</string></dict>", {}, "Shared", copy.arg("Shared"),
         "The copied entry can be used to override the value at the selected location in the domain search path.",
         {"shared", "Omega", "Shared"}, "upper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (TRVDocument* d : std::vector<TRVDocument*>(controller.documents()))
            d->close();
        for (const fs::path& f : {appFile(), globalFile(), systemGlobalFile()})
            fs::remove(f);
        write(c.presented, c.presentedBody);
        if (!c.other.empty())
            write(c.other, c.otherBody);
        store.setArguments(c.arguments);
        alerts.clear();

        Sheet* sheet = openSheet(c.presented);
        ASSERT_NE(sheet, nullptr);
        const QStringList keysBefore = documentKeys();
        sheet->selectNode(entry(sheet, {c.key}));
        ASSERT_TRUE(sheet->transferButton()->isEnabled());
        alerts.answer("Yes");
        sheet->transferButton()->click();
        ASSERT_EQ(alerts.questions().size(), 1u);
        const AlertRequest& question = alerts.questions()[0];
        EXPECT_EQ(question.messageText, c.message);
        EXPECT_EQ(question.informativeText, c.informative);
        EXPECT_EQ(question.buttons, (QStringList{"Yes", "No"}));
        EXPECT_EQ(question.window, window->window());
        EXPECT_EQ(documentKeys(), c.keysAfter);
        EXPECT_EQ(documentString(c.key), c.valueAfter);
        // After "Yes" the sheet stays away; the copy is one step to undo.
        EXPECT_FALSE(sheet->window()->isVisible());
        window->propertyListDocument()->undoManager()->undo();
        EXPECT_EQ(documentKeys(), keysBefore);
    }
}

TEST_F(SearchPathSheetTest, NoBringsBackTheSameSnapshotAndNothingChanges) {
    write(appFile(), "<dict><key>Own</key><string>mine</string><key>List</key><array><string>x</string></array>"
                     "</dict>");
    write(globalFile(), "<dict><key>GlobalOnly</key><string>g</string></dict>");
    Sheet* sheet = openSheet(appFile());
    ASSERT_NE(sheet, nullptr);
    const QString taken = sheet->searchPathMessage()->text();
    const TRVPropertyListNode* snapshot = sheet->searchPathRoot();

    // Nothing selected, or an entry that cannot be copied: no question at all.
    for (const std::vector<std::string>& path : {std::vector<std::string>{}, {"Own"}, {"List", "0"}}) {
        sheet->selectNode(path.empty() ? nullptr : entry(sheet, path));
        sheet->transferEntryToDomain();
    }
    EXPECT_TRUE(alerts.questions().empty());

    sheet->selectNode(entry(sheet, {"GlobalOnly"}));
    alerts.answer("No");
    sheet->transferButton()->click();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->searchPathRoot(), snapshot);
    EXPECT_EQ(sheet->searchPathMessage()->text(), taken);
    EXPECT_EQ(documentKeys(), (QStringList{"Own", "List"}));
    EXPECT_FALSE(window->propertyListDocument()->isDocumentEdited());

    // Closing drops the snapshot.
    sheet->closeButton()->click();
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->searchPathRoot(), nullptr);
}

TEST_F(SearchPathSheetTest, EmptyEffectiveSettingsShowAnEmptyOutlineThatFindsNothing) {
    write(appFile(), "<dict/>");
    LogCapture log;
    Sheet* sheet = openSheet(appFile());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->searchPathSettings()->rowCount(), 0);
    EXPECT_EQ(sheet->stringLength(), 0u);
    sheet->textFinder()->setSearchString(QStringLiteral("a"));
    EXPECT_FALSE(sheet->textFinder()->findNext(true));
    EXPECT_FALSE(sheet->transferButton()->isEnabled());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SearchPathSheetTest, TheCommandIsOfferedForPreferenceFilesOnly) {
    write(root() / "plain.plist", "<dict><key>a</key><true/></dict>");
    write(appFile(), "<dict/>");
    for (const auto& [file, enabled] : {std::pair{root() / "plain.plist", false}, std::pair{appFile(), true}}) {
        TRVPropertyListWindowController* w = open(file);
        ASSERT_NE(w, nullptr);
        auto* item = w->window()->findChild<QAction*>(QStringLiteral("showSearchPath"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), enabled) << file;
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
        w->openPreferenceSearchPathSheet();
        EXPECT_EQ(w->searchPathSheetController()->searchPathRoot() != nullptr, enabled) << file;
    }
}

TEST_F(SearchPathSheetTest, KeyboardFindFollowAndClose) {
    write(appFile(), "<dict><key>Own</key><string>mine</string></dict>");
    write(globalFile(), "<dict><key>GlobalOnly</key><string>gone</string><key>Zone</key><string>z</string></dict>");
    Sheet* sheet = openSheet(appFile());
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet->window()));
    QTreeView* outline = sheet->searchPathOutline();
    EXPECT_EQ(QApplication::focusWidget(), outline);

    // Find through the sheet's own bar: keys and values of the snapshot.
    QTest::keyClick(outline, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(sheet->textFinder()->isFindBarVisible());
    sheet->textFinder()->setSearchString(QStringLiteral("mine"));
    ASSERT_TRUE(sheet->textFinder()->findNext(true));
    EXPECT_EQ(sheet->selectedSearchPathNode(), entry(sheet, {"Own"}));
    EXPECT_EQ(sheet->firstSelectedRange(), (TRVTextFinderClient::Range{14, 7}));  // GlobalOnly gone | Own mine
    sheet->textFinder()->performAction(TRVTextFinder::HideFindInterface);
    outline->setFocus();

    // Tab reaches the copy button; Return on a row follows its file.
    sheet->selectNode(entry(sheet, {"Zone"}));
    QTest::keyClick(outline, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->transferButton());
    outline->setFocus();
    const std::size_t documents = controller.documents().size();
    QTest::keyClick(outline, Qt::Key_Return);
    ASSERT_EQ(controller.documents().size(), documents + 1);
    EXPECT_EQ(controller.documents().back()->fileURL(), globalFile());
    EXPECT_EQ(windowOf(controller.documents().back())->selectionIndexPath(),
              (PropertyListDocumentWindow::IndexPath{0, 1}));
    EXPECT_TRUE(sheet->window()->isVisible());

    // A file gone since the snapshot: a beep, nothing opened, the sheet stays.
    controller.documents().back()->close();
    fs::remove(globalFile());
    sheet->selectNode(entry(sheet, {"GlobalOnly"}));
    sheet->openFileForSelectedEntry();
    EXPECT_EQ(controller.documents().size(), documents);
    EXPECT_TRUE(sheet->window()->isVisible());

    QTest::keyClick(outline, Qt::Key_Escape);
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->searchPathRoot(), nullptr);
}

// Follow selects the same entry in the opened file, found by its key whatever the order.
TEST_F(SearchPathSheetTest, FollowSelectsTheEntryInTheOpenedFile) {
    write(appFile(), "<dict><key>Own</key><string>mine</string></dict>");
    write(globalFile(), "<dict><key>zebra</key><integer>1</integer><key>Nested</key><dict><key>b</key><true/>"
                        "</dict><key>apple</key><string>x</string></dict>");
    Sheet* sheet = openSheet(appFile());
    ASSERT_NE(sheet, nullptr);
    const struct {
        std::vector<std::string> keys;
        std::vector<std::uint64_t> expected;
    } cases[] = {
        {{"zebra"}, {0, 0}},
        {{"apple"}, {0, 2}},
        {{"Nested"}, {0, 1}},
    };
    for (const auto& c : cases) {
        sheet->selectNode(entry(sheet, c.keys));
        ASSERT_EQ(sheet->selectedSearchPathNode(), entry(sheet, c.keys));
        sheet->openFileForSelectedEntry();
        TRVDocument* opened = controller.documents().back();
        ASSERT_EQ(opened->fileURL(), globalFile());
        EXPECT_EQ(windowOf(opened)->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath(c.expected)));
    }
}

}  // namespace
}  // namespace orv
