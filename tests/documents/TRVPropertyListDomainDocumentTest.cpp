// Property-list documents of preference domains: the preferences service after saving, outside
// changes of the domain's file, and the domain's application.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <chrono>

#include "PropertyListDocumentTestSupport.h"
#include "engine/TRVUserDefaultsFileObserver.h"
#include "platform/Log.h"

using namespace orv;
using namespace orv::testing;

namespace {

const std::string D = "com.example.editor";

using Call = RecordingPreferencesService::Call;

class DomainTest : public PropertyListFixture {
protected:
    void SetUp() override {
        PropertyListFixture::SetUp();
        domainFile = userPreferences() / (D + ".plist");
        // Writes the keys a, b and c, in that order, in binary form; the index paths used below
        // rely on this order, so {0, 1} names "b" and {0, 0} names "a".
        writePlistFile(
            domainFile,
            orderedDictionary(
                {{"a", PlistValue::integer(1)}, {"b", PlistValue::integer(2)}, {"c", PlistValue::integer(3)}}),
            TRVPropertyListFormat::Binary);
    }

    // Opens a preference file as its window would show it: bound to its domain.
    TRVPropertyListDocument* openDomainFile(const fs::path& path) {
        // A file that fails to open yields null, and that null is passed on before any domain work
        // is done.
        TRVPropertyListDocument* document = open(path);
        if (!document)
            return nullptr;
        // Derives the domain from the file's place and its root. The window then shows a
        // preference file only when a domain was found, and other tests clear this flag to keep a
        // save away from the service.
        document->updatePreferenceDomain();
        windowOf(document)->presentingPreferenceFile = document->preferenceDomain().has_value();
        return document;
    }

    // The completion is expected to run before saveDocument returns. If it never runs, the EXPECT
    // records the fault and value_or(false) reports the save as failed.
    bool save(TRVDocument* document) {
        std::optional<bool> saved;
        document->saveDocument([&](bool s) { saved = s; });
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(false);
    }

    // Another program writes the file; its date moves on by a minute so that the change shows
    // on file systems with coarse time stamps too. Then the folder observer reports it.
    void rewriteOutside(const fs::path& path, const PlistValue& value) {
        // Starts from the file's current date, or from now if the file does not exist yet. Adding
        // a minute to that keeps the new date later than the old one even when both writes fall in
        // the same coarse time stamp.
        const auto before = fs::exists(path) ? fs::last_write_time(path) : fs::file_time_type::clock::now();
        writePlistFile(path, value, TRVPropertyListFormat::Binary);
        // The date is set after the write, because the write itself stamps the file.
        fs::last_write_time(path, before + std::chrono::minutes(1));
        // The observer is told at once rather than waiting for a file system event, so the test
        // checks the document's reaction right away.
        engine->userDefaultsObserver()->presentedSubitemDidChangeAtURL(path);
    }

    // Set in SetUp to the D domain's file under the user's preferences folder.
    fs::path domainFile;
};

}  // namespace

