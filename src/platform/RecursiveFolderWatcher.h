#pragma once
// Watches a folder and everything below it (inotify on Linux). Events are collected until the
// folder has been quiet for a moment and then reported by their net effect per path, judged
// against what existed before: so a file replaced through a temporary file and a rename gives
// one "changed" (or "appeared") for the final name and nothing for the temporary one, and a
// rename within the folder gives "removed" for the old name and "appeared" for the new one.
// New subfolders are watched as they appear (and their contents reported as appeared).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orv {

class RecursiveFolderWatcher {
public:
    enum class Event { Changed, Appeared, Removed };
    using Callback = std::function<void(const std::filesystem::path& item, Event event)>;

    // None (with a message) when the folder does not exist (links followed) or cannot be watched.
    static std::unique_ptr<RecursiveFolderWatcher> create(const std::filesystem::path& folder, Callback callback,
                                                          std::string* message = nullptr);
    ~RecursiveFolderWatcher();

    const std::filesystem::path& folder() const;
    // Readable when events are waiting; an event loop waits on it and then calls processEvents.
    int descriptor() const;
    // Reads what is waiting without blocking; reports what has settled. Returns true when
    // events are still held back waiting to settle (call again after settleMilliseconds()).
    bool processEvents();
    // Waits up to timeoutMilliseconds for events and reports them once settled.
    void waitAndProcess(int timeoutMilliseconds);
    static int settleMilliseconds();

    class Impl;

private:
    explicit RecursiveFolderWatcher(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv
