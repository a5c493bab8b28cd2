#pragma once
// The base document: a file, its type, the modification date the document holds of it, a change
// count, an undo stack, window controllers, and the hooks a document class overrides to read and
// write its contents. Saving writes a temporary file next to the destination and renames it over,
// so a failed save leaves the file as it was and the document changed.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "documents/AlertPresenter.h"
#include "documents/DocumentVersionStore.h"
#include "platform/TRVError.h"

class QAction;
class QUndoStack;
class QWidget;

namespace orv {

class AlertPresenter;
class FilePanelPresenter;
class TRVDocumentController;
class WindowController;


class TRVDocument : public QObject {
    Q_OBJECT
public:
    enum class SaveOperation : int {
        Save = 0,
        SaveAs = 1,
        SaveTo = 2,
        AutosaveElsewhere = 3,
        AutosaveInPlace = 4,
        AutosaveAs = 5,
    };
    Q_ENUM(SaveOperation)

    enum class ChangeType : int {
        Done = 0,
        Undone = 1,
        Cleared = 2,
        ReadOtherContents = 3,
        Autosaved = 4,
        Redone = 5,
    };
    Q_ENUM(ChangeType)

    // The commands validateUserInterfaceItem answers for.
    enum class Action { Save, SaveAs, SaveTo, Revert, Close };

    // None: saved.
    using SaveCompletion = std::function<void(const std::optional<TRVError>& error)>;

    explicit TRVDocument(QObject* parent = nullptr);
    ~TRVDocument() override;

    // --- The file

    // Absolute; empty while the document is untitled.
    const std::filesystem::path& fileURL() const { return fileURL_; }
    virtual void setFileURL(const std::filesystem::path& url);
    const QString& fileType() const { return fileType_; }
    void setFileType(const QString& type);
    // The date of the file as the document last read or wrote it.
    std::optional<std::filesystem::file_time_type> fileModificationDate() const { return fileModificationDate_; }
    void setFileModificationDate(std::optional<std::filesystem::file_time_type> date) { fileModificationDate_ = date; }
    static std::optional<std::filesystem::file_time_type> modificationDateOfFile(const std::filesystem::path& path);
    // The file changed since the document read or wrote it (a missing file counts as unchanged).
    bool isFileChangedByAnotherApplication() const;

    // The file name, or "Untitled", "Untitled 2", ... for an untitled document.
    QString displayName() const;
    void setDisplayName(const QString& name);
    int untitledNumber() const { return untitledNumber_; }

    // Where the draft of an untitled document was last autosaved; empty when none.
    const std::filesystem::path& autosavedContentsFileURL() const { return autosavedContentsFileURL_; }
    void setAutosavedContentsFileURL(const std::filesystem::path& url);

    // --- Changes and undo

    // Changes pushed on the undo stack count by themselves (undo and redo too); this is for
    // changes made outside it. Emptying the stack keeps unsaved edits counted.
    void updateChangeCount(ChangeType change);
    bool isDocumentEdited() const;
    // Edited since the last save or autosave.
    bool hasUnautosavedChanges() const;
    QUndoStack* undoManager() const { return undoStack_; }
    QAction* createUndoAction(QObject* parent) const;
    QAction* createRedoAction(QObject* parent) const;

    // --- Hooks of document classes

    virtual bool autosavesInPlace() const { return false; }
    virtual bool autosavesDrafts() const { return autosavesInPlace(); }

    // Reads the file at url; calls readFromFileWrapper.
    virtual bool readFromURL(const std::filesystem::path& url, const QString& type, TRVError* error);
    // Reads the file's bytes and calls readFromData. Overrides may note facts of the file read
    // (its extension) after calling this.
    virtual bool readFromFileWrapper(const std::filesystem::path& file, const QString& type, TRVError* error);
    virtual bool readFromData(const QByteArray& data, const QString& type, TRVError* error);
    virtual std::optional<QByteArray> dataOfType(const QString& type, TRVError* error);

