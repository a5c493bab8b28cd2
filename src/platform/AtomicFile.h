#pragma once
// Whole-file reads with a size cap, and atomic writes: a temporary file in the destination's
// folder, flushed, then renamed over the destination. A symbolic link is written through at
// its target, so the link survives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct FileResult {
    bool ok = false;
    int errnoValue = 0;     // the failing call's errno when !ok
    std::string message;    // "PATH: reason" when !ok
    explicit operator bool() const { return ok; }
};

inline constexpr std::uint64_t kDefaultReadCap = std::uint64_t(4) << 30;  // 4 GiB

FileResult readWholeFile(const std::filesystem::path& path, std::string& out,
                         std::uint64_t sizeCap = kDefaultReadCap);

// mode applies to a newly created file; an existing file keeps its permission bits.
FileResult writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                               unsigned mode = 0644);

// Follows symbolic links (relative ones against their own folder) to the file that a write
// should replace; a loop or more than 40 links gives the last name reached.
std::filesystem::path resolveLinkTarget(const std::filesystem::path& path);

}  // namespace orv
