// Files the user may not write: the permission check that offers to reopen them, the conversion
// offered after a refused save, and protected documents that save through the authorising tool.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QUndoStack>

#include "PropertyListDocumentTestSupport.h"
#include "platform/TRVPrivilegedFileWriter.h"

using namespace orv;
using namespace orv::testing;

namespace {

// Every test writes these two entries to the file it opens, and the save tests later read the
// saved file back to check the names and values survive.
const PlistValue kValues = orderedDictionary({{"name", PlistValue::string("locked")}, {"n", PlistValue::integer(1)}});

// These four texts are compared verbatim with the alerts the documents show, so any change to the
// wording shown to users must be made here too.
const QString kPermissionMessage =
    "You cannot make changes to this file. Do you like to reopen it in a mode which allows you to override "
    "permission settings as administrative user?";
const QString kPermissionInfo =
    "When you provide administrator credentials, the application could try to override permission settings. In this "
    "special mode of operation, you'll have to save changes manually, however. The document won't be updated live "
    "and it won't be possible to return to old versions of the file after you have saved it.";
const QString kConversionMessage =
    "You don't have permission to save the file at the chosen location. Do you like to convert this document to a "
    "version capable of overriding this restriction when providing administrator credentials?";
const QString kConversionInfo =
    "Choosing 'yes' will convert the document to a non-autosaving copy. You'll have to save changes manually, the "
    "document won't be updated live, and it won't be possible to return to old versions of the file after you have "
    "saved it. However, when providing administrator credentials, the file can be saved to locations protected by "
    "permission settings.";

// A document whose file system answers the permission check as the test says, and whose writes
// can be refused as the system refuses them.
class ProbedDocument : public TRVPropertyListDocument {
public:
    // Each probe left unset falls through to the base class and so to the real file system;
    // setting it forces that answer for the next check.
    std::optional<bool> writable;
    // Two levels of optional: an unset outer value asks the base class, while a set outer value
    // holding nullopt stands for a file system that gives no answer about read-only state.
    std::optional<std::optional<bool>> readOnlyVolume;
    std::optional<bool> immutable;
    // An errno value such as EACCES; zero lets writes reach the base class.
    int refuseWritesWith = 0;

