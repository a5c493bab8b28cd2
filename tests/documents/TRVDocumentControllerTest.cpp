/*
 * Behaviour tests for TRVDocumentController on top of the lines fixture. Opening picks the type
 * from contents and keeps one document per file however its path is spelled, untitled documents
 * get free numbers, and the recent list is capped. Closing and quitting go through the scripted
 * alert presenter, while documents that autosave in place, and drafts, are kept without asking.
 * Restoration writes the controller's restorable state with SessionFile, rebuilds the fixture as a
 * new launch and restores each entry, including a draft and a document class that refuses. Tests
 * queue answers on the scripted presenters before acting and check the questions asked afterwards.
 */
#include <sys/stat.h>

#include <QPointer>
#include <QSignalSpy>

#include "DocumentTestSupport.h"
#include "documents/SessionFile.h"

using namespace orv;
using namespace orv::testing;

// --- Opening

TEST_F(DocumentFixture, FilesOpenByWhatTheyHoldNotByTheirNames) {
    // errorCode is only compared when type is empty.
    struct Case {
        const char* name;
        const char* contents;  // nullptr: a folder
        QString type;          // empty: opening fails
        long long errorCode;
    };
    // The extension plays no part: notes.txt opens as lines and fake.lines fails as corrupt; a
    // folder fails with an unknown read error.
    const Case cases[] = {
        {"notes.txt", "LINES\na", kLinesType, 0},
        {"loud.lines", "SHOUT\nA", kShoutType, 0},
        {"fake.lines", "this is no lines file", {}, kFileReadCorruptFileError},
        {"folder.lines", nullptr, {}, kFileReadUnknownError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        if (c.contents)
            writeText(path, c.contents);
        else
            fs::create_directory(path);
        TRVError error;
        TRVDocument* document = controller->openDocumentWithContentsOfURL(path, false, &error);
        if (c.type.isEmpty()) {
            EXPECT_EQ(document, nullptr);
            EXPECT_EQ(error.code, c.errorCode) << error.description();
            // A failed open must leave no document registered for the path.
            EXPECT_EQ(controller->documentForURL(path), nullptr);
        } else {
            ASSERT_NE(document, nullptr) << error.description();
            EXPECT_EQ(document->fileType(), c.type);
            EXPECT_EQ(document->fileURL(), path);
            EXPECT_FALSE(document->isDocumentEdited());
            // The recorded date must equal the file's own modification date.
            EXPECT_EQ(document->fileModificationDate(), TRVDocument::modificationDateOfFile(path));
        }
    }
    TRVError error;
    // A named pipe is not a regular file; the test expects opening it to be refused as corrupt.
    ASSERT_EQ(::mkfifo((dir / "pipe.lines").c_str(), 0600), 0);
    EXPECT_EQ(controller->openDocumentWithContentsOfURL(dir / "pipe.lines", false, &error), nullptr);
    EXPECT_EQ(error.code, kFileReadCorruptFileError);
    EXPECT_EQ(controller->openDocumentWithContentsOfURL(dir / "missing.lines", false, &error), nullptr);
    EXPECT_EQ(error.code, kFileReadNoSuchFileError);
    // A missing file gets its own code and a description that names the file.
    EXPECT_EQ(error.description(), "The file “missing.lines” couldn’t be opened because there is no such file.");
    // Only the two good files from the table are open; every failure left nothing behind.
    EXPECT_EQ(controller->documents().size(), 2u);
}

TEST_F(DocumentFixture, OneDocumentPerFile) {
    // A symlink and a path through sub/.. both lead to the same file.
    const fs::path path = file("notes.lines", "LINES\na");
    fs::create_directory(dir / "sub");
    fs::create_symlink(path, dir / "link.lines");
    LinesDocument* document = open(path);
    // The unsaved line reveals whether the file was read again.
    document->append("unsaved");

    for (const fs::path& spelling : {path, dir / "sub" / ".." / "notes.lines", dir / "link.lines"}) {
        SCOPED_TRACE(spelling.string());
        bool alreadyOpen = false;
        // Every spelling must return the same document and set alreadyOpen.
        EXPECT_EQ(controller->openDocumentWithContentsOfURL(spelling, false, nullptr, &alreadyOpen), document);
        EXPECT_TRUE(alreadyOpen);
    }
    EXPECT_EQ(controller->documents().size(), 1u);
    EXPECT_EQ(document->lines, (QStringList{"a", "unsaved"})) << "the open document is not read again";
    // The file is recorded once, under the path it was first opened by.
    EXPECT_EQ(controller->recentDocumentURLs(), std::vector<fs::path>{path});
}

TEST_F(DocumentFixture, UntitledDocumentsAreNumbered) {
    std::vector<TRVDocument*> documents;
    for (int i = 0; i < 3; ++i)
        documents.push_back(untitled());
    // The first is plain "Untitled", and numbering continues from 2.
    EXPECT_EQ(documents[0]->displayName(), "Untitled");
    EXPECT_EQ(documents[1]->displayName(), "Untitled 2");
    EXPECT_EQ(documents[2]->displayName(), "Untitled 3");
    EXPECT_EQ(documents[0]->fileType(), kLinesType);
    EXPECT_TRUE(documents[0]->fileURL().empty());

    // Closing "Untitled 2" frees its number, so the next untitled document takes it rather than 4.
    documents[1]->close();
    EXPECT_EQ(controller->documents().size(), 2u);
    EXPECT_EQ(untitled()->displayName(), "Untitled 2");
}

TEST_F(DocumentFixture, TheOpenCommandOpensEachFileAndReportsFailures) {
    const fs::path good = file("good.lines", "LINES\na");
    const fs::path bad = file("bad.lines", "nothing");
    const fs::path alsoGood = file("also.txt", "SHOUT\nB");
    // The panel returns three files; the one without a header fails, and the single alert
    // reporting it is answered with OK.
    panels.answerOpen({good, bad, alsoGood});
    alerts.answer("OK");
    bool done = false;
    controller->openDocument([&] { done = true; });
    // The completion is expected to have run before openDocument returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(controller->documents().size(), 2u);
    ASSERT_EQ(alerts.questions().size(), 1u);
    // The alert's text is the sniffer's error description.
    EXPECT_EQ(alerts.questions()[0].messageText, "The file is no lines file.");
    // Newest first: the later good file leads, and the failed file is not recorded.
    EXPECT_EQ(controller->recentDocumentURLs(), (std::vector<fs::path>{alsoGood, good}));
}

TEST_F(DocumentFixture, RecentDocumentsKeepTheNewestTen) {
    QSignalSpy changed(controller.get(), &TRVDocumentController::recentDocumentsChanged);
    // Twelve notes keep f11 down to f2. Noting f5 again moves it to the front without a duplicate,
    // giving f5, f11, f10, f9, f8, f7, f6, f4, f3, f2. Every note signals, 13 times in all.
    for (int i = 0; i < 12; ++i)
        controller->noteNewRecentDocumentURL(dir / ("f" + std::to_string(i)));
    controller->noteNewRecentDocumentURL(dir / "f5");
    ASSERT_EQ(controller->recentDocumentURLs().size(), 10u);
    EXPECT_EQ(controller->recentDocumentURLs().front(), dir / "f5");
    EXPECT_EQ(controller->recentDocumentURLs()[1], dir / "f11");
    EXPECT_EQ(controller->recentDocumentURLs().back(), dir / "f2");
    EXPECT_EQ(changed.count(), 13);
}

// --- Closing

class ClosePrompt : public DocumentFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ClosePrompt, AsksAboutUnsavedWork) {
    // The parameter is the button title the scripted alert answers with.
    const QString answer = QString::fromUtf8(GetParam());
    const fs::path path = file("notes.lines", "LINES\na");
    QPointer<LinesDocument> document = open(path);
    document->append("b");
    // A second, unedited document, which must close without a question.
    ASSERT_NE(open(file("clean.lines", "LINES\n")), nullptr);

