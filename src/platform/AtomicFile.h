#pragma once
// Whole-file reads with a size cap, and atomic writes: a temporary file in the destination's
// folder, flushed, then renamed over the destination. A symbolic link is written through at
// its target, so the link survives. Writers that must not lose each other's updates hold a
// FolderLock around reading, merging and writing.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct FileResult {
    bool ok = false;
    int errnoValue = 0;     // the failing call's errno when !ok (0 for the reasons below)
    std::string message;    // "PATH: reason" when !ok
    std::string reason;     // why, without the path: "Permission denied", "not a regular file"
    explicit operator bool() const { return ok; }
};

// No property list of ours comes near this; a bigger file is refused before it is read, so a
// sparse or endless file cannot take the memory with it.
inline constexpr std::uint64_t kPropertyListReadCap = std::uint64_t(256) << 20;
inline constexpr const char* kNotARegularFileReason = "not a regular file";
std::string tooLargeReason(std::uint64_t sizeCap);  // "larger than 256 MB"

enum class ReadKind {
    RegularFile,  // anything else (a FIFO, a device, a folder) is refused without blocking
    AnyFile,      // a pipe or device the user named is read too (still within the cap)
};

FileResult readWholeFile(const std::filesystem::path& path, std::string& out,
                         std::uint64_t sizeCap = kPropertyListReadCap, ReadKind kind = ReadKind::RegularFile);

// A save writes ".NAME" + this + six random characters next to the file first; only names of
// this form are ever taken for leftovers of a save that did not finish.
inline constexpr const char* kTemporarySaveInfix = ".orvsave-";

// mode applies to a newly created file; an existing file keeps its permission bits. An
// existing destination (after the links) that is not a regular file is refused: replacing a
// device node or a FIFO with a file is never what a save means.
FileResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                               unsigned mode = 0644);

// An exclusive advisory lock on a folder, held while a writer reads, merges and replaces a
// file in it. The folder rather than the file: the file's inode changes with every atomic
// replacement, which would leave a second writer holding a lock on the old one, and a lock
// file would litter someone's preferences folder. Waits up to `patience` for another holder.
class FolderLock {
public:
    static constexpr int kDefaultPatienceMilliseconds = 10000;
    // Locks the folder; on failure the lock is not held and result() says why.
    explicit FolderLock(const std::filesystem::path& folder, int patienceMilliseconds = kDefaultPatienceMilliseconds);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }
    const FileResult& result() const { return result_; }

private:
    int fd_ = -1;
    FileResult result_;
};

// Follows symbolic links (relative ones against their own folder) to the file that a write
// should replace; a loop or more than 40 links gives the last name reached.
std::filesystem::path resolveLinkTarget(const std::filesystem::path& path);

// Resolves every symbolic link of an absolute path as the system that owns a tree would: an
// absolute link target is taken inside `root` (for "/" that is the host's own resolution).
// Components below the longest of `trusted` that holds the path are resolved; the result must
// stay inside one of `trusted` (".." at the root stays at the root, as "/.." does). None when
// a link leads out of them, or after more than 40 links. Missing components are kept as named.
std::optional<std::filesystem::path> resolvePathInTree(const std::filesystem::path& path,
                                                       const std::filesystem::path& root,
                                                       const std::vector<std::filesystem::path>& trusted);

}  // namespace orv