TEST_F(DomainTest, AfterASaveTheServiceHoldsExactlyTheDocumentsKeys) {
    const PreferencesCoordinates coordinates{D, kCFPreferencesCurrentUser, kCFPreferencesAnyHost};
    // Seeds the service with the file's own dictionary, so before the save the service holds a, b
    // and c under these coordinates.
    service.values[coordinates] =
        *TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*plistOfFile(domainFile))
             .dictionaryValue();
    TRVPropertyListDocument* document = openDomainFile(domainFile);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->preferenceDomain());
    EXPECT_EQ(document->preferenceDomain()->domainName(), D);
    // Removes "b", the second child of the root.
    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0, 1}));
    ASSERT_TRUE(save(document));

    EXPECT_EQ(service.keysAt(coordinates), (std::vector<std::string>{"a", "c"}));
    // The four calls read the service's key list and remove every key it had. They then set the
    // document's keys and synchronize, so keys the document dropped do not linger.
    ASSERT_EQ(service.calls.size(), 4u);
    EXPECT_EQ(service.calls[0].kind, Call::Kind::CopyKeyList);
    EXPECT_EQ(service.calls[1].kind, Call::Kind::SetMultiple);
    EXPECT_EQ(service.calls[1].keysRemoved, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(service.calls[1].keysSet.empty());
    EXPECT_EQ(service.calls[2].keysSet, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(service.calls[2].keysRemoved.empty());
    EXPECT_EQ(service.calls[3].kind, Call::Kind::Synchronize);
    for (const Call& call : service.calls)
        EXPECT_EQ(call.coordinates, coordinates);
    EXPECT_EQ(topKeysOfFile(domainFile), (std::vector<std::string>{"a", "c"}));

    // A refusing service does not turn the save into a failure.
    service.synchronizeResult = false;
    // Removes "a", the first remaining key, so the document is edited again.
    document->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    EXPECT_TRUE(save(document));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DomainTest, TheServiceIsAddressedByTheScopeAndForContainersByTheFile) {
    const fs::path container =
        home / "Library" / "Containers" / "com.example.boxed" / "Data" / "Library" / "Preferences";
    // pushed is where keys are set and synchronized; flushed is where caches are dropped. The two
    // differ only for files inside a container or named like a sandboxed domain. There the push
    // goes to the file's full path, and the flush goes to the identifier taken from the file name,
    // or to any application for the global domain.
    struct Case {
        const char* name;
        fs::path file;
        PreferencesCoordinates pushed;
        PreferencesCoordinates flushed;
    };
    const std::string any = kCFPreferencesAnyApplication;
    const Case cases[] = {
        {"global domain",
         userPreferences() / ".GlobalPreferences.plist",
         {any, kCFPreferencesCurrentUser, kCFPreferencesAnyHost},
         {any, kCFPreferencesCurrentUser, kCFPreferencesAnyHost}},
        {"global domain of this computer",
         userPreferences() / "ByHost" / (std::string(".GlobalPreferences.") + kHostIdentifier + ".plist"),
         {any, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost},
         {any, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost}},
        {"this computer",
         userPreferences() / "ByHost" / (D + "." + kHostIdentifier + ".plist"),
         {D, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost},
         {D, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost}},
        {"all users",
         dir / "Library" / "Preferences" / (D + ".plist"),
         {D, kCFPreferencesAnyUser, kCFPreferencesCurrentHost},
         {D, kCFPreferencesAnyUser, kCFPreferencesCurrentHost}},
        {"sandboxed domain",
         container / "com.example.boxed.plist",
         {(container / "com.example.boxed.plist").string(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost},
         {"com.example.boxed", kCFPreferencesCurrentUser, kCFPreferencesAnyHost}},
        // Neither may reach the container's own file, nor the user's global domain.
        {"file of a sandboxed domain outside its container",
         userPreferences() / "com.example.boxed.plist",
         {(userPreferences() / "com.example.boxed.plist").string(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost},
         {"com.example.boxed", kCFPreferencesCurrentUser, kCFPreferencesAnyHost}},
        {"global domain in a container",
         container / ".GlobalPreferences.plist",
         {(container / ".GlobalPreferences.plist").string(), kCFPreferencesCurrentUser, kCFPreferencesAnyHost},
         {any, kCFPreferencesCurrentUser, kCFPreferencesAnyHost}},
    };
    // The container's own file exists from the start, holding k = 0, so every case can compare it
    // before and after.
    writePlistFile(container / "com.example.boxed.plist", orderedDictionary({{"k", PlistValue::integer(0)}}));

    std::vector<PreferencesCoordinates> terminated, flushed;
    // Takes the current services and swaps only the two hooks for recorders before installing them
    // again.
    PropertyListDocumentServices hooks = TRVPropertyListDocument::services();
    hooks.synchronizeForProcessTermination = [&](const PreferencesCoordinates& c) { terminated.push_back(c); };
    hooks.flushCachesForIdentifier = [&](const PreferencesCoordinates& c) { flushed.push_back(c); };
    TRVPropertyListDocument::setServices(hooks);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files that already exist, such as the container's, keep their content.
        if (!fs::exists(c.file))
            writePlistFile(c.file, orderedDictionary({{"k", PlistValue::integer(1)}}));
        // The snapshot is taken for each case, so only that case's save is compared.
        const std::string containerBefore = readText(container / "com.example.boxed.plist");
        service.calls.clear();
        terminated.clear();
        flushed.clear();
        TRVPropertyListDocument* document = openDomainFile(c.file);
        ASSERT_TRUE(document);
        ASSERT_TRUE(document->preferenceDomain());
        // Changes the first key, "k", to 5, giving the save something to push.
        ASSERT_TRUE(document->setValue(PlistValue::integer(5), "value", {0, 0}));
        ASSERT_TRUE(save(document));
        // The service held nothing there: nothing to remove first.
        ASSERT_EQ(service.calls.size(), 3u);
        for (const Call& call : service.calls)
            EXPECT_EQ(call.coordinates, c.pushed);
        // Each save synchronizes its pushed coordinates exactly once for process termination.
        EXPECT_EQ(terminated, std::vector<PreferencesCoordinates>{c.pushed});
        EXPECT_EQ(flushed, std::vector<PreferencesCoordinates>{c.flushed});
        // The case that edits the container's own file is left out of the comparison.
        if (c.file != container / "com.example.boxed.plist") {
            EXPECT_EQ(readText(container / "com.example.boxed.plist"), containerBefore);
        }
        // Closing the document and deleting posted objects lets the next case open its file
        // afresh.
        document->close();
        deletePostedObjects();
    }
}

TEST_F(DomainTest, OnlyTheSavedDomainFileReachesTheService) {
    TRVPropertyListDocument* document = openDomainFile(domainFile);
    ASSERT_TRUE(document);
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    // Each case writes the document somewhere, yet none of these writes may reach the service.
    const Case cases[] = {
        {"autosave in place",
         [&] {
             // The autosave writes in place and leaves the document clean, yet the service is
             // still not called.
             document->autosave();
             EXPECT_FALSE(document->isDocumentEdited());
         }},
        {"a copy saved elsewhere",
         [&] {
             panels.answerSave(SavePanelResult{dir / "copy.plist", kXMLPropertyListType});
             document->saveDocumentTo();
             EXPECT_TRUE(fs::exists(dir / "copy.plist"));
         }},
        {"the window shows no domain",
         [&] {
             // The flag is restored afterwards so that later cases again show a domain.
             windowOf(document)->presentingPreferenceFile = false;
             EXPECT_TRUE(save(document));
             windowOf(document)->presentingPreferenceFile = true;
         }},
        {"saved as another file",
         [&] {
             panels.answerSave(SavePanelResult{dir / "moved.plist", kBinaryPropertyListType});
             // From here on the document's URL lies outside any preferences folder.
             document->saveDocumentAs();
             EXPECT_EQ(document->fileURL(), dir / "moved.plist");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits first, so every action has unsaved changes to write.
        ASSERT_TRUE(document->setValue(PlistValue::integer(9), "value", {0, 0}));
        c.act();
        // service.calls is never cleared in the loop, so each case also confirms that no earlier
        // case called the service.
        EXPECT_TRUE(service.calls.empty());
    }

    // Not a domain document: a programming error, nothing is pushed.
    LogCapture log;
    windowOf(document)->presentingPreferenceFile = false;
    EXPECT_FALSE(document->writeToPreferenceSubsystemBasedOnURL(domainFile));
    windowOf(document)->presentingPreferenceFile = true;
    EXPECT_FALSE(document->writeToPreferenceSubsystemBasedOnURL({}));
    EXPECT_FALSE(document->writeToPreferenceSubsystemBasedOnURL(dir / "moved.plist"));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "TRVPropertyListDocument.cpp: document not suitable for preferences",
                               "TRVPropertyListDocument.cpp: no URL specified",
                               "TRVPropertyListDocument.cpp: could not determine targeted preference domain"}));
    EXPECT_TRUE(service.calls.empty());
}

TEST_F(DomainTest, WithoutAServiceOfTheSystemTheFileIsTheService) {
    PropertyListDocumentServices hooks = TRVPropertyListDocument::services();
    // Without a system service, the save writes the domain's file directly.
    hooks.preferencesService = nullptr;
    TRVPropertyListDocument::setServices(hooks);
    TRVPropertyListDocument* document = openDomainFile(domainFile);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->removeSubtreeFromPropertyListAtIndexPath({0, 1}));
    ASSERT_TRUE(save(document));
    EXPECT_EQ(topKeysOfFile(domainFile), (std::vector<std::string>{"a", "c"}));
    // Even the direct call succeeds, and the date written by this process is not counted as
    // another application's change.
    EXPECT_TRUE(document->writeToPreferenceSubsystemBasedOnURL(domainFile));
    EXPECT_FALSE(document->isFileChangedByAnotherApplication());
}

