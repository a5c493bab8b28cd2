#include "documents/TRVDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QUndoStack>
#include <QUuid>
#include <QWidget>
#include <cerrno>
#include <cstring>

#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/PathText.h"
#include "documents/TRVDocumentController.h"
#include "documents/WindowController.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

bool isAutosave(TRVDocument::SaveOperation operation) {
    return operation == TRVDocument::SaveOperation::AutosaveElsewhere ||
           operation == TRVDocument::SaveOperation::AutosaveInPlace ||
           operation == TRVDocument::SaveOperation::AutosaveAs;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(a, ec1);
    const fs::path cb = fs::weakly_canonical(b, ec2);
    return ec1 || ec2 ? a.lexically_normal() == b.lexically_normal() : ca == cb;
}

TRVError makeError(const char* domain, long long code, const QString& description, const QString& reason,
                   const fs::path& path) {
    TRVError error{domain, code, {}};
    error.userInfo[kLocalizedDescriptionKey] = description.toStdString();
    if (!reason.isEmpty())
        error.userInfo[kLocalizedFailureReasonKey] = reason.toStdString();
    if (!path.empty())
        error.userInfo[kFilePathKey] = path.string();
    return error;
}

QString fileName(const fs::path& path) {
    return pathText(path.filename());
}

void setError(TRVError* out, TRVError error) {
    if (out)
        *out = std::move(error);
}

// Writes all of bytes to a new or truncated file and flushes it to the disk.
bool writeBytes(const fs::path& path, const QByteArray& bytes, TRVError* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        setError(error, TRVDocument::fileWriteError(errno, path));
        return false;
    }
    const char* p = bytes.constData();
    auto left = std::size_t(bytes.size());
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            setError(error, TRVDocument::fileWriteError(err, path));
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::close(fd);
        setError(error, TRVDocument::fileWriteError(err, path));
        return false;
    }
    return true;
}

}  // namespace

TRVDocument::TRVDocument(QObject* parent)
    : QObject(parent), undoStack_(new QUndoStack(this)), autosaveTimer_(new QTimer(this)) {
    autosaveTimer_->setObjectName(QStringLiteral("autosaveTimer"));
    autosaveTimer_->setSingleShot(true);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] { autosave(); });
    // Every push, undo and redo moves the index; the stack's clean state is the saved state.
    connect(undoStack_, &QUndoStack::indexChanged, this, [this] {
        // Only clear() leaves the stack empty. Edits it held are still unsaved edits.
        if (undoStack_->count() == 0 && !stackWasClean_)
            ++changeCount_;
        stackWasClean_ = undoStack_->isClean();
        contentsChanged();
    });
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this] {
        stackWasClean_ = undoStack_->isClean();
        noteEditedState();
    });
}

TRVDocument::~TRVDocument() = default;

// --- The file

void TRVDocument::setFileURL(const fs::path& url) {
    const fs::path previous = fileURL_;
    fileURL_ = url.empty() ? url : fs::absolute(url).lexically_normal();
    if (fileURL_ != previous)
        openedVersionKept_ = false;
    emit fileURLChanged();
    emit displayNameChanged();
    for (WindowController* controller : windowControllers_)
        controller->synchronizeWindowTitleWithDocumentName();
}

void TRVDocument::setFileType(const QString& type) {
    fileType_ = type;
}

std::optional<fs::file_time_type> TRVDocument::modificationDateOfFile(const fs::path& path) {
    std::error_code ec;
    auto date = fs::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return date;
}

bool TRVDocument::isFileChangedByAnotherApplication() const {
    if (fileURL_.empty() || !fileModificationDate_)
        return false;
    auto current = modificationDateOfFile(fileURL_);
    return current && *current != *fileModificationDate_;
}

QString TRVDocument::displayName() const {
    if (!displayNameOverride_.isEmpty())
        return displayNameOverride_;
    if (!fileURL_.empty())
        return fileName(fileURL_);
    if (untitledNumber_ <= 1)
        return tr("Untitled");
    return tr("Untitled %1").arg(untitledNumber_);
}

void TRVDocument::setDisplayName(const QString& name) {
    displayNameOverride_ = name;
    emit displayNameChanged();
    for (WindowController* controller : windowControllers_)
        controller->synchronizeWindowTitleWithDocumentName();
}

void TRVDocument::setUntitledNumber(int number) {
    untitledNumber_ = number;
    emit displayNameChanged();
}

void TRVDocument::setAutosavedContentsFileURL(const fs::path& url) {
    autosavedContentsFileURL_ = url;
}

// --- Changes and undo

