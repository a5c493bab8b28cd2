/*
 * Exercises TRVDocument's saving, reverting, change counting and autosaving through a
 * LinesDocument and the DocumentFixture, which supplies a temporary folder, queued answers for
 * save panels and alerts, and a document controller. Each test writes a fixture file, opens or
 * creates a document, edits it with append, then drives a save, revert or autosave. It then checks
 * the file on disk, the document's URL, type, edited state and undo stack, and the alerts that
 * were asked. Parameterized suites cover the save operations, the three answers to an outside
 * change and four kinds of failed save. One test reruns a disabled test in a child process as an
 * unprivileged user, so that the permission error comes from the real file system.
 */
#include <unistd.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>

#include "DocumentTestSupport.h"

using namespace orv;
using namespace orv::testing;
using SaveOperation = TRVDocument::SaveOperation;
using ChangeType = TRVDocument::ChangeType;

namespace {

// Returns the error that saveToURL hands to its completion, or nullopt on success. The handler
// captures locals by reference, so the helper needs the completion to run before saveToURL
// returns. If it does not, EXPECT_TRUE(called) fails, and the empty result would otherwise read as
// a successful save.
std::optional<TRVError> saveTo(TRVDocument* document, const fs::path& url, const QString& type, SaveOperation op) {
    std::optional<TRVError> result;
    bool called = false;
    document->saveToURL(url, type, op, [&](const std::optional<TRVError>& error) {
        called = true;
        result = error;
    });
    EXPECT_TRUE(called);
    return result;
}

}  // namespace

// --- Saving

struct SaveCase {
    const char* name;
    SaveOperation operation;
    const char* target;  // file name in the fixture folder; "" = the document's own file
    QString type;
    // Exact file contents expected after the save, including the type's header line.
    const char* written;
    // Whether fileURL and fileType afterwards name the target, as they do for Save and Save As, or
    // stay on the original file, as for Save To.
    bool documentMovesToTarget;
    // Expected isDocumentEdited after the save; only a Save To leaves the document's own file
    // behind its edits.
    bool staysEdited;
};
// Keeps the test names short in listings.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveOperations : public DocumentFixture, public ::testing::WithParamInterface<SaveCase> {};

// Every case starts from the same state: "notes.lines" holding "a", with "b" appended, so the
// document is edited and has one undo step.
TEST_P(SaveOperations, WriteTheRightFileAndUpdateTheDocument) {
    const SaveCase& c = GetParam();
    const fs::path original = file("notes.lines", "LINES\na");
    LinesDocument* document = open(original);
    ASSERT_NE(document, nullptr);
    document->append("b");
    ASSERT_TRUE(document->isDocumentEdited());

    // `*c.target` is false for the empty name, so "" picks the document's own file and any other
    // name is placed in the fixture folder.
    const fs::path target = *c.target ? dir / c.target : original;
    ASSERT_EQ(saveTo(document, target, c.type, c.operation), std::nullopt);

    EXPECT_EQ(readText(target), c.written);
    // When a copy is written elsewhere, the document's own file must keep its old contents.
    if (target != original) {
        EXPECT_EQ(readText(original), "LINES\na");
    }
    // LinesDocument records one entry per write call, so exactly one entry proves the save wrote
    // once.
    ASSERT_EQ(document->writes.size(), 1u);
    const auto& write = document->writes.front();
    EXPECT_EQ(write.operation, c.operation);
    EXPECT_EQ(write.type, c.type);
    // The contents go to a temporary file beside the destination, renamed over it afterwards.
    EXPECT_NE(write.url, target);
    EXPECT_EQ(write.url.parent_path(), target.parent_path());
    // The writer is told where the current contents live even when it writes to another place, as
    // in Save As and Save To.
    EXPECT_EQ(write.originalContentsURL, original);

    EXPECT_EQ(document->fileURL(), c.documentMovesToTarget ? target : original);
    EXPECT_EQ(document->fileType(), c.documentMovesToTarget ? c.type : kLinesType);
    EXPECT_EQ(document->isDocumentEdited(), c.staysEdited);
    // The recorded date must equal the file's date after the save; otherwise the next save would
    // see the document's own write as a change by another application.
    EXPECT_EQ(document->fileModificationDate(), TRVDocument::modificationDateOfFile(document->fileURL()));
    EXPECT_FALSE(document->isFileChangedByAnotherApplication());
    EXPECT_EQ(document->undoManager()->count(), 0) << "every save except an autosave elsewhere empties the undo stack";
    EXPECT_TRUE(alerts.questions().empty());
    // Any entry starting with a dot counts as a temporary file the save failed to remove.
    for (const std::string& name : folderEntries(dir))
        EXPECT_NE(name.front(), '.') << "temporary file left behind: " << name;
}