TEST_F(DomainTest, AnOutsideChangeNeverChangesTheDocumentsContent) {
    TRVPropertyListDocument* document = openDomainFile(domainFile);
    ASSERT_TRUE(document);
    const PlistValue original = document->propertyListRoot()->propertyListRepresentation();
    // Counts the refresh signals, so a test can tell that the signal fired exactly once.
    QSignalSpy refresh(document, &TRVPropertyListDocument::shouldBeRefreshedChanged);

    // The same values written again (the document's own save, typically): the new date is ours.
    rewriteOutside(domainFile, original);
    EXPECT_FALSE(document->isFileChangedByAnotherApplication());
    EXPECT_FALSE(document->shouldBeRefreshed());
    EXPECT_FALSE(document->isDocumentEdited());

    // Different values while the document is unchanged: it should be read again.
    rewriteOutside(domainFile, orderedDictionary({{"a", PlistValue::integer(10)}}));
    EXPECT_TRUE(document->shouldBeRefreshed());
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_TRUE(isEqualInOrder(document->propertyListRoot()->propertyListRepresentation(), original));
    EXPECT_TRUE(document->isFileChangedByAnotherApplication());
    TRVError error;
    // Reading the file again clears the refresh flag.
    ASSERT_TRUE(document->revertToContentsOfURL(domainFile, document->fileType(), &error));
    EXPECT_FALSE(document->shouldBeRefreshed());

    // Different values while the user has unsaved edits: only noted; the save asks.
    document->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    // After the removal, with the grouping ended, the document holds unsaved edits when the
    // outside change arrives.
    document->endUndoGrouping();
    const PlistValue edited = document->propertyListRoot()->propertyListRepresentation();
    LogCapture log;
    rewriteOutside(domainFile, orderedDictionary({{"z", PlistValue::integer(26)}}));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Detected a change in preference domain '" + D +
                                                    "' while the user is viewing it. Document logic will handle a "
                                                    "possible conflict."});
    EXPECT_FALSE(document->shouldBeRefreshed());
    EXPECT_TRUE(isEqualInOrder(document->propertyListRoot()->propertyListRepresentation(), edited));
    // The alert's answer is set before the save that raises the alert. Cancel makes the save
    // return false and leaves the other program's "z" in the file.
    alerts.answer("Cancel");
    EXPECT_FALSE(save(document));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText.toStdString(),
              "The document “" + D + ".plist” has been changed by another application since you opened or saved it.");
    EXPECT_EQ(topKeysOfFile(domainFile), std::vector<std::string>{"z"});

    // Other files, and documents that show no domain, are left alone.
    document->updateChangeCount(TRVDocument::ChangeType::Cleared);
    rewriteOutside(userPreferences() / "com.example.other.plist", original);
    EXPECT_FALSE(document->shouldBeRefreshed());
    windowOf(document)->presentingPreferenceFile = false;
    rewriteOutside(domainFile, orderedDictionary({{"y", PlistValue::integer(25)}}));
    EXPECT_FALSE(document->shouldBeRefreshed());
}