void TRVDocument::updateChangeCount(ChangeType change) {
    switch (change) {
        case ChangeType::Done:
        case ChangeType::Redone:
            ++changeCount_;
            contentsChanged();
            break;
        case ChangeType::Undone:
            --changeCount_;
            contentsChanged();
            break;
        case ChangeType::Cleared:
            changeCount_ = 0;
            readOtherContents_ = false;
            undoStack_->setClean();
            autosavedGeneration_ = generation_;
            autosaveTimer_->stop();
            noteEditedState();
            break;
        case ChangeType::ReadOtherContents:
            readOtherContents_ = true;
            contentsChanged();
            break;
        case ChangeType::Autosaved:
            autosavedGeneration_ = generation_;
            break;
    }
}

bool TRVDocument::isDocumentEdited() const {
    return changeCount_ != 0 || readOtherContents_ || !undoStack_->isClean();
}

bool TRVDocument::hasUnautosavedChanges() const {
    return generation_ != autosavedGeneration_ && isDocumentEdited();
}

// Qt's own texts ("Undo %1"): their translations put the action's name where each language wants it.
QAction* TRVDocument::createUndoAction(QObject* parent) const {
    return undoStack_->createUndoAction(parent);
}

QAction* TRVDocument::createRedoAction(QObject* parent) const {
    return undoStack_->createRedoAction(parent);
}

void TRVDocument::contentsChanged() {
    keepOpenedVersion();
    ++generation_;
    noteEditedState();
    scheduleAutosave();
}

void TRVDocument::noteEditedState() {
    const bool edited = isDocumentEdited();
    if (edited == lastEdited_)
        return;
    lastEdited_ = edited;
    emit documentEditedChanged(edited);
    for (WindowController* controller : windowControllers_)
        controller->synchronizeWindowTitleWithDocumentName();
}

// --- Earlier versions

DocumentVersionStore* TRVDocument::versionStore() const {
    return controller_ ? &controller_->versionStore() : nullptr;
}

void TRVDocument::keepOpenedVersion() {
    // Before the first change reaches the file (autosave in place), its bytes as opened.
    if (openedVersionKept_ || fileURL_.empty() || !versionStore())
        return;
    openedVersionKept_ = true;
    std::string bytes;
    if (readWholeFile(fileURL_, bytes))
        versionStore()->keep(fileURL_, Version::LastOpened, bytes);
}

bool TRVDocument::canRevertToVersion(Version version) const {
    const DocumentVersionStore* store = versionStore();
    if (fileURL_.empty() || !store)
        return false;
    const auto kept = store->bytes(fileURL_, version);
    if (!kept)
        return false;
    std::string current;
    if (readWholeFile(fileURL_, current) && current == *kept && !isDocumentEdited())
        return false;
    if (version == Version::LastSaved)
        return store->bytes(fileURL_, Version::LastOpened) != kept;
    return true;
}

bool TRVDocument::revertToVersion(Version version, TRVError* error) {
    DocumentVersionStore* store = versionStore();
    const auto kept = store && !fileURL_.empty() ? store->bytes(fileURL_, version) : std::nullopt;
    if (!kept) {
        setError(error, makeError(kCocoaErrorDomain, kFileReadNoSuchFileError,
                                  tr("The earlier version of “%1” is no longer there.").arg(displayName()), {},
                                  fileURL_));
        return false;
    }
    // What is replaced stays within reach: the document as it is now, unsaved changes and all,
    // or the file where this form cannot be written.
    std::optional<std::string> replaced;
    // Another program's version of the file is what would be lost then: it is the one kept.
    if (writableTypesForSaveOperation(SaveOperation::Save).contains(fileType_) && !isFileChangedByAnotherApplication()) {
        TRVError ignored;
        if (auto data = dataOfType(fileType_, &ignored))
            replaced = data->toStdString();
    }
    if (!replaced) {
        std::string current;
        if (readWholeFile(fileURL_, current))
            replaced = std::move(current);
    }
    if (replaced && *replaced != *kept && !store->keep(fileURL_, Version::BeforeRevert, *replaced)) {
        setError(error, makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                                  tr("“%1” was not reverted: its current version could not be kept.").arg(displayName()),
                                  {}, fileURL_));
        return false;
    }
    {
        FolderLock lock(fileURL_.parent_path());
        if (!lock.held() && lock.result().errnoValue == 0) {
            setError(error, makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                                      tr("“%1” was not reverted because another program keeps its folder locked.")
                                          .arg(displayName()),
                                      {}, fileURL_));
            return false;
        }
        if (FileResult written = writeFileAtomically(fileURL_, *kept); !written) {
            setError(error, fileWriteError(written.errnoValue ? written.errnoValue : EIO, fileURL_));
            return false;
        }
    }
    return revertToContentsOfURL(fileURL_, fileType_, error);
}

