#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "EditorTestSupport.h"
#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "editor/ClipboardPasteboard.h"
#include "editor/EditorServices.h"
#include "editor/TRVMultiDeletionSheetController.h"
#include "editor/TRVPropertyListFindAtom.h"
#include "editor/FindPasteboard.h"
#include "editor/PropertyListDragData.h"
#include "editor/TRVTextFinder.h"
#include "editor/TRVPropertyListItemDelegate.h"
#include "editor/TRVPropertyListItemModel.h"
#include "editor/TRVPropertyListSortProxy.h"
#include "editor/TRVPropertyListWindowController.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/MemoryPasteboard.h"
#include "model/TRVPropertyListNode.h"
#include "platform/ApplicationNotifications.h"
#include "platform/Log.h"
#include "platform/TRVInternalInconsistency.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Model = TRVPropertyListItemModel;
using Action = TRVPropertyListWindowController::Action;

constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// A macOS tree in a temporary folder with an installed application, the engine over it, the
// editor's services and a document controller whose alerts and panels are scripted.
class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(prefs() / "ByHost");
        fs::create_directories(root() / "Library" / "Preferences");
        const fs::path app = root() / "Applications" / "Example Editor.app" / "Contents";
        fs::create_directories(app);
        write(app / "Info.plist", plist("<dict><key>CFBundleIdentifier</key><string>com.example.editor</string>"
                                        "<key>CFBundleName</key><string>Example Editor</string></dict>"));

        TRVFileAccessUserDefaults::Configuration c;
        c.tree.home = home();
        c.tree.systemRoot = root();
        c.tree.hostIdentifier = kHost;
        c.tree.userName = "jo";
        c.observeFolders = false;
        engine = TRVFileAccessUserDefaults::create(c);
        ASSERT_TRUE(engine);
        workspace = std::make_unique<TRVWorkspace>(TRVWorkspace::configurationForTree(engine->tree()));

        EditorServices& services = EditorServices::shared();
        services.userName = [] { return QStringLiteral("Jo Example"); };
        services.computerName = [] { return QStringLiteral("Testbook"); };
        services.runningApplicationIdentifiers = [this] { return running; };
        PropertyListDocumentServices documents;
        documents.preferredDateFormatterStyle = [this] { return dateStyle; };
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
    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    TRVPropertyListWindowController* open(const fs::path& file) {
        TRVError error;
        TRVDocument* document = controller.openDocumentWithContentsOfURL(file, true, &error);
        EXPECT_NE(document, nullptr) << error.description();
        if (!document || document->windowControllers().empty())
            return nullptr;
        return qobject_cast<TRVPropertyListWindowController*>(document->windowControllers().front());
    }
    TRVPropertyListWindowController* openText(const fs::path& file, const std::string& body) {
        write(file, plist(body));
        return open(file);
    }
    static QModelIndex at(TRVPropertyListWindowController* w, const IndexPath& path, int column = 0) {
        const QModelIndex i = w->itemModel()->indexForIndexPath(path);
        return i.sibling(i.row(), column);
    }
    static void select(TRVPropertyListWindowController* w, const PropertyListDocumentWindow::IndexPath& path) {
        w->setSelectionIndexPath(path);
    }
    static QStringList toolbarItems(TRVPropertyListWindowController* w) {
        QStringList names;
        for (QAction* a : w->toolbar()->actions())
            names << a->objectName();
        return names;
    }

    QTemporaryDir dir;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    std::unique_ptr<TRVWorkspace> workspace;
    unsigned dateStyle = 0;
    PropertyListDocumentServices previousServices;
    std::set<std::string> running;
    MemoryPasteboard pasteboard;
    ScriptedAlertPresenter alerts;
    ScriptedFilePanelPresenter panels;
    TRVDocumentController controller;
};

TEST_F(EditorWindowTest, StatusTextsOfPlainAndPreferenceFiles) {
    struct Case {
        fs::path file;
        const char* body;
        const char* status;
        bool presenting;
        const char* titleScope;  // what the title adds to the file name
    } cases[] = {
        {root() / "plain.plist", "<dict><key>a</key><true/></dict>", "Usable as preference file.", false, ""},
        {root() / "list.plist", "<array><string>a</string></array>", "Not usable as preference file.", false, ""},
        {prefs() / "com.example.notes.plist", "<dict><key>a</key><true/></dict>",
         "Preference domain com.example.notes, user Jo Example, any computer.", true, ""},
        {prefs() / "ByHost" / (std::string("com.example.notes.") + kHost + ".plist"), "<dict/>",
         "Preference domain com.example.notes, user Jo Example, computer Testbook.", true, " — this computer"},
        // The system-wide folder is for any user on this computer.
        {root() / "Library" / "Preferences" / "com.example.notes.plist", "<dict/>",
         "Preference domain com.example.notes, all users, computer Testbook.", true, " — all users"},
        {prefs() / "com.example.list.plist", "<array><integer>1</integer></array>", "Not usable as preference file.",
         false, ""},
        {prefs() / "com.example.editor.plist", "<dict><key>FontSize</key><integer>12</integer></dict>",
         "Preference settings for application Example Editor, user Jo Example, any computer.", true, ""},
        {home() / "Library" / "Containers" / "com.example.boxed" / "Data" / "Library" / "Preferences" /
             "com.example.notes.plist",
         "<dict/>", nullptr, true, " — container com.example.boxed"},
    };
    for (const Case& c : cases) {
        TRVPropertyListWindowController* w = openText(c.file, c.body);
        ASSERT_NE(w, nullptr) << c.file;
        if (c.status) {
            EXPECT_EQ(w->statusMessage()->text(), QString::fromUtf8(c.status)) << c.file;
        }
        EXPECT_EQ(w->isPresentingPreferenceFile(), c.presenting) << c.file;
        EXPECT_EQ(w->window()->windowTitle(), QString::fromStdString(c.file.filename().string()) +
                                                  QString::fromUtf8(c.titleScope) + "[*]")
            << c.file;
        EXPECT_EQ(w->formLabel()->text(), "XML property list");
    }
}

TEST_F(EditorWindowTest, AddAndRemoveFollowTheSelection) {
    // An empty document: Add makes the root.
    controller.newDocument();
    ASSERT_EQ(controller.documents().size(), 1u);
    auto* empty = qobject_cast<TRVPropertyListWindowController*>(controller.documents()[0]->windowControllers()[0]);
    ASSERT_NE(empty, nullptr);
    empty->window();
    EXPECT_TRUE(empty->canAdd());
    EXPECT_FALSE(empty->canRemove());
    EXPECT_EQ(empty->statusMessage()->text(), "Not usable as preference file.");
    EXPECT_TRUE(empty->validateToolbarItem(QStringLiteral("Add")));
    EXPECT_FALSE(empty->validateToolbarItem(QStringLiteral("Remove")));

    // A string root: selected, it cannot take children, yet Add still reads as adding a child.
    TRVPropertyListWindowController* leaf = openText(root() / "leaf.plist", "<string>just text</string>");
    select(leaf, {0});
    EXPECT_FALSE(leaf->canAdd());
    EXPECT_TRUE(leaf->canRemove());
    EXPECT_TRUE(leaf->isAddingChild());
    EXPECT_EQ(leaf->toolbarItem(QStringLiteral("Add"))->text(), "Add Child");
    EXPECT_FALSE(leaf->actionFor(Action::Add)->isEnabled());

    // A container: nothing selected, then the root, then a collapsed dictionary that is expanded.
    TRVPropertyListWindowController* w = openText(
        root() / "tree.plist",
        "<dict><key>inner</key><dict><key>x</key><string>y</string></dict><key>n</key><integer>1</integer></dict>");
    w->setSelectionIndexPath({});
    EXPECT_FALSE(w->canAdd());
    EXPECT_FALSE(w->canRemove());
    EXPECT_FALSE(w->isAddingChild());
    select(w, {0});
    EXPECT_TRUE(w->canAdd());
    EXPECT_TRUE(w->isAddingChild());
    select(w, {0, 0});
    EXPECT_TRUE(w->canAdd());
    EXPECT_FALSE(w->isAddingChild());
    EXPECT_EQ(w->toolbarItem(QStringLiteral("Add"))->text(), "Add Item");
    EXPECT_EQ(w->mainMenuExpansionItem()->text(), "Fully Expand Entry");
    w->propertyListOutline()->expand(w->arrangedModel()->mapFromSource(at(w, {0, 0})));
    EXPECT_TRUE(w->isAddingChild());
    EXPECT_EQ(w->toolbarItem(QStringLiteral("Add"))->text(), "Add Child");
    EXPECT_EQ(w->mainMenuExpansionItem()->text(), "Fully Collapse Entry");
    select(w, {0, 1});
    EXPECT_FALSE(w->isAddingChild());
    EXPECT_TRUE(w->canRemove());
    EXPECT_FALSE(w->validateUserInterfaceItem(Action::ChangeExpansionStateOfSelectedItem));
}