    using TRVPropertyListDocument::writeToURL;
    // A refused write fails before any byte is written, which is why the tests can compare the
    // file with its earlier bytes.
    bool writeToURL(const fs::path& url, const QString& type, SaveOperation operation, const fs::path& original,
                    TRVError* error) override {
        if (refuseWritesWith) {
            *error = fileWriteError(refuseWritesWith, url);
            return false;
        }
        return TRVPropertyListDocument::writeToURL(url, type, operation, original, error);
    }

protected:
    // Each override returns the forced value when one is set, otherwise the base class's real
    // answer.
    bool isWritableFileAtPath(const fs::path& path) const override {
        return writable ? *writable : TRVPropertyListDocument::isWritableFileAtPath(path);
    }
    std::optional<bool> isVolumeReadOnlyAtPath(const fs::path& path) const override {
        return readOnlyVolume ? *readOnlyVolume : TRVPropertyListDocument::isVolumeReadOnlyAtPath(path);
    }
    bool isImmutableFileAtPath(const fs::path& path) const override {
        return immutable ? *immutable : TRVPropertyListDocument::isImmutableFileAtPath(path);
    }
};

// Sets or clears the immutable flag; false where the file system or the process cannot.
bool setImmutable(const fs::path& path, bool on) {
    // Read-only access is enough here because the flags are changed through ioctl, not by writing
    // to the file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // done turns false as soon as getting or setting the flags fails, for example on a file system
    // without these flags or a process without the right to change them. The descriptor is closed
    // on both paths.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes: turning it on ORs the bit in, turning it off masks it
        // out, and every other flag is kept as read.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Opens locked.plist as a ProbedDocument. Protected saves go through small shell scripts standing
// in for the privileged writer, and the writer configuration in force before the test is restored
// afterwards.
class ProtectedTest : public PropertyListFixture {
protected:
    void SetUp() override {
        PropertyListFixture::SetUp();
        // The factory is replaced for both plain types so that any plain property list the
        // controller opens becomes a ProbedDocument. openProbed's dynamic_cast depends on this.
        for (const char* type : {kXMLPropertyListType, kBinaryPropertyListType}) {
            TRVDocumentController::DocumentType entry = *controller->documentType(type);
            entry.makeDocument = [] { return std::make_unique<ProbedDocument>(); };
            controller->registerDocumentType(entry);
        }
        // The good tool writes its arguments one per line into tool-args beside itself, then
        // copies its standard input into its fifth argument. With the arguments "-c -m 0644 -w
        // path", the fifth is the target path, so a save through it really rewrites the file.
        goodTool = script("good-tool", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/tool-args\"\ncat > \"$5\"\n");
        // Exits with 126 after a message on standard error, so a save through it must fail.
        refusingTool = script("refusing-tool", "echo 'not authorised' >&2\nexit 126\n");
        useTool(goodTool);
        lockedFile = dir / "locked.plist";
        // Written in binary form, so a document opened on it reports the binary type.
        writePlistFile(lockedFile, kValues, TRVPropertyListFormat::Binary);
    }

    void TearDown() override {
        // Set only if useTool ran; this puts back the configuration that was active before the
        // test.
        if (previousWriter_)
            TRVPrivilegedFileWriter::setConfiguration(*previousWriter_);
        PropertyListFixture::TearDown();
    }

    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = dir / "tools" / name;
        fs::create_directories(path.parent_path());
        writeText(path, "#!/bin/sh\n" + body);
        // 0755 makes the script executable, otherwise the writer could not run it.
        fs::permissions(path, fs::perms(0755));
        return path;
    }

    void useTool(const fs::path& tool) {
        TRVPrivilegedFileWriter::Configuration configuration;
        configuration.toolPath = tool;
        // Direct elevation with a pkexec path that does not exist keeps every save on the script
        // tool and away from any real elevation prompt.
        configuration.elevation = TRVPrivilegedFileWriter::Elevation::Direct;
        configuration.pkexecPath = "/nonexistent/pkexec";
        auto previous = TRVPrivilegedFileWriter::setConfiguration(configuration);
        // Only the first call records the earlier configuration, so a test that switches tools
        // several times still restores the one from before the test.
        if (!previousWriter_)
            previousWriter_ = previous;
    }

    // Null if the document could not be opened or is not a ProbedDocument.
    ProbedDocument* openProbed(const fs::path& path) { return dynamic_cast<ProbedDocument*>(open(path)); }

    // Builds the document under the protected form of the given plain type. It then adds, shows
    // and returns it the same way an opened document would be. A failure to build both records a
    // test failure and returns null.
    TRVPropertyListNoASIPDocument* openProtected(const fs::path& path, const QString& type) {
        TRVError error;
        std::unique_ptr<TRVDocument> made = controller->makeDocumentWithContentsOfURL(
            path, TRVPropertyListNoASIPDocument::protectedFileTypeForFileType(type), &error);
        EXPECT_TRUE(made) << error.description();
        if (!made)
            return nullptr;
        TRVDocument* added = controller->addDocument(std::move(made));
        added->makeWindowControllers();
        added->showWindows();
        return qobject_cast<TRVPropertyListNoASIPDocument*>(added);
    }

    // Returns the first protected document the controller holds, or null if it holds none.
    TRVPropertyListNoASIPDocument* protectedDocument() const {
        for (TRVDocument* document : controller->documents())
            if (auto* found = qobject_cast<TRVPropertyListNoASIPDocument*>(document))
                return found;
        return nullptr;
    }

    bool save(TRVDocument* document) {
        std::optional<bool> saved;
        // The completion must run before saveDocument returns; if it never runs, the expectation
        // fails and the save counts as failed.
        document->saveDocument([&](bool s) { saved = s; });
        EXPECT_TRUE(saved.has_value());
        return saved.value_or(false);
    }

    fs::path goodTool, refusingTool, lockedFile;

private:
    // Empty until useTool first runs; TearDown relies on that to restore once only.
    std::optional<TRVPrivilegedFileWriter::Configuration> previousWriter_;
};

}  // namespace