// --- Autosave

void TRVDocument::setAutosavingDelay(int milliseconds) {
    autosavingDelay_ = milliseconds > 0 ? milliseconds : 0;
    if (autosavingDelay_ == 0)
        autosaveTimer_->stop();
    else if (autosaveTimer_->isActive())
        autosaveTimer_->start(autosavingDelay_);
}

void TRVDocument::scheduleAutosave() {
    if (autosavingDelay_ == 0 || closed_ || !hasUnautosavedChanges())
        return;
    if (fileURL_.empty() ? autosavesDrafts() : autosavesInPlace())
        autosaveTimer_->start(autosavingDelay_);  // restarts: the autosave waits until changes settle
}

fs::path TRVDocument::draftsFolder() const {
    if (!draftsFolder_.empty())
        return draftsFolder_;
    if (controller_)
        return controller_->draftsFolder();
    return TRVDocumentController::defaultDraftsFolder();
}

fs::path TRVDocument::newDraftURL() const {
    QString name = displayName() + u' ' + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString extension = fileNameExtensionForType(fileType_, SaveOperation::AutosaveElsewhere);
    if (!extension.isEmpty())
        name += u'.' + extension;
    return draftsFolder() / pathFromText(name);
}

void TRVDocument::removeDraft() {
    if (autosavedContentsFileURL_.empty())
        return;
    std::error_code ec;
    fs::remove(autosavedContentsFileURL_, ec);
    autosavedContentsFileURL_.clear();
}

void TRVDocument::autosave(SaveCompletion completion) {
    auto finish = [completion](const std::optional<TRVError>& error) {
        if (completion)
            completion(error);
    };
    if (closed_ || saving_ || !hasUnautosavedChanges())
        return finish(std::nullopt);
    autosaveTimer_->stop();
    auto report = [this, finish](const std::optional<TRVError>& error) {
        if (error) {
            Log::write(LogLevel::Error, "TRVDocument",
                       "autosave of '" + displayName().toStdString() + "' failed: " + error->description());
            emit autosaveFailed(*error);
        }
        finish(error);
    };
    if (!fileURL_.empty()) {
        if (!autosavesInPlace())
            return finish(std::nullopt);
        saveToURL(fileURL_, fileType_, SaveOperation::AutosaveInPlace, report);
        return;
    }
    if (!autosavesDrafts())
        return finish(std::nullopt);
    const fs::path folder = draftsFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        return report(makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                                tr("The draft of “%1” couldn’t be saved because its folder “%2” couldn’t be made.")
                                    .arg(displayName(), pathText(folder)),
                                QString::fromStdString(ec ? ec.message() : std::strerror(ENOTDIR)), folder));
    }
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    const fs::path url = autosavedContentsFileURL_.empty() ? newDraftURL() : autosavedContentsFileURL_;
    saveToURL(url, fileType_, SaveOperation::AutosaveElsewhere, report);
}

// --- Reading

bool TRVDocument::readFromURL(const fs::path& url, const QString& type, TRVError* error) {
    return readFromFileWrapper(url, type, error);
}

bool TRVDocument::readFromFileWrapper(const fs::path& file, const QString& type, TRVError* error) {
    std::string bytes;
    if (FileResult result = readWholeFile(file, bytes); !result) {
        if (result.errnoValue != 0) {
            setError(error, fileReadError(result.errnoValue, file));
        } else {
            // Refused before reading: a FIFO or device, or beyond the size we read at all.
            const bool tooLarge = result.reason != kNotARegularFileReason;
            setError(error, makeError(kCocoaErrorDomain, tooLarge ? kFileReadTooLargeError : kFileReadUnknownError,
                                      tr("The file “%1” couldn’t be opened because it is %2.")
                                          .arg(fileName(file), QString::fromStdString(result.reason)),
                                      {}, file));
        }
        return false;
    }
    return readFromData(QByteArray::fromStdString(bytes), type, error);
}

bool TRVDocument::readFromData(const QByteArray&, const QString& type, TRVError* error) {
    setError(error, makeError(kCocoaErrorDomain, kFileReadUnknownError,
                              tr("Documents of the type “%1” can’t be read.").arg(type), {}, fileURL_));
    return false;
}

std::optional<QByteArray> TRVDocument::dataOfType(const QString& type, TRVError* error) {
    setError(error, makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                              tr("Documents of the type “%1” can’t be written.").arg(type), {}, {}));
    return std::nullopt;
}

