#pragma once
// Watches a folder and everything below it (inotify on Linux). Events are collected until the
// folder has been quiet for a moment and then reported by their net effect per path, judged
// against what existed before: so a file replaced through a temporary file and a rename gives
// one "changed" (or "appeared") for the final name and nothing for the temporary one, and a
// rename within the folder gives "removed" for the old name and "appeared" for the new one.
// New subfolders are watched as they appear (and their contents reported as appeared); a removed
// subfolder is reported with everything it held. When the system's event queue overflows, the
// whole tree is compared with what was known and the differences are reported. When the watched
// folder itself goes away, everything in it and the folder are reported as removed, and the
// watcher reports nothing more.
//
// Items are reported as folder() / relative path, in one batch per settled burst: removals
// first (deepest first), then changes and appearances with every folder before its contents.
// Callbacks run on the caller's thread, from processEvents(); a callback may destroy the watcher.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orv {

class RecursiveFolderWatcher {
public:
    enum class Event { Changed, Appeared, Removed };
    using Callback = std::function<void(const std::filesystem::path& item, Event event)>;

    // Tree: everything below the folder. FolderOnly: the folder's own items (a subfolder is an
    // item like a file, its contents are not looked into), for folders such as a home folder.
    enum class Depth { Tree, FolderOnly };
    // None (with a message) when the folder does not exist (links followed) or cannot be watched.
    static std::unique_ptr<RecursiveFolderWatcher> create(const std::filesystem::path& folder, Callback callback,
                                                          std::string* message = nullptr, Depth depth = Depth::Tree);
    ~RecursiveFolderWatcher();
    RecursiveFolderWatcher(const RecursiveFolderWatcher&) = delete;
    RecursiveFolderWatcher& operator=(const RecursiveFolderWatcher&) = delete;

    // The folder as an absolute, lexically normal path without a trailing separator.
    const std::filesystem::path& folder() const;
    // Readable when events are waiting or held events have settled; an event loop waits on it
    // (poll, QSocketNotifier) and then calls processEvents. No timer is needed on the caller's side.
    int descriptor() const;
    // Reads what is waiting without blocking; reports what has settled. Returns true when
    // events are still held back waiting to settle (the descriptor turns readable when they have).
    bool processEvents();
    // Waits up to timeoutMilliseconds for events and returns once something has been reported;
    // events that arrive before the time is up are waited for until they settle.
    void waitAndProcess(int timeoutMilliseconds);
    // How long the folder must be quiet before held events are reported.
    static int settleMilliseconds();

    class Impl;

private:
    explicit RecursiveFolderWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv
