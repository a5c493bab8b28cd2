/*
 * Shared setup for property-list document tests. The fixture builds a preferences tree in a
 * temporary folder, with a user home under Users/jo and the folder itself as system root, and
 * creates a TRVFileAccessUserDefaults engine over it. It installs document services whose lambdas
 * read the fixture's flags and members at call time. It then registers the property-list document
 * types on a fresh controller with a window factory that makes RecordingPropertyListWindow
 * instances, and routes sniffing, alerts, panels and drafts as the lines fixture does. Free
 * helpers turn PlistValue into bytes and back, so tests can write files and check their top-level
 * key order.
 */
#pragma once
// A document controller with the property-list document types, recording windows, scripted
// alerts and panels, a preference tree in a temporary folder with its engine, a recording
// preferences service and a memory pasteboard.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "documents/RecordingPropertyListWindow.h"
#include "documents/TRVPropertyListDocument.h"
#include "documents/TRVPropertyListNoASIPDocument.h"
#include "engine/RecordingPreferencesService.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/MemoryPasteboard.h"
#include "model/TRVMutableSortedDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"

namespace orv::testing {

// The host identifier the engine's tree is configured with.
inline constexpr const char* kHostIdentifier = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";

// An ordered dictionary value from keys and values in order.
inline PlistValue orderedDictionary(std::initializer_list<std::pair<std::string, PlistValue>> items) {
    // Keys are set one by one in the order given, and the result is wrapped as a sorted-dictionary
    // value.
    auto dictionary = TRVMutableSortedDictionary::dictionary();
    for (const auto& [key, value] : items)
        dictionary->setObject(value, key);
    return PlistValue::sortedDictionary(dictionary);
}

inline std::string plistBytes(const PlistValue& value, TRVPropertyListFormat format = TRVPropertyListFormat::XML) {
    // A failed serialisation is flagged as a test failure, yet an empty string is returned so the
    // caller goes on.
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(value, format);
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::string());
}

inline void writePlistFile(const fs::path& path, const PlistValue& value,
                           TRVPropertyListFormat format = TRVPropertyListFormat::XML) {
    // Creates any missing parent folders first, so files can be written anywhere under the tree.
    fs::create_directories(path.parent_path());
    writeText(path, plistBytes(value, format));
}

// The value a file holds, or none.
inline std::optional<PlistValue> plistOfFile(const fs::path& path) {
    // A missing file reads as empty bytes, so it gives none just like unparseable contents.
    return TRVPropertyListSerialization::propertyListWithData(readText(path));
}

// The top-level keys of the file's dictionary in the file's order; empty when none.
inline std::vector<std::string> topKeysOfFile(const fs::path& path) {
    // A sorted dictionary gives its keys in its own order and a plain dictionary in its iteration
    // order; any other root, or no readable file, gives an empty list.
    std::vector<std::string> keys;
    auto value = plistOfFile(path);
    if (value && value->kind() == PlistValue::Kind::SortedDictionary)
        keys = value->sortedDictionaryValue()->keys();
    else if (value && value->kind() == PlistValue::Kind::Dictionary)
        for (const auto& entry : *value->dictionaryValue())
            keys.push_back(entry.first);
    return keys;
}

inline std::vector<std::string> childKeys(const TRVPropertyListNode& node) {
    std::vector<std::string> keys;
    // Children are taken by index, in the node's own order.
    for (std::uint64_t i = 0; i < node.countOfChildren(); ++i)
        keys.push_back(node.objectInChildrenAtIndex(i)->key());
    return keys;
}

class PropertyListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        dir = fs::path(folder_.path().toStdString());
        // Reachable by the unprivileged user of the tests that drop privileges.
        fs::permissions(dir, fs::perms(0755));
        // Home and system root both live in the temporary folder; the ByHost folder under the
        // user's preferences and the system Library/Preferences folder exist before the engine is
        // created.
        home = dir / "Users" / "jo";
        fs::create_directories(home / "Library" / "Preferences" / "ByHost");
        fs::create_directories(dir / "Library" / "Preferences");

        TRVFileAccessUserDefaults::Configuration configuration;
        configuration.tree.home = home;
        configuration.tree.systemRoot = dir;
        configuration.tree.hostIdentifier = kHostIdentifier;
        configuration.tree.userName = "jo";
        configuration.observeFolders = true;
        configuration.watchFileSystem = false;  // the tests report changes to the observers
        // create reports a code through the pointer; the preset value only shows in the failure
        // message if create leaves it untouched.
        std::uint64_t code = 99;
        engine = TRVFileAccessUserDefaults::create(configuration, &code);
        ASSERT_TRUE(engine) << code;

        PropertyListDocumentServices services;
        // Each service lambda captures this and reads at call time, so a test may flip
        // privilegedAccess or engineAvailable after SetUp; with the engine marked unavailable,
        // userDefaults gives nullptr.
        services.shouldSupportPrivilegedAccess = [this] { return privilegedAccess; };
        services.userDefaults = [this] { return engineAvailable ? engine.get() : nullptr; };
        services.preferencesService = [this] { return &service; };
        services.generalPasteboard = [this] { return &pasteboard; };
        // Launch requests are only recorded, and each one reports failure.
        services.launchApplicationWithBundleIdentifier = [this](const std::string& identifier) {
            launched.push_back(identifier);
            return false;
        };
        // setServices hands back the services installed before, which are kept to be restored in
        // TearDown.
        previousServices_ = TRVPropertyListDocument::setServices(std::move(services));

        controller = std::make_unique<TRVDocumentController>();
        TRVPropertyListDocument::registerDocumentTypes(*controller, [](TRVDocument&) {
            auto window = std::make_unique<RecordingPropertyListWindow>();
            // The window reports each node's own index path as its arranged position, so arranged
            // order equals model order.
            window->arrangedIndexPath = [](const TRVPropertyListNode& node) {
                return std::optional<PropertyListDocumentWindow::IndexPath>(node.indexPath());
            };
            return window;
        });
        // Types are sniffed by the document class's own content check.
        controller->setContentTypeSniffer(&TRVPropertyListDocument::typeForContentsOfFile);
        controller->setAlertPresenter(&alerts);
        controller->setFilePanelPresenter(&panels);
        controller->setDraftsFolder(dir / "Drafts");
        controller->setAutosavingDelay(0);
    }

    void TearDown() override {
        // The controller is destroyed before the earlier services are put back, so documents
        // closing during teardown still reach this fixture's engine, pasteboard and preferences
        // service.
        controller.reset();
        deletePostedObjects();
        TRVPropertyListDocument::setServices(std::move(previousServices_));
    }

    fs::path userPreferences() const { return home / "Library" / "Preferences"; }

    // Opens and displays the file; the document has its recording window.
    TRVPropertyListDocument* open(const fs::path& path) {
        // Opens with display on, so the window factory runs and windowOf can find its recording
        // window.
        TRVError error;
        auto* document =
            qobject_cast<TRVPropertyListDocument*>(controller->openDocumentWithContentsOfURL(path, true, &error));
        EXPECT_NE(document, nullptr) << error.description();
        return document;
    }

    static RecordingPropertyListWindow* windowOf(TRVDocument* document) {
        // The first recording window among the document's window controllers, or nullptr when
        // there is none.
        for (WindowController* controller : document->windowControllers())
            if (auto* window = qobject_cast<RecordingPropertyListWindow*>(controller))
                return window;
        return nullptr;
    }

    // A property-list document in the controller with the given root and a window.
    TRVPropertyListDocument* documentWithRoot(const PlistValue& value) {
        // The new root replaces the untitled content; then the undo group is ended, the undo stack
        // cleared and the change count reset, so the document starts unedited with nothing to
        // undo.
        auto* document =
            qobject_cast<TRVPropertyListDocument*>(controller->openUntitledDocumentAndDisplay(true, nullptr));
        EXPECT_TRUE(document);
        document->replaceEntirePropertyListByNewRootNode(TRVPropertyListNode::initWithPropertyList(value));
        document->endUndoGrouping();
        document->undoManager()->clear();
        document->updateChangeCount(TRVDocument::ChangeType::Cleared);
        return document;
    }

    static QTimer* permissionCheckTimer(TRVDocument* document) {
        // Found by object name among the document's children; nullptr when the document has no
        // such timer.
        return document->findChild<QTimer*>(QStringLiteral("writePermissionCheckTimer"));
    }

    std::vector<TRVDocument*> documents() const { return controller->documents(); }

    fs::path dir, home;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    // Read through the services at call time, so tests can change it mid-test.
    bool engineAvailable = true;
    bool privilegedAccess = true;
    RecordingPreferencesService service;
    MemoryPasteboard pasteboard;
    std::vector<std::string> launched;
    ScriptedAlertPresenter alerts;
    ScriptedFilePanelPresenter panels;
    std::unique_ptr<TRVDocumentController> controller;

private:
    QTemporaryDir folder_;
    PropertyListDocumentServices previousServices_;
};

}  // namespace orv::testing