bool TRVDocument::revertToContentsOfURL(const fs::path& url, const QString& type, TRVError* error) {
    const auto date = modificationDateOfFile(url);
    if (!readFromURL(url, type, error))
        return false;
    undoStack_->clear();
    // A read that detached the document from its file keeps the change state it set.
    if (!fileURL_.empty()) {
        fileModificationDate_ = date;
        updateChangeCount(ChangeType::Cleared);
    }
    return true;
}

// --- Writing

bool TRVDocument::writeToURL(const fs::path& url, const QString& type, SaveOperation, const fs::path&,
                             TRVError* error) {
    return writeToURL(url, type, error);
}

bool TRVDocument::writeToURL(const fs::path& url, const QString& type, TRVError* error) {
    TRVError dataError;
    std::optional<QByteArray> data = dataOfType(type, &dataError);
    if (!data) {
        setError(error, dataError.domain.empty() ? fileWriteError(EIO, url) : dataError);
        return false;
    }
    return writeBytes(url, *data, error);
}

bool TRVDocument::writeSafelyToURL(const fs::path& url, const QString& type, SaveOperation operation, TRVError* error) {
    const fs::path target = resolveLinkTarget(url);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        setError(error, fileWriteError(EISDIR, url));
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // Replacing a device or a FIFO with a file is never what saving means.
        setError(error, makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                                  tr("The file “%1” couldn’t be saved because it is not a regular file.")
                                      .arg(fileName(url)),
                                  {}, url));
        return false;
    }
    fs::path folder = target.parent_path();
    std::string name = (folder / ("." + target.filename().string() + kTemporarySaveInfix + "XXXXXX")).string();
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        setError(error, fileWriteError(errno, url));
        return false;
    }
    const fs::path temporary(name);
    if (exists) {
        // Keeps the owner when saving someone else's file as root; failing is harmless. The mode
        // comes second because a change of owner may clear its set-id bits.
        [[maybe_unused]] int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
        ::fchmod(fd, existing.st_mode & 07777);
    } else if (operation != SaveOperation::AutosaveElsewhere) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    ::close(fd);

    fs::path original = fileURL_;
    std::error_code ec;
    if (!original.empty() && !fs::exists(original, ec))
        original.clear();
    TRVError writeError;
    if (!writeToURL(temporary, type, operation, original, &writeError)) {
        ::unlink(temporary.c_str());
        // Name the destination, not the temporary file, in what the user reads.
        const std::string temporaryName = temporary.filename().string(), shownName = url.filename().string();
        for (auto& [key, text] : writeError.userInfo) {
            for (std::size_t at = text.find(temporaryName); at != std::string::npos;
                 at = text.find(temporaryName, at + shownName.size()))
                text.replace(at, temporaryName.size(), shownName);
            if (key == kFilePathKey)
                text = url.string();
        }
        setError(error, writeError);
        return false;
    }
    if (closed_) {
        // The writer handed the document over (a converted copy saves it); nothing to commit.
        ::unlink(temporary.c_str());
        return true;
    }
    // An overriding writer may not have flushed its file.
    if (int check = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC); check >= 0) {
        ::fsync(check);
        ::close(check);
    }
    // The lock that the preference engine's writers take, so that a save between their read and
    // their write is not overwritten by them, nor they by us.
    FolderLock lock(folder.empty() ? fs::path(".") : folder);
    if (!lock.held() && lock.result().errnoValue == 0) {
        ::unlink(temporary.c_str());
        setError(error, makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                                  tr("The file “%1” couldn’t be saved because another program keeps its folder "
                                     "locked.")
                                      .arg(fileName(url)),
                                  {}, url));
        return false;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        setError(error, fileWriteError(err, url));
        return false;
    }
    if (int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void TRVDocument::saveToURL(const fs::path& url, const QString& type, SaveOperation operation,
                            SaveCompletion completion) {
    if (saving_) {
        completion(makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                             tr("“%1” is being saved already.").arg(displayName()), {}, url));
        return;
    }
    const bool overOwnFile =
        operation != SaveOperation::AutosaveElsewhere && operation != SaveOperation::SaveTo && sameFile(url, fileURL_);
    if (!overOwnFile || !isFileChangedByAnotherApplication()) {
        writeAndFinishSave(url, type, operation, completion);
        return;
    }
    const QString message =
        tr("The document “%1” has been changed by another application since you opened or saved it.")
            .arg(displayName());
    if (isAutosave(operation)) {
        // Never overwrite another application's change unasked; the user decides at the next save.
        completion(
            makeError(kCocoaErrorDomain, kFileWriteUnknownError, message, tr("The file was not autosaved."), url));
        return;
    }
    AlertRequest request;
    request.messageText = message;
    request.informativeText =
        tr("If you save, the other application’s changes are lost. If you revert, your changes are lost.");
    request.buttons = {tr("Save Anyway"), tr("Revert"), tr("Cancel")};
    request.defaultButton = 2;
    request.escapeButton = 2;
    request.window = windowForSheet();
    saving_ = true;
    QPointer<TRVDocument> self(this);
    alertPresenter().present(request, [self, url, type, operation, completion](int button) {
        if (!self)
            return;
        self->saving_ = false;
        if (button == 0) {
            self->writeAndFinishSave(url, type, operation, completion);
        } else if (button == 1) {
            TRVError error;
            if (self->revertToContentsOfURL(self->fileURL_, self->fileType_, &error))
                completion(userCancelledError());
            else
                completion(error);
        } else {
            completion(userCancelledError());
        }
    });
}

