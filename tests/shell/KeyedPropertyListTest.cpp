#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/TRVDocumentController.h"
#include "documents/TRVPropertyListDocument.h"
#include "documents/WindowController.h"
#include "editor/ApplicationMenuActions.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/KeyedPropertyList.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "shell/ApplicationDelegate.h"
#include "shell/PreferencePanelController.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr KeyedPropertyListKey kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                       0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
// The same bytes as a data value of the settings file.
constexpr const char* kKeySetting = "<data>ABEiM0RVZneImaq7zN3u/w==</data>";

PlistValue ordered(std::initializer_list<std::pair<std::string, PlistValue>> items) {
    auto dictionary = TRVMutableSortedDictionary::dictionary();
    for (const auto& [key, value] : items)
        dictionary->setObject(value, key);
    return PlistValue::sortedDictionary(dictionary);
}

// A keyed file of the value: its binary form enciphered with the key.
void writeKeyedFile(const fs::path& file, const PlistValue& value, const KeyedPropertyListKey& key) {
    const auto binary = TRVPropertyListSerialization::dataWithPropertyList(value, TRVPropertyListFormat::Binary);
    ASSERT_TRUE(binary);
    ASSERT_TRUE(writeFileAtomically(file, *keyedDataForData(*binary, true, key)));
}

std::vector<std::string> topKeys(const PlistValue& value) {
    return value.kind() == PlistValue::Kind::SortedDictionary ? value.sortedDictionaryValue()->keys()
                                                              : std::vector<std::string>{};
}

QStringList titlesOf(const QMenu* menu) {
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return titles;
}

// The application launched on a tree in a temporary folder whose settings file holds the given
// "TRVKeyEPList" value (none: no such setting); alerts, panels and the beep scripted.
struct Launch {
    explicit Launch(const std::optional<std::string>& setting) {
        const fs::path preferences = home() / "Library" / "Preferences";
        fs::create_directories(preferences / "ByHost");
        fs::create_directories(root() / "Library" / "Preferences");
        std::string plist = "<plist version=\"1.0\"><dict>";
        if (setting)
            plist += "<key>TRVKeyEPList</key>" + *setting;
        EXPECT_TRUE(writeFileAtomically(preferences / "com.veltran.app.orvendal.plist", plist + "</dict></plist>"));

        TRVFileAccessUserDefaults::Configuration configuration;
        configuration.tree.home = home();
        configuration.tree.systemRoot = root();
        configuration.tree.hostIdentifier = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
        configuration.tree.userName = "jo";
        delegate.setAlertPresenter(&alerts);
        delegate.setTerminator([](int) {});
        delegate.setSessionFile(root() / "Session");
        delegate.setDomainWindowDelay(60000);
        delegate.setBeeper([this] { ++beeps; });
        delegate.setEngineConfiguration(configuration);
        delegate.applicationWillFinishLaunching();
        controller = delegate.documentController();
        controller->setAlertPresenter(&alerts);
        controller->setFilePanelPresenter(&panels);
        controller->setAutosavingDelay(0);
        controller->setWatchesDocumentFiles(false);
        controller->setDraftsFolder(root() / "Drafts");
        delegate.applicationDidFinishLaunching();
        EXPECT_NE(ApplicationDelegate::existingUserDefaults(), nullptr);
    }
    ~Launch() {
        for (TRVDocument* d : std::vector<TRVDocument*>(controller->documents()))
            d->close();
        QCoreApplication::processEvents();
        TRVFileAccessUserDefaults::releaseShared();
    }

    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path home() const { return root() / "Users" / "jo"; }
    static QWidget* windowOf(const TRVDocument* document) {
        return document->windowControllers().empty() ? nullptr : document->windowControllers().front()->window();
    }
    TRVPropertyListDocument* open(const fs::path& file) {
        TRVError error;
        auto* document =
            qobject_cast<TRVPropertyListDocument*>(controller->openDocumentWithContentsOfURL(file, true, &error));
        EXPECT_NE(document, nullptr) << error.description();
        return document;
    }
    static void bringToFront(const QWidget* window) {
        ASSERT_NE(window, nullptr);
        const_cast<QWidget*>(window)->show();
        const_cast<QWidget*>(window)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(const_cast<QWidget*>(window)));
    }
    void runImport(std::vector<fs::path> files) {
        panels.answerOpen(std::move(files));
        ASSERT_NE(ApplicationMenuActions::shared().importKeyedPropertyList, nullptr);
        ApplicationMenuActions::shared().importKeyedPropertyList->trigger();
    }
    void runExport(std::optional<SavePanelResult> answer) {
        panels.answerSave(std::move(answer));
        ASSERT_NE(ApplicationMenuActions::shared().exportKeyedPropertyList, nullptr);
        ApplicationMenuActions::shared().exportKeyedPropertyList->trigger();
    }
    static PlistValue valuesOf(const TRVDocument* document) {
        const auto* plist = qobject_cast<const TRVPropertyListDocument*>(document);
        return plist && plist->propertyListRoot() ? plist->propertyListRoot()->propertyListRepresentation()
                                                  : PlistValue();
    }

    QTemporaryDir dir;
    ScriptedAlertPresenter alerts;
    ScriptedFilePanelPresenter panels;
    int beeps = 0;
    ApplicationDelegate delegate;
    TRVDocumentController* controller = nullptr;
};

