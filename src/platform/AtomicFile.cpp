#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

namespace fs = std::filesystem;

namespace {

FileResult failure(const fs::path& path, int err) {
    return {false, err, path.string() + ": " + std::strerror(err)};
}

}  // namespace

FileResult readWholeFile(const fs::path& path, std::string& out, std::uint64_t sizeCap) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
    if (static_cast<std::uint64_t>(st.st_size) > sizeCap) {
        ::close(fd);
        return failure(path, EFBIG);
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
        if (out.size() + static_cast<std::size_t>(n) > sizeCap) {
            ::close(fd);
            return failure(path, EFBIG);
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {true, 0, {}};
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

FileResult writeFileAtomically(const fs::path& requested, std::string_view bytes, unsigned mode) {
    const fs::path path = resolveLinkTarget(requested);
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";

    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return failure(requested, EISDIR);

    std::string templ = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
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
    return {true, 0, {}};
}

}  // namespace orv