TEST_F(EditorWindowTest, AddDeleteAndUndo) {
    TRVPropertyListWindowController* w = openText(
        root() / "edit.plist", "<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer></dict>");
    auto* d = qobject_cast<TRVPropertyListDocument*>(w->document());
    QUndoStack* undo = d->undoManager();
    select(w, {0});
    w->add();  // a child of the expanded root, at its end
    d->endUndoGrouping();
    EXPECT_EQ(at(w, {0, 2}).data().toString(), "New item");
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 2}));
    select(w, {0, 0});
    w->add();  // a sibling after the selected entry
    d->endUndoGrouping();
    EXPECT_EQ(at(w, {0, 1}).data().toString(), "New item - 2");
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), 4);

    select(w, {0, 1});
    w->deleteSelection();
    d->endUndoGrouping();
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), 3);
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 1}));  // "b" took its place
    EXPECT_EQ(at(w, {0, 1}).data().toString(), "b");
    undo->undo();
    EXPECT_EQ(at(w, {0, 1}).data().toString(), "New item - 2");
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), 4);

    // Removing the root leaves an empty document that Add fills again.
    select(w, {0});
    w->deleteSelection();
    d->endUndoGrouping();
    EXPECT_EQ(w->itemModel()->rowCount(), 0);
    EXPECT_TRUE(w->canAdd());
    undo->undo();
    EXPECT_EQ(w->itemModel()->rowCount(), 1);
}

TEST_F(EditorWindowTest, CopyCutAndPaste) {
    TRVPropertyListWindowController* w =
        openText(root() / "paste.plist",
                 "<dict><key>a</key><integer>1</integer><key>inner</key><dict><key>x</key><string>y</string></dict>"
                 "<key>list</key><array><string>p</string><string>q</string></array></dict>");
    auto* d = qobject_cast<TRVPropertyListDocument*>(w->document());
    QUndoStack* undo = d->undoManager();
    const std::string keyType = TRVPropertyListNode::pasteboardTypeForDictionaryKeys();
    auto paste = [&](const IndexPath& selection) {
        select(w, selection);
        w->validateActions();
        EXPECT_TRUE(w->actionFor(Action::Paste)->isEnabled());
        w->paste();
        d->endUndoGrouping();
    };

    w->setSelectionIndexPath({});
    w->validateActions();
    EXPECT_FALSE(w->actionFor(Action::Copy)->isEnabled());
    EXPECT_FALSE(w->actionFor(Action::Cut)->isEnabled());
    EXPECT_FALSE(w->actionFor(Action::Paste)->isEnabled());  // an empty pasteboard

    // A dictionary entry travels as XML text with its key.
    select(w, {0, 0});
    w->copy();
    EXPECT_NE(pasteboard.stringForType(kPasteboardTypeString)->find("<integer>1</integer>"), std::string::npos);
    EXPECT_EQ(pasteboard.stringForType(keyType), "a");

    // An expanded container takes it as its last child; a collapsed entry gets it just before it,
    // and a key already present is made unique by the document.
    w->propertyListOutline()->expand(w->arrangedModel()->mapFromSource(at(w, {0, 1})));
    paste({0, 1});
    EXPECT_EQ(at(w, {0, 1, 1}).data().toString(), "a");
    EXPECT_EQ(at(w, {0, 1, 1}, Model::ValueColumn).data().toString(), "1");
    paste({0, 2, 1});
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0, 2})), 3);
    EXPECT_EQ(at(w, {0, 2, 1}, Model::TypeColumn).data().toString(), "Integer");
    EXPECT_EQ(at(w, {0, 2, 2}, Model::ValueColumn).data().toString(), "q");
    paste({0, 0});
    EXPECT_EQ(at(w, {0, 0}).data().toString(), "a - 2");

    // An array element carries no key: the receiving dictionary names it.
    select(w, {0, 3, 0});
    w->copy();
    EXPECT_EQ(pasteboard.stringForType(keyType), std::nullopt);
    paste({0, 1});
    EXPECT_EQ(at(w, {0, 1}, Model::ValueColumn).data().toString(), "p");
    EXPECT_FALSE(at(w, {0, 1}).data().toString().isEmpty());

    // Cut is copy and delete, one undo step.
    const int rows = w->itemModel()->rowCount(at(w, {0}));
    select(w, {0, 3});
    w->cut();
    d->endUndoGrouping();
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), rows - 1);
    EXPECT_EQ(pasteboard.stringForType(keyType), "inner");
    undo->undo();
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), rows);
    EXPECT_EQ(at(w, {0, 3}).data().toString(), "inner");

    // The keys reach the commands, not the outline's own copy of the cell text.
    w->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    w->propertyListOutline()->setFocus();
    select(w, {0, 1});
    QTest::keyClick(w->propertyListOutline(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(pasteboard.stringForType(keyType), at(w, {0, 1}).data().toString().toStdString());
    select(w, {0, 0});
    QTest::keyClick(w->propertyListOutline(), Qt::Key_V, Qt::ControlModifier);
    d->endUndoGrouping();
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), rows + 1);
    undo->undo();

    // Text that is no property list cannot be pasted.
    pasteboard.declareTypes({kPasteboardTypeString});
    pasteboard.setString("<dict><key>open", kPasteboardTypeString);
    select(w, {0, 0});
    w->validateActions();
    EXPECT_FALSE(w->actionFor(Action::Paste)->isEnabled());
    w->paste();
    EXPECT_EQ(w->itemModel()->rowCount(at(w, {0})), rows);
}

// The desktop clipboard: a copied entry is plain text for other programs, its key in a format of
// its own; text from another program reads as text, with no key.
TEST(ClipboardPasteboardTest, EntriesAndForeignText) {
    ClipboardPasteboard* pasteboard = ClipboardPasteboard::general();
    ASSERT_NE(pasteboard, nullptr);
    const std::string keyType = TRVPropertyListNode::pasteboardTypeForDictionaryKeys();
    pasteboard->clearContents();
    pasteboard->declareTypes({kPasteboardTypeString, keyType});
    EXPECT_TRUE(pasteboard->setString("<string>é</string>", kPasteboardTypeString));
    EXPECT_TRUE(pasteboard->setString("name", keyType));
    EXPECT_FALSE(pasteboard->setString("x", "com.example.undeclared"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("<string>é</string>"));
    EXPECT_EQ(pasteboard->stringForType(kPasteboardTypeString), "<string>é</string>");
    EXPECT_EQ(pasteboard->stringForType(keyType), "name");

    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    EXPECT_EQ(pasteboard->stringForType(kPasteboardTypeString), "from elsewhere");
    EXPECT_EQ(pasteboard->stringForType(keyType), std::nullopt);
}

TEST_F(EditorWindowTest, EditingKeyTypeAndValueThroughTheModelWithUndo) {
    TRVPropertyListWindowController* w =
        openText(root() / "values.plist",
                 "<dict><key>name</key><string>Jo</string><key>count</key><integer>3</integer><key>list</key>"
                 "<array><true/><real>2.5</real></array></dict>");
    auto* d = qobject_cast<TRVPropertyListDocument*>(w->document());
    QUndoStack* undo = d->undoManager();
    Model* model = w->itemModel();

    // Each edit is one user action.
    ASSERT_TRUE(model->setData(at(w, {0, 0}), QStringLiteral("title")));
    d->endUndoGrouping();
    EXPECT_EQ(undo->undoText(), "Edit entry");
    ASSERT_TRUE(model->setData(at(w, {0, 1}, Model::ValueColumn), QStringLiteral("42")));
    d->endUndoGrouping();
    ASSERT_TRUE(model->setData(at(w, {0, 2, 0}, Model::ValueColumn), false));
    d->endUndoGrouping();
    ASSERT_TRUE(model->setData(at(w, {0, 2}, Model::TypeColumn), 4));  // the array becomes a string
    d->endUndoGrouping();
    EXPECT_EQ(at(w, {0, 2}, Model::TypeColumn).data().toString(), "String");
    EXPECT_EQ(model->rowCount(at(w, {0, 2})), 0);
    EXPECT_TRUE(w->document()->isDocumentEdited());

    undo->undo();  // the type change, children and all
    EXPECT_EQ(at(w, {0, 2}, Model::TypeColumn).data().toString(), "Array");
    EXPECT_EQ(at(w, {0, 2, 1}, Model::ValueColumn).data().toString(), "2.5");
    EXPECT_EQ(at(w, {0, 2, 0}, Model::ValueColumn).data().toString(), "No");
    undo->undo();
    EXPECT_EQ(at(w, {0, 2, 0}, Model::ValueColumn).data().toString(), "Yes");
    undo->undo();
    EXPECT_EQ(at(w, {0, 1}, Model::ValueColumn).data().toString(), "3");
    undo->undo();
    EXPECT_EQ(at(w, {0, 0}).data().toString(), "name");
    undo->redo();
    EXPECT_EQ(at(w, {0, 0}).data().toString(), "title");

    // A key that is present already is refused with an alert, and nothing changes.
    alerts.answer(QStringLiteral("OK"));
    EXPECT_FALSE(model->setData(at(w, {0, 1}), QStringLiteral("title")));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, "Warning: This key is already present.");
    EXPECT_EQ(at(w, {0, 1}).data().toString(), "count");
}

