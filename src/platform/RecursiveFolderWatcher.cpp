#include "platform/RecursiveFolderWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a save through a temporary file (write, flush, rename) to settle as one
// burst; short enough that nobody waits for it.
constexpr int kSettleMilliseconds = 200;
// A folder that never falls quiet is still reported this often.
constexpr int kLongestHoldMilliseconds = 2000;

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Orders relative paths ("a/b") so that a folder comes right before everything below it.
struct PathLess {
    bool operator()(const std::string& a, const std::string& b) const {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned ca = a[i] == '/' ? 0u : static_cast<unsigned char>(a[i]);
            const unsigned cb = b[i] == '/' ? 0u : static_cast<unsigned char>(b[i]);
            if (ca != cb) {
                return ca < cb;
            }
        }
        return a.size() < b.size();
    }
};

bool isBelow(const std::string& item, const std::string& folder) {
    if (folder.empty()) {
        return !item.empty();
    }
    return item.size() > folder.size() && item[folder.size()] == '/' && item.compare(0, folder.size(), folder) == 0;
}

std::string join(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + '/' + name;
}

struct Entry {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec statusChanged{};
    bool isFolder = false;
};

Entry entryFromStat(const struct stat& st) {
    return Entry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, S_ISDIR(st.st_mode)};
}

bool sameObject(const Entry& a, const Entry& b) {
    return a.device == b.device && a.inode == b.inode;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What a rescan can tell: another object, or other contents as far as the metadata shows.
// A folder's times move with every entry added or removed, so only its identity counts.
bool differs(const Entry& a, const Entry& b) {
    if (a.isFolder != b.isFolder || !sameObject(a, b)) {
        return true;
    }
    return !a.isFolder &&
           (a.size != b.size || !sameTime(a.modified, b.modified) || !sameTime(a.statusChanged, b.statusChanged));
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

using Known = std::map<std::string, Entry, PathLess>;
using Seen = std::map<std::string, std::optional<Entry>, PathLess>;

}  // namespace

class RecursiveFolderWatcher::Impl {
public:
    Impl(fs::path folder, Callback callback, bool recursive)
        : folder_(std::move(folder)), callback_(std::move(callback)), recursive_(recursive) {}

    bool open(std::string& message);
    bool process();
    void waitAndProcess(int timeoutMilliseconds);

    fs::path folder_;
    Callback callback_;
    Descriptor inotify_;
    Descriptor timer_;
    Descriptor poller_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint64_t delivered_ = 0;  // batches reported so far

private:
    fs::path absolute(const std::string& item) const { return item.empty() ? folder_ : folder_ / item; }
    std::optional<Entry> look(const std::string& item) const;
    bool addWatch(const std::string& item);
    void removeWatches(const std::string& folder);
    void scan(const std::string& folder, Seen& seen);
    bool readEvents();
    void drainTimer();
    void armTimer(Clock::duration after);
    bool held() const { return !ended_ && (!touched_.empty() || rescan_); }
    bool isDue();
    bool flush();

    bool recursive_ = true;  // false: the folder's own items only, subfolders not looked into
    std::unordered_map<int, std::string> itemOfWatch_;
    std::map<std::string, int, PathLess> watchOfItem_;
    Known known_;  // every item below the folder (and the folder as ""), as last reported
    std::set<std::string, PathLess> touched_;
    bool rescan_ = false;
    bool ended_ = false;
    bool dispatching_ = false;
    std::optional<Clock::time_point> firstHeld_;
    Clock::time_point lastEvent_;
};

std::optional<Entry> RecursiveFolderWatcher::Impl::look(const std::string& item) const {
    struct stat st;
    // The watched folder may be reached through a link; nothing below it is followed.
    const int rc = item.empty() ? ::stat(folder_.c_str(), &st) : ::lstat(absolute(item).c_str(), &st);
    if (rc != 0) {
        return std::nullopt;
    }
    return entryFromStat(st);
}

bool RecursiveFolderWatcher::Impl::addWatch(const std::string& item) {
    const std::uint32_t mask = item.empty() ? kWatchMask : kWatchMask | IN_DONT_FOLLOW;
    const int wd = ::inotify_add_watch(inotify_.get(), absolute(item).c_str(), mask);
    if (wd < 0) {
        // A folder that went away (or turned into something else) in the meantime is reported
        // through the events of its parent.
        if (errno != ENOENT && errno != ENOTDIR) {
            Log::write(LogLevel::Error, "RecursiveFolderWatcher",
                       "cannot watch folder " + absolute(item).string() + ": " + std::strerror(errno));
        }
        return false;
    }
    // The same folder answers with the same watch: a folder that moved without our knowing.
    if (auto old = itemOfWatch_.find(wd); old != itemOfWatch_.end() && old->second != item) {
        watchOfItem_.erase(old->second);
    }
    itemOfWatch_[wd] = item;
    watchOfItem_[item] = wd;
    return true;
}

void RecursiveFolderWatcher::Impl::removeWatches(const std::string& folder) {
    auto it = watchOfItem_.lower_bound(folder);
    while (it != watchOfItem_.end() && (it->first == folder || isBelow(it->first, folder))) {
        // Fails harmlessly when the kernel dropped the watch already (its folder was removed).
        ::inotify_rm_watch(inotify_.get(), it->second);
        itemOfWatch_.erase(it->second);
        it = watchOfItem_.erase(it);
    }
}

// Watches the folder and everything below it, and records what is there. The watch comes
// before the listing, so whatever appears after the listing arrives as an event.
void RecursiveFolderWatcher::Impl::scan(const std::string& start, Seen& seen) {
    std::vector<std::string> pending{start};
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        if (!recursive_ && !folder.empty()) {
            continue;
        }
        if (!addWatch(folder)) {
            continue;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.empty() ? 0 : O_NOFOLLOW);
        const int fd = ::open(absolute(folder).c_str(), flags);
        if (fd < 0) {
            continue;
        }
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            continue;
        }
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) {
                continue;
            }
            struct stat st;
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            std::string item = join(folder, d->d_name);
            seen[item] = entryFromStat(st);
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(std::move(item));
            }
        }
        ::closedir(dir);
    }
}

