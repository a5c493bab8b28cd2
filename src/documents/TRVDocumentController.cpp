#include "documents/TRVDocumentController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "documents/AlertPresenter.h"
#include "documents/FilePanelPresenter.h"
#include "documents/PathText.h"
#include "documents/TRVDocument.h"
#include "documents/WindowController.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/RecursiveFolderWatcher.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

QPointer<TRVDocumentController> sharedController;

void setError(TRVError* out, TRVError error) {
    if (out)
        *out = std::move(error);
}

TRVError cannotOpen(const fs::path& url, const QString& reason) {
    TRVError error{kCocoaErrorDomain, kFileReadCorruptFileError, {}};
    error.userInfo[kLocalizedDescriptionKey] =
        TRVDocumentController::tr("The file “%1” couldn’t be opened because it isn’t in the correct format.")
            .arg(pathText(url.filename()))
            .toStdString();
    if (!reason.isEmpty())
        error.userInfo[kLocalizedFailureReasonKey] = reason.toStdString();
    error.userInfo[kFilePathKey] = url.string();
    return error;
}

fs::path canonicalOrNormal(const fs::path& url) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::absolute(url), ec);
    return ec ? fs::absolute(url).lexically_normal() : canonical;
}

}  // namespace

TRVDocumentController::TRVDocumentController(QObject* parent)
    : QObject(parent),
      messageBoxes_(std::make_unique<MessageBoxAlertPresenter>()),
      fileDialogs_(std::make_unique<FileDialogPanelPresenter>()),
      previousShared_(sharedController) {
    sharedController = this;
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                autosaveAllDocuments();
        });
    }
    // A last chance for whatever the quit review did not reach (the session ending, a signal).
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { autosaveAllDocuments(); });
}

TRVDocumentController::~TRVDocumentController() {
    if (sharedController == this)
        sharedController = previousShared_;
    // Documents are children; they go with the controller without closing (drafts stay).
    for (TRVDocument* document : documents_)
        document->controller_ = nullptr;
}

TRVDocumentController* TRVDocumentController::sharedDocumentController() {
    return sharedController;
}

// --- Types

void TRVDocumentController::registerDocumentType(DocumentType type) {
    auto it = std::find_if(types_.begin(), types_.end(), [&](const DocumentType& t) { return t.type == type.type; });
    if (it != types_.end())
        *it = std::move(type);
    else
        types_.push_back(std::move(type));
}

const TRVDocumentController::DocumentType* TRVDocumentController::documentType(const QString& type) const {
    for (const DocumentType& t : types_)
        if (t.type == type)
            return &t;
    return nullptr;
}

QString TRVDocumentController::defaultType() const {
    return types_.empty() ? QString() : types_.front().type;
}

QString TRVDocumentController::typeForContentsOfURL(const fs::path& url, TRVError* error) const {
    TRVError sniffError;
    QString type = sniffer_ ? sniffer_(url, &sniffError) : QString();
    if (!type.isEmpty() && documentType(type))
        return type;
    if (!sniffError.domain.empty())
        setError(error, sniffError);
    else
        setError(error,
                 cannotOpen(url, type.isEmpty() ? QString() : tr("Files of the type “%1” can’t be opened.").arg(type)));
    return {};
}

// --- Making documents

std::unique_ptr<TRVDocument> TRVDocumentController::makeUntitledDocumentOfType(const QString& type,
                                                                               TRVError* error) const {
    const DocumentType* info = documentType(type);
    std::unique_ptr<TRVDocument> document = info && info->makeDocument ? info->makeDocument() : nullptr;
    if (!document) {
        TRVError failure{kCocoaErrorDomain, kFileReadUnknownError, {}};
        failure.userInfo[kLocalizedDescriptionKey] =
            tr("Documents of the type “%1” can’t be made.").arg(type).toStdString();
        setError(error, failure);
        return nullptr;
    }
    document->setFileType(type);
    return document;
}

std::unique_ptr<TRVDocument> TRVDocumentController::makeDocumentWithContentsOfURL(const fs::path& url,
                                                                                  const QString& type,
                                                                                  TRVError* error) const {
    return makeDocumentForURL(url, url, type, error);
}

std::unique_ptr<TRVDocument> TRVDocumentController::makeDocumentForURL(const fs::path& fileURL,
                                                                       const fs::path& contentsURL, const QString& type,
                                                                       TRVError* error) const {
    std::unique_ptr<TRVDocument> document = makeUntitledDocumentOfType(type, error);
    if (!document)
        return nullptr;
    // The document knows its file while it reads, and the date is taken before the bytes, so a
    // change made during the read counts as a change by another application.
    if (!fileURL.empty())
        document->setFileURL(fileURL);
    const auto date = fileURL.empty() ? std::nullopt : TRVDocument::modificationDateOfFile(fileURL);
    if (!document->readFromURL(contentsURL, type, error))
        return nullptr;
    if (!document->fileURL().empty())
        document->setFileModificationDate(date);
    if (contentsURL != fileURL) {
        // The draft holds what the user had; the document is as unsaved as it was.
        document->setAutosavedContentsFileURL(contentsURL);
        document->updateChangeCount(TRVDocument::ChangeType::ReadOtherContents);
        document->updateChangeCount(TRVDocument::ChangeType::Autosaved);
    }
    return document;
}

TRVDocument* TRVDocumentController::openUntitledDocumentAndDisplay(bool display, TRVError* error) {
    std::unique_ptr<TRVDocument> document = makeUntitledDocumentOfType(defaultType(), error);
    if (!document)
        return nullptr;
    document->setUntitledNumber(nextUntitledNumber());
    TRVDocument* raw = addDocument(std::move(document));
    if (display)
        displayDocument(raw);
    return raw;
}

TRVDocument* TRVDocumentController::openDocumentWithContentsOfURL(const fs::path& url, bool display, TRVError* error,
                                                                  bool* alreadyOpen) {
    if (alreadyOpen)
        *alreadyOpen = false;
    const fs::path absolute = fs::absolute(url).lexically_normal();
    if (TRVDocument* open = documentForURL(absolute)) {
        if (alreadyOpen)
            *alreadyOpen = true;
        if (display)
            displayDocument(open);
        return open;
    }
    std::error_code ec;
    const auto status = fs::status(absolute, ec);
    if (ec || !fs::exists(status)) {
        setError(error, TRVDocument::fileReadError(ENOENT, absolute));
        return nullptr;
    }
    if (fs::is_directory(status)) {
        setError(error, TRVDocument::fileReadError(EISDIR, absolute));
        return nullptr;
    }
    if (!fs::is_regular_file(status)) {
        // A pipe or a device would block the reader or never end.
        setError(error, cannotOpen(absolute, tr("It is not a regular file.")));
        return nullptr;
    }
    const QString type = typeForContentsOfURL(absolute, error);
    if (type.isEmpty())
        return nullptr;
    std::unique_ptr<TRVDocument> document = makeDocumentWithContentsOfURL(absolute, type, error);
    if (!document)
        return nullptr;
    if (document->fileURL().empty())  // the read made it an untitled copy
        document->setUntitledNumber(nextUntitledNumber());
    TRVDocument* raw = addDocument(std::move(document));
    noteNewRecentDocumentURL(absolute);
    if (display)
        displayDocument(raw);
    return raw;
}

TRVDocument* TRVDocumentController::reopenDocumentForURL(const fs::path& fileURL, const fs::path& contentsURL,
                                                         const QString& type, bool display, TRVError* error) {
    if (contentsURL.empty() || contentsURL == fileURL)
        return openDocumentWithContentsOfURL(fileURL, display, error);
    if (TRVDocument* open = fileURL.empty() ? nullptr : documentForURL(fileURL)) {
        if (display)
            displayDocument(open);
        return open;
    }
    std::unique_ptr<TRVDocument> document = makeDocumentForURL(fileURL, contentsURL, type, error);
    if (!document)
        return nullptr;
    if (document->fileURL().empty())
        document->setUntitledNumber(nextUntitledNumber());
    TRVDocument* raw = addDocument(std::move(document));
    if (display)
        displayDocument(raw);
    return raw;
}

void TRVDocumentController::displayDocument(TRVDocument* document) {
    if (document->windowControllers().empty())
        document->makeWindowControllers();
    document->showWindows();
}

int TRVDocumentController::nextUntitledNumber() const {
    int number = 1;
    for (;;) {
        bool used = std::any_of(documents_.begin(), documents_.end(),
                                [&](TRVDocument* d) { return d->fileURL().empty() && d->untitledNumber() == number; });
        if (!used)
            return number;
        ++number;
    }
}

void TRVDocumentController::newDocument() {
    TRVError error;
    if (!openUntitledDocumentAndDisplay(true, &error))
        presentError(error);
}

void TRVDocumentController::openDocument(std::function<void()> done) {
    OpenPanelRequest request;
    request.title = tr("Open");
    if (!recent_.empty())
        request.directory = recent_.front().parent_path();
    else if (!defaultOpenDirectory_.empty())
        request.directory = defaultOpenDirectory_;
    QPointer<TRVDocumentController> self(this);
    filePanelPresenter().runOpenPanel(request, [self, done](std::vector<fs::path> paths) {
        if (!self)
            return;
        // Opens one file after the other; each failure is shown before the next file.
        auto next = std::make_shared<std::function<void(std::size_t)>>();
        *next = [self, paths, done, next](std::size_t i) {
            if (!self || i >= paths.size()) {
                if (done)
                    done();
                *next = nullptr;  // ends the self-reference
                return;
            }
            TRVError error;
            if (self->openDocumentWithContentsOfURL(paths[i], true, &error)) {
                (*next)(i + 1);
                return;
            }
            self->presentError(error, [next, i] {
                if (*next)
                    (*next)(i + 1);
            });
        };
        (*next)(0);
    });
}

void TRVDocumentController::presentError(const TRVError& error, std::function<void()> done) {
    alertPresenter().present(AlertRequest::forError(error), [done](int) {
        if (done)
            done();
    });
}

// --- The open documents

TRVDocument* TRVDocumentController::addDocument(std::unique_ptr<TRVDocument> document) {
    TRVDocument* raw = document.release();
    if (std::find(documents_.begin(), documents_.end(), raw) != documents_.end())
        return raw;
    raw->setParent(this);
    raw->setDocumentController(this);
    connect(raw, &TRVDocument::autosaveFailed, this,
            [this, raw](const TRVError& error) { emit autosaveFailed(raw, error); });
    connect(raw, &TRVDocument::fileURLChanged, this, &TRVDocumentController::updateFileWatches);
    documents_.push_back(raw);
    updateFileWatches();
    emit documentAdded(raw);
    return raw;
}

TRVDocument* TRVDocumentController::currentDocument() const {
    // A sheet or a message box over a document window is a window of its own; its document is
    // the one of the window it belongs to.
    for (QWidget* active = QApplication::activeWindow(); active;
         active = active->parentWidget() ? active->parentWidget()->window() : nullptr)
        for (TRVDocument* document : documents_)
            for (WindowController* controller : document->windowControllers())
                if (controller->window() == active)
                    return document;
    return nullptr;
}

// --- Outside changes of the documents' files

struct TRVDocumentController::FolderWatch {
    std::unique_ptr<RecursiveFolderWatcher> watcher;
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<fs::path> changed;  // reported by the watcher, handed on after it returned
};

void TRVDocumentController::setWatchesDocumentFiles(bool watch) {
    watchesFiles_ = watch;
    updateFileWatches();
}

std::vector<fs::path> TRVDocumentController::watchedFolders() const {
    std::vector<fs::path> folders;
    for (const auto& [folder, watch] : folderWatches_)
        folders.push_back(folder);
    return folders;
}