    // Write the whole contents to url as it stands (the temporary file of a safe save): the
    // first with the data of dataOfType, the second by calling the first. An override that hands
    // the document over instead (closing it) makes the save commit nothing.
    virtual bool writeToURL(const std::filesystem::path& url, const QString& type, TRVError* error);
    virtual bool writeToURL(const std::filesystem::path& url, const QString& type, SaveOperation operation,
                            const std::filesystem::path& originalContentsURL, TRVError* error);
    // Writes through a temporary file in the destination's folder that is renamed over the
    // destination; a symbolic link at the destination is written through. Subclasses that write
    // by other means override it.
    virtual bool writeSafelyToURL(const std::filesystem::path& url, const QString& type, SaveOperation operation,
                                  TRVError* error);
    // Checks for changes by another application (asking before an explicit save over them),
    // writes, and on success updates the file address, type, date, change count and drafts and
    // empties the undo stack (except for an autosave elsewhere). A failed save changes nothing.
    virtual void saveToURL(const std::filesystem::path& url, const QString& type, SaveOperation operation,
                           SaveCompletion completion);

    virtual QStringList writableTypesForSaveOperation(SaveOperation operation) const;
    virtual QString fileNameExtensionForType(const QString& type, SaveOperation operation) const;

    // Makes the document's windows; the base asks the document controller's factory for the type.
    virtual void makeWindowControllers();
    virtual bool validateUserInterfaceItem(Action action) const;

    // The document's restorable state and its windows'; restoring lets the windows restore first.
    virtual void encodeRestorableState(QVariantMap& state) const;
    virtual void restoreState(const QVariantMap& state);
    using RestoreCompletion = std::function<void(WindowController* window, const std::optional<TRVError>& error)>;
    virtual void restoreDocumentWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                                     RestoreCompletion completion);

    // Reads url again; on success the document matches its file: unchanged, undo stack empty.
    virtual bool revertToContentsOfURL(const std::filesystem::path& url, const QString& type, TRVError* error);
    // Closes the windows, drops the draft and leaves the document controller.
    virtual void close();

    // --- Commands

    // Save, Save As..., Save To...: run the save panel where needed and present failures.
    void saveDocument(std::function<void(bool saved)> done = {});
    void saveDocumentAs(std::function<void(bool saved)> done = {});
    void saveDocumentTo(std::function<void(bool saved)> done = {});
    // The question asked when Save finds that the document's own form cannot be written, so
    // that saving over its file would change the file's form; its first button saves under a
    // new name (Save As), the second changes nothing.
    virtual AlertRequest unwritableFormQuestion() const;
    // Another program changed, replaced or removed the document's file (heard through the
    // document controller's watch of its folder). Unedited, the document reads the file again;
    // edited, the user is told at once and chooses between the changes and the file.
    virtual void presentedItemDidChange();
    // Whether the controller should watch the file for this document.
    virtual bool watchesFileForOutsideChanges() const { return true; }
    // --- Earlier versions of the file (File > Revert To)

    using Version = DocumentVersionStore::Version;
    // The controller's store; none without a controller.
    DocumentVersionStore* versionStore() const;
    // Whether the version is kept and differs from what the file holds now (and, for the last
    // saved version, from the last opened one).
    bool canRevertToVersion(Version version) const;
    // Writes the version over the file and reads it; what the document held before (its
    // unsaved changes included) is kept as the version before the revert.
    bool revertToVersion(Version version, TRVError* error);

    // Asks, then reverts to the file.
    void revertDocumentToSaved(std::function<void(bool reverted)> done = {});
    // Autosaves in place (a document with a file) or its draft (an untitled one) when there is
    // something to save and the class does so. Failures are logged and signalled.
    void autosave(SaveCompletion completion = {});
    // Whether the document may close now: autosaves in place, or asks about unsaved changes.
    void canCloseDocument(std::function<void(bool shouldClose)> done);
    void presentError(const TRVError& error, std::function<void()> done = {});

