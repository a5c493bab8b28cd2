#pragma once
// Watches one folder and hands every reported item to the engine with its change kind.

#include <filesystem>
#include <memory>

#include "engine/TRVFileAccessUserDefaults.h"
#include "platform/RecursiveFolderWatcher.h"

namespace orv {

class TRVUserDefaultsFileObserver {
public:
    // None unless the address is an existing folder (links followed) that can be watched.
    // Without watchFileSystem the observer only passes on what its callbacks are given.
    static std::unique_ptr<TRVUserDefaultsFileObserver> initObservingFolderURL(const std::filesystem::path& folder,
                                                                               TRVFileAccessUserDefaults* engine,
                                                                               bool watchFileSystem = true);
    ~TRVUserDefaultsFileObserver() { stopObserving(); }
    TRVUserDefaultsFileObserver(const TRVUserDefaultsFileObserver&) = delete;
    TRVUserDefaultsFileObserver& operator=(const TRVUserDefaultsFileObserver&) = delete;

    const std::filesystem::path& observedFolderURL() const { return folder_; }
    const std::filesystem::path& presentedItemURL() const { return folder_; }
    void stopObserving() { watcher_.reset(); }
    bool isWatchingFileSystem() const { return watcher_ != nullptr; }

    // Readable when the folder reported something; -1 when nothing is watched.
    int descriptor() const { return watcher_ ? watcher_->descriptor() : -1; }
    // Delivers what has settled; true when events are still held back.
    bool processEvents() { return watcher_ && watcher_->processEvents(); }

    // The platform callbacks, also callable directly.
    void presentedSubitemDidChangeAtURL(const std::filesystem::path& item);
    void presentedSubitemDidAppearAtURL(const std::filesystem::path& item);
    // The deletion always goes ahead.
    void accommodatePresentedSubitemDeletionAtURL(const std::filesystem::path& item);
    // The item at `from` moved to `to`: a removal and an appearance, each when inside the folder.
    void presentedSubitemAtURL(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    TRVUserDefaultsFileObserver(std::filesystem::path folder, TRVFileAccessUserDefaults* engine)
        : folder_(std::move(folder)), engine_(engine) {}
    std::filesystem::path folder_;
    TRVFileAccessUserDefaults* engine_;
    std::unique_ptr<RecursiveFolderWatcher> watcher_;
};

}  // namespace orv