// The Save As case changes type: the shout writer upper-cases each line, so the lines "a", "b" are
// written as "SHOUT\nA\nB". Save To keeps the document on notes.lines and still edited.
INSTANTIATE_TEST_SUITE_P(
    Document, SaveOperations,
    ::testing::Values(
        SaveCase{"Save", SaveOperation::Save, "", kLinesType, "LINES\na\nb", true, false},
        SaveCase{"SaveAsOtherType", SaveOperation::SaveAs, "copy.shout", kShoutType, "SHOUT\nA\nB", true, false},
        SaveCase{"SaveTo", SaveOperation::SaveTo, "copy.lines", kLinesType, "LINES\na\nb", false, true},
        SaveCase{"AutosaveInPlace", SaveOperation::AutosaveInPlace, "", kLinesType, "LINES\na\nb", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// One record callback collects the outcome of each command in order: the first save, the cancelled
// Save As, the Save To and the final Save As give {true, false, true, true}.
TEST_F(DocumentFixture, SaveCommandsRunTheSavePanelWhereNeeded) {
    LinesDocument* document = untitled();
    document->append("x");
    std::vector<bool> results;
    auto record = [&](bool saved) { results.push_back(saved); };

    // Save of an untitled document asks where; the type's extension is added to a bare name.
    panels.answerSave(SavePanelResult{dir / "new", kLinesType});
    document->saveDocument(record);
    ASSERT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_EQ(panels.saveRequests()[0].suggestedName, "Untitled.lines");
    // The panel is offered two types, with the document's own type preselected.
    EXPECT_EQ(panels.saveRequests()[0].types.size(), 2u);
    EXPECT_EQ(panels.saveRequests()[0].selectedType, kLinesType);
    EXPECT_EQ(document->fileURL(), dir / "new.lines");
    EXPECT_EQ(readText(dir / "new.lines"), "LINES\nx");
    EXPECT_EQ(document->writes.back().operation, SaveOperation::Save);
    EXPECT_EQ(document->displayName(), "new.lines");

    // Save As cancelled in the panel changes nothing.
    document->append("y");
    // No panel answer is queued here, and the test expects this Save As to count as cancelled:
    // nothing is written and the document stays edited.
    document->saveDocumentAs(record);
    // Once the document has a file, the panel suggests its current name and folder.
    EXPECT_EQ(panels.saveRequests().back().suggestedName, "new.lines");
    EXPECT_EQ(panels.saveRequests().back().directory, dir);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->writes.size(), 1u);

    // Save To writes a copy in another type; the document stays where it was, unsaved.
    panels.answerSave(SavePanelResult{dir / "copy.shout", kShoutType});
    document->saveDocumentTo(record);
    // The shout writer upper-cases the lines "x" and "y".
    EXPECT_EQ(readText(dir / "copy.shout"), "SHOUT\nX\nY");
    EXPECT_EQ(document->writes.back().operation, SaveOperation::SaveTo);
    EXPECT_EQ(document->fileURL(), dir / "new.lines");
    EXPECT_TRUE(document->isDocumentEdited());

    // Save As moves the document.
    panels.answerSave(SavePanelResult{dir / "moved.lines", kLinesType});
    document->saveDocumentAs(record);
    EXPECT_EQ(document->writes.back().operation, SaveOperation::SaveAs);
    EXPECT_EQ(document->fileURL(), dir / "moved.lines");
    EXPECT_FALSE(document->isDocumentEdited());

    // Only the cancelled Save As reported false.
    EXPECT_EQ(results, (std::vector<bool>{true, false, true, true}));
    EXPECT_TRUE(alerts.questions().empty());
    // The last Save As destination heads the recent-documents list.
    EXPECT_EQ(controller->recentDocumentURLs().front(), dir / "moved.lines");
}

// The save panel picks the file of a document that is already open. The save is refused with an
// alert, dismissed by the queued "OK", and the other file keeps its contents.
TEST_F(DocumentFixture, SaveAsOntoAnotherOpenDocumentsFileIsRefused) {
    const fs::path other = file("other.lines", "LINES\nother");
    ASSERT_NE(open(other), nullptr);
    LinesDocument* document = untitled();
    document->append("x");
    panels.answerSave(SavePanelResult{other, kLinesType});
    alerts.answer("OK");
    bool saved = true;
    document->saveDocument([&](bool s) { saved = s; });
    EXPECT_FALSE(saved);
    EXPECT_EQ(readText(other), "LINES\nother");
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].messageText.contains("open in another window"));
}

// --- Changes by another application

class OutsideChange : public DocumentFixture, public ::testing::WithParamInterface<const char*> {};

// The parameter is the button chosen in the outside-change alert. Each run starts with an edit
// "mine" in the document while another process has rewritten the file.
TEST_P(OutsideChange, IsAskedAboutBeforeSaving) {
    const QString answer = QString::fromUtf8(GetParam());
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("mine");
    // Rewriting the file gives it a modification date that differs from the one the document
    // recorded, which is how the change is detected.
    changeOutside(path, "LINES\ntheirs");
    ASSERT_TRUE(document->isFileChangedByAnotherApplication());

    alerts.answer(answer);
    std::optional<bool> saved;
    document->saveDocument([&](bool s) { saved = s; });

    ASSERT_EQ(alerts.questions().size(), 1u);
    const AlertRequest& question = alerts.questions()[0];
    EXPECT_TRUE(question.messageText.contains("changed by another application")) << question.messageText.toStdString();
    EXPECT_EQ(question.buttons, (QStringList{"Save Anyway", "Revert", "Cancel"}));
    // Cancel is the default button, so pressing Return does not overwrite the other application's
    // contents.
    EXPECT_EQ(question.buttons[question.defaultButton], "Cancel");
    EXPECT_EQ(alerts.unexpectedQuestions(), 0);
    ASSERT_TRUE(saved.has_value());

    if (answer == "Save Anyway") {
        EXPECT_TRUE(*saved);
        EXPECT_EQ(readText(path), "LINES\na\nmine");
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(document->isFileChangedByAnotherApplication());
    } else if (answer == "Revert") {
        // A revert reports the save as not done, takes the file's lines, and leaves no undo
        // history or outside change behind.
        EXPECT_FALSE(*saved);
        EXPECT_EQ(readText(path), "LINES\ntheirs");
        EXPECT_EQ(document->lines, QStringList{"theirs"});
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(document->undoManager()->count(), 0);
        EXPECT_FALSE(document->isFileChangedByAnotherApplication());
    } else {
        // Cancel leaves both sides as they were and keeps the outside change flagged, so the next
        // save asks again.
        EXPECT_FALSE(*saved);
        EXPECT_EQ(readText(path), "LINES\ntheirs");
        EXPECT_EQ(document->lines, (QStringList{"a", "mine"}));
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(document->isFileChangedByAnotherApplication());
    }
    EXPECT_EQ(alerts.questions().size(), 1u) << "a cancelled or reverted save presents no error";
}

// Test names may not hold spaces, so "Save Anyway" becomes "SaveAnyway".
INSTANTIATE_TEST_SUITE_P(Document, OutsideChange, ::testing::Values("Save Anyway", "Revert", "Cancel"),
                         [](const auto& info) { return QString(info.param).remove(u' ').toStdString(); });

// An autosave never asks the user anything. On an outside change it fails, reports through the
// controller's autosaveFailed signal, and keeps both the file and the edits.
TEST_F(DocumentFixture, AutosaveInPlaceNeverOverwritesAnOutsideChange) {
    autosavesInPlace = true;
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("mine");
    changeOutside(path, "LINES\ntheirs");

    QSignalSpy failures(controller.get(), &TRVDocumentController::autosaveFailed);
    std::optional<TRVError> result;
    document->autosave([&](const std::optional<TRVError>& error) { result = error; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(readText(path), "LINES\ntheirs");
    EXPECT_EQ(document->lines, (QStringList{"a", "mine"}));
    EXPECT_TRUE(document->isDocumentEdited());
    // The failed autosave keeps the single undo step for the edit "mine".
    EXPECT_EQ(document->undoManager()->count(), 1);
    EXPECT_TRUE(alerts.questions().empty()) << "no alert out of the blue";

    // Closing then asks, since the work is not in the file.
    alerts.answer("Cancel");
    bool closed = true;
    // Because the edit is still unsaved, closing asks to save; the queued "Cancel" keeps the
    // document open and the close reports false.
    controller->closeAllDocuments([&](bool all) { closed = all; });
    EXPECT_FALSE(closed);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].messageText.startsWith("Do you want to save the changes"));
    EXPECT_EQ(controller->documents().size(), 1u);
}