void TRVDocument::writeAndFinishSave(const fs::path& url, const QString& type, SaveOperation operation,
                                     const SaveCompletion& completion) {
    saving_ = true;
    TRVError error;
    const bool written = writeSafelyToURL(url, type, operation, &error);
    saving_ = false;
    if (!written) {
        if (error.domain.empty())
            error = fileWriteError(EIO, url);
        completion(error);
        return;
    }
    switch (operation) {
        case SaveOperation::Save:
        case SaveOperation::SaveAs:
        case SaveOperation::AutosaveInPlace:
        case SaveOperation::AutosaveAs:
            if (url != fileURL_)
                setFileURL(url);
            setFileType(type);
            fileModificationDate_ = modificationDateOfFile(url);
            removeDraft();
            updateChangeCount(ChangeType::Cleared);
            if (controller_ && (operation == SaveOperation::Save || operation == SaveOperation::SaveAs)) {
                controller_->noteNewRecentDocumentURL(fileURL_);
                std::string bytes;
                if (readWholeFile(fileURL_, bytes))
                    controller_->versionStore().keep(fileURL_, Version::LastSaved, bytes);
            }
            break;
        case SaveOperation::SaveTo:
            break;
        case SaveOperation::AutosaveElsewhere:
            autosavedContentsFileURL_ = url;
            updateChangeCount(ChangeType::Autosaved);
            break;
    }
    if (operation != SaveOperation::AutosaveElsewhere)
        undoStack_->clear();
    emit didSave(operation);
    completion(std::nullopt);
}

QStringList TRVDocument::writableTypesForSaveOperation(SaveOperation) const {
    return fileType_.isEmpty() ? QStringList{} : QStringList{fileType_};
}

QString TRVDocument::fileNameExtensionForType(const QString& type, SaveOperation) const {
    if (controller_)
        if (const auto* info = controller_->documentType(type); info && !info->extensions.isEmpty())
            return info->extensions.front();
    return {};
}

// --- Windows and state

void TRVDocument::makeWindowControllers() {
    if (!controller_)
        return;
    const auto* info = controller_->documentType(fileType_);
    if (!info || !info->makeWindowController)
        info = controller_->documentType(controller_->defaultType());
    if (info && info->makeWindowController)
        if (auto controller = info->makeWindowController(*this))
            addWindowController(std::move(controller));
}

WindowController* TRVDocument::addWindowController(std::unique_ptr<WindowController> controller) {
    WindowController* raw = controller.release();
    raw->setParent(this);
    windowControllers_.push_back(raw);
    raw->setDocument(this);
    return raw;
}

void TRVDocument::removeWindowController(WindowController* controller) {
    auto it = std::find(windowControllers_.begin(), windowControllers_.end(), controller);
    if (it == windowControllers_.end())
        return;
    windowControllers_.erase(it);
    controller->setDocument(nullptr);
    // The controller may be on the call stack (its window's close event).
    controller->deleteLater();
}

void TRVDocument::showWindows() {
    for (WindowController* controller : windowControllers_)
        controller->showWindow();
}

QWidget* TRVDocument::windowForSheet() const {
    for (WindowController* controller : windowControllers_)
        if (QWidget* window = controller->window())
            return window;
    return nullptr;
}

bool TRVDocument::validateUserInterfaceItem(Action action) const {
    switch (action) {
        case Action::Save:
            return isDocumentEdited() || fileURL_.empty();
        case Action::Revert:
            return !fileURL_.empty() && isDocumentEdited();
        case Action::SaveAs:
        case Action::SaveTo:
        case Action::Close:
            break;
    }
    return true;
}