bool RecursiveFolderWatcher::Impl::open(std::string& message) {
    inotify_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    poller_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (inotify_.get() < 0 || timer_.get() < 0 || poller_.get() < 0) {
        message = folder_.string() + ": cannot watch the folder: " + std::strerror(errno);
        return false;
    }
    for (int fd : {inotify_.get(), timer_.get()}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(poller_.get(), EPOLL_CTL_ADD, fd, &ev) != 0) {
            message = folder_.string() + ": cannot watch the folder: " + std::strerror(errno);
            return false;
        }
    }
    const int wd = ::inotify_add_watch(inotify_.get(), folder_.c_str(), kWatchMask);
    if (wd < 0) {
        const int err = errno;
        if (err == ENOSPC) {
            message = folder_.string() +
                      ": cannot watch the folder: the system's limit of watched folders is reached "
                      "(fs.inotify.max_user_watches)";
        } else {
            message = folder_.string() + ": cannot watch the folder: " + std::strerror(err);
        }
        return false;
    }
    itemOfWatch_[wd] = "";
    watchOfItem_[""] = wd;
    auto root = look("");
    if (!root || !root->isFolder) {
        message = folder_.string() + ": not a folder";
        return false;
    }
    Seen seen;
    scan("", seen);
    known_[""] = *root;
    for (auto& [item, entry] : seen) {
        known_.emplace(item, *entry);
    }
    return true;
}

void RecursiveFolderWatcher::Impl::drainTimer() {
    std::uint64_t expirations;
    while (::read(timer_.get(), &expirations, sizeof expirations) > 0) {
    }
}

void RecursiveFolderWatcher::Impl::armTimer(Clock::duration after) {
    itimerspec spec{};
    const auto ns = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(after).count(),
                                           1000000);  // 0 would disarm
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    ::timerfd_settime(timer_.get(), 0, &spec, nullptr);
}

