/*
 * Keeps earlier versions of each file in its own folder under folder_, named by a hash of the
 * file's absolute normalized path. A "path" file in each folder records whose folder it is, so two
 * paths with the same hash get different folders. keep writes that path and then the version;
 * bytes, has and forget reach the same folder through folderFor. The constructor prunes folders by
 * age and count before anything is kept.
 */
#include "documents/DocumentVersionStore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathName = "path";

// The file names of the three versions inside a folder; any value outside the enum falls back to
// "opened".
const char* nameOf(DocumentVersionStore::Version version) {
    switch (version) {
        case DocumentVersionStore::Version::LastOpened:
            return "opened";
        case DocumentVersionStore::Version::LastSaved:
            return "saved";
        case DocumentVersionStore::Version::BeforeRevert:
            return "before-revert";
    }
    return "opened";
}

// FNV-1a: stable across runs and builds, unlike std::hash.
std::string hashText(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // Sixteen lowercase hex digits, most significant first: the loop fills from the end, taking
    // the low four bits each step.
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        out[std::size_t(i)] = kHex[h & 15];
    return out;
}

}  // namespace

DocumentVersionStore::DocumentVersionStore(fs::path folder) : folder_(std::move(folder)) { cleanUp(); }

fs::path DocumentVersionStore::folderFor(const fs::path& file) const {
    // Absolute and lexically normalized, so "docs/../a.txt" and "a.txt" from the same working
    // folder share one folder.
    const std::string path = fs::absolute(file).lexically_normal().string();
    // A hash shared by two paths: the second takes the next free name.
    for (int i = 0;; ++i) {
        // Candidates run "H", "H-1", "H-2" and so on for a hash H.
        const fs::path candidate = folder_ / (hashText(path) + (i ? "-" + std::to_string(i) : std::string()));
        std::string stored;
        // A candidate whose path file cannot be read counts as free and is taken; one that records
        // this path is this file's folder.
        if (!readWholeFile(candidate / kPathName, stored, 1 << 16) || stored == path)
            return candidate;
    }
}

bool DocumentVersionStore::keep(const fs::path& file, Version version, std::string_view bytes) {
    const fs::path where = folderFor(file);
    std::error_code ec;
    // A failure here is not checked; it shows up as a failed write below.
    fs::create_directories(where, ec);
    const std::string path = fs::absolute(file).lexically_normal().string();
    // The path is written first, so the folder is claimed before any version lands in it; if that
    // write fails, the version is not written.
    FileResult result = writeFileAtomically(where / kPathName, path, 0600);
    if (result)
        result = writeFileAtomically(where / nameOf(version), bytes, 0600);
    if (!result) {
        Log::write(LogLevel::Error, "DocumentVersionStore",
                   "An earlier version of " + path + " could not be kept: " + result.message);
        return false;
    }
    return true;
}

std::optional<std::string> DocumentVersionStore::bytes(const fs::path& file, Version version) const {
    std::string out;
    // Empty when the version was never kept or cannot be read.
    if (!readWholeFile(folderFor(file) / nameOf(version), out))
        return std::nullopt;
    return out;
}

bool DocumentVersionStore::has(const fs::path& file, Version version) const {
    std::error_code ec;
    // An error reads as false rather than throwing.
    return fs::is_regular_file(folderFor(file) / nameOf(version), ec);
}

void DocumentVersionStore::forget(const fs::path& file) {
    std::error_code ec;
    // Removes the path file too, so the folder's name is free again.
    fs::remove_all(folderFor(file), ec);
}

void DocumentVersionStore::cleanUp() {
    // Error codes throughout, and manual steps: a range-for's increment would throw on a folder
    // that cannot be read, and a store is made at the first edit of a document.
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> folders;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code itemError;
        if (!it->is_directory(itemError))
            continue;
        // The newest version in it tells when the folder was last used.
        fs::file_time_type newest = fs::file_time_type::min();
        for (fs::directory_iterator v(it->path(), itemError), vend; !itemError && v != vend; v.increment(itemError)) {
            std::error_code timeError;
            const auto written = v->last_write_time(timeError);
            if (!timeError)
                newest = std::max(newest, written);
        }
        folders.emplace_back(newest, it->path());
    }
    // Newest first, so an index counts the more recently used folders ahead of it.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Thirty days back from now.
    const auto limit = fs::file_time_type::clock::now() - std::chrono::hours(24 * kKeptDays);
    for (std::size_t i = 0; i < folders.size(); ++i)
        if (i >= kMaximumFiles || folders[i].first < limit)
            fs::remove_all(folders[i].second, ec);
}

}  // namespace orv