void TRVDocument::encodeRestorableState(QVariantMap& state) const {
    for (WindowController* controller : windowControllers_)
        controller->encodeRestorableState(state);
}

void TRVDocument::restoreState(const QVariantMap& state) {
    for (WindowController* controller : windowControllers_)
        controller->restoreState(state);
}

void TRVDocument::restoreDocumentWindowWithIdentifier(const QString& identifier, const QVariantMap& state,
                                                      RestoreCompletion completion) {
    if (windowControllers_.empty())
        makeWindowControllers();
    WindowController* window = windowControllers_.empty() ? nullptr : windowControllers_.front();
    for (WindowController* controller : windowControllers_)
        if (controller->windowRestorationIdentifier() == identifier)
            window = controller;
    restoreState(state);
    completion(window, std::nullopt);
}

void TRVDocument::close() {
    if (closed_)
        return;
    closed_ = true;
    autosaveTimer_->stop();
    emit documentWillClose();
    removeDraft();
    std::vector<WindowController*> controllers;
    controllers.swap(windowControllers_);
    for (WindowController* controller : controllers) {
        controller->closeWindow();
        controller->setDocument(nullptr);
        controller->deleteLater();
    }
    if (controller_)
        controller_->removeDocument(this);
}

// --- Commands

void TRVDocument::finishCommand(const std::optional<TRVError>& error, const std::function<void(bool)>& done) {
    if (error && !isUserCancelled(error)) {
        presentError(*error, [done] {
            if (done)
                done(false);
        });
        return;
    }
    if (done)
        done(!error);
}

void TRVDocument::saveDocument(std::function<void(bool)> done) {
    if (fileURL_.empty()) {
        runSavePanel(SaveOperation::Save, std::move(done));
        return;
    }
    QPointer<TRVDocument> self(this);
    if (!fileType_.isEmpty() && !writableTypesForSaveOperation(SaveOperation::Save).contains(fileType_)) {
        // Writing another form over the file would change what it is without a word.
        AlertRequest request = unwritableFormQuestion();
        request.window = windowForSheet();
        alertPresenter().present(request, [self, done](int button) {
            if (!self)
                return;
            if (button == 0)
                self->runSavePanel(SaveOperation::SaveAs, done);
            else if (done)
                done(false);
        });
        return;
    }
    saveToURL(fileURL_, fileType_, SaveOperation::Save, [self, done](const std::optional<TRVError>& error) {
        if (self)
            self->finishCommand(error, done);
    });
}

AlertRequest TRVDocument::unwritableFormQuestion() const {
    AlertRequest request;
    request.messageText = tr("“%1” can’t be saved in its own form. Do you want to save it under a new name?")
                              .arg(displayName());
    request.informativeText = tr("The file stays as it is.");
    request.buttons = {tr("Save As…"), tr("No")};
    request.escapeButton = 1;
    return request;
}

void TRVDocument::saveDocumentAs(std::function<void(bool)> done) {
    runSavePanel(SaveOperation::SaveAs, std::move(done));
}

void TRVDocument::saveDocumentTo(std::function<void(bool)> done) {
    runSavePanel(SaveOperation::SaveTo, std::move(done));
}