TEST_F(EditorWindowTest, EditSaveSaveAsBinaryAndReopen) {
    const fs::path file = root() / "roundtrip.plist";
    TRVPropertyListWindowController* w = openText(file, "<dict><key>name</key><string>Jo</string></dict>");
    ASSERT_TRUE(w->itemModel()->setData(at(w, {0, 0}, Model::ValueColumn), QStringLiteral("Ada")));
    TRVDocument* d = w->document();
    bool saved = false;
    d->saveDocument([&](bool ok) { saved = ok; });
    ASSERT_TRUE(saved);
    const fs::path copy = root() / "copy.plist";
    panels.answerSave(SavePanelResult{copy, QStringLiteral("com.apple.binary-property-list")});
    d->saveDocumentAs([&](bool ok) { saved = ok; });
    ASSERT_TRUE(saved);
    d->close();
    QCoreApplication::processEvents();

    for (const fs::path& path : {file, copy}) {
        TRVPropertyListWindowController* again = open(path);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(at(again, {0, 0}, Model::ValueColumn).data().toString(), "Ada") << path;
        EXPECT_EQ(again->document()->fileType(),
                  path == copy ? "com.apple.binary-property-list" : "com.apple.xml-property-list");
    }
    std::ifstream in(copy, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, "bplist00");
}

TEST_F(EditorWindowTest, DateStyleChangeReachesOpenWindows) {
    TRVPropertyListWindowController* a =
        openText(root() / "a.plist", "<dict><key>when</key><date>2001-01-02T01:01:01Z</date></dict>");
    TRVPropertyListWindowController* b =
        openText(root() / "b.plist", "<array><date>2024-02-29T12:00:00Z</date></array>");
    EXPECT_FALSE(at(a, {0, 0}, Model::ValueColumn).data().toString().contains(QLatin1Char(':')));
    dateStyle = 1;
    NotificationCenter::defaultCenter().post(DateFormatStyleDidChange{});
    EXPECT_TRUE(at(a, {0, 0}, Model::ValueColumn).data().toString().contains(QStringLiteral("1:01:01")));
    EXPECT_TRUE(at(b, {0, 0}, Model::ValueColumn).data().toString().contains(QStringLiteral("12:00:00")));
    EXPECT_TRUE(a->itemDelegate()->showsTimeInDates());
    dateStyle = 0;
    NotificationCenter::defaultCenter().post(DateFormatStyleDidChange{});
    EXPECT_FALSE(at(b, {0, 0}, Model::ValueColumn).data().toString().contains(QLatin1Char(':')));
}

TEST_F(EditorWindowTest, ApplicationItemsAppearOnceForAnApplicationsDomain) {
    TRVPropertyListWindowController* plain = openText(root() / "plain.plist", "<dict/>");
    EXPECT_EQ(toolbarItems(plain), (QStringList{"Add", "Remove"}));

    TRVPropertyListWindowController* w =
        openText(prefs() / "com.example.editor.plist", "<dict><key>FontSize</key><integer>12</integer></dict>");
    EXPECT_TRUE(w->hasAssociatedApplication());
    EXPECT_EQ(toolbarItems(w), (QStringList{"Add", "Remove", "NSToolbarFlexibleSpaceItem", "Launch"}));
    w->updateStatus();
    w->updateStatus();
    EXPECT_EQ(toolbarItems(w), (QStringList{"Add", "Remove", "NSToolbarFlexibleSpaceItem", "Launch"}));
    EXPECT_EQ(w->toolbarItem(QStringLiteral("Launch"))->text(), "Launch");
    EXPECT_FALSE(w->toolbarItem(QStringLiteral("Launch"))->icon().isNull());
    EXPECT_TRUE(w->validateUserInterfaceItem(Action::LaunchAssociatedApplication));
    EXPECT_FALSE(w->validateUserInterfaceItem(Action::OpenAssociatedPowerBoxDocument));

    // While the application runs, launching is disabled, and enabled again when it quits.
    running = {"com.example.editor"};
    w->applicationLaunchStatusDidChange();
    EXPECT_FALSE(w->toolbarItem(QStringLiteral("Launch"))->isEnabled());
    EXPECT_FALSE(w->actionFor(Action::LaunchAssociatedApplication)->isEnabled());
    running.clear();
    w->applicationLaunchStatusDidChange();
    EXPECT_TRUE(w->toolbarItem(QStringLiteral("Launch"))->isEnabled());

    // The global domain never offers the launch command.
    TRVPropertyListWindowController* global =
        openText(prefs() / ".GlobalPreferences.plist", "<dict><key>AppleLocale</key><string>en_GB</string></dict>");
    EXPECT_TRUE(global->isPresentingPreferenceFile());
    EXPECT_FALSE(global->hasAssociatedApplication());
    EXPECT_EQ(toolbarItems(global), (QStringList{"Add", "Remove"}));

    // A root that stops being a dictionary takes the items away again.
    select(w, {0});
    ASSERT_TRUE(w->itemModel()->setData(at(w, {0}, Model::TypeColumn), 0));
    EXPECT_FALSE(w->isPresentingPreferenceFile());
    EXPECT_EQ(toolbarItems(w), (QStringList{"Add", "Remove"}));
}

TEST_F(EditorWindowTest, PowerBoxForTheContainerCopyOfADomainWithAnOrdinaryFile) {
    const std::string name = "com.example.editor";
    write(prefs() / (name + ".plist"), plist("<dict/>"));
    const fs::path copy =
        home() / "Library" / "Containers" / name / "Data" / "Library" / "Preferences" / (name + ".plist");
    TRVPropertyListWindowController* w = openText(copy, "<dict><key>k</key><string>v</string></dict>");
    EXPECT_EQ(toolbarItems(w), (QStringList{"Add", "Remove", "NSToolbarFlexibleSpaceItem", "PowerBox", "Launch"}));
    ASSERT_TRUE(w->powerBoxDocumentURL());
    EXPECT_EQ(fs::canonical(*w->powerBoxDocumentURL()), fs::canonical(prefs() / (name + ".plist")));
    EXPECT_TRUE(w->validateUserInterfaceItem(Action::OpenAssociatedPowerBoxDocument));
    w->openAssociatedPowerBoxDocument();
    EXPECT_EQ(controller.documents().size(), 2u);
}

TEST_F(EditorWindowTest, SortOrderFollowsTheColumnHeadersAndThePopUp) {
    TRVPropertyListWindowController* w = openText(
        root() / "sort.plist", "<dict><key>b</key><integer>2</integer><key>A</key><integer>1</integer></dict>");
    const QModelIndex top = w->arrangedModel()->index(0, 0);
    auto firstKey = [&] { return w->arrangedModel()->index(0, 0, top).data().toString(); };
    EXPECT_EQ(firstKey(), "b");
    w->propertyListOutline()->header()->setSortIndicator(Model::KeyColumn, Qt::AscendingOrder);
    EXPECT_EQ(w->propertyListSortOrder(), 1u);
    EXPECT_TRUE(w->isCustomizedSortOrderActive());
    EXPECT_EQ(firstKey(), "A");
    EXPECT_EQ(w->sortModePopUp()->currentIndex(), 1);
    EXPECT_FALSE(w->isFindAtomListUpToDate());
    w->setPropertyListSortOrder(0);
    EXPECT_FALSE(w->isCustomizedSortOrderActive());
    EXPECT_EQ(firstKey(), "b");
    EXPECT_EQ(w->sortModePopUp()->currentIndex(), 0);
}