// --- Failed saves

struct FailureCase {
    // Each case names a fault: inject configures the document to fail, or is null when the
    // destination alone causes the failure. target picks the destination from the fixture folder
    // and the document's own file, and expectedCode is the error code the save must return.
    const char* name;
    std::function<void(LinesDocument*)> inject;
    std::function<fs::path(const fs::path& dir, const fs::path& own)> target;
    long long expectedCode;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedSave : public DocumentFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedSave, KeepsTheDocumentChangedAndTheFileUntouched) {
    const FailureCase& c = GetParam();
    const fs::path path = file("notes.lines", "LINES\na");
    // A folder named like a document file, used by the DestinationIsAFolder case. It is created in
    // every case so that the folder snapshot below always includes it.
    fs::create_directory(dir / "folder.lines");
    LinesDocument* document = open(path);
    document->append("b");
    if (c.inject)
        c.inject(document);
    // Snapshot of the folder, so that after the failure no new or missing entry, such as a
    // temporary file, goes unnoticed.
    const auto before = folderEntries(dir);
    const auto date = document->fileModificationDate();

    const fs::path target = c.target(dir, path);
    // Writing to the document's own file is a Save; any other destination is a Save As.
    auto error = saveTo(document, target, kLinesType, target == path ? SaveOperation::Save : SaveOperation::SaveAs);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, c.expectedCode) << error->description();
    EXPECT_FALSE(error->description().empty());
    // Only errors of this domain name the file. They must quote the destination, not the temporary
    // file beside it, and carry its path under kFilePathKey. The NoDataForTheType case uses
    // another domain and skips these checks.
    if (error->domain == kCocoaErrorDomain) {
        // The user reads the name of the file, not of the temporary file beside it.
        EXPECT_NE(error->description().find("“" + target.filename().string() + "”"), std::string::npos)
            << error->description();
        EXPECT_EQ(error->userInfoValue(kFilePathKey), target.string());
    }
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->undoManager()->count(), 1) << "a failed save keeps the undo history";
    EXPECT_EQ(document->fileURL(), path);
    // The recorded date stays the same, so a later save does not mistake the untouched file for an
    // outside change.
    EXPECT_EQ(document->fileModificationDate(), date);
    EXPECT_EQ(readText(path), "LINES\na");
    EXPECT_EQ(folderEntries(dir), before) << "nothing written, nothing left behind";
}

// The cases: an EACCES from the writer becomes kFileWriteNoPermissionError; an error from
// producing the data passes through with its own code, 102; a folder in the way gives
// kFileWriteUnknownError; a missing parent folder gives kFileNoSuchFileError.
INSTANTIATE_TEST_SUITE_P(
    Document, FailedSave,
    ::testing::Values(
        FailureCase{"WriterAnswersNoPermission", [](LinesDocument* d) { d->failWriteErrno = EACCES; },
                    [](const fs::path&, const fs::path& own) { return own; }, kFileWriteNoPermissionError},
        FailureCase{"NoDataForTheType",
                    [](LinesDocument* d) {
                        d->failData = TRVError{kOrvendalErrorDomain, 102, {{kLocalizedDescriptionKey, "no data"}}};
                    },
                    [](const fs::path&, const fs::path& own) { return own; }, 102},
        FailureCase{"DestinationIsAFolder", nullptr,
                    [](const fs::path& dir, const fs::path&) { return dir / "folder.lines"; }, kFileWriteUnknownError},
        FailureCase{"FolderDoesNotExist", nullptr,
                    [](const fs::path& dir, const fs::path&) { return dir / "missing" / "x.lines"; },
                    kFileNoSuchFileError}),
    [](const auto& info) { return std::string(info.param.name); });

// With handOver set, the writer gives the document up during the save. The save still reports no
// error, but nothing reaches the file and the controller no longer lists the document.
TEST_F(DocumentFixture, AWriterThatHandsTheDocumentOverCommitsNothing) {
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("b");
    document->handOver = true;
    EXPECT_EQ(saveTo(document, path, kLinesType, SaveOperation::Save), std::nullopt);
    EXPECT_EQ(readText(path), "LINES\na");
    // No temporary file is left; the fixture's application folder (the versions kept) is here too.
    EXPECT_EQ(folderEntries(dir), (std::vector<std::string>{"Versions", "notes.lines"}));
    EXPECT_TRUE(controller->documents().empty());
}