    // --- Windows

    WindowController* addWindowController(std::unique_ptr<WindowController> controller);
    void removeWindowController(WindowController* controller);
    const std::vector<WindowController*>& windowControllers() const { return windowControllers_; }
    void showWindows();
    // The window that sheets of this document attach to; none without windows.
    QWidget* windowForSheet() const;

    // --- Collaborators

    TRVDocumentController* documentController() const;
    // Unset: the document controller's, else message boxes and file dialogs.
    void setAlertPresenter(AlertPresenter* presenter) { alertPresenter_ = presenter; }
    AlertPresenter& alertPresenter() const;
    void setFilePanelPresenter(FilePanelPresenter* presenter) { filePanelPresenter_ = presenter; }
    FilePanelPresenter& filePanelPresenter() const;
    // Time from the last change to the autosave; 0 turns the timer off.
    void setAutosavingDelay(int milliseconds);
    int autosavingDelay() const { return autosavingDelay_; }
    bool isAutosaveScheduled() const { return autosaveTimer_->isActive(); }
    // Where drafts of untitled documents go; unset: the controller's, else the default.
    void setDraftsFolder(const std::filesystem::path& folder) { draftsFolder_ = folder; }
    std::filesystem::path draftsFolder() const;

    static TRVError fileReadError(int errnoValue, const std::filesystem::path& path);
    static TRVError fileWriteError(int errnoValue, const std::filesystem::path& path);
    static TRVError userCancelledError();
    static bool isUserCancelled(const std::optional<TRVError>& error);

signals:
    void documentEditedChanged(bool edited);
    void fileURLChanged();
    void displayNameChanged();
    void didSave(orv::TRVDocument::SaveOperation operation);
    void autosaveFailed(const orv::TRVError& error);
    void documentWillClose();

private:
    friend class TRVDocumentController;

    void setDocumentController(TRVDocumentController* controller);
    void setUntitledNumber(int number);
    void contentsChanged();
    void noteEditedState();
    void scheduleAutosave();
    void writeAndFinishSave(const std::filesystem::path& url, const QString& type, SaveOperation operation,
                            const SaveCompletion& completion);
    void runSavePanel(SaveOperation operation, std::function<void(bool saved)> done);
    void finishCommand(const std::optional<TRVError>& error, const std::function<void(bool)>& done);
    void removeDraft();
    std::filesystem::path newDraftURL() const;

    std::filesystem::path fileURL_;
    QString fileType_;
    std::optional<std::filesystem::file_time_type> fileModificationDate_;
    QString displayNameOverride_;
    int untitledNumber_ = 0;
    std::filesystem::path autosavedContentsFileURL_;

    QUndoStack* undoStack_;
    long long changeCount_ = 0;  // changes made outside the undo stack, or emptied from it
    bool stackWasClean_ = true;
    bool readOtherContents_ = false;  // contents that did not come from the file
    std::uint64_t generation_ = 0;    // counts every change, to tell if an autosave is due
    std::uint64_t autosavedGeneration_ = 0;
    bool lastEdited_ = false;
    bool saving_ = false;
    bool openedVersionKept_ = false;  // the file as opened is in the version store
    void keepOpenedVersion();
    // The file's date the user was last told about, so one outside change is told once.
    std::optional<std::filesystem::file_time_type> toldOutsideChange_;
    bool closed_ = false;

    std::vector<WindowController*> windowControllers_;
    QPointer<TRVDocumentController> controller_;
    AlertPresenter* alertPresenter_ = nullptr;
    FilePanelPresenter* filePanelPresenter_ = nullptr;
    QTimer* autosaveTimer_;
    int autosavingDelay_ = 0;
    std::filesystem::path draftsFolder_;
};

}  // namespace orv