void TRVDocumentController::updateFileWatches() {
    std::set<fs::path> wanted;
    if (watchesFiles_)
        for (TRVDocument* document : documents_)
            if (!document->fileURL().empty() && document->watchesFileForOutsideChanges())
                wanted.insert(document->fileURL().parent_path().lexically_normal());
    for (auto it = folderWatches_.begin(); it != folderWatches_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        // The watch may be the one reporting right now: let it finish before it goes.
        if (it->second->notifier) {
            it->second->notifier->setEnabled(false);
            it->second->notifier.release()->deleteLater();
        }
        it = folderWatches_.erase(it);
    }
    for (const fs::path& folder : wanted) {
        if (folderWatches_.count(folder))
            continue;
        auto watch = std::make_unique<FolderWatch>();
        FolderWatch* raw = watch.get();
        std::string message;
        // The folder's own items only: a document's folder may be a whole home folder.
        watch->watcher = RecursiveFolderWatcher::create(
            folder,
            [raw](const fs::path& item, RecursiveFolderWatcher::Event) { raw->changed.push_back(item); }, &message,
            RecursiveFolderWatcher::Depth::FolderOnly);
        if (!watch->watcher) {
            Log::write(LogLevel::Default, "TRVDocumentController",
                       "Outside changes of documents in a folder are not noticed: " + message);
            continue;
        }
        watch->notifier = std::make_unique<QSocketNotifier>(watch->watcher->descriptor(), QSocketNotifier::Read);
        QPointer<TRVDocumentController> self(this);
        connect(watch->notifier.get(), &QSocketNotifier::activated, this, [self, folder] {
            if (!self)
                return;
            auto it = self->folderWatches_.find(folder);
            if (it == self->folderWatches_.end())
                return;
            it->second->watcher->processEvents();
            const std::vector<fs::path> changed = std::exchange(it->second->changed, {});
            // Documents may revert, close or move while they hear of it; the watch is not
            // touched after this point.
            for (const fs::path& file : changed)
                self->fileChangedOutside(file);
        });
        folderWatches_.emplace(folder, std::move(watch));
    }
}

void TRVDocumentController::fileChangedOutside(const fs::path& file) {
    std::vector<QPointer<TRVDocument>> affected;
    for (TRVDocument* document : documents_)
        if (!document->fileURL().empty() && document->fileURL().lexically_normal() == file)
            affected.emplace_back(document);
    for (const QPointer<TRVDocument>& document : affected)
        if (document && document->watchesFileForOutsideChanges())
            document->presentedItemDidChange();
}

void TRVDocumentController::removeDocument(TRVDocument* document) {
    auto it = std::find(documents_.begin(), documents_.end(), document);
    if (it == documents_.end())
        return;
    documents_.erase(it);
    disconnect(document, nullptr, this, nullptr);
    updateFileWatches();
    emit documentRemoved(document);
    document->deleteLater();
}

TRVDocument* TRVDocumentController::documentForURL(const fs::path& url) const {
    if (url.empty())
        return nullptr;
    const fs::path wanted = canonicalOrNormal(url);
    for (TRVDocument* document : documents_)
        if (!document->fileURL().empty() && canonicalOrNormal(document->fileURL()) == wanted)
            return document;
    return nullptr;
}

bool TRVDocumentController::hasEditedDocuments() const {
    return std::any_of(documents_.begin(), documents_.end(), [](TRVDocument* d) { return d->isDocumentEdited(); });
}

void TRVDocumentController::closeAllDocuments(std::function<void(bool)> done) {
    QPointer<TRVDocumentController> self(this);
    auto next = std::make_shared<std::function<void()>>();
    *next = [self, done, next] {
        if (!self)
            return;
        if (self->documents_.empty()) {
            auto finish = done;  // clearing *next destroys this closure
            *next = nullptr;
            if (finish)
                finish(true);
            return;
        }
        QPointer<TRVDocument> document = self->documents_.front();
        document->canCloseDocument([self, document, done, next](bool shouldClose) {
            if (!shouldClose) {
                *next = nullptr;
                if (done)
                    done(false);
                return;
            }
            if (document)
                document->close();
            if (*next)
                (*next)();
        });
    };
    (*next)();
}