TEST_F(EditorWindowTest, LoadSheetIsShownOnceWhenBothTextsAreThere) {
    TRVPropertyListWindowController w;
    w.enqueueOpeningOfModalSheetWithMessage(QStringLiteral("message"), QString());
    w.window();
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.questions().empty());

    // A keyed archive labelled as property list opens as a substitute with a notice.
    auto top = PlistValue::dictionary();
    top.dictionaryValue()->setObject(PlistValue::uid(1), "root");
    auto archive = PlistValue::dictionary();
    archive.dictionaryValue()->setObject(PlistValue::string("NSKeyedArchiver"), "$archiver");
    archive.dictionaryValue()->setObject(top, "$top");
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(archive, TRVPropertyListFormat::Binary);
    ASSERT_TRUE(bytes);
    write(root() / "archive.plist", *bytes);
    alerts.answer(QStringLiteral("OK"));
    TRVPropertyListWindowController* substitute = open(root() / "archive.plist");
    ASSERT_NE(substitute, nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].messageText.contains(QStringLiteral("macOS archive format")));
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.questions().size(), 1u);
}

TEST_F(EditorWindowTest, CentringTargetsHalfAPageFurtherOrTheLastRow) {
    std::string body = "<array>";
    for (int i = 0; i < 200; ++i)
        body += "<integer>" + std::to_string(i) + "</integer>";
    body += "</array>";
    TRVPropertyListWindowController* w = openText(root() / "long.plist", body);
    w->window()->resize(400, 300);
    w->window()->show();
    select(w, {0, 150});
    w->centerSelectionInVisibleArea();
    QTreeView* outline = w->propertyListOutline();
    const QRect viewport = outline->viewport()->rect();
    const QRect selected = outline->visualRect(w->arrangedModel()->index(150, 0, w->arrangedModel()->index(0, 0)));
    // The selected row sits about in the middle, not at an edge.
    EXPECT_GT(selected.top(), viewport.height() / 4);
    EXPECT_LT(selected.bottom(), viewport.height() * 3 / 4 + selected.height());
    select(w, {0, 199});
    w->centerSelectionInVisibleArea();
    EXPECT_TRUE(
        viewport.intersects(outline->visualRect(w->arrangedModel()->index(199, 0, w->arrangedModel()->index(0, 0)))));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

using Atom = TRVPropertyListFindAtom;

TEST(FindAtomTest, LookupByOffset) {
    // An empty key between two pieces never holds an offset.
    const std::vector<Atom> list = {{true, 0, "Name"}, {false, 4, ""}, {false, 4, "abc"}, {true, 7, "List"},
                                    {false, 11, "7"}};
    EXPECT_EQ(Atom::totalLengthOfFindAtomsInList(list), 12u);
    EXPECT_EQ(Atom::totalLengthOfFindAtomsInList({}), 0u);
    LogCapture log;
    const struct {
        std::uint64_t offset;
        const char* text;  // null: no atom
    } cases[] = {{0, "Name"}, {3, "Name"}, {4, "abc"}, {6, "abc"}, {7, "List"}, {10, "List"},
                 {11, "7"},   {12, nullptr}, {1000, nullptr}};
    for (const auto& c : cases) {
        const Atom* atom = Atom::findAtomForSearchStringLocation(c.offset, list);
        if (c.text) {
            ASSERT_NE(atom, nullptr) << c.offset;
            EXPECT_EQ(atom->searchString, QString::fromUtf8(c.text)) << c.offset;
        } else {
            EXPECT_EQ(atom, nullptr) << c.offset;
        }
    }
    EXPECT_EQ(Atom::findAtomForSearchStringLocation(0, {}), nullptr);
    EXPECT_TRUE(log.lines().empty());

    EXPECT_EQ(list[2].compareWithSearchStringLocation(3), 1);
    EXPECT_EQ(list[2].compareWithSearchStringLocation(4), 0);
    EXPECT_EQ(list[2].compareWithSearchStringLocation(7), -1);
    EXPECT_EQ(list[2].description(), "TRVPropertyListFindAtom: location 4 'abc' (value)");

    // A gap: the offset lies in no atom, and the broken list is reported.
    const std::vector<Atom> broken = {{true, 0, "ab"}, {false, 5, "cd"}, {false, 7, "ef"}};
    EXPECT_EQ(Atom::findAtomForSearchStringLocation(3, broken), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text.rfind("TRVPropertyListFindAtom: internal error detected - find atom list must "
                                        "contain invalid entries (indexes [",
                                        0),
              0u);
}

TEST_F(EditorWindowTest, FindPresentsKeysAndValuesAsOneText) {
    TRVPropertyListWindowController* w = openText(
        root() / "find.plist",
        "<dict><key>Name</key><string>abc</string><key>List</key><array><integer>7</integer><true/></array>"
        "<key>When</key><date>2024-02-29T12:00:00Z</date><key>Blob</key><data>AAE=</data></dict>");
    EXPECT_EQ(w->stringLength(), 20u);  // NameabcList7WhenBlob: no atoms for dates and data
    QString text;
    std::vector<std::uint64_t> locations;
    for (std::uint64_t at = 0; at < w->stringLength();) {
        TRVTextFinderClient::Range range;
        bool boundary = false;
        text += w->stringAtIndex(at, &range, &boundary);
        EXPECT_TRUE(boundary);
        locations.push_back(range.location);
        at = range.location + range.length;
    }
    EXPECT_EQ(text, "NameabcList7WhenBlob");
    EXPECT_EQ(locations, (std::vector<std::uint64_t>{0, 4, 7, 11, 12, 16}));
    TRVTextFinderClient::Range untouched{99, 99};
    bool flag = false;
    EXPECT_EQ(w->stringAtIndex(20, &untouched, &flag), QString());
    EXPECT_EQ(untouched, (TRVTextFinderClient::Range{99, 99}));

    // A match is revealed by selecting its entry; none spans two pieces.
    TRVTextFinder* finder = w->textFinder();
    w->setSelectionIndexPath({});
    finder->setSearchString(QStringLiteral("eab"));
    EXPECT_FALSE(finder->findNext(true));
    EXPECT_EQ(finder->statusText(), "Not found");
    finder->setSearchString(QStringLiteral("ABC"));
    EXPECT_TRUE(finder->findNext(true));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));
    EXPECT_EQ(w->firstSelectedRange(), (TRVTextFinderClient::Range{0, 7}));
    finder->setIgnoresCase(false);
    EXPECT_FALSE(finder->findNext(true));
    finder->setSearchString(QStringLiteral("7"));
    EXPECT_TRUE(finder->findNext(true));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 1, 0}));

    // Forward from the selection and round the end; backward likewise.
    finder->setSearchString(QStringLiteral("n"));
    finder->setIgnoresCase(true);
    w->setSelectionIndexPath({0, 0});
    EXPECT_TRUE(finder->findNext(true));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 2}));  // "When"
    EXPECT_TRUE(finder->findNext(true));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));  // round to "Name"
    EXPECT_TRUE(finder->findNext(false));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 2}));

    // A change makes the list stale: a reveal from the old list is refused.
    EXPECT_EQ(w->stringLength(), 20u);
    ASSERT_TRUE(w->itemModel()->setData(at(w, {0, 0}, Model::ValueColumn), QStringLiteral("xyz")));
    EXPECT_FALSE(w->isFindAtomListUpToDate());
    {
        LogCapture log;
        EXPECT_THROW(w->scrollRangeToVisible({0, 1}), TRVInternalInconsistency);
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_EQ(log.texts()[0], "document changed content between find operation and -scrollRangeToVisible:");
    }
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 2}));
    finder->setSearchString(QStringLiteral("xyz"));
    EXPECT_TRUE(finder->findNext(true));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));
}

TEST_F(EditorWindowTest, FindFollowsTheLocaleAndTheDisplayedOrder) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TRVPropertyListWindowController* w = openText(
        root() / "order.plist",
        "<dict><key>b</key><real>3.5</real><key>a</key><integer>12345</integer><key>c</key><real>1000.25</real></dict>");
    TRVTextFinder* finder = w->textFinder();
    finder->setSearchString(QStringLiteral("3,5"));
    EXPECT_TRUE(finder->findNext(true));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));
    finder->setSearchString(QStringLiteral("1000,25"));  // no grouping
    EXPECT_TRUE(finder->findNext(true));
    finder->setSearchString(QStringLiteral("3.5"));
    EXPECT_FALSE(finder->findNext(true));
    QLocale::setDefault(previous);

    // Sorted by key, the matches come in that order: a, b, c.
    w->propertyListOutline()->sortByColumn(Model::KeyColumn, Qt::AscendingOrder);
    ASSERT_TRUE(w->isCustomizedSortOrderActive());
    w->setSelectionIndexPath({});
    finder->setSearchString(QStringLiteral(""));
    QStringList keys;
    finder->setSearchString(QStringLiteral("1"));  // a = 12345 and c = 1000.25 hold a 1, b does not
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(finder->findNext(true));
        keys << w->arrangedModel()->index(static_cast<int>(w->selectionIndexPath().back()), 0,
                                          w->arrangedModel()->index(0, 0))
                    .data()
                    .toString();
    }
    EXPECT_EQ(keys, (QStringList{"a", "c", "a"}));
}