    alerts.answer(answer);
    std::optional<bool> allClosed;
    // The callback reports whether every document closed.
    controller->closeAllDocuments([&](bool all) { allClosed = all; });

    ASSERT_EQ(alerts.questions().size(), 1u) << "only the changed document asks";
    const AlertRequest& question = alerts.questions()[0];
    EXPECT_EQ(question.messageText, "Do you want to save the changes made to the document “notes.lines”?");
    EXPECT_EQ(question.informativeText, "Your changes will be lost if you don’t save them.");
    EXPECT_EQ(question.buttons, (QStringList{"Save", "Don’t Save", "Cancel"}));
    EXPECT_EQ(alerts.unexpectedQuestions(), 0);
    // Cancel keeps both documents and the edit. Save writes the edit before closing and Don’t Save
    // drops it; in both cases the closed document is deleted once posted deletions run.
    if (answer == "Cancel") {
        EXPECT_EQ(allClosed, false);
        EXPECT_EQ(controller->documents().size(), 2u);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(readText(path), "LINES\na");
    } else {
        EXPECT_EQ(allClosed, true);
        EXPECT_TRUE(controller->documents().empty());
        EXPECT_EQ(readText(path), answer == "Save" ? "LINES\na\nb" : "LINES\na");
        deletePostedObjects();
        EXPECT_TRUE(document.isNull());
    }
}

