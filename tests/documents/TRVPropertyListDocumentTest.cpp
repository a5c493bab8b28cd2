// Reading, writing and file types of property-list documents; restoration.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUndoStack>
#include <chrono>
#include <functional>

#include "PropertyListDocumentTestSupport.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::testing;

namespace {

const PlistValue kUnsortedKeys = orderedDictionary({
    {"b", PlistValue::integer(1)},
    {"A", PlistValue::integer(2)},
    {"c", orderedDictionary({{"z", PlistValue::integer(3)}, {"y", PlistValue::integer(4)}})},
});

}  // namespace

TEST_F(PropertyListFixture, BinaryFilesOpenWithTheirTopLevelSortedAndXMLKeepsItsOrder) {
    struct Case {
        const char* name;
        TRVPropertyListFormat format;
        QString type;
        std::vector<std::string> topKeys;
    };
    const Case cases[] = {
        {"binary", TRVPropertyListFormat::Binary, kBinaryPropertyListType, {"A", "b", "c"}},
        {"xml", TRVPropertyListFormat::XML, kXMLPropertyListType, {"b", "A", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".plist");
        writePlistFile(path, kUnsortedKeys, c.format);
        TRVPropertyListDocument* document = open(path);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->fileType(), c.type);
        ASSERT_TRUE(document->propertyListRoot());
        EXPECT_EQ(childKeys(*document->propertyListRoot()), c.topKeys);
        // Nested dictionaries keep the order the file has.
        EXPECT_EQ(childKeys(*document->propertyListNodeAtIndexPath({0, 2})), (std::vector<std::string>{"z", "y"}));
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->undoManager()->count(), 0);
        EXPECT_EQ(document->readFileExtension(), "plist");
        EXPECT_EQ(document->countOfPropertyList(), 1u);
    }
}

TEST_F(PropertyListFixture, AnOpenStepFileOpensAsSuchAndIsSavedAsXMLOrBinary) {
    const fs::path path = dir / "old.strings";
    writeText(path, "{ b = 1; a = (x, \"y z\"); }");
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), kASCIIPropertyListType);
    EXPECT_EQ(childKeys(*document->propertyListRoot()), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(document->writableTypesForSaveOperation(TRVDocument::SaveOperation::SaveAs),
              (QStringList{kXMLPropertyListType, kBinaryPropertyListType}));
    // A file in another form gets a name of its own.
    EXPECT_EQ(document->fileNameExtensionForType(kXMLPropertyListType, TRVDocument::SaveOperation::SaveAs), "plist");
}

TEST_F(PropertyListFixture, AnOpenStepFileIsNeverSavedOverInAnotherForm) {
    const fs::path path = dir / "Localizable.strings";
    const std::string text = "/* greeting */\n\"hello\" = \"Hallo\";\n";
    writeText(path, text);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->formName(), "OpenStep");
    EXPECT_FALSE(document->autosavesInPlace());
    document->updateChangeCount(TRVDocument::ChangeType::Done);
    document->autosave();
    EXPECT_EQ(readText(path), text);

    // Save asks; No changes nothing.
    alerts.answer("No");
    std::optional<bool> saved;
    document->saveDocument([&saved](bool ok) { saved = ok; });
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText,
              "“Localizable.strings” is an OpenStep property list, which can’t be written. Do you want to save it "
              "as an XML property list under a new name?");
    EXPECT_NE(alerts.questions()[0].informativeText.indexOf("Comments"), -1);
    EXPECT_EQ(saved, false);
    EXPECT_EQ(readText(path), text);
    EXPECT_TRUE(panels.saveRequests().empty());

    // Save as XML offers a new name in XML; the OpenStep file stays.
    alerts.answer("Save as XML…");
    const fs::path xml = dir / "Localizable.plist";
    panels.answerSave(SavePanelResult{xml, kXMLPropertyListType});
    document->saveDocument([&saved](bool ok) { saved = ok; });
    ASSERT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_EQ(panels.saveRequests()[0].suggestedName, "Localizable.plist");
    EXPECT_EQ(panels.saveRequests()[0].selectedType, kXMLPropertyListType);
    EXPECT_EQ(saved, true);
    EXPECT_EQ(readText(path), text);
    EXPECT_EQ(document->fileURL(), xml);
    EXPECT_EQ(document->formName(), "XML");
    EXPECT_TRUE(document->autosavesInPlace());
    EXPECT_EQ(alerts.unexpectedQuestions(), 0);
}