void TRVDocument::runSavePanel(SaveOperation operation, std::function<void(bool)> done) {
    SavePanelRequest request;
    request.title = operation == SaveOperation::SaveTo ? tr("Save To") : tr("Save As");
    request.window = windowForSheet();
    const QStringList types = writableTypesForSaveOperation(operation);
    for (const QString& type : types) {
        const auto* info = controller_ ? controller_->documentType(type) : nullptr;
        FileTypeChoice choice{type, info ? info->description : type, info ? info->extensions : QStringList{}};
        if (choice.extensions.isEmpty())
            if (QString extension = fileNameExtensionForType(type, operation); !extension.isEmpty())
                choice.extensions << extension;
        request.types.push_back(choice);
    }
    request.selectedType = types.contains(fileType_) || types.isEmpty() ? fileType_ : types.front();
    QString base = displayName();
    if (!fileURL_.empty()) {
        request.directory = fileURL_.parent_path();
        base = pathText(fileURL_.stem());
    }
    const QString extension = fileNameExtensionForType(request.selectedType, operation);
    request.suggestedName = extension.isEmpty() ? base : base + u'.' + extension;
    if (!fileURL_.empty() && request.directory / pathFromText(request.suggestedName) == fileURL_ &&
        !types.contains(fileType_)) {
        // A file in a form we cannot write is never offered as its own replacement.
        base += tr(" (converted)");
        request.suggestedName = extension.isEmpty() ? base : base + u'.' + extension;
    }

    QPointer<TRVDocument> self(this);
    const QString fallbackType = request.selectedType;
    filePanelPresenter().runSavePanel(request, [self, operation, done,
                                                fallbackType](std::optional<SavePanelResult> result) {
        if (!self)
            return;
        if (!result || result->path.empty()) {
            if (done)
                done(false);
            return;
        }
        const QString type = result->type.isEmpty() ? fallbackType : result->type;
        fs::path path = fs::absolute(result->path).lexically_normal();
        if (!path.has_extension())
            if (QString extension = self->fileNameExtensionForType(type, operation); !extension.isEmpty())
                path += "." + extension.toStdString();
        // One document per file: taking over the file of another open document would leave two.
        if (operation != SaveOperation::SaveTo && self->controller_)
            if (TRVDocument* other = self->controller_->documentForURL(path); other && other != self) {
                self->finishCommand(
                    makeError(
                        kCocoaErrorDomain, kFileWriteUnknownError,
                        tr("“%1” couldn’t be saved because the file is open in another window.").arg(fileName(path)),
                        tr("Close the other window first, or choose another name."), path),
                    done);
                return;
            }
        self->saveToURL(path, type, operation, [self, done](const std::optional<TRVError>& error) {
            if (self)
                self->finishCommand(error, done);
        });
    });
}

void TRVDocument::presentedItemDidChange() {
    if (fileURL_.empty() || saving_ || !isFileChangedByAnotherApplication())
        return;  // our own save, or nothing new
    const auto date = modificationDateOfFile(fileURL_);
    if (!date)
        return;  // gone: the document keeps what it shows, and a save writes the file again
    if (!isDocumentEdited()) {
        TRVError error;
        if (!revertToContentsOfURL(fileURL_, fileType_, &error))
            Log::write(LogLevel::Default, "TRVDocument",
                       "The file " + fileURL_.string() + " changed outside and could not be read again: " +
                           error.description());
        return;
    }
    if (toldOutsideChange_ == date)
        return;
    toldOutsideChange_ = date;
    AlertRequest request;
    request.messageText = tr("The file “%1” has been changed by another application.").arg(displayName());
    request.informativeText =
        tr("This window has changes that are not saved. Keep them, and saving will ask before it replaces the "
           "other application’s version; or revert to the file as it is now, and your changes are lost.");
    request.buttons = {tr("Keep My Changes"), tr("Revert")};
    request.escapeButton = 0;
    request.window = windowForSheet();
    QPointer<TRVDocument> self(this);
    alertPresenter().present(request, [self](int button) {
        if (!self || button != 1)
            return;
        TRVError error;
        if (!self->revertToContentsOfURL(self->fileURL_, self->fileType_, &error))
            self->presentError(error);
    });
}

void TRVDocument::revertDocumentToSaved(std::function<void(bool)> done) {
    if (fileURL_.empty()) {
        if (done)
            done(false);
        return;
    }
    AlertRequest request;
    request.messageText = tr("Do you want to revert to the most recently saved version of “%1”?").arg(displayName());
    request.informativeText = tr("Your current changes will be lost.");
    request.buttons = {tr("Revert"), tr("Cancel")};
    request.escapeButton = 1;
    request.window = windowForSheet();
    QPointer<TRVDocument> self(this);
    alertPresenter().present(request, [self, done](int button) {
        if (!self)
            return;
        if (button != 0) {
            if (done)
                done(false);
            return;
        }
        TRVError error;
        if (self->revertToContentsOfURL(self->fileURL_, self->fileType_, &error)) {
            if (done)
                done(true);
            return;
        }
        self->finishCommand(error, done);
    });
}

void TRVDocument::canCloseDocument(std::function<void(bool)> done) {
    if (!isDocumentEdited()) {
        done(true);
        return;
    }
    QPointer<TRVDocument> self(this);
    auto ask = [self, done] {
        if (!self)
            return;
        AlertRequest request;
        request.messageText = tr("Do you want to save the changes made to the document “%1”?").arg(self->displayName());
        request.informativeText = tr("Your changes will be lost if you don’t save them.");
        request.buttons = {tr("Save"), tr("Don’t Save"), tr("Cancel")};
        request.escapeButton = 2;
        request.window = self->windowForSheet();
        self->alertPresenter().present(request, [self, done](int button) {
            if (!self)
                return;
            if (button == 0)
                self->saveDocument(done);
            else
                done(button == 1);
        });
    };
    if (!fileURL_.empty() && autosavesInPlace()) {
        // Its file holds the work once autosaved; only a failed autosave needs the question.
        saveToURL(fileURL_, fileType_, SaveOperation::AutosaveInPlace,
                  [done, ask](const std::optional<TRVError>& error) {
                      if (error)
                          ask();
                      else
                          done(true);
                  });
        return;
    }
    ask();
}