// gtest parameter names allow only letters, digits and underscores, so spaces and the curly
// apostrophe are removed: "Don’t Save" becomes "DontSave".
INSTANTIATE_TEST_SUITE_P(Controller, ClosePrompt, ::testing::Values("Save", "Don’t Save", "Cancel"),
                         [](const auto& info) { return QString(info.param).remove(u' ').remove(u'’').toStdString(); });

TEST_F(DocumentFixture, ClosingWithSaveThatDoesNotHappenKeepsTheDocument) {
    // An untitled document: Save asks where, and the panel is cancelled.
    untitled()->append("x");
    // Save on an untitled document opens a save panel; no save answer is queued on it, and the
    // close is expected to stop with the document kept.
    alerts.answer("Save");
    std::optional<bool> allClosed;
    controller->closeAllDocuments([&](bool all) { allClosed = all; });
    EXPECT_EQ(allClosed, false);
    EXPECT_EQ(panels.saveRequests().size(), 1u);
    EXPECT_EQ(controller->documents().size(), 1u);

    // A document whose save fails: the error is shown and the document stays.
    controller->documents().front()->close();
    // The untitled document was closed directly just above, so only the lines document is asked
    // about below.
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("b");
    // ENOSPC makes the write fail as a full disk would; the save question is answered with Save
    // and the error alert with OK.
    document->failWrite = TRVDocument::fileWriteError(ENOSPC, path);
    alerts.answer("Save");
    alerts.answer("OK");
    controller->closeAllDocuments([&](bool all) { allClosed = all; });
    EXPECT_EQ(allClosed, false);
    // The questions so far are the untitled one, the save question, and the error message built
    // from the errno and the file name.
    ASSERT_EQ(alerts.questions().size(), 3u);
    EXPECT_EQ(alerts.questions()[2].messageText,
              "The file “notes.lines” couldn’t be saved because there isn’t enough space.");
    EXPECT_EQ(controller->documents().size(), 1u);
    EXPECT_EQ(readText(path), "LINES\na");
}

TEST_F(DocumentFixture, AnAutosavingDocumentClosesWithoutAsking) {
    // Set before opening, because the factory reads it at creation.
    autosavesInPlace = true;
    const fs::path path = file("notes.lines", "LINES\na");
    LinesDocument* document = open(path);
    document->append("b");
    std::optional<bool> allClosed;
    controller->closeAllDocuments([&](bool all) { allClosed = all; });
    EXPECT_EQ(allClosed, true);
    EXPECT_TRUE(alerts.questions().empty());
    // The edit reaches the file during the close, with no question asked.
    EXPECT_EQ(readText(path), "LINES\na\nb");
}

TEST_F(DocumentFixture, TheWindowsCloseButtonAsksTheDocument) {
    // Needed before opening, so the factory makes a real window.
    withWindows = true;
    const fs::path path = file("notes.lines", "LINES\na");
    TRVError error;
    QPointer<TRVDocument> document = controller->openDocumentWithContentsOfURL(path, true, &error);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->windowControllers().size(), 1u);
    QWidget* window = document->windowForSheet();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // "[*]" is Qt's placeholder for where the modified marker shows.
    EXPECT_EQ(window->windowTitle(), "notes.lines[*]");
    static_cast<LinesDocument*>(document.data())->append("b");
    EXPECT_TRUE(window->isWindowModified());

    alerts.answer("Cancel");
    // close() returns false when the close is refused, and the window stays up.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_EQ(alerts.questions()[0].window, window) << "the question is a sheet on the window";

    alerts.answer("Don’t Save");
    EXPECT_TRUE(window->close());
    // The document leaves the controller only after events are processed, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return controller->documents().empty(); }));
    deletePostedObjects();
    EXPECT_TRUE(document.isNull());
    EXPECT_EQ(readText(path), "LINES\na");
}