// Run by ARefusedFolderGivesTheNoPermissionError as an unprivileged user.
TEST_F(DocumentFixture, DISABLED_SaveIntoTheRefusedFolder) {
    // Set by ARefusedFolderGivesTheNoPermissionError. Because the test is disabled, it only runs
    // when that test starts the binary with --gtest_also_run_disabled_tests.
    const char* folder = std::getenv("ORVENDAL_REFUSED_FOLDER");
    ASSERT_NE(folder, nullptr);
    const fs::path path = fs::path(folder) / "notes.lines";
    LinesDocument* document = open(path);
    ASSERT_NE(document, nullptr);
    document->append("b");
    auto error = saveTo(document, path, kLinesType, SaveOperation::Save);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, kCocoaErrorDomain);
    EXPECT_EQ(error->code, kFileWriteNoPermissionError);
    // The user-facing message names only the document's file, with typographic quotes.
    EXPECT_EQ(error->description(), "You don’t have permission to save the file “notes.lines”.");
    EXPECT_TRUE(document->isDocumentEdited());
}

// As root, the test sets up a folder that is unwritable for other users, then runs
// DISABLED_SaveIntoTheRefusedFolder through setpriv as uid and gid 65534, with no supplementary
// groups. The child's result and the folder contents are checked here.
TEST_F(DocumentFixture, ARefusedFolderGivesTheNoPermissionError) {
    // Permission bits do not stop root, so the save runs again as nobody.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to drop to an unprivileged user";
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    const fs::path refused = dir / "refused";
    fs::create_directory(refused);
    writeText(refused / "notes.lines", "LINES\na");
    // Lets other users enter and list the fixture folder so that the child can reach refused.
    // refused itself keeps the permissions it was created with, and the test expects them to deny
    // writing to other users.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVENDAL_REFUSED_FOLDER", QString::fromStdString(refused.string()));
    // Dropping HOME and XDG_RUNTIME_DIR keeps the child from using root's folders, which it could
    // not access as the unprivileged user.
    environment.remove("HOME");
    environment.remove("XDG_RUNTIME_DIR");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=DocumentFixture.DISABLED_SaveIntoTheRefusedFolder",
                          "--gtest_also_run_disabled_tests"});
    // Waits up to 30 seconds for the child to finish.
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 alone would also follow if the filter matched no test, so the output must
    // report exactly one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(readText(refused / "notes.lines"), "LINES\na");
    // The failed save in the child left no temporary file in the refused folder.
    EXPECT_EQ(folderEntries(refused), std::vector<std::string>{"notes.lines"});
}

// A user save command that fails shows the error as an alert with a single OK button and reports
// false.
TEST_F(DocumentFixture, AFailedSaveCommandShowsTheError) {
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("b");
    document->failWriteErrno = EACCES;
    alerts.answer("OK");
    std::optional<bool> saved;
    document->saveDocument([&](bool s) { saved = s; });
    EXPECT_EQ(saved, false);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].messageText, "You don’t have permission to save the file “notes.lines”.");
    EXPECT_EQ(alerts.questions()[0].buttons, QStringList{"OK"});
    EXPECT_TRUE(document->isDocumentEdited());
}

// --- Change count and undo

