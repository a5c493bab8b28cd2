#pragma once
// Keeps the open documents: opens files by what they hold (not by their names), one document per
// file, makes untitled documents, autosaves when the application is left or quits, asks before
// unsaved work is closed, and remembers recent files.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "documents/DocumentVersionStore.h"
#include "documents/SessionFile.h"
#include "platform/TRVError.h"

namespace orv {

class AlertPresenter;
class FilePanelPresenter;
class TRVDocument;
class WindowController;

class TRVDocumentController : public QObject {
    Q_OBJECT
public:
    struct DocumentType {
        QString type;            // identifier, e.g. "com.apple.xml-property-list"
        QString description;     // shown in save panels
        QStringList extensions;  // without dots; the first is used for new names
        std::function<std::unique_ptr<TRVDocument>()> makeDocument;
        // The document's window; unset: documents of the type have no window.
        std::function<std::unique_ptr<WindowController>(TRVDocument&)> makeWindowController;
    };

    // Names the type of the file's contents, or gives an empty text and fills error.
    using ContentTypeSniffer = std::function<QString(const std::filesystem::path& file, TRVError* error)>;

    explicit TRVDocumentController(QObject* parent = nullptr);
    ~TRVDocumentController() override;

    // The controller made last that still exists.
    static TRVDocumentController* sharedDocumentController();

    // The first type registered is the type of new documents.
    void registerDocumentType(DocumentType type);
    const DocumentType* documentType(const QString& type) const;
    QString defaultType() const;
    void setContentTypeSniffer(ContentTypeSniffer sniffer) { sniffer_ = std::move(sniffer); }
    QString typeForContentsOfURL(const std::filesystem::path& url, TRVError* error) const;

    // --- Making and opening documents

    std::unique_ptr<TRVDocument> makeUntitledDocumentOfType(const QString& type, TRVError* error) const;
    std::unique_ptr<TRVDocument> makeDocumentWithContentsOfURL(const std::filesystem::path& url, const QString& type,
                                                               TRVError* error) const;
    // A document for fileURL (empty: untitled) with the contents of contentsURL (its draft).
    std::unique_ptr<TRVDocument> makeDocumentForURL(const std::filesystem::path& fileURL,
                                                    const std::filesystem::path& contentsURL, const QString& type,
                                                    TRVError* error) const;

    TRVDocument* openUntitledDocumentAndDisplay(bool display, TRVError* error);
    // The open document of the file when there is one, else a new one read from it.
    TRVDocument* openDocumentWithContentsOfURL(const std::filesystem::path& url, bool display, TRVError* error,
                                               bool* alreadyOpen = nullptr);
    TRVDocument* reopenDocumentForURL(const std::filesystem::path& fileURL, const std::filesystem::path& contentsURL,
                                      const QString& type, bool display, TRVError* error);

    // The New and Open... commands; failures are presented.
    void newDocument();
    void openDocument(std::function<void()> done = {});
    void presentError(const TRVError& error, std::function<void()> done = {});

    // --- The open documents

    TRVDocument* addDocument(std::unique_ptr<TRVDocument> document);
    // Lets the document go; it is deleted once control returns to the event loop.
    void removeDocument(TRVDocument* document);
    const std::vector<TRVDocument*>& documents() const { return documents_; }
    // The document of the active window (or of the window a sheet of the active window belongs
    // to); none when no document window is active.
    TRVDocument* currentDocument() const;
    // The document whose file is url (the same file, also through links or other spellings).
    TRVDocument* documentForURL(const std::filesystem::path& url) const;
    bool hasEditedDocuments() const;

    // Asks for each document in turn; stops at the first Cancel.
    void closeAllDocuments(std::function<void(bool allClosed)> done);
    // Autosaves every document that autosaves (when the application is left or quits).
    void autosaveAllDocuments();
    // Before quitting: autosaves, then asks about whatever is still unsaved. Documents stay open
    // (their drafts too, for the next launch) unless the user discards them.
    void reviewUnsavedDocumentsBeforeQuitting(std::function<void(bool mayQuit)> done);

    // --- Settings and collaborators

    void setAutosavingDelay(int milliseconds);
    int autosavingDelay() const { return autosavingDelay_; }
    static std::filesystem::path defaultDraftsFolder();  // $XDG_DATA_HOME/orvendal/Drafts
    void setDraftsFolder(const std::filesystem::path& folder) { draftsFolder_ = folder; }
    std::filesystem::path draftsFolder() const;
    // Unset (nullptr): message boxes and file dialogs. Not owned.
    void setAlertPresenter(AlertPresenter* presenter) { alertPresenter_ = presenter; }
    AlertPresenter& alertPresenter() const;
    void setFilePanelPresenter(FilePanelPresenter* presenter) { filePanelPresenter_ = presenter; }
    FilePanelPresenter& filePanelPresenter() const;

    // Earlier versions of the documents' files, next to the drafts folder.
    DocumentVersionStore& versionStore();

    // --- Recent documents, newest first

    void noteNewRecentDocumentURL(const std::filesystem::path& url);
    const std::vector<std::filesystem::path>& recentDocumentURLs() const { return recent_; }
    // Where the Open panel starts while there is no recent document.
    void setDefaultOpenDirectory(std::filesystem::path folder) { defaultOpenDirectory_ = std::move(folder); }
    void setRecentDocumentURLs(std::vector<std::filesystem::path> urls);
    void clearRecentDocuments() { setRecentDocumentURLs({}); }
    int maximumRecentDocumentCount() const { return 10; }
    // Keeps the list in this file (an XML property list) across launches: reads it now and
    // writes it at every change. Empty: the list lives only in memory.
    void setRecentDocumentsFile(const std::filesystem::path& file);

    // --- Window restoration

    // One entry per document window worth restoring (documents with a file or a draft).
    std::vector<SessionFile::Entry> restorableStateOfDocuments() const;
    // Opens the entry's document and restores its window; the document is closed again when its
    // window cannot be restored.
    using RestoreCompletion = std::function<void(TRVDocument* document, const std::optional<TRVError>& error)>;
    void restoreDocumentWindow(const SessionFile::Entry& entry, RestoreCompletion completion);

    // The folders of the open documents' files are watched, so that a document hears at once
    // when another program changes its file (TRVDocument::presentedItemDidChange). Off in
    // tests that do not want the file system watched.
    void setWatchesDocumentFiles(bool watch);
    bool watchesDocumentFiles() const { return watchesFiles_; }
    // Folders watched now (tests).
    std::vector<std::filesystem::path> watchedFolders() const;

signals:
    void documentAdded(orv::TRVDocument* document);
    void documentRemoved(orv::TRVDocument* document);
    void recentDocumentsChanged();
    void autosaveFailed(orv::TRVDocument* document, const orv::TRVError& error);

private:
    int nextUntitledNumber() const;
    void displayDocument(TRVDocument* document);

    std::vector<DocumentType> types_;
    ContentTypeSniffer sniffer_;
    std::vector<TRVDocument*> documents_;
    std::vector<std::filesystem::path> recent_;
    std::filesystem::path recentDocumentsFile_;
    struct FolderWatch;
    std::map<std::filesystem::path, std::unique_ptr<FolderWatch>> folderWatches_;
    bool watchesFiles_ = true;
    std::unique_ptr<DocumentVersionStore> versionStore_;
    void updateFileWatches();
    void fileChangedOutside(const std::filesystem::path& file);
    void writeRecentDocuments() const;
    std::filesystem::path defaultOpenDirectory_;
    // Autosaving in place empties the undo history, so changes are left to settle for a while.
    int autosavingDelay_ = 30000;
    std::filesystem::path draftsFolder_;
    AlertPresenter* alertPresenter_ = nullptr;
    FilePanelPresenter* filePanelPresenter_ = nullptr;
    std::unique_ptr<AlertPresenter> messageBoxes_;
    std::unique_ptr<FilePanelPresenter> fileDialogs_;
    QPointer<TRVDocumentController> previousShared_;
};

}  // namespace orv