// --- Quitting

TEST_F(DocumentFixture, QuittingKeepsAutosavedWorkAndAsksAboutTheRest) {
    // Opened before autosavesInPlace is set, so this document does not autosave in place.
    const fs::path manualPath = file("manual.lines", "LINES\n");
    LinesDocument* manual = open(manualPath);  // does not autosave
    manual->append("m");
    autosavesInPlace = true;
    const fs::path autoPath = file("auto.lines", "LINES\n");
    LinesDocument* automatic = open(autoPath);
    automatic->append("a");
    // Created with autosaving on, so it keeps a draft instead of being asked about.
    LinesDocument* draft = untitled();
    draft->append("d");

    // Cancel stops the quit; nothing is closed.
    alerts.answer("Cancel");
    std::optional<bool> mayQuit;
    // Only manual.lines is asked about; the autosaving document and the draft need no question.
    controller->reviewUnsavedDocumentsBeforeQuitting([&](bool quit) { mayQuit = quit; });
    EXPECT_EQ(mayQuit, false);
    EXPECT_EQ(controller->documents().size(), 3u);
    ASSERT_EQ(alerts.questions().size(), 1u);
    EXPECT_TRUE(alerts.questions()[0].messageText.contains("manual.lines"));

    // Don't Save lets the unsaved document go; the autosaved ones stay for the session.
    alerts.answer("Don’t Save");
    // This round asks about manual.lines only, which adds one more question.
    controller->reviewUnsavedDocumentsBeforeQuitting([&](bool quit) { mayQuit = quit; });
    EXPECT_EQ(mayQuit, true);
    EXPECT_EQ(alerts.questions().size(), 2u);
    EXPECT_EQ(readText(manualPath), "LINES\n");
    EXPECT_EQ(readText(autoPath), "LINES\na");
    // manual.lines is closed unsaved; the autosaved document and the draft stay open for the
    // session.
    ASSERT_EQ(controller->documents().size(), 2u);
    EXPECT_TRUE(fs::exists(draft->autosavedContentsFileURL())) << "the draft waits for the next launch";
    EXPECT_TRUE(draft->isDocumentEdited());
}

TEST_F(DocumentFixture, UntitledDocumentsWithoutDraftsAreAskedAboutAtQuit) {
    LinesDocument* document = untitled();  // this class keeps no drafts
    document->append("x");
    alerts.answer("Don’t Save");
    std::optional<bool> mayQuit;
    controller->reviewUnsavedDocumentsBeforeQuitting([&](bool quit) { mayQuit = quit; });
    EXPECT_EQ(mayQuit, true);
    EXPECT_EQ(alerts.questions().size(), 1u);
    // Without autosaving in place no draft is written; folderEntries gives an empty list whether
    // the drafts folder is empty or absent.
    EXPECT_TRUE(folderEntries(dir / "Drafts").empty());
}

// --- Window restoration