TEST_F(DocumentFixture, EditedStateFollowsTheUndoStackAndTheChangeKinds) {
    // Tracks isDocumentEdited through undo and redo, through explicit ChangeType updates, and
    // through undoing past the saved state.
    LinesDocument* document = untitled();
    QSignalSpy edited(document, &TRVDocument::documentEditedChanged);
    EXPECT_FALSE(document->isDocumentEdited());

    document->append("a");
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager()->undo();
    EXPECT_FALSE(document->isDocumentEdited());
    document->undoManager()->redo();
    EXPECT_TRUE(document->isDocumentEdited()) << "redo counts as a change";
    // One signal per transition: edited, clean, edited again.
    EXPECT_EQ(edited.count(), 3);

    // Changes made outside the undo stack, by their kinds.
    document->updateChangeCount(ChangeType::Cleared);
    EXPECT_FALSE(document->isDocumentEdited());
    document->updateChangeCount(ChangeType::Done);
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(ChangeType::Undone);
    EXPECT_FALSE(document->isDocumentEdited());
    document->updateChangeCount(ChangeType::Redone);
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(ChangeType::Cleared);
    document->updateChangeCount(ChangeType::ReadOtherContents);
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(ChangeType::Cleared);
    EXPECT_FALSE(document->isDocumentEdited());

    // Undoing past the saved state and then making a new change never looks saved again.
    document->append("b");  // the saved state is after "a"
    // Now the state with lines "a", "b" is the saved one, and undo returns to "a".
    document->updateChangeCount(ChangeType::Cleared);
    document->undoManager()->undo();
    EXPECT_TRUE(document->isDocumentEdited());
    document->append("c");
    // A plain counter would go from 0 at Cleared to -1 after the undo and back to 0 after
    // appending "c", which would wrongly read as saved. The document must instead treat the saved
    // state as unreachable once a new change replaces the redo step.
    EXPECT_TRUE(document->isDocumentEdited());
    document->undoManager()->undo();
    EXPECT_TRUE(document->isDocumentEdited()) << document->lines.join(',').toStdString();

    // Emptying the stack keeps unsaved edits unsaved; emptying a saved one keeps it saved.
    document->undoManager()->clear();
    // Clearing the stack while edited keeps the document edited.
    EXPECT_TRUE(document->isDocumentEdited());
    document->updateChangeCount(ChangeType::Cleared);
    document->append("d");
    document->undoManager()->undo();
    document->undoManager()->clear();
    // Appending "d" and undoing it returns to the saved state, so clearing the stack there leaves
    // the document clean.
    EXPECT_FALSE(document->isDocumentEdited());
}

// A document with a file and no edits cannot Save or Revert, though Save As stays enabled. After
// an edit, both become enabled. An untitled document can always Save. The undo action's text comes
// from the name of the last undoable change.
TEST_F(DocumentFixture, SaveAndEditCommandsAreEnabledByState) {
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    using Action = TRVDocument::Action;
    EXPECT_FALSE(document->validateUserInterfaceItem(Action::Save));
    EXPECT_FALSE(document->validateUserInterfaceItem(Action::Revert));
    EXPECT_TRUE(document->validateUserInterfaceItem(Action::SaveAs));
    document->append("b");
    EXPECT_TRUE(document->validateUserInterfaceItem(Action::Save));
    EXPECT_TRUE(document->validateUserInterfaceItem(Action::Revert));
    EXPECT_TRUE(untitled()->validateUserInterfaceItem(Action::Save));
    QAction* undo = document->createUndoAction(document);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "Undo Append");
}

// Runs each save operation on a fresh document. Only AutosaveElsewhere keeps the undo step; every
// other operation empties the stack. Each copy gets its own name from the operation's number.
TEST_F(DocumentFixture, UndoStackIsEmptiedByReadsRevertsAndSavesButNotByDrafts) {
    const fs::path path = file("notes.lines", "LINES\na");
    for (SaveOperation op : {SaveOperation::Save, SaveOperation::SaveAs, SaveOperation::SaveTo,
                             SaveOperation::AutosaveInPlace, SaveOperation::AutosaveElsewhere}) {
        LinesDocument* document = open(path);
        document->append("b");
        const fs::path target = op == SaveOperation::Save || op == SaveOperation::AutosaveInPlace
                                    ? path
                                    : dir / ("copy" + std::to_string(int(op)) + ".lines");
        ASSERT_EQ(saveTo(document, target, kLinesType, op), std::nullopt);
        EXPECT_EQ(document->undoManager()->count(), op == SaveOperation::AutosaveElsewhere ? 1 : 0)
            << "operation " << int(op);
        document->close();
        // Destroys the closed document before the next pass opens the same path again.
        deletePostedObjects();
        // Save and AutosaveInPlace rewrote the file, so each pass restores the starting contents.
        writeText(path, "LINES\na");
    }

    LinesDocument* document = open(path);
    EXPECT_EQ(document->undoManager()->count(), 0);
    document->append("b");
    TRVError error;
    // revertToContentsOfURL reports success as a bool and fills the error through the pointer.
    ASSERT_TRUE(document->revertToContentsOfURL(path, kLinesType, &error));
    EXPECT_EQ(document->undoManager()->count(), 0);
}

// --- Revert