// --- The permission check

TEST_F(ProtectedTest, ThePermissionCheckRunsOneSecondAfterTheFileIsSet) {
    // The check is armed on open. The test stops the timer and fires its timeout by hand, so
    // nothing waits a real second.
    ProbedDocument* document = openProbed(lockedFile);
    ASSERT_TRUE(document);
    QTimer* timer = permissionCheckTimer(document);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isSingleShot());
    // Set after opening but before the timeout, so the forced answer is what the delayed check
    // sees.
    document->writable = false;
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, kPermissionMessage);
    EXPECT_EQ(alerts.questions()[0].informativeText, kPermissionInfo);
    EXPECT_EQ(alerts.questions()[0].buttons, (QStringList{"No", "Yes"}));
    // Default button 0 is "No", so just confirming the alert does not reopen the file.
    EXPECT_EQ(alerts.questions()[0].defaultButton, 0);

    // Without privileged access nothing is checked.
    document->close();
    // After this flag is cleared, the timer of a newly opened document is never started.
    privilegedAccess = false;
    ProbedDocument* again = openProbed(lockedFile);
    ASSERT_TRUE(again);
    EXPECT_FALSE(permissionCheckTimer(again)->isActive());
}

// Fills each probe in turn, toggles window visibility, calls the check directly and counts the
// questions. Of the cases, only a non-writable file reached directly or through a link, on a
// volume that answered, neither immutable nor read-only, in a visible window, is offered.
TEST_F(ProtectedTest, OnlyAFileThatCouldBeWrittenWithMoreRightsIsOffered) {
    fs::create_symlink(lockedFile, dir / "link.plist");
    fs::create_symlink(dir / "gone.plist", dir / "dangling.plist");
    ProbedDocument* document = openProbed(lockedFile);
    ASSERT_TRUE(document);
    struct Case {
        const char* name;
        fs::path url;
        std::optional<bool> writable;
        std::optional<std::optional<bool>> readOnlyVolume;
        std::optional<bool> immutable;
        bool visible;
        bool offered;
    };
    // In the last row only writable is forced false; the volume and immutable probes stay unset,
    // so the real file system answers them.
    const Case cases[] = {
        {"not writable", lockedFile, false, std::optional<bool>(false), false, true, true},
        {"writable", lockedFile, true, std::optional<bool>(false), false, true, false},
        {"read-only volume", lockedFile, false, std::optional<bool>(true), false, true, false},
        {"the file system does not answer", lockedFile, false, std::optional<bool>(), false, true, false},
        {"immutable", lockedFile, false, std::optional<bool>(false), true, true, false},
        {"no visible window", lockedFile, false, std::optional<bool>(false), false, false, false},
        {"no such file", dir / "missing.plist", false, std::optional<bool>(false), false, true, false},
        {"a link to the file", dir / "link.plist", false, std::optional<bool>(false), false, true, true},
        {"a link to nothing", dir / "dangling.plist", false, std::optional<bool>(false), false, true, false},
        {"no file address", "relative.plist", false, std::optional<bool>(false), false, true, false},
        // The real file system: a file of our own folder on a volume we may write.
        {"asked of the system", lockedFile, false, std::nullopt, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        document->writable = c.writable;
        document->readOnlyVolume = c.readOnlyVolume;
        document->immutable = c.immutable;
        // With the window hidden, the check must not ask even when every file condition would be
        // met.
        windowOf(document)->visible = c.visible;
        document->checkWritePermissionsForPermanentDocumentURL(c.url);
        EXPECT_EQ(alerts.questions().size(), c.offered ? 1u : 0u);
    }
}

TEST_F(ProtectedTest, AnImmutableFileIsNotOffered) {
    ProbedDocument* document = openProbed(lockedFile);
    ASSERT_TRUE(document);
    // Skipped where the flag cannot be set, for example without the right to change it or on a
    // file system that lacks it.
    if (!setImmutable(lockedFile, true))
        GTEST_SKIP() << "the file system keeps no immutable flag here";
    // Only writability is forced; immutability comes from the real flag set just above.
    document->writable = false;
    document->checkWritePermissionsForPermanentDocumentURL(lockedFile);
    // The flag is cleared before the result is checked, so a failing expectation does not leave an
    // undeletable file behind.
    EXPECT_TRUE(setImmutable(lockedFile, false));
    EXPECT_TRUE(alerts.questions().empty());
    // With the flag gone, the same check now offers reopening.
    document->checkWritePermissionsForPermanentDocumentURL(lockedFile);
    EXPECT_EQ(alerts.questions().size(), 1u);
}

TEST_F(ProtectedTest, VersionStoresAndShortPathsAreNeverOffered) {
    struct Case {
        const char* path;
        bool offered;
    };
    // A one-component absolute path, the root, a path under a version store directory, and a
    // relative path are never offered. The same names deeper in a path, as in
    // /Volumes/.vol/a.plist, do not block the offer.
    const Case cases[] = {
        {"/Users/jo/a.plist", true},
        {"/a/b", true},
        {"/a.plist", false},
        {"/", false},
        {"/.DocumentRevisions-V100/PerUID/a.plist", false},
        {"/.vol/123/456", false},
        {"/Volumes/.vol/a.plist", true},
        {"/Users/jo/com.apple.documentVersions/a.plist", false},
        {"/Users/com.apple.documentVersions/jo/a.plist", true},
        {"relative/path/a.plist", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRVPropertyListDocument::isPathOfferedForPrivilegedReopening(c.path), c.offered) << c.path;
}

TEST_F(ProtectedTest, ReopeningHandsTheFileToAProtectedDocument) {
    ProbedDocument* document = openProbed(lockedFile);
    ASSERT_TRUE(document);
    document->writable = false;
    // Answers are queued in the order the questions come. "No" leaves the original document as the
    // only one.
    alerts.answer("No");
    document->checkWritePermissionsForPermanentDocumentURL(lockedFile);
    EXPECT_EQ(documents(), std::vector<TRVDocument*>{document});

    alerts.answer("Yes");
    document->checkWritePermissionsForPermanentDocumentURL(lockedFile);
    // After "Yes" there is still one document: the protected one replaces the original rather than
    // sitting beside it.
    ASSERT_EQ(documents().size(), 1u);
    TRVPropertyListNoASIPDocument* reopened = protectedDocument();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->fileURL(), lockedFile);
    // The protected document reports the plain type, not its protected form, and opens unedited
    // with the same values.
    EXPECT_EQ(reopened->fileType(), kBinaryPropertyListType);
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_FALSE(reopened->isFileChangedByAnotherApplication());
    ASSERT_TRUE(windowOf(reopened));
    EXPECT_TRUE(windowOf(reopened)->visible);
    EXPECT_TRUE(isEqual(reopened->propertyListRoot()->propertyListRepresentation(), kValues));
    EXPECT_EQ(alerts.unexpectedQuestions(), 0);
}

// --- The conversion after a refused save

TEST_F(ProtectedTest, ARefusedSaveOffersTheConversion) {
    ProbedDocument* document = openProbed(lockedFile);
    ASSERT_TRUE(document);
    const std::string before = readText(lockedFile);
    document->setValue(PlistValue::string("changed"), "value", {0, 1});
    // From here every write fails as if the system had refused with EACCES.
    document->refuseWritesWith = EACCES;

    // Two answers are queued: "No" to the conversion question, then "OK" to the error alert that
    // follows it.
    alerts.answer("No");
    alerts.answer("OK");
    EXPECT_FALSE(save(document));
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[0].messageText, kConversionMessage);
    EXPECT_EQ(alerts.questions()[0].informativeText, kConversionInfo);
    EXPECT_EQ(alerts.questions()[0].buttons, (QStringList{"No", "Yes"}));
    // A null window means the question is not tied to the document's window.
    EXPECT_EQ(alerts.questions()[0].window, nullptr);  // application-modal
    EXPECT_EQ(alerts.questions()[1].messageText, "You don’t have permission to save the file “locked.plist”.");
    EXPECT_TRUE(document->isDocumentEdited());
    // Refusing the conversion leaves the edit unsaved and the file's bytes untouched.
    EXPECT_EQ(readText(lockedFile), before);

    // An autosave never asks.
    alerts.clear();
    // The autosave hits the same refusal but raises no question, and the edit stays pending.
    document->autosave();
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_TRUE(document->isDocumentEdited());

    alerts.answer("Yes");
    // Answering "Yes" counts as a successful save although nothing is written yet. The converted
    // document is untitled and keeps the edit.
    EXPECT_TRUE(save(document));
    ASSERT_EQ(documents().size(), 1u);
    TRVPropertyListNoASIPDocument* converted = protectedDocument();
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->fileURL().empty());
    EXPECT_TRUE(converted->isDocumentEdited());
    EXPECT_TRUE(windowOf(converted)->visible);
    EXPECT_EQ(converted->propertyListNodeAtIndexPath({0, 1})->value().stringValue(), "changed");
    EXPECT_EQ(readText(lockedFile), before);

    // A second later it asks where to save, and saves through the authorising tool.
    auto* timer = converted->findChild<QTimer*>(QStringLiteral("saveAfterConversionTimer"));
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // The save panel answer is queued before the timeout fires, so the delayed save finds it.
    panels.answerSave(SavePanelResult{lockedFile, kBinaryPropertyListType});
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_FALSE(converted->isDocumentEdited());
    EXPECT_EQ(converted->fileURL(), lockedFile);
    // Arguments reach the good tool in order, with the target path fifth; that is the file the
    // script overwrites.
    EXPECT_EQ(readText(dir / "tools" / "tool-args"), "-c\n-m\n0644\n-w\n" + lockedFile.string() + "\n");
    EXPECT_EQ(plistOfFile(lockedFile)->dictionaryValue()->objectForKey("name")->stringValue(), "changed");
}