// Reads every waiting event and notes the items they name; true when any was read.
bool RecursiveFolderWatcher::Impl::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            if (ended_) {
                continue;
            }
            if (ev->mask & IN_Q_OVERFLOW) {
                rescan_ = true;
                any = true;
                continue;
            }
            auto watch = itemOfWatch_.find(ev->wd);
            if (watch == itemOfWatch_.end()) {
                continue;  // a watch given up already
            }
            if (ev->mask & IN_IGNORED) {
                auto back = watchOfItem_.find(watch->second);
                if (back != watchOfItem_.end() && back->second == ev->wd) {
                    watchOfItem_.erase(back);
                }
                itemOfWatch_.erase(watch);
                continue;
            }
            touched_.insert(ev->len > 0 ? join(watch->second, ev->name) : watch->second);
            any = true;
        }
    }
    return any;
}

bool RecursiveFolderWatcher::Impl::process() {
    drainTimer();
    if (readEvents()) {
        lastEvent_ = Clock::now();
        if (!firstHeld_) {
            firstHeld_ = lastEvent_;
        }
    }
    // Called from a callback, the batch being reported goes first; what was read now waits.
    if (dispatching_ || !isDue()) {
        return held();
    }
    const auto alive = alive_;
    if (!flush() || !*alive) {
        return false;
    }
    // Events that a callback's call read wait for their own moment; the timer marks it.
    if (isDue()) {
        armTimer(Clock::duration::zero());
    }
    return held();
}

// True when held events should be reported now; otherwise sets the timer for their moment.
bool RecursiveFolderWatcher::Impl::isDue() {
    if (!held()) {
        firstHeld_.reset();
        return false;
    }
    const auto now = Clock::now();
    const auto due = std::min(lastEvent_ + std::chrono::milliseconds(kSettleMilliseconds),
                              *firstHeld_ + std::chrono::milliseconds(kLongestHoldMilliseconds));
    if (now < due) {
        armTimer(due - now);
        return false;
    }
    return true;
}

// Compares the items that events named (or, after an overflow, the whole tree) with what was
// known, and reports the differences. False when a callback destroyed the watcher.
bool RecursiveFolderWatcher::Impl::flush() {
    const std::set<std::string, PathLess> touched = std::move(touched_);
    touched_.clear();
    const bool rescan = rescan_;
    rescan_ = false;
    firstHeld_.reset();

    Seen seen;
    std::vector<std::string> newFolders;
    // Parents come before their contents, so a folder that went away or was replaced covers
    // everything below it before its former contents are looked at one by one.
    for (const std::string& item : touched) {
        if (seen.count(item)) {
            continue;
        }
        const std::optional<Entry> now = look(item);
        seen[item] = now;
        const auto before = known_.find(item);
        const bool wasFolder = before != known_.end() && before->second.isFolder;
        const bool isFolder = now && now->isFolder;
        const bool sameFolder = wasFolder && isFolder && sameObject(before->second, *now);
        if (wasFolder && !sameFolder) {
            for (auto it = std::next(before); it != known_.end() && isBelow(it->first, item); ++it) {
                seen[it->first] = std::nullopt;
            }
            removeWatches(item);
        }
        if (isFolder && !sameFolder) {
            newFolders.push_back(item);
        }
    }
    if (rescan) {
        for (const auto& [item, entry] : known_) {
            seen.try_emplace(item, std::nullopt);
        }
        auto root = look("");
        seen[""] = root;
        if (root && root->isFolder) {
            Seen present;
            scan("", present);
            for (auto& [item, entry] : present) {
                seen[item] = entry;
            }
            // Watches of folders that are gone or are no longer folders.
            std::vector<std::string> stale;
            for (const auto& [item, wd] : watchOfItem_) {
                if (!item.empty() && !(present.count(item) && present[item]->isFolder)) {
                    stale.push_back(item);
                }
            }
            for (const std::string& item : stale) {
                removeWatches(item);
            }
        } else {
            removeWatches("");
        }
        newFolders.clear();
    }
    // After the removals: a folder moved within the tree must get a fresh watch, not its old one.
    for (const std::string& folder : newFolders) {
        scan(folder, seen);
    }

    std::vector<std::pair<std::string, Event>> removed;
    std::vector<std::pair<std::string, Event>> others;
    for (const auto& [item, now] : seen) {
        const auto before = known_.find(item);
        if (before == known_.end()) {
            if (now) {
                others.emplace_back(item, Event::Appeared);
                known_.emplace(item, *now);
            }
            continue;
        }
        if (!now) {
            removed.emplace_back(item, Event::Removed);
            known_.erase(before);
            continue;
        }
        // An event is its own proof of change (two writes within one clock tick look alike);
        // items reached otherwise are judged by what their metadata shows.
        if (touched.count(item) || differs(before->second, *now)) {
            others.emplace_back(item, Event::Changed);
        }
        before->second = *now;
    }
    if (!known_.count("")) {
        ended_ = true;  // the watched folder itself is gone
        removeWatches("");
        touched_.clear();
        rescan_ = false;
    }

    if (removed.empty() && others.empty()) {
        return true;
    }
    ++delivered_;
    std::vector<std::pair<fs::path, Event>> reports;
    reports.reserve(removed.size() + others.size());
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        reports.emplace_back(absolute(it->first), it->second);
    }
    for (const auto& [item, event] : others) {
        reports.emplace_back(absolute(item), event);
    }

    struct Dispatching {
        Impl* impl;
        std::shared_ptr<bool> alive;
        ~Dispatching() {
            if (*alive) {
                impl->dispatching_ = false;
            }
        }
    } guard{this, alive_};
    dispatching_ = true;
    const Callback callback = callback_;  // outlives the watcher should a callback destroy it
    for (const auto& [item, event] : reports) {
        callback(item, event);
        if (!*guard.alive) {
            return false;
        }
    }
    return true;
}