void TRVDocumentController::autosaveAllDocuments() {
    const std::vector<TRVDocument*> documents = documents_;
    for (TRVDocument* document : documents)
        document->autosave();
}

void TRVDocumentController::reviewUnsavedDocumentsBeforeQuitting(std::function<void(bool)> done) {
    autosaveAllDocuments();
    // What autosave could not keep: documents that do not autosave, and failed autosaves.
    std::vector<QPointer<TRVDocument>> unsaved;
    for (TRVDocument* document : documents_) {
        const bool kept = document->fileURL().empty()
                              ? document->autosavesDrafts() && !document->autosavedContentsFileURL().empty()
                              : document->autosavesInPlace();
        if (document->isDocumentEdited() && (!kept || document->hasUnautosavedChanges()))
            unsaved.push_back(document);
    }
    auto next = std::make_shared<std::function<void(std::size_t)>>();
    *next = [unsaved, done, next](std::size_t i) {
        while (i < unsaved.size() && !unsaved[i])
            ++i;
        if (i >= unsaved.size()) {
            // Clearing *next destroys this very closure and what it captured, so the callback
            // is copied out first: calling the captured one afterwards would read freed memory.
            auto finish = done;
            *next = nullptr;
            if (finish)
                finish(true);
            return;
        }
        QPointer<TRVDocument> document = unsaved[i];
        document->canCloseDocument([document, done, next, i](bool shouldClose) {
            if (!shouldClose) {
                *next = nullptr;
                if (done)
                    done(false);
                return;
            }
            // Saved, or the user let the changes go: a discarded document closes (and its draft
            // goes); a saved one stays open for the session.
            if (document && document->isDocumentEdited())
                document->close();
            if (*next)
                (*next)(i + 1);
        });
    };
    (*next)(0);
}

// --- Settings

void TRVDocumentController::setAutosavingDelay(int milliseconds) {
    autosavingDelay_ = std::max(0, milliseconds);
    for (TRVDocument* document : documents_)
        document->setAutosavingDelay(autosavingDelay_);
}

fs::path TRVDocumentController::defaultDraftsFolder() {
    return pathFromText(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) / "orvendal" / "Drafts";
}

DocumentVersionStore& TRVDocumentController::versionStore() {
    const fs::path folder = draftsFolder().parent_path() / "Versions";
    if (!versionStore_ || versionStore_->folder() != folder)
        versionStore_ = std::make_unique<DocumentVersionStore>(folder);
    return *versionStore_;
}

fs::path TRVDocumentController::draftsFolder() const {
    return draftsFolder_.empty() ? defaultDraftsFolder() : draftsFolder_;
}

AlertPresenter& TRVDocumentController::alertPresenter() const {
    return alertPresenter_ ? *alertPresenter_ : *messageBoxes_;
}

FilePanelPresenter& TRVDocumentController::filePanelPresenter() const {
    return filePanelPresenter_ ? *filePanelPresenter_ : *fileDialogs_;
}

// --- Recent documents

void TRVDocumentController::noteNewRecentDocumentURL(const fs::path& url) {
    if (url.empty())
        return;
    const fs::path normal = fs::absolute(url).lexically_normal();
    recent_.erase(std::remove(recent_.begin(), recent_.end(), normal), recent_.end());
    recent_.insert(recent_.begin(), normal);
    if (recent_.size() > std::size_t(maximumRecentDocumentCount()))
        recent_.resize(std::size_t(maximumRecentDocumentCount()));
    writeRecentDocuments();
    emit recentDocumentsChanged();
}

void TRVDocumentController::setRecentDocumentURLs(std::vector<fs::path> urls) {
    recent_.clear();
    for (auto it = urls.rbegin(); it != urls.rend(); ++it)
        if (!it->empty()) {
            const fs::path normal = fs::absolute(*it).lexically_normal();
            recent_.erase(std::remove(recent_.begin(), recent_.end(), normal), recent_.end());
            recent_.insert(recent_.begin(), normal);
        }
    if (recent_.size() > std::size_t(maximumRecentDocumentCount()))
        recent_.resize(std::size_t(maximumRecentDocumentCount()));
    writeRecentDocuments();
    emit recentDocumentsChanged();
}

void TRVDocumentController::setRecentDocumentsFile(const fs::path& file) {
    recentDocumentsFile_.clear();  // nothing to write back while reading
    std::vector<fs::path> urls;
    std::string bytes;
    if (!file.empty() && readWholeFile(file, bytes))
        if (auto value = TRVPropertyListSerialization::propertyListWithData(bytes);
            value && value->kind() == PlistValue::Kind::Array)
            for (const PlistValue& item : *value->arrayValue())
                if (item.kind() == PlistValue::Kind::String && fs::path(item.stringValue()).is_absolute())
                    urls.emplace_back(item.stringValue());
    setRecentDocumentURLs(std::move(urls));
    recentDocumentsFile_ = file;
}

void TRVDocumentController::writeRecentDocuments() const {
    if (recentDocumentsFile_.empty())
        return;
    std::vector<PlistValue> items;
    for (const fs::path& url : recent_)
        items.push_back(PlistValue::string(url.string()));
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::array(std::move(items)),
                                                                    TRVPropertyListFormat::XML);
    std::error_code ec;
    fs::create_directories(recentDocumentsFile_.parent_path(), ec);
    if (!bytes || !writeFileAtomically(recentDocumentsFile_, *bytes))
        Log::write(LogLevel::Default, "TRVDocumentController",
                   "The list of recent documents could not be kept in " + recentDocumentsFile_.string() + ".");
}

// --- Window restoration

std::vector<SessionFile::Entry> TRVDocumentController::restorableStateOfDocuments() const {
    std::vector<SessionFile::Entry> entries;
    for (TRVDocument* document : documents_) {
        if (document->fileURL().empty() && document->autosavedContentsFileURL().empty())
            continue;
        SessionFile::Entry entry;
        entry.documentURL = document->fileURL();
        if (document->fileURL().empty())
            entry.draftURL = document->autosavedContentsFileURL();
        entry.documentType = document->fileType();
        if (!document->windowControllers().empty())
            entry.restorationIdentifier = document->windowControllers().front()->windowRestorationIdentifier();
        document->encodeRestorableState(entry.state);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TRVDocumentController::restoreDocumentWindow(const SessionFile::Entry& entry, RestoreCompletion completion) {
    TRVError error;
    bool alreadyOpen = false;
    TRVDocument* document = nullptr;
    if (!entry.draftURL.empty()) {
        document = reopenDocumentForURL(entry.documentURL, entry.draftURL, entry.documentType, false, &error);
    } else if (!entry.documentURL.empty()) {
        document = openDocumentWithContentsOfURL(entry.documentURL, false, &error, &alreadyOpen);
    } else {
        error = TRVDocument::fileReadError(ENOENT, entry.documentURL);
    }
    if (!document) {
        completion(nullptr, error);
        return;
    }
    QPointer<TRVDocument> guard(document);
    document->restoreDocumentWindowWithIdentifier(
        entry.restorationIdentifier, entry.state,
        [guard, alreadyOpen, completion](WindowController*, const std::optional<TRVError>& error) {
            if (!guard) {
                completion(nullptr, error);
                return;
            }
            if (error) {
                // Keeps the draft: the document was only opened to bring the window back.
                if (!alreadyOpen && guard->documentController())
                    guard->documentController()->removeDocument(guard);
                completion(nullptr, error);
                return;
            }
            guard->showWindows();
            completion(guard, std::nullopt);
        });
}

}  // namespace orv