TEST_F(ProtectedTest, WithoutPrivilegedAccessARefusedSaveJustFails) {
    // With privileged access off, only the plain error alert follows a refused save, and no
    // conversion is offered.
    privilegedAccess = false;
    ProbedDocument* document = openProbed(lockedFile);
    ASSERT_TRUE(document);
    document->setValue(PlistValue::integer(2), "value", {0, 0});
    document->refuseWritesWith = EACCES;
    alerts.answer("OK");
    EXPECT_FALSE(save(document));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, "You don’t have permission to save the file “locked.plist”.");
    EXPECT_TRUE(document->isDocumentEdited());
}

// --- Protected documents

TEST_F(ProtectedTest, ProtectedTypesNameTheirPlainTypes) {
    // Everything from the first "-protected" on is cut, as the "a-protected-b-protected" case
    // shows, and a type without the suffix comes back unchanged.
    EXPECT_EQ(TRVPropertyListNoASIPDocument::fileTypeForProtectedFileType("com.apple.xml-property-list-protected"),
              "com.apple.xml-property-list");
    EXPECT_EQ(TRVPropertyListNoASIPDocument::fileTypeForProtectedFileType("com.apple.xml-property-list"),
              "com.apple.xml-property-list");
    EXPECT_EQ(TRVPropertyListNoASIPDocument::fileTypeForProtectedFileType("a-protected-b-protected"), "a");
    EXPECT_EQ(TRVPropertyListNoASIPDocument::protectedFileTypeForFileType("com.apple.binary-property-list"),
              "com.apple.binary-property-list-protected");
}

