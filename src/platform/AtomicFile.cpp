#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace orv {

namespace fs = std::filesystem;

namespace {

FileResult failure(const fs::path& path, int err) {
    std::string reason = std::strerror(err);
    return {false, err, path.string() + ": " + reason, reason};
}

FileResult refusal(const fs::path& path, std::string reason) {
    return {false, 0, path.string() + ": " + reason, reason};
}

}  // namespace

std::string tooLargeReason(std::uint64_t sizeCap) {
    if (sizeCap >= (std::uint64_t(1) << 20) && sizeCap % (std::uint64_t(1) << 20) == 0)
        return "larger than " + std::to_string(sizeCap >> 20) + " MB";
    return "larger than " + std::to_string(sizeCap) + " bytes";
}

FileResult readWholeFile(const fs::path& path, std::string& out, std::uint64_t sizeCap, ReadKind kind) {
    // Non-blocking, so that a FIFO by the name of a preference file cannot stop us at open; the
    // type is checked on the opened descriptor, not the name, which could change in between.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return failure(path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return failure(path, err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failure(path, EISDIR);
    }
    if (!S_ISREG(st.st_mode)) {
        if (kind == ReadKind::RegularFile) {
            ::close(fd);
            return refusal(path, kNotARegularFileReason);
        }
        // A pipe the user named: wait for its writer after all. Clearing O_NONBLOCK is not
        // enough (a FIFO without a writer reads as ended), so it is opened again, blocking, and
        // must still be the same one.
        if (S_ISFIFO(st.st_mode)) {
            const int blocking = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            struct stat again {};
            const bool same = blocking >= 0 && ::fstat(blocking, &again) == 0 && again.st_dev == st.st_dev &&
                              again.st_ino == st.st_ino;
            const int err = blocking < 0 ? errno : EAGAIN;
            ::close(fd);
            if (!same) {
                if (blocking >= 0)
                    ::close(blocking);
                return failure(path, err);
            }
            fd = blocking;
        } else {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (static_cast<std::uint64_t>(st.st_size) > sizeCap) {
        ::close(fd);
        return refusal(path, tooLargeReason(sizeCap));
    }
    out.clear();
    if (S_ISREG(st.st_mode))
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return failure(path, err);
        }
        if (n == 0)
            break;
        // A file that grows while we read is still held to the cap.
        if (out.size() + static_cast<std::size_t>(n) > sizeCap) {
            ::close(fd);
            out.clear();
            return refusal(path, tooLargeReason(sizeCap));
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {true, 0, {}, {}};
}

FolderLock::FolderLock(const fs::path& folder, int patienceMilliseconds) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        result_ = failure(folder, errno);
        return;
    }
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            result_ = {true, 0, {}, {}};
            return;
        }
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err != EWOULDBLOCK || waited >= patienceMilliseconds) {
            ::close(fd);
            result_ = err == EWOULDBLOCK ? refusal(folder, "another program keeps the folder locked") : failure(folder, err);
            return;
        }
        ::usleep(10000);
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);  // closing releases the lock
}

fs::path resolveLinkTarget(const fs::path& path) {
    fs::path current = path;
    for (int i = 0; i < 40; ++i) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current;
        fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current;
}

namespace {

bool isWithin(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p)
        if (p == path.end() || *p != *b)
            return false;
    return true;
}

}  // namespace

std::optional<fs::path> resolvePathInTree(const fs::path& path, const fs::path& root,
                                          const std::vector<fs::path>& trusted) {
    const fs::path normal = path.lexically_normal();
    const fs::path* base = nullptr;
    for (const fs::path& t : trusted)
        if (isWithin(normal, t) && (!base || std::distance(t.begin(), t.end()) > std::distance(base->begin(), base->end())))
            base = &t;
    if (!base)
        return normal;  // not ours to confine

    fs::path current = *base;
    std::vector<std::string> rest;  // components still to walk, the next one last
    auto push = [&](const fs::path& p) {
        std::vector<std::string> parts;
        for (const auto& c : p.relative_path())
            if (!c.empty())
                parts.push_back(c.string());
        rest.insert(rest.end(), parts.rbegin(), parts.rend());
    };
    push(normal.lexically_relative(*base));
    auto inside = [&](const fs::path& p) {
        for (const fs::path& t : trusted)
            if (isWithin(p, t))
                return true;
        return false;
    };

    int links = 0;
    while (!rest.empty()) {
        const std::string component = std::move(rest.back());
        rest.pop_back();
        if (component == "." || component.empty())
            continue;
        if (component == "..") {
            if (current != root)
                current = current.parent_path();
            if (!inside(current))
                return std::nullopt;
            continue;
        }
        fs::path next = current / component;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            current = std::move(next);
            continue;
        }
        if (++links > 40)
            return std::nullopt;
        std::error_code ec;
        fs::path target = fs::read_symlink(next, ec);
        if (ec)
            return std::nullopt;
        if (target.is_absolute())
            current = root;
        push(target);
    }
    if (!inside(current))
        return std::nullopt;
    return current;
}

FileResult writeFileAtomically(const fs::path& requested, std::string_view bytes, unsigned mode) {
    const fs::path path = resolveLinkTarget(requested);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failure(requested, EISDIR);
    if (exists && !S_ISREG(existing.st_mode))
        return refusal(requested, kNotARegularFileReason);

    std::string templ = (folder / ("." + path.filename().string() + kTemporarySaveInfix + "XXXXXX")).string();
    int fd = ::mkstemp(templ.data());
    if (fd < 0)
        return failure(requested, errno);
    if (exists) {
        // The replacement keeps the owner of the file it replaces (when we may set it: a
        // process writing someone else's file as root must not hand that file to root).
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
                // Not permitted: the file then belongs to us, as any new file would.
            }
        ::fchmod(fd, existing.st_mode & 07777);
    } else {
        ::fchmod(fd, mode);
    }

    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(templ.c_str());
        return failure(requested, err);
    };
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return abandon(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(templ.c_str());
        return failure(requested, err);
    }
    if (::rename(templ.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(templ.c_str());
        return failure(requested, err);
    }
    // Make the rename itself durable.
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return {true, 0, {}, {}};
}

}  // namespace orv