TEST_F(DocumentFixture, DocumentWindowsComeBackFromTheSessionFile) {
    // Both flags are read at creation, so the documents below get windows and autosave in place.
    withWindows = true;
    autosavesInPlace = true;
    const fs::path path = file("notes.lines", "LINES\na");
    TRVError error;
    TRVDocument* document = controller->openDocumentWithContentsOfURL(path, true, &error);
    ASSERT_NE(document, nullptr);
    // A zoom of 150 that must come back through restoreState.
    static_cast<WidgetWindowController*>(document->windowControllers().front())->zoom = 150;
    auto* draft = static_cast<LinesDocument*>(controller->openUntitledDocumentAndDisplay(true, &error));
    draft->append("unsaved");
    controller->openUntitledDocumentAndDisplay(true, &error);  // empty: nothing to bring back

    std::optional<bool> mayQuit;
    // The review autosaves the draft, whose path is only taken once the review is done.
    controller->reviewUnsavedDocumentsBeforeQuitting([&](bool quit) { mayQuit = quit; });
    ASSERT_EQ(mayQuit, true);
    const fs::path draftPath = draft->autosavedContentsFileURL();
    const fs::path session = dir / "Session";
    // The empty untitled document is left out of the restorable state, which is why two entries
    // come back.
    ASSERT_TRUE(SessionFile::write(session, controller->restorableStateOfDocuments(), &error)) << error.description();

    // The next launch.
    controller.reset();
    deletePostedObjects();
    // SetUp builds a new controller, but folder_ is not recreated, so dir and the session file
    // stay. The flags are set again before restoring because the factories read them.
    SetUp();
    withWindows = true;
    autosavesInPlace = true;
    auto entries = SessionFile::read(session, &error);
    ASSERT_TRUE(entries.has_value()) << error.description();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0].restorationIdentifier, "LinesWindow");
    EXPECT_EQ((*entries)[0].documentURL, path);
    EXPECT_EQ((*entries)[0].state.value("Zoom").toInt(), 150);
    // The second entry has no document path, only the draft.
    EXPECT_EQ((*entries)[1].draftURL, draftPath);

    std::vector<TRVDocument*> restored;
    for (const auto& entry : *entries)
        controller->restoreDocumentWindow(entry, [&](TRVDocument* d, const std::optional<TRVError>& e) {
            EXPECT_EQ(e, std::nullopt);
            restored.push_back(d);
        });
    ASSERT_EQ(restored.size(), 2u);
    ASSERT_NE(restored[0], nullptr);
    EXPECT_EQ(restored[0]->fileURL(), path);
    EXPECT_EQ(static_cast<WidgetWindowController*>(restored[0]->windowControllers().front())->zoom, 150);
    EXPECT_TRUE(restored[0]->windowForSheet()->isVisible());
    auto* back = static_cast<LinesDocument*>(restored[1]);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->fileURL().empty());
    EXPECT_EQ(back->lines, QStringList{"unsaved"});
    EXPECT_TRUE(back->isDocumentEdited());
    // The draft's contents come back edited but counted as already autosaved.
    EXPECT_FALSE(back->hasUnautosavedChanges());
    EXPECT_EQ(back->autosavedContentsFileURL(), draftPath);
    EXPECT_EQ(back->displayName(), "Untitled");

    // A session entry whose file is gone brings back nothing.
    fs::remove(path);
    controller->documents().front()->close();
    // With the file removed, restoring its entry must report no such file and hand back no
    // document.
    SessionFile::Entry gone = (*entries)[0];
    std::optional<TRVError> failure;
    controller->restoreDocumentWindow(gone, [&](TRVDocument* d, const std::optional<TRVError>& e) {
        EXPECT_EQ(d, nullptr);
        failure = e;
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, kFileReadNoSuchFileError);
}

namespace {

// A document class that refuses to bring its window back (as documents do while their data
// source is not ready).
class RefusingDocument : public LinesDocument {
public:
    // Always answers the completion with no document and error 501, and shows no window.
    void restoreDocumentWindowWithIdentifier(const QString&, const QVariantMap&,
                                             RestoreCompletion completion) override {
        completion(nullptr, TRVError{kOrvendalErrorDomain, 501, {}});
    }
};

}  // namespace

TEST_F(DocumentFixture, ARefusedRestorationClosesTheDocumentAgain) {
    // Registering kLinesType again, with no window factory, makes the controller build
    // RefusingDocument for lines files in this test.
    controller->registerDocumentType(
        {kLinesType, "Lines", {"lines"}, [] { return std::make_unique<RefusingDocument>(); }, {}});
    const fs::path path = file("notes.lines", "LINES\na");
    std::optional<TRVError> failure;
    // An entry for an existing lines file, with empty state and no draft.
    controller->restoreDocumentWindow({"LinesWindow", path, {}, kLinesType, {}},
                                      [&](TRVDocument* d, const std::optional<TRVError>& e) {
                                          EXPECT_EQ(d, nullptr);
                                          failure = e;
                                      });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, 501);
    // The document opened to carry the window is closed again after the refusal, so none is left.
    EXPECT_TRUE(controller->documents().empty());
}