TEST_F(PropertyListFixture, AFileThatIsNoPropertyListOpensNothingAndTellsWhy) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "this is just some text, no braces"},
        {"broken xml", "<?xml version=\"1.0\"?><plist><dict><key>a</key></plist>"},
        {"broken binary", std::string("bplist00\x01\x02\x03", 11)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "bad.plist";
        writeText(path, c.bytes);
        TRVError error;
        EXPECT_EQ(controller->openDocumentWithContentsOfURL(path, true, &error), nullptr);
        EXPECT_TRUE(documents().empty());
        EXPECT_EQ(error.domain, kOrvendalErrorDomain);
        EXPECT_EQ(error.code, 103);
        EXPECT_EQ(error.userInfoValue(kLocalizedDescriptionKey), "The property list file could not be read.");
        EXPECT_EQ(error.userInfoValue(kLocalizedFailureReasonKey), "The property list could not be read.");
        const std::string prefix =
            "It was not possible to read or decode the data from file. The detailed error is description is: ";
        const std::string suggestion = error.userInfoValue(kLocalizedRecoverySuggestionKey);
        ASSERT_EQ(suggestion.substr(0, prefix.size()), prefix);
        // The reader's own detail follows.
        TRVError readerError;
        EXPECT_FALSE(TRVPropertyListSerialization::propertyListWithData(c.bytes, nullptr, &readerError));
        EXPECT_EQ(suggestion.substr(prefix.size()), readerError.userInfoValue(kDebugDescriptionKey));
        EXPECT_FALSE(suggestion.substr(prefix.size()).empty());
        EXPECT_EQ(readText(path), c.bytes);
    }
}