TEST_F(ProtectedTest, AProtectedDocumentSavesOnlyWhenAskedAndThroughTheTool) {
    // The preference file is written under the user preferences folder, and the document is opened
    // there as a protected one.
    const fs::path domainFile = userPreferences() / "com.example.locked.plist";
    writePlistFile(domainFile, kValues);
    TRVPropertyListNoASIPDocument* document = openProtected(domainFile, kXMLPropertyListType);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), kXMLPropertyListType);
    EXPECT_FALSE(document->autosavesInPlace());
    EXPECT_FALSE(document->autosavesDrafts());
    EXPECT_FALSE(document->isDocumentEdited());
    // Save stays available while Revert is disabled for a protected document.
    EXPECT_TRUE(document->validateUserInterfaceItem(TRVDocument::Action::Save));
    EXPECT_FALSE(document->validateUserInterfaceItem(TRVDocument::Action::Revert));
    document->updatePreferenceDomain();
    windowOf(document)->presentingPreferenceFile = true;

    document->setValue(PlistValue::integer(7), "value", {0, 1});
    // The autosave leaves the edit pending and the file's bytes as they were: a protected document
    // writes only when asked.
    document->autosave();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(readText(domainFile), plistBytes(kValues));

    ASSERT_TRUE(save(document));
    EXPECT_FALSE(document->isDocumentEdited());
    // A successful protected save also empties the undo stack.
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_EQ(readText(dir / "tools" / "tool-args"), "-c\n-m\n0644\n-w\n" + domainFile.string() + "\n");
    // The key order of the saved file matches kValues, so the save keeps the dictionary's order.
    EXPECT_EQ(topKeysOfFile(domainFile), (std::vector<std::string>{"name", "n"}));
    EXPECT_EQ(plistOfFile(domainFile)->sortedDictionaryValue()->objectForKey("n")->int64Value(), 7);
    // No temporary files, and nothing for the preferences service.
    EXPECT_EQ(fs::directory_iterator(userPreferences()) == fs::directory_iterator(), false);
    for (const auto& entry : fs::directory_iterator(userPreferences()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    EXPECT_TRUE(service.calls.empty());

    // An untitled protected document keeps no draft.
    auto untitled = std::make_unique<TRVPropertyListNoASIPDocument>();
    untitled->replaceEntirePropertyListByNewRootNode(TRVPropertyListNode::initWithPropertyList(kValues));
    auto* raw = controller->addDocument(std::move(untitled));
    raw->autosave();
    EXPECT_TRUE(raw->autosavedContentsFileURL().empty());
}

TEST_F(ProtectedTest, ARefusedOrCancelledAuthorisationFailsWithError105) {
    TRVPropertyListNoASIPDocument* document = openProtected(lockedFile, kBinaryPropertyListType);
    ASSERT_TRUE(document);
    const std::string before = readText(lockedFile);
    document->setValue(PlistValue::integer(7), "value", {0, 1});
    struct Case {
        const char* name;
        fs::path tool;
    };
    // A script that exits with an error and a tool path that does not exist must fail the same
    // way.
    const Case cases[] = {
        {"cancelled", refusingTool},
        {"no tool", dir / "tools" / "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useTool(c.tool);
        std::optional<TRVError> failure;
        // Calls saveToURL directly, so the error comes to the handler without any alert.
        document->saveToURL(lockedFile, document->fileType(), TRVDocument::SaveOperation::Save,
                            [&](const std::optional<TRVError>& error) { failure = error; });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->domain, kOrvendalErrorDomain);
        EXPECT_EQ(failure->code, 105);
        EXPECT_EQ(failure->userInfoValue(kLocalizedDescriptionKey),
                  "The protected document could not be saved successfully.");
        EXPECT_EQ(failure->userInfoValue(kLocalizedFailureReasonKey),
                  "The write operation on the protected file failed.");
        EXPECT_EQ(failure->userInfoValue(kLocalizedRecoverySuggestionKey),
                  "Please verify that the destination folder is capable of supporting write operations and that you "
                  "are providing administrator credentials which allow you to override permission settings.");
        // Every failure keeps the document edited and the file's bytes unchanged.
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(readText(lockedFile), before);
    }
    // The Save command shows it.
    alerts.answer("OK");
    // The same failure through the Save command is shown once as an alert, answered by the queued
    // "OK".
    EXPECT_FALSE(save(document));
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, "The protected document could not be saved successfully.");
    // Nor is a protected document offered anything.
    EXPECT_EQ(alerts.unexpectedQuestions(), 0);
}

