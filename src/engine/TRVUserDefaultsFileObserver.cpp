/*
 * Watches one absolute, existing folder and turns its watcher's change, appear and remove events
 * into engine observeURL calls, each tagged with the change kind and with this observer as the
 * reporter. The three callbacks can also be called directly. presentedSubitemAtURL turns a move
 * into a removal and an appearance, depending on which ends lie under the folder. The watcher's
 * callback holds a raw pointer to the observer; the observer owns the watcher and releases it when
 * it is destroyed.
 */
#include "engine/TRVUserDefaultsFileObserver.h"

#include <system_error>

namespace orv {

namespace fs = std::filesystem;

namespace {

bool isBelow(const fs::path& item, const fs::path& folder) {
    const std::string& i = item.native();
    const std::string& f = folder.native();
    // This is a plain string prefix test with no separator check: "/a/bc" counts as below "/a/b",
    // and the folder itself counts as below itself.
    return i.size() >= f.size() && i.compare(0, f.size(), f) == 0;
}

}  // namespace

std::unique_ptr<TRVUserDefaultsFileObserver> TRVUserDefaultsFileObserver::initObservingFolderURL(
    const fs::path& folder, TRVFileAccessUserDefaults* engine, bool watchFileSystem) {
    std::error_code ec;
    // is_directory follows links, and the error code overload returns false instead of throwing
    // when the folder cannot be examined.
    if (folder.empty() || !folder.is_absolute() || !fs::is_directory(folder, ec))
        return nullptr;
    std::unique_ptr<TRVUserDefaultsFileObserver> observer(new TRVUserDefaultsFileObserver(folder, engine));
    if (watchFileSystem) {
        TRVUserDefaultsFileObserver* raw = observer.get();
        observer->watcher_ =
            RecursiveFolderWatcher::create(folder, [raw](const fs::path& item, RecursiveFolderWatcher::Event event) {
                switch (event) {
                case RecursiveFolderWatcher::Event::Changed: raw->presentedSubitemDidChangeAtURL(item); break;
                case RecursiveFolderWatcher::Event::Appeared: raw->presentedSubitemDidAppearAtURL(item); break;
                case RecursiveFolderWatcher::Event::Removed: raw->accommodatePresentedSubitemDeletionAtURL(item); break;
                }
            });
        // When the watcher cannot be created, no observer is returned at all, rather than one that
        // watches nothing.
        if (!observer->watcher_)
            return nullptr;
    }
    return observer;
}

void TRVUserDefaultsFileObserver::presentedSubitemDidChangeAtURL(const fs::path& item) {
    // A null engine turns each report into a no-op.
    if (engine_)
        engine_->observeURL(item, PreferenceChangeKind::Changed, this);
}

void TRVUserDefaultsFileObserver::presentedSubitemDidAppearAtURL(const fs::path& item) {
    if (engine_)
        engine_->observeURL(item, PreferenceChangeKind::Appeared, this);
}

void TRVUserDefaultsFileObserver::accommodatePresentedSubitemDeletionAtURL(const fs::path& item) {
    if (engine_)
        engine_->observeURL(item, PreferenceChangeKind::Removed, this);
}

void TRVUserDefaultsFileObserver::presentedSubitemAtURL(const fs::path& from, const fs::path& to) {
    // Relative addresses are ignored, because the prefix test compares native strings against the
    // absolute folder.
    if (!from.is_absolute() || !to.is_absolute())
        return;
    if (isBelow(from, folder_))
        accommodatePresentedSubitemDeletionAtURL(from);
    if (isBelow(to, folder_))
        presentedSubitemDidAppearAtURL(to);
}

}  // namespace orv