TEST_F(EditorWindowTest, FindInAnEmptyDocumentAndFromTheBar) {
    controller.newDocument();
    auto* empty = qobject_cast<TRVPropertyListWindowController*>(controller.documents()[0]->windowControllers()[0]);
    empty->window();
    LogCapture log;
    EXPECT_EQ(empty->stringLength(), 0u);
    empty->textFinder()->setSearchString(QStringLiteral("a"));
    EXPECT_FALSE(empty->textFinder()->findNext(true));
    EXPECT_TRUE(log.lines().empty());

    // Ctrl+F shows the bar; typing selects as it goes; Next needs a search text.
    TRVPropertyListWindowController* w =
        openText(root() / "bar.plist", "<dict><key>alpha</key><string>one</string><key>beta</key>"
                                       "<string>two</string></dict>");
    w->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    TRVTextFinder* finder = w->textFinder();
    // The find fields share their text: a new window's bar starts with what was searched last.
    EXPECT_EQ(finder->searchString(), "a");
    FindPasteboard::general().setString(QString());
    EXPECT_EQ(finder->searchString(), "");
    w->validateActions();
    EXPECT_FALSE(finder->validateAction(TRVTextFinder::NextMatch));
    EXPECT_FALSE(finder->validateAction(TRVTextFinder::HideFindInterface));
    QTest::keyClick(w->propertyListOutline(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(finder->isFindBarVisible());
    auto* field = finder->findBar()->findChild<QLineEdit*>(QStringLiteral("findField"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("o"));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));  // "one"
    // Find Next follows the typed text at once, so its key works without opening the menu.
    QTest::keyClick(field, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 1}));  // "two"
    QTest::keyClicks(field, QStringLiteral("n"));
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));  // "on": round again
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(finder->isFindBarVisible());

    // With a key being edited, the search starts at the text cursor inside it.
    w->setSelectionIndexPath({0, 0});
    w->propertyListOutline()->edit(w->arrangedModel()->mapFromSource(at(w, {0, 0})));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setSelection(1, 3);
    EXPECT_EQ(w->firstSelectedRange(), (TRVTextFinderClient::Range{1, 3}));
    finder->performAction(TRVTextFinder::SetSearchString);
    EXPECT_EQ(finder->searchString(), "lph");
}

TEST_F(EditorWindowTest, WindowMenuListsTheOpenWindowsAndOpenRecentTheLastFiles) {
    const fs::path recentFile = root() / "RecentDocuments.plist";
    controller.setRecentDocumentsFile(recentFile);
    TRVPropertyListWindowController* first = openText(root() / "first.plist", "<dict/>");
    TRVPropertyListWindowController* second =
        openText(root() / "Library" / "Preferences" / "com.example.notes.plist", "<dict/>");
    for (auto* w : {first, second})
        w->showWindow();

    emit second->windowMenu()->aboutToShow();
    QStringList titles;
    QString checked;
    for (QAction* a : second->windowMenu()->actions())
        if (a->isCheckable()) {
            titles << a->text();
            if (a->isChecked())
                checked = a->text();
        }
    EXPECT_EQ(titles, (QStringList{"first.plist", "com.example.notes.plist — all users"}));
    EXPECT_EQ(checked, "com.example.notes.plist — all users");

    emit first->recentMenu()->aboutToShow();
    QStringList recent;
    for (QAction* a : first->recentMenu()->actions())
        if (!a->isSeparator())
            recent << a->text();
    EXPECT_EQ(recent, (QStringList{"com.example.notes.plist", "first.plist", "Clear Menu"}));

    // Kept across launches, and cleared on request.
    TRVDocumentController next;
    next.setRecentDocumentsFile(recentFile);
    EXPECT_EQ(next.recentDocumentURLs(), controller.recentDocumentURLs());
    first->recentMenu()->actions().back()->trigger();
    EXPECT_TRUE(controller.recentDocumentURLs().empty());
    next.setRecentDocumentsFile(recentFile);
    EXPECT_TRUE(next.recentDocumentURLs().empty());
}

// Everything by keyboard: add an entry, name it, choose its type from the type menu, give it a
// value, save; Left/Right move between cells, Enter edits, Shift+F10 opens the context menu.
TEST_F(EditorWindowTest, AnEntryIsAddedNamedTypedValuedAndSavedByKeyboardAlone) {
    const fs::path file = root() / "keys.plist";
    TRVPropertyListWindowController* w = openText(file, "<dict><key>a</key><string>x</string></dict>");
    w->showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w->window()));
    QTreeView* outline = w->propertyListOutline();
    outline->setFocus();
    auto typeInto = [](const QString& text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, text);
    };
    auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
        QTest::qWait(20);  // queued editor work: the type menu opens after its editor
    };

    press(Qt::Key_Down);  // from the root to "a"
    EXPECT_EQ(w->selectionIndexPath(), (PropertyListDocumentWindow::IndexPath{0, 0}));
    press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);  // Add: the new key is edited
    typeInto(QStringLiteral("count"));
    press(Qt::Key_Tab);  // on to the type, whose menu opens
    auto* popup = qobject_cast<QAbstractItemView*>(QApplication::focusWidget());
    ASSERT_NE(popup, nullptr) << "the type menu is not open";
    while (popup->currentIndex().data().toString() != "Integer" && popup->currentIndex().row() < 8)
        press(Qt::Key_Down);
    press(Qt::Key_Return);  // Integer, and on to the value
    typeInto(QStringLiteral("42"));
    press(Qt::Key_Return);
    press(Qt::Key_S, Qt::ControlModifier);

    std::string bytes;
    ASSERT_TRUE(readWholeFile(file, bytes));
    const auto read = TRVPropertyListSerialization::propertyListWithData(bytes);
    ASSERT_TRUE(read && read->isDictionary());
    const PlistValue saved = TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*read);
    const PlistValue* count = saved.dictionaryValue()->objectForKey("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->kind(), PlistValue::Kind::Integer);
    EXPECT_EQ(count->int64Value(), 42);

    // Left and Right move the current cell; Enter edits it; Escape cancels the edit.
    EXPECT_EQ(outline->currentIndex().column(), TRVPropertyListItemModel::ValueColumn);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(outline->currentIndex().column(), TRVPropertyListItemModel::KeyColumn);
    EXPECT_EQ(outline->currentIndex().data().toString(), "count");
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Right);  // the value is the last cell reached
    EXPECT_EQ(outline->currentIndex().column(), TRVPropertyListItemModel::ValueColumn);
    press(Qt::Key_Return);
    auto editing = [outline] {
        QWidget* focus = QApplication::focusWidget();
        return focus && focus != outline && outline->isAncestorOf(focus);
    };
    EXPECT_TRUE(editing());
    typeInto(QStringLiteral("7"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(editing());
    EXPECT_EQ(outline->currentIndex().data().toString(), "42");
    press(Qt::Key_Left);
    EXPECT_EQ(outline->currentIndex().column(), TRVPropertyListItemModel::TypeColumn);

    // The context menu of the current entry, by Shift+F10; Escape closes it.
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(w->propertyListContextMenu()->isVisible());
    QTest::keyClick(w->propertyListContextMenu(), Qt::Key_Escape);
    EXPECT_FALSE(w->propertyListContextMenu()->isVisible());
}


// ---- dragging entries ----

std::vector<std::string> keysOf(TRVPropertyListWindowController* w, const IndexPath& path = {0}) {
    std::vector<std::string> keys;
    auto node = w->propertyListDocument()->propertyListNodeAtIndexPath(path);
    for (std::uint64_t i = 0; node && i < node->countOfChildren(); ++i) {
        auto child = node->objectInChildrenAtIndex(i);
        keys.push_back(child->isKeyEditable() ? child->key() : describe(child->propertyListRepresentation()));
    }
    return keys;
}

TRVPropertyListNode* nodeAt(TRVPropertyListWindowController* w, const IndexPath& path) {
    return w->propertyListDocument()->propertyListNodeAtIndexPath(path).get();
}

TEST_F(EditorWindowTest, DraggedEntriesMoveWithinAWindowAndAreCopiedToAnother) {
    TRVPropertyListWindowController* one = openText(root() / "one.plist",
        "<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer><key>c</key><integer>3</integer>"
        "<key>d</key><integer>4</integer></dict>");
    TRVPropertyListWindowController* two =
        openText(root() / "two.plist", "<dict><key>b</key><string>theirs</string><key>z</key><true/></dict>");
    ASSERT_TRUE(one && two);
    QUndoStack* undo = one->propertyListDocument()->undoManager();

    // Within one window: "a" to the gap after "c" lands at index 2 under its own key.
    std::unique_ptr<QMimeData> drag(one->writeItemsToPasteboard({nodeAt(one, {0, 0})}));
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->text().contains("<integer>1</integer>"));
    ASSERT_TRUE(one->validateDrop(drag.get(), nodeAt(one, {0}), 3));
    ASSERT_TRUE(one->acceptDrop(drag.get(), nodeAt(one, {0}), 3, Qt::MoveAction));
    EXPECT_EQ(keysOf(one), (std::vector<std::string>{"b", "c", "a", "d"}));
    EXPECT_EQ(undo->undoText(), "Move entries");
    undo->undo();
    EXPECT_EQ(keysOf(one), (std::vector<std::string>{"a", "b", "c", "d"}));
    undo->redo();
    EXPECT_EQ(keysOf(one), (std::vector<std::string>{"b", "c", "a", "d"}));

    // Two entries into another window: copied under their keys, the taken one resolved there.
    drag.reset(one->writeItemsToPasteboard({nodeAt(one, {0, 0}), nodeAt(one, {0, 1})}));
    ASSERT_TRUE(drag);
    ASSERT_TRUE(two->acceptDrop(drag.get(), nodeAt(two, {0}), 1, Qt::MoveAction));
    const auto keys = keysOf(two);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0], "b");
    EXPECT_NE(keys[1], "b");  // the receiving document chose another key for the second "b"
    EXPECT_EQ(keys[2], "c");
    EXPECT_EQ(keys[3], "z");
    EXPECT_EQ(keysOf(one), (std::vector<std::string>{"b", "c", "a", "d"}));
    EXPECT_EQ(two->propertyListDocument()->undoManager()->undoText(), "Copy entries");
    // Ctrl held: a copy within the window.
    drag.reset(one->writeItemsToPasteboard({nodeAt(one, {0, 3})}));
    ASSERT_TRUE(one->acceptDrop(drag.get(), nodeAt(one, {0}), 0, Qt::CopyAction));
    EXPECT_EQ(keysOf(one).size(), 5u);
}