// --- As an unprivileged user, whom permission bits stop

TEST_F(ProtectedTest, DISABLED_AsAnUnprivilegedUser) {
    const char* folder = std::getenv("ORVENDAL_LOCKED_FOLDER");
    ASSERT_NE(folder, nullptr);
    const fs::path path = fs::path(folder) / "locked.plist";
    const std::string before = readText(path);
    auto* document =
        qobject_cast<TRVPropertyListDocument*>(controller->openDocumentWithContentsOfURL(path, true, nullptr));
    ASSERT_TRUE(document);

    // Saving into the folder is refused: the conversion is offered.
    document->setValue(PlistValue::integer(2), "value", {0, 0});
    alerts.answer("No");
    alerts.answer("OK");
    // The real refusal leads to the conversion offer, which is declined with "No" before the error
    // alert's "OK".
    EXPECT_FALSE(save(document));
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[0].messageText, kConversionMessage);
    EXPECT_TRUE(document->isDocumentEdited());

    // A second after opening, the file is found not writable: reopening is offered.
    alerts.clear();
    alerts.answer("Yes");
    QTimer* timer = permissionCheckTimer(document);
    ASSERT_TRUE(timer);
    timer->stop();
    // The delayed check finds the file not writable, and the queued "Yes" reopens it as a
    // protected document.
    QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, kPermissionMessage);
    TRVPropertyListNoASIPDocument* reopened = protectedDocument();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(documents().size(), 1u);

    // The protected document does not ask again.
    alerts.clear();
    QTimer* again = permissionCheckTimer(reopened);
    ASSERT_TRUE(again);
    again->stop();
    // The protected document's own check asks nothing.
    QMetaObject::invokeMethod(again, "timeout");
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(readText(path), before);
}