void TRVDocument::presentError(const TRVError& error, std::function<void()> done) {
    alertPresenter().present(AlertRequest::forError(error, windowForSheet()), [done](int) {
        if (done)
            done();
    });
}

// --- Collaborators

void TRVDocument::setDocumentController(TRVDocumentController* controller) {
    controller_ = controller;
    if (controller)
        setAutosavingDelay(controller->autosavingDelay());
}

TRVDocumentController* TRVDocument::documentController() const {
    return controller_;
}

AlertPresenter& TRVDocument::alertPresenter() const {
    if (alertPresenter_)
        return *alertPresenter_;
    if (controller_)
        return controller_->alertPresenter();
    static MessageBoxAlertPresenter messageBoxes;
    return messageBoxes;
}

FilePanelPresenter& TRVDocument::filePanelPresenter() const {
    if (filePanelPresenter_)
        return *filePanelPresenter_;
    if (controller_)
        return controller_->filePanelPresenter();
    static FileDialogPanelPresenter fileDialogs;
    return fileDialogs;
}

// --- Errors

TRVError TRVDocument::fileReadError(int errnoValue, const fs::path& path) {
    const QString name = fileName(path);
    const QString reason = QString::fromLocal8Bit(std::strerror(errnoValue));
    switch (errnoValue) {
        case ENOENT:
        case ENOTDIR:
            return makeError(kCocoaErrorDomain, kFileReadNoSuchFileError,
                             tr("The file “%1” couldn’t be opened because there is no such file.").arg(name), reason,
                             path);
        case EACCES:
        case EPERM:
            return makeError(
                kCocoaErrorDomain, kFileReadNoPermissionError,
                tr("The file “%1” couldn’t be opened because you don’t have permission to view it.").arg(name), reason,
                path);
        case EFBIG:
            return makeError(kCocoaErrorDomain, kFileReadTooLargeError,
                             tr("The file “%1” couldn’t be opened because it is too large.").arg(name), reason, path);
        case EISDIR:
            return makeError(kCocoaErrorDomain, kFileReadUnknownError,
                             tr("“%1” couldn’t be opened because it is a folder.").arg(name), reason, path);
        default:
            return makeError(kCocoaErrorDomain, kFileReadUnknownError,
                             tr("The file “%1” couldn’t be opened.").arg(name), reason, path);
    }
}

TRVError TRVDocument::fileWriteError(int errnoValue, const fs::path& path) {
    const QString name = fileName(path);
    const QString reason = QString::fromLocal8Bit(std::strerror(errnoValue));
    switch (errnoValue) {
        case EACCES:
        case EPERM:
            return makeError(kCocoaErrorDomain, kFileWriteNoPermissionError,
                             tr("You don’t have permission to save the file “%1”.").arg(name), reason, path);
        case ENOSPC:
        case EDQUOT:
            return makeError(kCocoaErrorDomain, kFileWriteOutOfSpaceError,
                             tr("The file “%1” couldn’t be saved because there isn’t enough space.").arg(name), reason,
                             path);
        case EROFS:
            return makeError(kCocoaErrorDomain, kFileWriteVolumeReadOnlyError,
                             tr("The file “%1” couldn’t be saved because the volume is read only.").arg(name), reason,
                             path);
        case ENOENT:
        case ENOTDIR:
            return makeError(kCocoaErrorDomain, kFileNoSuchFileError,
                             tr("The file “%1” couldn’t be saved because its folder doesn’t exist.").arg(name), reason,
                             path);
        case EISDIR:
            return makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                             tr("The file “%1” couldn’t be saved because a folder of that name exists.").arg(name),
                             reason, path);
        default:
            return makeError(kCocoaErrorDomain, kFileWriteUnknownError,
                             tr("The file “%1” couldn’t be saved.").arg(name), reason, path);
    }
}

TRVError TRVDocument::userCancelledError() {
    return makeError(kCocoaErrorDomain, kUserCancelledError, tr("The operation was cancelled."), {}, {});
}

bool TRVDocument::isUserCancelled(const std::optional<TRVError>& error) {
    return error && error->domain == kCocoaErrorDomain && error->code == kUserCancelledError;
}

}  // namespace orv