TEST_F(DocumentFixture, RevertAsksAndReadsTheFileAgain) {
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("b");

    // Cancel in the revert question leaves lines, edits and undo history as they were.
    alerts.answer("Cancel");
    std::optional<bool> reverted;
    document->revertDocumentToSaved([&](bool r) { reverted = r; });
    EXPECT_EQ(reverted, false);
    EXPECT_EQ(document->lines, (QStringList{"a", "b"}));
    EXPECT_TRUE(document->isDocumentEdited());

    // The file changes before the second revert, so the result shows it was read again rather than
    // restored from memory.
    writeText(path, "LINES\nz");
    alerts.answer("Revert");
    document->revertDocumentToSaved([&](bool r) { reverted = r; });
    EXPECT_EQ(reverted, true);
    EXPECT_EQ(document->lines, QStringList{"z"});
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->undoManager()->count(), 0);
    // After the revert, the recorded date matches the file on disk.
    EXPECT_EQ(document->fileModificationDate(), TRVDocument::modificationDateOfFile(path));
    ASSERT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(alerts.questions()[1].messageText,
              "Do you want to revert to the most recently saved version of “notes.lines”?");
}

// Unreadable contents make the revert fail with kFileReadCorruptFileError, and the document keeps
// its lines, edited state and undo step.
TEST_F(DocumentFixture, ARevertThatCannotReadKeepsTheDocument) {
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("b");
    writeText(path, "garbage");
    TRVError error;
    EXPECT_FALSE(document->revertToContentsOfURL(path, kLinesType, &error));
    EXPECT_EQ(error.code, kFileReadCorruptFileError);
    EXPECT_EQ(document->lines, (QStringList{"a", "b"}));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(document->undoManager()->count(), 1);
}

// --- Autosave

TEST_F(DocumentFixture, AutosaveInPlaceWaitsUntilChangesSettle) {
    autosavesInPlace = true;
    controller->setAutosavingDelay(5000);
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    // The document owns a QTimer named "autosaveTimer", which the test finds to inspect the delay
    // and to fire it early.
    auto* timer = document->findChild<QTimer*>("autosaveTimer");
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(document->isAutosaveScheduled());

    document->append("b");
    EXPECT_TRUE(document->isAutosaveScheduled());
    EXPECT_EQ(timer->interval(), 5000);
    document->append("c");
    EXPECT_TRUE(document->isAutosaveScheduled());
    // Remaining time above 4000 ms after the second edit shows that the wait was restarted, not
    // left running from the first edit.
    EXPECT_GT(timer->remainingTime(), 4000) << "each change restarts the wait";
    EXPECT_TRUE(document->writes.empty());

    // A zero interval makes the timer fire as soon as waitUntil processes events, skipping the
    // 5000 ms delay.
    timer->start(0);  // the wait is over
    ASSERT_TRUE(waitUntil([&] { return !document->isDocumentEdited(); }));
    ASSERT_EQ(document->writes.size(), 1u);
    EXPECT_EQ(document->writes[0].operation, SaveOperation::AutosaveInPlace);
    EXPECT_EQ(document->writes[0].type, kLinesType);
    // The single autosave wrote both edits.
    EXPECT_EQ(readText(path), "LINES\na\nb\nc");
    EXPECT_EQ(document->undoManager()->count(), 0);
    EXPECT_FALSE(document->isAutosaveScheduled());

    // Classes that do not autosave in place never schedule it.
    autosavesInPlace = false;
    LinesDocument* manual = open(file("manual.lines", "LINES\n"));
    manual->append("x");
    EXPECT_FALSE(manual->isAutosaveScheduled());
}

// Autosaving all documents writes each edited document to its own file. At quit, documents that
// autosave in place are saved again without questions, and quitting is allowed.
TEST_F(DocumentFixture, AutosaveInPlaceWhenTheApplicationIsLeftAndAtQuit) {
    autosavesInPlace = true;
    const fs::path first = file("first.lines", "LINES\n");
    const fs::path second = file("second.lines", "LINES\n");
    LinesDocument* a = open(first);
    LinesDocument* b = open(second);
    a->append("a");
    b->append("b");

    controller->autosaveAllDocuments();
    EXPECT_EQ(readText(first), "LINES\na");
    EXPECT_EQ(readText(second), "LINES\nb");

    a->append("more");
    std::optional<bool> mayQuit;
    controller->reviewUnsavedDocumentsBeforeQuitting([&](bool quit) { mayQuit = quit; });
    EXPECT_EQ(mayQuit, true);
    EXPECT_EQ(readText(first), "LINES\na\nmore");
    EXPECT_EQ(a->writes.back().operation, SaveOperation::AutosaveInPlace);
    EXPECT_TRUE(alerts.questions().empty());
    EXPECT_EQ(controller->documents().size(), 2u) << "documents stay open for the session";
}

// --- Drafts of untitled documents

