// STUB, to be replaced: the inotify watcher is written on its own branch. Until it is merged
// this stand-in links and watches nothing (create gives none), so the engine's observers can
// only be driven through their callbacks. Drop this file when the real one arrives.
#include "platform/RecursiveFolderWatcher.h"

namespace orv {

class RecursiveFolderWatcher::Impl {
public:
    std::filesystem::path folder;
};

std::unique_ptr<RecursiveFolderWatcher> RecursiveFolderWatcher::create(const std::filesystem::path& folder, Callback,
                                                                       std::string* message) {
    if (message)
        *message = folder.string() + ": folder watching is not available in this build";
    return nullptr;
}

RecursiveFolderWatcher::RecursiveFolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RecursiveFolderWatcher::~RecursiveFolderWatcher() = default;
const std::filesystem::path& RecursiveFolderWatcher::folder() const { return impl_->folder; }
int RecursiveFolderWatcher::descriptor() const { return -1; }
bool RecursiveFolderWatcher::processEvents() { return false; }
void RecursiveFolderWatcher::waitAndProcess(int) {}
int RecursiveFolderWatcher::settleMilliseconds() { return 0; }

}  // namespace orv