// The setting switches the commands on whatever it holds, and they are in the File menu of the
// windows; only data of 16 bytes becomes the key.
TEST(KeyedPropertyListTest, TheSettingGivesTheCommandsAndOnlySixteenBytesGiveTheKey) {
    struct Case {
        const char* name;
        std::optional<std::string> setting;
        bool commands;
        KeyedPropertyListKey key;
    };
    const std::vector<Case> cases = {
        {"none", std::nullopt, false, {}},
        {"15 bytes", "<data>ABEiM0RVZneImaq7zN3u</data>", true, {}},
        {"16 bytes", kKeySetting, true, kKey},
        {"17 bytes", "<data>ABEiM0RVZneImaq7zN3u/wA=</data>", true, {}},
        {"text", "<string>00112233445566778899aabbccddeeff</string>", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch app(c.setting);
        EXPECT_EQ(app.delegate.isKeyedPropertyListEnabled(), c.commands);
        EXPECT_EQ(app.delegate.keyedPropertyListKey(), c.key);
        const fs::path file = app.root() / "shown.plist";
        ASSERT_TRUE(writeFileAtomically(file, "<plist version=\"1.0\"><dict/></plist>"));
        TRVPropertyListDocument* document = app.open(file);
        ASSERT_NE(document, nullptr);
        auto* window = qobject_cast<QMainWindow*>(Launch::windowOf(document));
        ASSERT_NE(window, nullptr);
        const QMenu* fileMenu = window->menuBar()->actions().front()->menu();
        ASSERT_NE(fileMenu, nullptr);
        const QStringList titles = titlesOf(fileMenu);
        const qsizetype at = titles.indexOf(QStringLiteral("Import keyed property list\u2026"));
        if (!c.commands) {
            EXPECT_EQ(at, -1) << titles.join(", ").toStdString();
            continue;
        }
        ASSERT_GT(at, 0) << titles.join(", ").toStdString();
        EXPECT_EQ(titles[at - 1], "-");
        ASSERT_LT(at + 1, titles.size());
        EXPECT_EQ(titles[at + 1], QStringLiteral("Export keyed property list\u2026"));
    }
}

// The keyed file holds the binary form enciphered; importing it with the same key gives a new
// untitled, unchanged document with the same values, top-level keys sorted as for binary files.
TEST(KeyedPropertyListTest, ExportThenImportWithTheSameKeyGivesTheSameValues) {
    Launch app(kKeySetting);
    const fs::path file = app.root() / "notes.plist";
    const PlistValue values =
        ordered({{"b", PlistValue::integer(2)},
                 {"A", PlistValue::string("first")},
                 {"c", ordered({{"z", PlistValue::boolean(true)}, {"y", PlistValue::real(0.5)}})}});
    const auto xml = TRVPropertyListSerialization::dataWithPropertyList(values, TRVPropertyListFormat::XML);
    ASSERT_TRUE(xml);
    ASSERT_TRUE(writeFileAtomically(file, *xml));
    TRVPropertyListDocument* original = app.open(file);
    ASSERT_NE(original, nullptr);
    Launch::bringToFront(Launch::windowOf(original));

    // A name without the extension gets it.
    app.runExport(SavePanelResult{app.root() / "notes", QString::fromLatin1(kKeyedPropertyListExtension)});
    ASSERT_EQ(app.panels.saveRequests().size(), 1u);
    const SavePanelRequest& request = app.panels.saveRequests().front();
    EXPECT_EQ(request.prompt, "Export");
    EXPECT_EQ(request.suggestedName, "notes.trvepl");
    ASSERT_EQ(request.types.size(), 1u);
    EXPECT_EQ(request.types.front().extensions, QStringList{"trvepl"});
    EXPECT_EQ(request.window, Launch::windowOf(original));
    EXPECT_TRUE(app.alerts.questions().empty());
    EXPECT_EQ(app.beeps, 0);

    const fs::path keyed = app.root() / "notes.trvepl";
    std::string bytes;
    ASSERT_TRUE(readWholeFile(keyed, bytes));
    const auto plain = keyedDataForData(bytes, false, kKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->substr(0, 8), "bplist00");
    EXPECT_EQ(*plain, TRVPropertyListSerialization::dataWithPropertyList(Launch::valuesOf(original),
                                                                         TRVPropertyListFormat::Binary));

    app.runImport({keyed});
    ASSERT_EQ(app.panels.openRequests().size(), 1u);
    const OpenPanelRequest& open = app.panels.openRequests().front();
    EXPECT_TRUE(open.allowsMultipleSelection);
    EXPECT_EQ(open.window, nullptr);
    ASSERT_EQ(open.types.size(), 1u);
    EXPECT_EQ(open.types.front().extensions, QStringList{"trvepl"});
    ASSERT_EQ(app.controller->documents().size(), 2u);
    const TRVDocument* imported = app.controller->documents().back();
    EXPECT_TRUE(imported->fileURL().empty());
    EXPECT_FALSE(imported->isDocumentEdited());
    EXPECT_NE(Launch::windowOf(imported), nullptr);
    EXPECT_TRUE(isEqual(Launch::valuesOf(imported), values));
    EXPECT_EQ(topKeys(Launch::valuesOf(imported)), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_TRUE(app.alerts.questions().empty());
}

TEST(KeyedPropertyListTest, ImportWithAnotherKeyShowsTheReadErrorOnTheNewEmptyDocument) {
    Launch app(kKeySetting);
    const fs::path keyed = app.root() / "other.trvepl";
    KeyedPropertyListKey other = kKey;
    other[0] ^= 0x80;
    writeKeyedFile(keyed, ordered({{"a", PlistValue::integer(1)}}), other);
    app.alerts.answer("OK");
    app.runImport({keyed});
    ASSERT_EQ(app.controller->documents().size(), 1u);
    const TRVDocument* document = app.controller->documents().front();
    ASSERT_EQ(app.alerts.questions().size(), 1u);
    const AlertRequest& alert = app.alerts.questions().front();
    EXPECT_EQ(alert.messageText, "The property list file could not be read.");
    EXPECT_EQ(alert.window, Launch::windowOf(document));
    EXPECT_NE(alert.window, nullptr);
    EXPECT_EQ(Launch::valuesOf(document).kind(), PlistValue::Kind::None);
    EXPECT_TRUE(document->fileURL().empty());
    EXPECT_TRUE(Launch::windowOf(document)->isVisible());
}

// Chosen files open in their order. An empty or unreadable one is passed over; one too large to
// be read at all is named in an alert, and the files after it still open.
TEST(KeyedPropertyListTest, ChosenFilesOpenInTheirOrder) {
    Launch app(kKeySetting);
    std::vector<fs::path> files;
    for (int n = 1; n <= 3; ++n) {
        files.push_back(app.root() / ("file" + std::to_string(n) + ".trvepl"));
        writeKeyedFile(files.back(), ordered({{"n", PlistValue::integer(n)}}), kKey);
    }
    const fs::path empty = app.root() / "empty.trvepl", missing = app.root() / "missing.trvepl",
                   huge = app.root() / "huge.trvepl";
    ASSERT_TRUE(writeFileAtomically(empty, ""));
    { std::ofstream(huge).put('x'); }
    fs::resize_file(huge, kPropertyListReadCap + 1);  // sparse: nothing of it is ever read
    app.alerts.answer("OK");
    app.runImport({files[0], empty, files[1], missing, huge, files[2]});

    ASSERT_EQ(app.controller->documents().size(), 3u);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(
            isEqual(Launch::valuesOf(app.controller->documents()[n - 1]), ordered({{"n", PlistValue::integer(n)}})))
            << n;
    ASSERT_EQ(app.alerts.questions().size(), 1u);
    const AlertRequest& alert = app.alerts.questions().front();
    EXPECT_EQ(alert.messageText, "The file “huge.trvepl” couldn’t be opened because it is too large.");
    EXPECT_NE(alert.informativeText.indexOf("larger than"), -1) << alert.informativeText.toStdString();
}

// Export needs a property-list document in front: without one it only beeps. An empty document
// has nothing to write and says so; a failed write says why and leaves nothing behind.
TEST(KeyedPropertyListTest, ExportWithoutAPropertyListDocumentInFrontOnlyBeeps) {
    Launch app(kKeySetting);
    ASSERT_NE(ApplicationMenuActions::shared().exportKeyedPropertyList, nullptr);
    ApplicationMenuActions::shared().exportKeyedPropertyList->trigger();
    EXPECT_EQ(app.beeps, 1);
    // A document is open, but the window in front is the settings panel.
    const fs::path file = app.root() / "kept.plist";
    ASSERT_TRUE(writeFileAtomically(file, "<plist version=\"1.0\"><dict><key>a</key><true/></dict></plist>"));
    TRVPropertyListDocument* document = app.open(file);
    ASSERT_NE(document, nullptr);
    PreferencePanelController::sharedController()->showWindow();
    Launch::bringToFront(PreferencePanelController::sharedController()->window());
    ApplicationMenuActions::shared().exportKeyedPropertyList->trigger();
    EXPECT_EQ(app.beeps, 2);
    PreferencePanelController::sharedController()->window()->hide();
    EXPECT_TRUE(app.panels.saveRequests().empty());
    EXPECT_TRUE(app.alerts.questions().empty());

    // The destination is a folder: the write is refused, the folder stays and no temporary is left.
    Launch::bringToFront(Launch::windowOf(document));
    const fs::path folder = app.root() / "taken.trvepl";
    fs::create_directories(folder);
    app.alerts.answer("OK");
    app.runExport(SavePanelResult{folder, QString::fromLatin1(kKeyedPropertyListExtension)});
    EXPECT_EQ(app.beeps, 2);
    ASSERT_EQ(app.alerts.questions().size(), 1u);
    EXPECT_NE(app.alerts.questions().back().messageText.indexOf("taken.trvepl"), -1)
        << app.alerts.questions().back().messageText.toStdString();
    EXPECT_EQ(app.alerts.questions().back().window, Launch::windowOf(document));
    EXPECT_TRUE(fs::is_directory(folder));
    for (const auto& entry : fs::directory_iterator(app.root()))
        EXPECT_EQ(entry.path().filename().string().find(kTemporarySaveInfix), std::string::npos) << entry.path();

    // A new, empty document: no save panel, and the error says why.
    TRVError error;
    TRVDocument* empty = app.controller->openUntitledDocumentAndDisplay(true, &error);
    ASSERT_NE(empty, nullptr);
    Launch::bringToFront(Launch::windowOf(empty));
    app.alerts.answer("OK");
    ApplicationMenuActions::shared().exportKeyedPropertyList->trigger();
    EXPECT_EQ(app.panels.saveRequests().size(), 1u);
    ASSERT_EQ(app.alerts.questions().size(), 2u);
    EXPECT_EQ(app.alerts.questions().back().messageText, "The property list file could not be created.");
    EXPECT_EQ(app.beeps, 2);
}

}  // namespace
}  // namespace orv