TEST_F(DomainTest, TheDomainFollowsTheFileAndItsRoot) {
    // Opened without openDomainFile, so the first updatePreferenceDomain call is the one the spy
    // observes.
    TRVPropertyListDocument* document = open(domainFile);
    ASSERT_TRUE(document);
    QSignalSpy changed(document, &TRVPropertyListDocument::preferenceDomainChanged);
    // A file directly in the user's Preferences folder maps to domain D, for the current user and
    // any host.
    auto affected = document->updatePreferenceDomain();
    ASSERT_TRUE(affected);
    EXPECT_EQ(affected->domain, D);
    EXPECT_FALSE(affected->anyUser);
    EXPECT_TRUE(affected->anyHost);
    ASSERT_TRUE(document->preferenceDomain());
    // The same domain found again emits no second signal; the signal fires only when the domain
    // changes.
    document->updatePreferenceDomain();
    EXPECT_EQ(changed.count(), 1);

    // A domain is a dictionary.
    document->replaceEntirePropertyListByNewRootNode(TRVPropertyListNode::initWithPropertyList(PlistValue::array()));
    document->updatePreferenceDomain();
    EXPECT_FALSE(document->preferenceDomain());
    EXPECT_EQ(changed.count(), 2);

    const fs::path plain = dir / "plain.plist";
    writePlistFile(plain, orderedDictionary({{"k", PlistValue::integer(1)}}));
    TRVPropertyListDocument* other = open(plain);
    // A file outside the preference folders has no domain, so the update returns nothing.
    EXPECT_FALSE(other->updatePreferenceDomain());
    EXPECT_FALSE(other->preferenceDomain());
}