TEST_F(PropertyListFixture, ValuesOfNoPropertyListKindGiveAnUntitledSubstituteWithANotice) {
    const std::string info =
        "A new property list was created where all proprietary values of the original file have been replaced by "
        "strings with text descriptions. This document cannot be used to replace the original file.";
    struct Case {
        const char* file;
        PlistValue value;
        std::string message;
        IndexPath substitutePath;
    };
    const Case cases[] = {
        {"archive.plist",
         orderedDictionary({{"$archiver", PlistValue::string("NSKeyedArchiver")},
                            {"$top", orderedDictionary({{"root", PlistValue::uid(1)}})},
                            {"$objects", PlistValue::array({PlistValue::string("$null")})},
                            {"$version", PlistValue::integer(100000)}}),
         "The file 'archive' could not be opened because it contains data in macOS archive format mistakenly "
         "labeled as property list. This document is a readable substitute.",
         {0, 1, 0}},
        {"odd.data.plist",
         orderedDictionary({{"ref", PlistValue::uid(7)}, {"n", PlistValue::integer(1)}}),
         "The property list file 'odd.data' could not be opened because it contains unknown value types. This "
         "document is a readable substitute.",
         {0, 0}},
        {"archiver-no-string.plist",
         orderedDictionary({{"$archiver", PlistValue::integer(1)}, {"ref", PlistValue::uid(7)}}),
         "The property list file 'archiver-no-string' could not be opened because it contains unknown value types. "
         "This document is a readable substitute.",
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir / c.file;
        writePlistFile(path, c.value, TRVPropertyListFormat::Binary);
        const std::string before = readText(path);
        TRVPropertyListDocument* document = open(path);
        ASSERT_TRUE(document);
        EXPECT_TRUE(document->fileURL().empty());
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(document->undoManager()->count(), 0);
        RecordingPropertyListWindow* window = windowOf(document);
        ASSERT_TRUE(window);
        ASSERT_EQ(window->sheets.size(), 1u);
        EXPECT_EQ(window->sheets[0].message.toStdString(), c.message);
        EXPECT_EQ(window->sheets[0].informationalMessage.toStdString(), info);
        EXPECT_TRUE(document->messageForLoadSheet().isEmpty());
        // The unknown values became texts; saving asks where, so the file stays as it was.
        EXPECT_EQ(document->propertyListRoot()->type(), TRVPropertyListValueType::Dictionary);
        const PlistValue substitute = document->propertyListNodeAtIndexPath(c.substitutePath)->value();
        ASSERT_EQ(substitute.kind(), PlistValue::Kind::String);
        EXPECT_EQ(substitute.stringValue().rfind("Value of unknown type: ", 0), 0u) << substitute.stringValue();
        document->saveDocument();
        EXPECT_EQ(panels.saveRequests().size(), 1u);
        EXPECT_EQ(readText(path), before);
        document->close();
        panels = ScriptedFilePanelPresenter();
    }
}

TEST_F(PropertyListFixture, DataForSavingTakesItsFormatFromTheTypeAndNotesUnknownTypes) {
    TRVPropertyListDocument* document = documentWithRoot(kUnsortedKeys);
    const std::string notice =
        "NOTICE: Document management may have lost type information. We received a request to create data of type "
        "'public.text' which is unsupported, correcting to 'com.apple.property-list'.";
    struct Case {
        QString type;
        TRVPropertyListFormat format;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {kXMLPropertyListType, TRVPropertyListFormat::XML, {}},
        {kPropertyListType, TRVPropertyListFormat::XML, {}},
        {kBinaryPropertyListType, TRVPropertyListFormat::Binary, {}},
        {QStringLiteral("public.text"), TRVPropertyListFormat::XML, {notice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        LogCapture log;
        TRVError error;
        std::optional<QByteArray> data = document->dataOfType(c.type, &error);
        ASSERT_TRUE(data);
        EXPECT_EQ(log.texts(), c.log);
        TRVPropertyListFormat format{};
        auto value = TRVPropertyListSerialization::propertyListWithData(data->toStdString(), &format);
        ASSERT_TRUE(value);
        EXPECT_EQ(format, c.format);
        EXPECT_TRUE(isEqual(*value, kUnsortedKeys));
        if (c.format == TRVPropertyListFormat::XML) {
            EXPECT_TRUE(isEqualInOrder(*value, kUnsortedKeys));
        }
    }
}

TEST_F(PropertyListFixture, AnXMLSaveThatLeavesCharactersOutSaysSoOnce) {
    const PlistValue shortened = orderedDictionary({
        {"Name", PlistValue::string("a\x01z")},
        {"Recent", PlistValue::array({PlistValue::string("x\x02")})},
    });
    PlistArray many;
    for (int i = 0; i < 5; ++i)
        many.push_back(PlistValue::string("\x1B"));
    struct Case {
        const char* name;
        PlistValue root;
        QString type;
        QString where;  // empty: no notice
    };
    const Case cases[] = {
        {"clean.plist", kUnsortedKeys, kXMLPropertyListType, {}},
        {"binary.plist", shortened, kBinaryPropertyListType, {}},
        {"xml.plist", shortened, kXMLPropertyListType, QStringLiteral("at root.Name, root.Recent[0].")},
        {"many.plist", PlistValue::array(std::move(many)), kXMLPropertyListType,
         QStringLiteral("at root[0], root[1], root[2] and 2 more.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        if (!c.where.isEmpty())
            alerts.answer(QStringLiteral("OK"));
        TRVPropertyListDocument* document = documentWithRoot(c.root);
        const fs::path path = dir / c.name;
        for (auto operation : {TRVDocument::SaveOperation::SaveAs, TRVDocument::SaveOperation::Save}) {
            std::optional<std::optional<TRVError>> result;
            document->saveToURL(path, c.type, operation, [&](const std::optional<TRVError>& error) { result = error; });
            ASSERT_TRUE(result);
            EXPECT_FALSE(*result);
        }
        // Once per document, and the save goes ahead.
        ASSERT_EQ(alerts.questions().size(), c.where.isEmpty() ? 0u : 1u);
        EXPECT_EQ(alerts.unexpectedQuestions(), 0);
        const auto format = c.type == kXMLPropertyListType ? TRVPropertyListFormat::XML : TRVPropertyListFormat::Binary;
        EXPECT_EQ(readText(path), plistBytes(c.root, format));
        if (!c.where.isEmpty()) {
            const AlertRequest& notice = alerts.questions()[0];
            EXPECT_EQ(notice.buttons, QStringList{QStringLiteral("OK")});
            EXPECT_TRUE(notice.messageText.contains(QStringLiteral("left out"))) << notice.messageText.toStdString();
            EXPECT_TRUE(notice.informativeText.contains(c.where)) << notice.informativeText.toStdString();
        }
        document->close();
    }
}

TEST_F(PropertyListFixture, AnEmptyDocumentHasNoDataForSaving) {
    auto* document = qobject_cast<TRVPropertyListDocument*>(controller->openUntitledDocumentAndDisplay(false, nullptr));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), kXMLPropertyListType);
    TRVError error;
    EXPECT_FALSE(document->dataOfType(kXMLPropertyListType, &error));
    EXPECT_EQ(error.domain, kOrvendalErrorDomain);
    EXPECT_EQ(error.code, 102);
    EXPECT_EQ(error.userInfoValue(kLocalizedDescriptionKey), "The property list file could not be created.");
    EXPECT_EQ(error.userInfoValue(kLocalizedFailureReasonKey), "The property list could not be created.");
    EXPECT_EQ(
        error.userInfoValue(kLocalizedRecoverySuggestionKey)
            .rfind("There was an internal error when collecting the data for the property list. The detailed error is "
                   "description is: ",
                   0),
        0u);
}

TEST_F(PropertyListFixture, AFileIsSavedAgainWithTheExtensionItWasReadWith) {
    const fs::path path = dir / "settings.xml";
    writePlistFile(path, kUnsortedKeys);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->readFileExtension(), "xml");
    document->saveDocumentAs();
    ASSERT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_EQ(panels.saveRequests()[0].suggestedName, "settings.xml");
    // A new document takes the type's extension.
    auto* untitled = qobject_cast<TRVPropertyListDocument*>(controller->openUntitledDocumentAndDisplay(false, nullptr));
    EXPECT_EQ(untitled->fileNameExtensionForType(kBinaryPropertyListType, TRVDocument::SaveOperation::SaveAs), "plist");
}

TEST_F(PropertyListFixture, AutosavingInPlaceEmptiesTheUndoHistoryButAnUntitledDraftKeepsIt) {
    const fs::path path = dir / "a.plist";
    writePlistFile(path, kUnsortedKeys);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    document->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    document->endUndoGrouping();
    EXPECT_EQ(document->undoManager()->count(), 1);
    std::optional<std::optional<TRVError>> result;
    document->autosave([&](const std::optional<TRVError>& error) { result = error; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(topKeysOfFile(path), (std::vector<std::string>{"A", "c"}));

    TRVPropertyListDocument* untitled = documentWithRoot(kUnsortedKeys);
    untitled->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    untitled->endUndoGrouping();
    result.reset();
    untitled->autosave([&](const std::optional<TRVError>& error) { result = error; });
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(untitled->autosavedContentsFileURL().empty());
    EXPECT_EQ(untitled->undoManager()->count(), 1);
}

TEST_F(PropertyListFixture, AFailedSaveKeepsTheDocumentChangedAndTheFileAsItWas) {
    const fs::path path = dir / "a.plist";
    writePlistFile(path, kUnsortedKeys);
    const std::string before = readText(path);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    document->removeSubtreeFromPropertyListAtIndexPath({0, 1});
    // No such folder: the save cannot even start its temporary file.
    std::optional<TRVError> failure;
    bool called = false;
    document->saveToURL(dir / "missing" / "a.plist", kXMLPropertyListType, TRVDocument::SaveOperation::SaveAs,
                        [&](const std::optional<TRVError>& error) {
                            called = true;
                            failure = error;
                        });
    ASSERT_TRUE(called);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->fileURL(), path);
    EXPECT_EQ(document->undoManager()->count(), 1);
    EXPECT_EQ(readText(path), before);
    EXPECT_TRUE(alerts.questions().empty());
}

TEST_F(PropertyListFixture, RestorableStateKeepsSelectionAndSortOrder) {
    const fs::path path = dir / "a.plist";
    writePlistFile(path, kUnsortedKeys);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    RecordingPropertyListWindow* window = windowOf(document);
    window->selection = {0, 2, 1};
    window->sortOrder = 1;
    window->descriptors = QStringLiteral("key ascending");
    QVariantMap state;
    document->encodeRestorableState(state);
    EXPECT_EQ(state.value("SortOrder").toUInt(), 1u);
    EXPECT_EQ(state.value("SortDescriptors").toString(), "key ascending");
    EXPECT_EQ(state.value("SelectedIndexPath").toList().size(), 3);

    struct Case {
        const char* name;
        unsigned order;
        QVariantList selection;
        QVariant descriptorsAfter;
        PropertyListDocumentWindow::IndexPath selectionAfter;
    };
    const Case cases[] = {
        {"column sort", 1, {0, 2, 1}, QStringLiteral("key ascending"), {0, 2, 1}},
        {"own order keeps no descriptors", 0, {0, 1}, QVariant(), {0, 1}},
        {"a selection that names no entry is dropped", 1, {0, 9}, QStringLiteral("key ascending"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->selection.clear();
        window->sortOrder = 7;
        window->descriptors = QVariant();
        QVariantMap restored = state;
        restored["SortOrder"] = c.order;
        restored["SelectedIndexPath"] = c.selection;
        document->restoreState(restored);
        EXPECT_EQ(window->sortOrder, c.order);
        EXPECT_EQ(window->descriptors, c.descriptorsAfter);
        EXPECT_EQ(window->selection, c.selectionAfter);
    }
}

TEST_F(PropertyListFixture, WindowsAreNotRestoredWhileThePreferenceEngineIsNotReady) {
    const fs::path path = dir / "a.plist";
    writePlistFile(path, kUnsortedKeys);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);

    std::optional<TRVError> failure;
    WindowController* restored = nullptr;
    auto completion = [&](WindowController* window, const std::optional<TRVError>& error) {
        restored = window;
        failure = error;
    };
    document->restoreDocumentWindowWithIdentifier("PropertyListWindow", {}, completion);
    EXPECT_EQ(restored, windowOf(document));
    EXPECT_FALSE(failure);

    engineAvailable = false;
    document->restoreDocumentWindowWithIdentifier("PropertyListWindow", {}, completion);
    EXPECT_EQ(restored, nullptr);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, kOrvendalErrorDomain);
    EXPECT_EQ(failure->code, 501);
    EXPECT_EQ(failure->description(),
              "The Resume operation for a window was canceled because the preferences subsystem is not ready yet.");
}

TEST_F(PropertyListFixture, TheSnifferTellsTheFormsByTheirFirstBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        QString type;
    };
    const Case cases[] = {
        {"binary", plistBytes(kUnsortedKeys, TRVPropertyListFormat::Binary), kBinaryPropertyListType},
        {"xml", plistBytes(kUnsortedKeys), kXMLPropertyListType},
        {"xml after a byte order mark and spaces", "\xEF\xBB\xBF \n<plist version=\"1.0\"><true/></plist>",
         kXMLPropertyListType},
        {"openstep", "{ a = b; }", kASCIIPropertyListType},
        {"anything else goes to the reader", "hello", kPropertyListType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "sniffed";
        writeText(path, c.bytes);
        TRVError error;
        EXPECT_EQ(TRVPropertyListDocument::typeForContentsOfFile(path, &error), c.type);
    }
    TRVError error;
    EXPECT_TRUE(TRVPropertyListDocument::typeForContentsOfFile(dir / "missing", &error).isEmpty());
    EXPECT_EQ(error.code, kFileReadNoSuchFileError);
    EXPECT_EQ(TRVPropertyListDocument::fileTypeForPropertyListFormat(TRVPropertyListFormat::OpenStep),
              kASCIIPropertyListType);
    EXPECT_TRUE(TRVPropertyListDocument::fileTypeForPropertyListFormat(std::nullopt).isEmpty());
    EXPECT_TRUE(TRVPropertyListDocument::fileTypeForPropertyListFormat(TRVPropertyListFormat(7)).isEmpty());
}

// Another program rewrites an open file: unedited, the document shows the new contents; edited,
// the user is told at once and may revert. Preference files are left to the engine's path.
TEST_F(PropertyListFixture, OutsideChangesOfAPlainFileAreHeardAtOnce) {
    const fs::path path = dir / "watched.plist";
    writePlistFile(path, orderedDictionary({{"a", PlistValue::integer(1)}}), TRVPropertyListFormat::XML);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    ASSERT_EQ(controller->watchedFolders(), std::vector<fs::path>{dir});
    auto rewrite = [&](std::int64_t value) {
        writePlistFile(path, orderedDictionary({{"a", PlistValue::integer(value)}}), TRVPropertyListFormat::XML);
        // Another program's write, one second later than ours could be.
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(value));
    };
    auto valueOfA = [&] { return document->propertyListNodeAtIndexPath({0, 0})->value().int64Value(); };
    auto waitFor = [&](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };

    rewrite(2);
    EXPECT_TRUE(waitFor([&] { return valueOfA() == 2; }));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(alerts.questions().empty());

    document->updateChangeCount(TRVDocument::ChangeType::Done);
    alerts.answer("Revert");
    rewrite(3);
    ASSERT_TRUE(waitFor([&] { return !alerts.questions().empty(); }));
    EXPECT_EQ(alerts.questions()[0].messageText, "The file “watched.plist” has been changed by another application.");
    EXPECT_TRUE(waitFor([&] { return valueOfA() == 3; }));
    EXPECT_FALSE(document->isDocumentEdited());

    // Our own save is no outside change.
    document->updateChangeCount(TRVDocument::ChangeType::Done);
    std::optional<bool> saved;
    document->saveDocument([&saved](bool ok) { saved = ok; });
    ASSERT_EQ(saved, true);
    waitFor([] { return false; });
    EXPECT_EQ(alerts.questions().size(), 1u);

    // A preference file of the tree is not watched here.
    const fs::path preference = userPreferences() / "com.example.watched.plist";
    writePlistFile(preference, orderedDictionary({{"a", PlistValue::integer(1)}}), TRVPropertyListFormat::XML);
    ASSERT_TRUE(open(preference));
    EXPECT_EQ(controller->watchedFolders(), std::vector<fs::path>{dir});
    document->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->watchedFolders().empty());
}

// A deletion autosaved in place, the undo history gone with it: Revert To Last Opened brings
// back the file byte for byte, and the version it replaced stays within reach.
TEST_F(PropertyListFixture, RevertToLastOpenedUndoesWhatAutosaveMadePermanent) {
    const fs::path path = dir / "precious.plist";
    const std::string original =
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n  <dict>\n    <key>keep</key> <string>me</string>\n"
        "    <key>gone</key> <integer>7</integer>\n  </dict>\n</plist>\n";
    writeText(path, original);
    TRVPropertyListDocument* document = open(path);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->canRevertToVersion(TRVDocument::Version::LastOpened));

    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0, 1}));
    document->endUndoGrouping();
    document->autosave();
    const std::string afterDeletion = readText(path);
    ASSERT_NE(afterDeletion, original);
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_TRUE(document->canRevertToVersion(TRVDocument::Version::LastOpened));
    EXPECT_FALSE(document->canRevertToVersion(TRVDocument::Version::LastSaved));

    TRVError error;
    ASSERT_TRUE(document->revertToVersion(TRVDocument::Version::LastOpened, &error)) << error.description();
    EXPECT_EQ(readText(path), original);
    EXPECT_EQ(childKeys(*document->propertyListRoot()), (std::vector<std::string>{"keep", "gone"}));
    EXPECT_FALSE(document->isDocumentEdited());
    // The kept versions live in the application's folder, not beside the file.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("precious.plist."), std::string::npos);

    // The revert itself can be taken back.
    ASSERT_TRUE(document->canRevertToVersion(TRVDocument::Version::BeforeRevert));
    ASSERT_TRUE(document->revertToVersion(TRVDocument::Version::BeforeRevert, &error)) << error.description();
    EXPECT_EQ(childKeys(*document->propertyListRoot()), (std::vector<std::string>{"keep"}));
    EXPECT_EQ(readText(path), afterDeletion);

    // A save on purpose is a version of its own once it differs from the one opened.
    document->updateChangeCount(TRVDocument::ChangeType::Done);
    std::optional<bool> saved;
    document->saveDocument([&saved](bool ok) { saved = ok; });
    ASSERT_EQ(saved, true);
    ASSERT_TRUE(document->revertToVersion(TRVDocument::Version::LastOpened, &error));
    EXPECT_TRUE(document->canRevertToVersion(TRVDocument::Version::LastSaved));
    ASSERT_TRUE(document->revertToVersion(TRVDocument::Version::LastSaved, &error));
    EXPECT_EQ(childKeys(*document->propertyListRoot()), (std::vector<std::string>{"keep"}));
}

TEST(DocumentVersionStoreTest, AtMostThreeVersionsPerFileAndOldFilesGo) {
    QTemporaryDir temporary;
    const fs::path folder = fs::path(temporary.path().toStdString()) / "Versions";
    DocumentVersionStore store(folder);
    const fs::path file = "/somewhere/a.plist";
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.keep(file, DocumentVersionStore::Version::LastSaved, std::to_string(i)));
    ASSERT_TRUE(store.keep(file, DocumentVersionStore::Version::LastOpened, "o"));
    EXPECT_EQ(store.bytes(file, DocumentVersionStore::Version::LastSaved), "4");
    ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    const fs::path kept = fs::directory_iterator(folder)->path();
    EXPECT_EQ(std::distance(fs::directory_iterator(kept), fs::directory_iterator()), 3);  // path + 2 versions

    // A month untouched: gone at the next start.
    for (const auto& entry : fs::directory_iterator(kept))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(24 * 31));
    DocumentVersionStore later(folder);
    EXPECT_FALSE(later.has(file, DocumentVersionStore::Version::LastOpened));
}