TEST_F(EditorWindowTest, ArrayElementsMoveAndDropsThatBreakTheRulesAreRefused) {
    TRVPropertyListWindowController* w = openText(root() / "mixed.plist",
        "<dict><key>list</key><array><integer>0</integer><integer>1</integer><integer>2</integer>"
        "<integer>3</integer></array><key>inner</key><dict><key>x</key><true/></dict></dict>");
    ASSERT_TRUE(w);
    std::unique_ptr<QMimeData> elements(w->writeItemsToPasteboard({nodeAt(w, {0, 0, 0})}));
    ASSERT_TRUE(elements);
    ASSERT_TRUE(w->acceptDrop(elements.get(), nodeAt(w, {0, 0}), 3, Qt::MoveAction));
    EXPECT_EQ(keysOf(w, {0, 0}), (std::vector<std::string>{"1", "2", "0", "3"}));

    std::unique_ptr<QMimeData> entry(w->writeItemsToPasteboard({nodeAt(w, {0, 1})}));
    struct Refusal {
        const char* what;
        const QMimeData* data;
        TRVPropertyListNode* parent;
        int index;
    };
    const Refusal refusals[] = {
        {"elements into a dictionary", elements.get(), nodeAt(w, {0, 1}), 0},
        {"entries into an array", entry.get(), nodeAt(w, {0, 0}), 0},
        {"the top level", entry.get(), nullptr, 0},
        {"onto an entry", entry.get(), nodeAt(w, {0}), -1},
        {"into its own subtree", entry.get(), nodeAt(w, {0, 1}), 0},
    };
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(w->validateDrop(r.data, r.parent, r.index)) << r.what;
        EXPECT_FALSE(w->acceptDrop(r.data, r.parent, r.index, Qt::MoveAction)) << r.what;
    }
    // The root, and entries of an array with entries of a dictionary, do not start a drag.
    EXPECT_EQ(w->writeItemsToPasteboard({nodeAt(w, {0})}), nullptr);
    EXPECT_EQ(w->writeItemsToPasteboard({nodeAt(w, {0, 0, 0}), nodeAt(w, {0, 1, 0})}), nullptr);

    // Foreign or broken data under our type changes nothing.
    const std::string good = entry->data(PropertyListDragData::kDragType).toStdString();
    std::string uid = *TRVPropertyListSerialization::dataWithPropertyList(
        PlistValue::array(PlistArray{PlistValue::uid(1)}), TRVPropertyListFormat::Binary);
    for (const QByteArray& bad : {QByteArray("not an archive"), QByteArray::fromStdString(good.substr(0, good.size() / 2)),
                                  QByteArray::fromStdString(uid), QByteArray()}) {
        QMimeData data;
        data.setData(PropertyListDragData::kDragType, bad);
        EXPECT_FALSE(w->validateDrop(&data, nodeAt(w, {0}), 0));
        EXPECT_FALSE(w->acceptDrop(&data, nodeAt(w, {0}), 0, Qt::CopyAction));
    }
    EXPECT_EQ(keysOf(w), (std::vector<std::string>{"list", "inner"}));

    // A container dragged together with one of its entries moves once, the entry inside it.
    std::unique_ptr<QMimeData> nested(w->writeItemsToPasteboard({nodeAt(w, {0, 1}), nodeAt(w, {0, 1, 0})}));
    ASSERT_TRUE(nested);
    ASSERT_TRUE(w->acceptDrop(nested.get(), nodeAt(w, {0}), 0, Qt::MoveAction));
    EXPECT_EQ(keysOf(w), (std::vector<std::string>{"inner", "list"}));
    EXPECT_EQ(keysOf(w, {0, 0}), std::vector<std::string>{"x"});
    w->propertyListDocument()->undoManager()->undo();
    EXPECT_EQ(keysOf(w), (std::vector<std::string>{"list", "inner"}));
    EXPECT_EQ(keysOf(w, {0, 1}), std::vector<std::string>{"x"});
}

TEST_F(EditorWindowTest, ASortedOutlineRefusesDropsWithANoticeAndTextAndFilesCanBeDropped) {
    TRVPropertyListWindowController* w = openText(root() / "sorted.plist",
        "<dict><key>b</key><integer>2</integer><key>a</key><integer>1</integer></dict>");
    ASSERT_TRUE(w);
    w->showWindow();
    std::unique_ptr<QMimeData> drag(w->writeItemsToPasteboard({nodeAt(w, {0, 0})}));
    w->propertyListOutline()->sortByColumn(TRVPropertyListItemModel::KeyColumn, Qt::AscendingOrder);
    ASSERT_TRUE(w->isCustomizedSortOrderActive());
    EXPECT_FALSE(w->validateDrop(drag.get(), nodeAt(w, {0}), 0));
    ASSERT_NE(w->dragNoticePopover(), nullptr);
    w->setPropertyListSortOrder(0);
    EXPECT_EQ(w->dragNoticePopover(), nullptr);

    // A property list as text from another program goes in like Paste.
    QMimeData text;
    text.setText(QString::fromStdString(plist("<array><string>from a text editor</string></array>")));
    ASSERT_TRUE(w->validateDrop(&text, nodeAt(w, {0}), 2));
    ASSERT_TRUE(w->acceptDrop(&text, nodeAt(w, {0}), 2, Qt::CopyAction));
    EXPECT_EQ(keysOf(w).size(), 3u);
    QMimeData prose;
    prose.setText("just words");
    EXPECT_FALSE(w->validateDrop(&prose, nodeAt(w, {0}), 0));

    // A plist file from a file manager opens.
    write(root() / "dropped.plist", plist("<dict/>"));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((root() / "dropped.plist").string()))});
    EXPECT_TRUE(w->validateDrop(&files, nodeAt(w, {0, 0}), -1));
    EXPECT_TRUE(w->acceptDrop(&files, nodeAt(w, {0, 0}), -1, Qt::CopyAction));
    EXPECT_EQ(controller.documents().size(), 2u);
}

// ---- several entries at once, and data out to a file ----

// The children of a container as "key=value" (dictionaries) or "value" (arrays).
QStringList childTexts(const TRVPropertyListNode& container) {
    QStringList texts;
    for (std::uint64_t i = 0; i < container.countOfChildren(); ++i) {
        const auto child = container.objectInChildrenAtIndex(i);
        const QString value = QString::fromStdString(child->value().stringValue());
        texts << (container.type() == TRVPropertyListValueType::Dictionary
                      ? QString::fromStdString(child->key()) + u'=' + value
                      : value);
    }
    return texts;
}

TEST_F(EditorWindowTest, SeveralEntriesAreDeletedThroughTheSheetAsOneUndoStep) {
    struct Case {
        const char* name;
        const char* container;  // the root's only child, "c"
        std::vector<int> rows;  // selected in this order
        bool confirm;
        QStringList remaining;
    } cases[] = {
        {"empty array", "<array/>", {}, true, {}},
        {"array rows 1 and 3",
         "<array><string>a</string><string>b</string><string>c</string><string>d</string>"
         "<string>e</string></array>",
         {1, 3},
         true,
         {"a", "c", "e"}},
        {"dictionary, last chosen first",
         "<dict><key>a</key><string>1</string><key>b</key><string>2</string>"
         "<key>c</key><string>3</string><key>d</key><string>4</string></dict>",
         {3, 0},
         true,
         {"b=2", "c=3"}},
        {"cancelled", "<array><string>a</string><string>b</string></array>", {0, 1}, false, {"a", "b"}},
        {"nothing chosen", "<array><string>a</string></array>", {}, true, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRVPropertyListWindowController* w = openText(root() / (std::string(c.name) + ".plist"),
                                                      std::string("<dict><key>c</key>") + c.container + "</dict>");
        ASSERT_NE(w, nullptr);
        auto* d = qobject_cast<TRVPropertyListDocument*>(w->document());
        QUndoStack* undo = d->undoManager();
        const std::shared_ptr<TRVPropertyListNode> container = d->propertyListRoot()->objectInChildrenAtIndex(0);
        const QStringList before = childTexts(*container);
        const int steps = undo->count();

        select(w, {0, 0});
        w->validateActions();
        ASSERT_TRUE(w->actionFor(Action::DeleteMultipleItems)->isEnabled());
        w->deleteMultipleItems();
        TRVMultiDeletionSheetController* sheet = w->multiDeletionSheetController();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->window()->isVisible());
        EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(sheet->window()->parentWidget(), w->window());
        EXPECT_EQ(sheet->parentKeyField()->text(), "c");
        QTableView* table = sheet->containerNodeTable();
        ASSERT_EQ(table->model()->rowCount(), before.size());
        EXPECT_EQ(table->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_FALSE(sheet->deleteButton()->isDefault());
        for (int row : c.rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        EXPECT_EQ(sheet->deleteButton()->isDefault(), !c.rows.empty());
        (c.confirm ? sheet->deleteButton() : sheet->cancelButton())->click();

        EXPECT_EQ(w->multiDeletionSheetController(), nullptr);
        EXPECT_EQ(childTexts(*container), c.remaining);
        EXPECT_EQ(w->itemModel()->rowCount(at(w, {0, 0})), c.remaining.size());
        if (c.remaining.size() == before.size()) {
            EXPECT_EQ(undo->count(), steps);  // nothing removed, nothing to undo
            continue;
        }
        ASSERT_EQ(undo->count(), steps + 1);
        EXPECT_EQ(undo->undoText(), "Delete Entries");
        EXPECT_TRUE(d->isDocumentEdited());
        undo->undo();
        EXPECT_EQ(childTexts(*container), before);
        EXPECT_EQ(w->itemModel()->rowCount(at(w, {0, 0})), before.size());
        undo->redo();
        EXPECT_EQ(childTexts(*container), c.remaining);
    }
}

TEST_F(EditorWindowTest, MultipleDeletionSheetRowsAndKeyboard) {
    TRVPropertyListWindowController* w =
        openText(root() / "rows.plist",
                 "<dict><key>a</key><string>x</string><key>b</key><integer>7</integer>"
                 "<key>c</key><true/><key>d</key><data>AAE=</data><key>e</key><array><integer>1</integer>"
                 "<integer>2</integer></array></dict>");
    auto* d = qobject_cast<TRVPropertyListDocument*>(w->document());
    w->showWindow();
    select(w, {0});
    w->deleteMultipleItems();
    TRVMultiDeletionSheetController* sheet = w->multiDeletionSheetController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentKeyField()->text(), "-Root-");
    QTableView* table = sheet->containerNodeTable();
    QStringList rows;
    for (int r = 0; r < table->model()->rowCount(); ++r) {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells << table->model()->index(r, column).data().toString();
        rows << cells.join(" | ");
    }
    EXPECT_EQ(rows, (QStringList{"a | String | x", "b | Integer | 7", "c | Boolean | Yes", "d | Data | <00 01>",
                                 "e | Array | 2 ordered objects"}));

    // Return does nothing while no row is chosen; Escape cancels.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(w->multiDeletionSheetController(), sheet);
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_EQ(w->multiDeletionSheetController(), nullptr);
    EXPECT_EQ(d->propertyListRoot()->countOfChildren(), 5u);

    // Ctrl+A chooses every row and Return deletes them.
    w->deleteMultipleItems();
    sheet = w->multiDeletionSheetController();
    ASSERT_NE(sheet, nullptr);
    table = sheet->containerNodeTable();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sheet->selectedNodes().size(), 5u);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(w->multiDeletionSheetController(), nullptr);
    EXPECT_EQ(d->propertyListRoot()->countOfChildren(), 0u);
    d->undoManager()->undo();
    EXPECT_EQ(d->propertyListRoot()->countOfChildren(), 5u);
}