TEST_F(DomainTest, SavingAndLaunchingTheDomainsApplication) {
    TRVPropertyListDocument* document = openDomainFile(domainFile);
    ASSERT_TRUE(document);
    document->removeSubtreeFromPropertyListAtIndexPath({0, 0});
    // The launch goes to the domain's name, D, after the save has cleared the edits.
    document->saveDocumentAndLaunchPreferenceRelatedApplication();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(launched, std::vector<std::string>{D});
    // Launched even when the save did not happen; a failing launch is no error.
    document->documentDidSaveToLaunchRelatedApplication(false);
    EXPECT_EQ(launched.size(), 2u);

    const fs::path plain = dir / "plain.plist";
    writePlistFile(plain, orderedDictionary({{"k", PlistValue::integer(1)}}));
    TRVPropertyListDocument* other = open(plain);
    // A document without a domain launches nothing, even after a successful save.
    other->documentDidSaveToLaunchRelatedApplication(true);
    EXPECT_EQ(launched.size(), 2u);
}

TEST_F(DomainTest, TheApplicationOfADomainStartsFromItsDesktopEntry) {
    const QString sh = QStandardPaths::findExecutable("sh");
    // The desktop entry runs its command through sh, so the test cannot run without it.
    if (sh.isEmpty())
        GTEST_SKIP() << "no shell";
    PropertyListDocumentServices hooks = TRVPropertyListDocument::services();
    // With no launch hook, the launch must go through the desktop entry named after the domain.
    hooks.launchApplicationWithBundleIdentifier = nullptr;
    TRVPropertyListDocument::setServices(hooks);
    const std::string identifier = "org.orvendal.test.launched";
    const fs::path marker = dir / "launched";
    const fs::path entries = fs::path(qEnvironmentVariable("XDG_DATA_HOME").toStdString()) / "applications";
    fs::create_directories(entries);
    // The entry's Exec line writes "started" into the marker file. Its Name supplies the
    // application name checked below.
    writeText(entries / (identifier + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=Launched\nExec=" + sh.toStdString() + " -c \"echo started > '" +
                  marker.string() + "'\" %U\n");
    const fs::path file = userPreferences() / (identifier + ".plist");
    writePlistFile(file, orderedDictionary({{"k", PlistValue::integer(1)}}));
    TRVPropertyListDocument* document = openDomainFile(file);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->preferenceDomain());
    EXPECT_EQ(document->preferenceDomain()->localizedApplicationName(), "Launched");
    document->documentDidSaveToLaunchRelatedApplication(true);
    // The launch does not finish before the call returns, so the marker is polled until it
    // appears.
    EXPECT_TRUE(waitUntil([&] { return readText(marker) == "started\n"; }));
    // A desktop entry that does not exist cannot be launched, and the result is false.
    EXPECT_FALSE(launchDesktopEntry(dir / "missing.desktop"));
}