void RecursiveFolderWatcher::Impl::waitAndProcess(int timeoutMilliseconds) {
    const auto alive = alive_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMilliseconds, 0));
    const std::uint64_t deliveredBefore = delivered_;
    for (;;) {
        const bool stillHeld = process();
        if (!*alive) {
            return;
        }
        const auto now = Clock::now();
        if (!stillHeld && (delivered_ != deliveredBefore || now >= deadline)) {
            return;
        }
        // While events are held the timer wakes the descriptor when they are due.
        int wait = kLongestHoldMilliseconds;
        if (!stillHeld) {
            wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        }
        pollfd p{poller_.get(), POLLIN, 0};
        ::poll(&p, 1, wait);
    }
}

RecursiveFolderWatcher::RecursiveFolderWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RecursiveFolderWatcher::~RecursiveFolderWatcher() {
    *impl_->alive_ = false;
}

std::unique_ptr<RecursiveFolderWatcher> RecursiveFolderWatcher::create(const fs::path& folder, Callback callback,
                                                                       std::string* message, Depth depth) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec || folder.empty()) {
        if (message) {
            *message = folder.string() + ": not a folder";
        }
        return nullptr;
    }
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();  // "/a/b/" names the same folder as "/a/b"
    }
    struct stat st;
    if (::stat(absolute.c_str(), &st) != 0) {
        if (message) {
            *message = absolute.string() + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (message) {
            *message = absolute.string() + ": not a folder";
        }
        return nullptr;
    }
    auto impl = std::make_unique<Impl>(absolute, std::move(callback), depth == Depth::Tree);
    std::string failure;
    if (!impl->open(failure)) {
        if (message) {
            *message = failure;
        }
        return nullptr;
    }
    return std::unique_ptr<RecursiveFolderWatcher>(new RecursiveFolderWatcher(std::move(impl)));
}

const fs::path& RecursiveFolderWatcher::folder() const {
    return impl_->folder_;
}

int RecursiveFolderWatcher::descriptor() const {
    return impl_->poller_.get();
}

bool RecursiveFolderWatcher::processEvents() {
    return impl_->process();
}

void RecursiveFolderWatcher::waitAndProcess(int timeoutMilliseconds) {
    impl_->waitAndProcess(timeoutMilliseconds);
}

int RecursiveFolderWatcher::settleMilliseconds() {
    return kSettleMilliseconds;
}

}  // namespace orv