TEST_F(EditorWindowTest, IndexOfChildNodeGoesByIdentity) {
    const auto tree = testing::treeFromXML("<array><string>a</string><string>a</string><array/></array>");
    const auto other = testing::treeFromXML("<array><string>a</string></array>");
    const TRVPropertyListNode* second = tree->objectInChildrenAtIndex(1).get();
    const struct {
        const TRVPropertyListNode* child;
        const TRVPropertyListNode* parent;
        std::uint64_t index;
    } cases[] = {
        {second, tree.get(), 1},  // not the equal first one
        {other->objectInChildrenAtIndex(0).get(), tree.get(), kNotFound},
        {nullptr, tree.get(), kNotFound},
        {second, nullptr, kNotFound},
        {second, tree->objectInChildrenAtIndex(0).get(), kNotFound},  // a leaf
        {second, tree->objectInChildrenAtIndex(2).get(), kNotFound},  // an empty container
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRVPropertyListWindowController::indexOfChildNode(c.child, c.parent), c.index);
    EXPECT_EQ(kNotFound, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
}

TEST_F(EditorWindowTest, DeleteSeveralAndExportAreOfferedForTheirKindsOfEntry) {
    TRVPropertyListWindowController* w =
        openText(root() / "kinds.plist",
                 "<dict><key>list</key><array/><key>inner</key><dict/>"
                 "<key>icon</key><data>AAE=</data><key>name</key><string>x</string></dict>");
    // Sorting and expanding also take exactly one entry; an empty container can be opened.
    const struct {
        const char* name;
        std::vector<IndexPath> selection;
        bool deleteSeveral, exportData, sort, expand;
    } cases[] = {
        {"root dictionary", {{0}}, true, false, true, true},
        {"array", {{0, 0}}, true, false, false, true},
        {"dictionary", {{0, 1}}, true, false, true, true},
        {"data", {{0, 2}}, false, true, false, false},
        {"string", {{0, 3}}, false, false, false, false},
        {"nothing", {}, false, false, false, false},
        {"two containers", {{0, 0}, {0, 1}}, false, false, false, false},
        {"two entries with data", {{0, 2}, {0, 3}}, false, false, false, false},
    };
    QTreeView* outline = w->propertyListOutline();
    outline->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outline->selectionModel()->clearSelection();
        for (const IndexPath& path : c.selection)
            outline->selectionModel()->select(w->arrangedModel()->mapFromSource(at(w, path)),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->validateActions();
        EXPECT_EQ(w->canDeleteMultipleItems(), c.deleteSeveral);
        EXPECT_EQ(w->canExportDataItem(), c.exportData);
        EXPECT_EQ(w->actionFor(Action::DeleteMultipleItems)->isEnabled(), c.deleteSeveral);
        EXPECT_EQ(w->actionFor(Action::ExportDataItem)->isEnabled(), c.exportData);
        EXPECT_EQ(w->actionFor(Action::SortSelectedDictionaryByKeys)->isEnabled(), c.sort);
        EXPECT_EQ(w->actionFor(Action::ChangeExpansionStateOfSelectedItem)->isEnabled(), c.expand);
    }
    // Both in the context menu, and no shortcut of the window is taken twice.
    const QList<QAction*> context = w->propertyListContextMenu()->actions();
    EXPECT_TRUE(context.contains(w->actionFor(Action::DeleteMultipleItems)));
    EXPECT_TRUE(context.contains(w->actionFor(Action::ExportDataItem)));
    EXPECT_EQ(w->actionFor(Action::DeleteMultipleItems)->text(), "Delete Several Entries…");
    EXPECT_EQ(w->actionFor(Action::ExportDataItem)->text(), "Export Data…");
    QList<QAction*> all = w->findChildren<QAction*>() + w->window()->findChildren<QAction*>();
    QMap<QString, QString> owners;
    for (QAction* a : all)
        for (const QKeySequence& key : a->shortcuts()) {
            const QString text = key.toString();
            if (owners.contains(text) && owners[text] != a->text())
                ADD_FAILURE() << text.toStdString() << " is taken by " << owners[text].toStdString() << " and "
                              << a->text().toStdString();
            owners.insert(text, a->text());
        }
}

// Answers a save panel only when the test says so.
class DeferredFilePanelPresenter final : public FilePanelPresenter {
public:
    void runSavePanel(const SavePanelRequest&, std::function<void(std::optional<SavePanelResult>)> done) override {
        pending = std::move(done);
    }
    void runOpenPanel(const OpenPanelRequest&, std::function<void(std::vector<fs::path>)> done) override { done({}); }
    std::function<void(std::optional<SavePanelResult>)> pending;
};

TEST_F(EditorWindowTest, ExportWritesExactlyTheBytesOfADataEntry) {
    const std::string bytes("\x00\x01\xff\x00PNG\x00\r\n", 10);
    TRVPropertyListWindowController* w = openText(root() / "export.plist",
                                                  "<dict><key>icon</key><data>AAH/AFBORwANCg==</data>"
                                                  "<key>a/b</key><data>AAE=</data></dict>");
    const fs::path out = root() / "out";
    fs::create_directories(out / "a folder");
    auto listing = [&out] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(out))
            names.insert(e.path().lexically_relative(out).string());
        return names;
    };
    const std::set<std::string> empty = listing();

    // Cancelled: nothing written, nothing said.
    select(w, {0, 0});
    w->exportDataItem();
    ASSERT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_EQ(panels.saveRequests()[0].suggestedName, "icon");
    EXPECT_EQ(panels.saveRequests()[0].prompt, "Export");
    EXPECT_EQ(panels.saveRequests()[0].window, w->window());
    ASSERT_EQ(panels.saveRequests()[0].types.size(), 1u);  // any name, no extension added
    EXPECT_TRUE(panels.saveRequests()[0].types[0].extensions.isEmpty());
    EXPECT_EQ(listing(), empty);
    EXPECT_TRUE(alerts.questions().empty());

    panels.answerSave(SavePanelResult{out / "icon", {}});
    w->exportDataItem();
    std::string written;
    ASSERT_TRUE(readWholeFile(out / "icon", written));
    EXPECT_EQ(written, bytes);
    fs::remove(out / "icon");

    // A key with a slash is suggested as one name.
    select(w, {0, 1});
    w->exportDataItem();
    EXPECT_EQ(panels.saveRequests().back().suggestedName, "a-b");

    // Failures: an alert naming the file, and nothing half-written anywhere.
    const struct {
        const char* name;
        fs::path target;
        const char* message;
    } failures[] = {
        {"missing folder", out / "missing" / "icon",
         "The file “icon” couldn’t be saved because its folder doesn’t exist."},
        {"onto a folder", out / "a folder",
         "The file “a folder” couldn’t be saved because a folder of that name exists."},
    };
    select(w, {0, 0});
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        alerts.clear();
        panels.answerSave(SavePanelResult{f.target, {}});
        w->exportDataItem();
        ASSERT_EQ(alerts.questions().size(), 1u);
        EXPECT_EQ(alerts.questions()[0].messageText, QString::fromUtf8(f.message));
        EXPECT_EQ(alerts.questions()[0].window, w->window());
        EXPECT_EQ(listing(), empty);
    }

    // An entry that is no longer data when the panel ends: logged, nothing written.
    DeferredFilePanelPresenter deferred;
    w->document()->setFilePanelPresenter(&deferred);
    w->exportDataItem();
    ASSERT_TRUE(deferred.pending);
    qobject_cast<TRVPropertyListDocument*>(w->document())
        ->propertyListRoot()
        ->objectInChildrenAtIndex(0)
        ->setType(TRVPropertyListValueType::String);
    LogCapture log;
    alerts.clear();
    deferred.pending(SavePanelResult{out / "late", {}});
    EXPECT_EQ(listing(), empty);
    EXPECT_TRUE(alerts.questions().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Fault);
    EXPECT_EQ(log.lines()[0].text, "TRVPropertyListWindowController: node has non-data value");
    w->document()->setFilePanelPresenter(nullptr);
}

}  // namespace
TEST_F(EditorWindowTest, AnEmptyContainerTakesAFirstEntryAndDeleteTakesEverySelectedEntry) {
    TRVPropertyListWindowController* w =
        openText(root() / "several.plist",
                 "<dict><key>a</key><integer>1</integer><key>box</key><dict/><key>c</key><integer>3</integer>"
                 "<key>d</key><array><integer>1</integer></array><key>e</key><true/></dict>");
    auto* d = qobject_cast<TRVPropertyListDocument*>(w->document());
    QTreeView* outline = w->propertyListOutline();
    auto selectRows = [&](const std::vector<IndexPath>& paths, const IndexPath& focus) {
        outline->selectionModel()->clearSelection();
        for (const IndexPath& path : paths)
            outline->selectionModel()->select(w->arrangedModel()->mapFromSource(at(w, path)),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        outline->selectionModel()->setCurrentIndex(w->arrangedModel()->mapFromSource(at(w, focus)),
                                                   QItemSelectionModel::NoUpdate);
        w->validateActions();
    };

    // The empty dictionary opens, and Add puts the new entry inside it.
    select(w, {0, 1});
    w->changeExpansionStateOfSelectedItem();
    EXPECT_TRUE(w->isAddingChild());
    w->add();
    d->endUndoGrouping();
    EXPECT_EQ(keysOf(w, {0, 1}), (std::vector<std::string>{"New item"}));

    // A boolean that becomes a dictionary can be emptied through the sheet at once.
    select(w, {0, 4});
    EXPECT_FALSE(w->actionFor(Action::DeleteMultipleItems)->isEnabled());
    d->propertyListNodeAtIndexPath({0, 4})->setType(TRVPropertyListValueType::Dictionary);
    d->endUndoGrouping();
    EXPECT_TRUE(w->actionFor(Action::DeleteMultipleItems)->isEnabled());

    // Delete takes every selected row; an entry inside a selected one goes with it. One undo step.
    const std::size_t steps = static_cast<std::size_t>(d->undoManager()->count());
    w->propertyListOutline()->expand(w->arrangedModel()->mapFromSource(at(w, {0, 3})));
    selectRows({{0, 0}, {0, 2}, {0, 3}, {0, 3, 0}}, {0, 2});
    ASSERT_TRUE(w->actionFor(Action::Delete)->isEnabled());
    w->deleteSelection();
    d->endUndoGrouping();
    EXPECT_EQ(keysOf(w), (std::vector<std::string>{"box", "e"}));
    EXPECT_EQ(static_cast<std::size_t>(d->undoManager()->count()), steps + 1);
    d->undoManager()->undo();
    EXPECT_EQ(keysOf(w), (std::vector<std::string>{"a", "box", "c", "d", "e"}));
    EXPECT_EQ(d->propertyListNodeAtIndexPath({0, 3})->countOfChildren(), 1u);

    // Cut takes only what it put on the pasteboard: the entry with the focus.
    selectRows({{0, 0}, {0, 2}}, {0, 2});
    w->cut();
    d->endUndoGrouping();
    EXPECT_EQ(keysOf(w), (std::vector<std::string>{"a", "box", "d", "e"}));
    EXPECT_EQ(pasteboard.stringForType(TRVPropertyListNode::pasteboardTypeForDictionaryKeys()), "c");
}

}  // namespace orv