TEST_F(DocumentFixture, DraftsAreWrittenAndRemovedWhenSaved) {
    // An untitled document has no file, so its autosave writes a draft under the fixture's
    // "Drafts" folder instead.
    autosavesInPlace = true;  // drafts follow autosaving in place
    controller->setAutosavingDelay(5000);
    LinesDocument* document = untitled();
    document->append("x");
    ASSERT_TRUE(document->isAutosaveScheduled());
    document->findChild<QTimer*>("autosaveTimer")->start(0);
    // The draft path is set only once the draft has been written, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !document->autosavedContentsFileURL().empty(); }));

    const fs::path draft = document->autosavedContentsFileURL();
    EXPECT_EQ(draft.parent_path(), dir / "Drafts");
    EXPECT_EQ(draft.extension(), ".lines");
    EXPECT_EQ(readText(draft), "LINES\nx");
    EXPECT_EQ(document->writes.back().operation, SaveOperation::AutosaveElsewhere);
    EXPECT_TRUE(document->isDocumentEdited()) << "a draft is no save";
    // The draft covers all edits, so nothing is left to autosave, yet the document still counts as
    // edited until a real save.
    EXPECT_FALSE(document->hasUnautosavedChanges());
    EXPECT_EQ(document->undoManager()->count(), 1) << "drafts keep the undo history";
    EXPECT_TRUE(document->fileURL().empty());
    // The Drafts folder is readable and writable only by its owner.
    EXPECT_EQ(fs::status(dir / "Drafts").permissions() & fs::perms::all, fs::perms::owner_all);

    // The next draft replaces the same file.
    document->append("y");
    controller->autosaveAllDocuments();
    EXPECT_EQ(document->autosavedContentsFileURL(), draft);
    EXPECT_EQ(readText(draft), "LINES\nx\ny");

    panels.answerSave(SavePanelResult{dir / "kept.lines", kLinesType});
    // A real save writes to the chosen file and removes the draft, leaving the Drafts folder
    // empty.
    document->saveDocument();
    EXPECT_EQ(readText(dir / "kept.lines"), "LINES\nx\ny");
    EXPECT_FALSE(fs::exists(draft));
    EXPECT_TRUE(document->autosavedContentsFileURL().empty());
    EXPECT_TRUE(folderEntries(dir / "Drafts").empty());
}

TEST_F(DocumentFixture, DraftsGoWhenTheDocumentClosesWithoutSaving) {
    autosavesInPlace = true;
    LinesDocument* document = untitled();
    document->append("x");
    controller->autosaveAllDocuments();
    const fs::path draft = document->autosavedContentsFileURL();
    ASSERT_TRUE(fs::exists(draft));

    // Choosing "Don’t Save" closes the untitled document and deletes its draft.
    alerts.answer("Don’t Save");
    std::optional<bool> closed;
    controller->closeAllDocuments([&](bool all) { closed = all; });
    EXPECT_EQ(closed, true);
    EXPECT_FALSE(fs::exists(draft));
    EXPECT_TRUE(controller->documents().empty());
}

// A plain file named "Drafts" stops the drafts folder from being created, so the draft cannot be
// written.
TEST_F(DocumentFixture, AFailedDraftKeepsTheEditsAndIsReported) {
    autosavesInPlace = true;
    writeText(dir / "Drafts", "a file where the folder should be");
    LinesDocument* document = untitled();
    document->append("x");
    QSignalSpy failures(controller.get(), &TRVDocumentController::autosaveFailed);
    LogCapture log;
    controller->autosaveAllDocuments();
    ASSERT_EQ(failures.count(), 1);
    // The signal carries the failing document as its first argument.
    EXPECT_EQ(failures[0][0].value<TRVDocument*>(), document);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->hasUnautosavedChanges());
    EXPECT_EQ(document->lines, QStringList{"x"});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    // rfind with position 0 returning 0 checks that the logged text starts with the prefix.
    EXPECT_EQ(log.lines()[0].text.rfind("TRVDocument: autosave of 'Untitled' failed: ", 0), 0u) << log.lines()[0].text;

    // At quit the unsaved work is asked about instead of dropped.
    alerts.answer("Cancel");
    std::optional<bool> mayQuit;
    // Because no draft holds the edits, quitting asks about them; the queued Cancel refuses the
    // quit.
    controller->reviewUnsavedDocumentsBeforeQuitting([&](bool quit) { mayQuit = quit; });
    EXPECT_EQ(mayQuit, false);
    EXPECT_EQ(alerts.questions().size(), 1u);
}