TEST_F(ProtectedTest, PermissionBitsStopAnUnprivilegedUser) {
    // Only root can switch to another user id, so other users skip this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    // The folder and file are created by root with 0755 and 0644, so the unprivileged child can
    // read them but neither write the file nor create anything in the folder.
    const fs::path locked = dir / "locked-folder";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms(0755));
    writePlistFile(locked / "locked.plist", kValues, TRVPropertyListFormat::Binary);
    fs::permissions(locked / "locked.plist", fs::perms(0644));
    const std::string before = readText(locked / "locked.plist");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVENDAL_LOCKED_FOLDER", QString::fromStdString(locked.string()));
    // HOME and XDG_RUNTIME_DIR are removed so the child does not use root's home or runtime
    // folders.
    environment.remove("HOME");
    environment.remove("XDG_RUNTIME_DIR");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same test binary as user and group 65534 with no supplementary groups, limited to
    // the disabled test.
    child.start(setpriv,
                {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                 "--gtest_filter=ProtectedTest.DISABLED_AsAnUnprivilegedUser", "--gtest_also_run_disabled_tests"});
    // Gives the child 30000 ms, that is 30 seconds, to finish.
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough: the output must show that the one test really ran and
    // passed, not that it was filtered out.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(readText(locked / "locked.plist"), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(locked))
        names.push_back(entry.path().filename().string());
    // The folder must still hold only the original file, so no save or temporary file got through.
    EXPECT_EQ(names, std::vector<std::string>{"locked.plist"});
}
